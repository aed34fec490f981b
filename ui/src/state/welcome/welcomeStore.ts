// The welcome hub's open state, and the once-per-page decision whether it opens by itself.
import { create } from 'zustand';

interface WelcomeState {
  isOpen: boolean;
  hasShownThisSession: boolean;
  hasEnteredStudio: boolean;
  openedFromStudio: boolean;
  open(options?: { fromStudio?: boolean }): void;
  close(): void;
}

export const useWelcomeStore = create<WelcomeState>((set) => ({
  isOpen: false,
  hasShownThisSession: false,
  hasEnteredStudio: false,
  openedFromStudio: false,
  open: (options) =>
    set((s) => ({
      isOpen: true,
      hasShownThisSession: true,
      openedFromStudio: options?.fromStudio ?? s.hasEnteredStudio,
    })),
  close: () => set({ isOpen: false, hasEnteredStudio: true, openedFromStudio: false }),
}));

let claimed = false;

/** True the first time it is called in a page's life, false afterwards. */
export function claimWelcome(): boolean {
  if (claimed) return false;
  claimed = true;
  return true;
}

export function isWelcomeClaimed(): boolean {
  return claimed;
}

export function resetWelcome(): void {
  claimed = false;
  useWelcomeStore.setState({ isOpen: false, hasShownThisSession: false, hasEnteredStudio: false, openedFromStudio: false });
}

import { create } from 'zustand';

interface ShortcutSheetState {
  open: boolean;
  setOpen(open: boolean): void;
  toggle(): void;
}

export const useShortcutSheet = create<ShortcutSheetState>((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
  toggle: () => set((s) => ({ open: !s.open })),
}));

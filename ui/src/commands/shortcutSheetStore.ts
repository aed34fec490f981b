import { create } from 'zustand';

interface ShortcutSheetState {
  open: boolean;
  /** The search text; every opening starts with an empty one. */
  query: string;
  setOpen(open: boolean): void;
  toggle(): void;
  setQuery(query: string): void;
}

export const useShortcutSheet = create<ShortcutSheetState>((set) => ({
  open: false,
  query: '',
  setOpen: (open) => set((s) => (open && !s.open ? { open, query: '' } : { open })),
  toggle: () => set((s) => (s.open ? { open: false } : { open: true, query: '' })),
  setQuery: (query) => set({ query }),
}));

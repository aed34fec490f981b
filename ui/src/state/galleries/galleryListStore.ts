// The gallery list's filter and folded groups, kept in local storage across runs.
import { create } from 'zustand';
import type { ListFilter } from '../../engine/galleries/derive';

const STORAGE_KEY = 'folioharbor:galleryList';
const FILTERS: readonly ListFilter[] = ['open', 'done', 'all'];

interface ListState {
  filter: ListFilter;
  collapsed: string[];
  setFilter(filter: ListFilter): void;
  toggleGroup(key: string): void;
}

export function readStoredList(): { filter: ListFilter; collapsed: string[] } {
  try {
    const parsed = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? 'null') as unknown;
    if (parsed === null || typeof parsed !== 'object') return { filter: 'open', collapsed: [] };
    const value = parsed as { filter?: unknown; collapsed?: unknown };
    const filter = FILTERS.includes(value.filter as ListFilter) ? (value.filter as ListFilter) : 'open';
    const collapsed = Array.isArray(value.collapsed) ? value.collapsed.filter((k): k is string => typeof k === 'string') : [];
    return { filter, collapsed };
  } catch {
    return { filter: 'open', collapsed: [] };
  }
}

function write(state: { filter: ListFilter; collapsed: string[] }): void {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ filter: state.filter, collapsed: state.collapsed }));
  } catch {
    // A full or unavailable storage only loses the list's look.
  }
}

export const useGalleryListStore = create<ListState>((set, get) => ({
  ...readStoredList(),
  setFilter(filter) {
    set({ filter });
    write(get());
  },
  toggleGroup(key) {
    const collapsed = get().collapsed.includes(key) ? get().collapsed.filter((k) => k !== key) : [...get().collapsed, key];
    set({ collapsed });
    write(get());
  },
}));

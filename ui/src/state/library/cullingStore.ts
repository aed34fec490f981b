// The photographer's marks on library photos (stars, colour label, pick or reject flag) with
// their own undo history. Every change is written through to the open project at once; the
// whole map is written again after each save.
import { create } from 'zustand';
import { invoke, isInShell, type JsonObject } from '../../bridge';
import { logDiagnostic } from '../notices/globalErrors';
import { undoDepthFrom } from '../album/documentStore';
import { useProjectStore } from '../project/projectStore';

export type ColorLabel = 'red' | 'yellow' | 'green' | 'blue' | 'purple';
export type Flag = 'pick' | 'reject' | 'none';
export type MarkSource = 'xmp' | 'user';
export const COLOR_LABELS: readonly ColorLabel[] = ['red', 'yellow', 'green', 'blue', 'purple'];

export interface MarkEntry {
  photoId: string;
  rating: number;
  colorLabel: ColorLabel | null;
  flag: Flag;
  ratingSource: MarkSource;
  labelSource: MarkSource;
  updatedAtIso: string;
}

export interface MarkChange {
  rating?: number;
  colorLabel?: ColorLabel | null;
  flag?: Flag;
}

export interface CullingFilter {
  minRating: number;
  exactRating: boolean;
  labels: ColorLabel[];
  flag: 'all' | 'pick' | 'reject' | 'unflagged';
}

interface Step {
  before: MarkEntry[];
  after: MarkEntry[];
}

export interface CullingState {
  entries: Map<string, MarkEntry>;
  undoStack: Step[];
  redoStack: Step[];
  filter: CullingFilter;
  undoDepth: number;
}

export const DEFAULT_FILTER: CullingFilter = { minRating: 0, exactRating: false, labels: [], flag: 'all' };

export function defaultEntry(photoId: string): MarkEntry {
  return { photoId, rating: 0, colorLabel: null, flag: 'none', ratingSource: 'xmp', labelSource: 'xmp', updatedAtIso: '' };
}

const initial = (): CullingState => ({ entries: new Map(), undoStack: [], redoStack: [], filter: DEFAULT_FILTER, undoDepth: 100 });

export const useCulling = create<CullingState>(() => initial());
const get = () => useCulling.getState();

function sameMarks(a: MarkEntry, b: MarkEntry): boolean {
  return (
    a.rating === b.rating &&
    a.colorLabel === b.colorLabel &&
    a.flag === b.flag &&
    a.ratingSource === b.ratingSource &&
    a.labelSource === b.labelSource
  );
}

/** Writes entries into the open project; a failure is only logged. */
export async function writeMarks(
  entries: readonly MarkEntry[],
  path = useProjectStore.getState().currentProjectPath,
  failure = 'photo_culling write failed',
): Promise<void> {
  if (!path || entries.length === 0 || !isInShell()) return;
  try {
    await invoke('upsert_photo_culling', { path, entries: entries as unknown as JsonObject[] });
  } catch (error) {
    logDiagnostic('culling', `${failure}: ${String(error)}`, 'warn');
  }
}

function store(entries: readonly MarkEntry[]): void {
  const map = new Map(get().entries);
  for (const e of entries) map.set(e.photoId, e);
  useCulling.setState({ entries: map });
}

function stamp(entries: readonly MarkEntry[]): MarkEntry[] {
  const now = new Date().toISOString();
  return entries.map((e) => ({ ...e, updatedAtIso: now }));
}

export const culling = {
  entry: (photoId: string): MarkEntry => get().entries.get(photoId) ?? defaultEntry(photoId),
  setFilter: (partial: Partial<CullingFilter>) => useCulling.setState({ filter: { ...get().filter, ...partial } }),
  setUndoDepth: (preference: unknown) => useCulling.setState({ undoDepth: undoDepthFrom(preference) }),
  /** Applies one change per photo as one undo step; false when nothing changed. */
  applyEach(changes: readonly (readonly [string, MarkChange])[]): boolean {
    const seen = new Set<string>();
    const before: MarkEntry[] = [];
    const after: MarkEntry[] = [];
    for (const [photoId, change] of changes) {
      if (seen.has(photoId)) continue;
      seen.add(photoId);
      const old = culling.entry(photoId);
      const next = { ...old };
      if (change.rating !== undefined) {
        next.rating = Math.max(0, Math.min(5, Math.round(change.rating)));
        next.ratingSource = 'user';
      }
      if (change.colorLabel !== undefined) {
        next.colorLabel = change.colorLabel;
        next.labelSource = 'user';
      }
      if (change.flag !== undefined) next.flag = change.flag;
      if (sameMarks(old, next)) continue;
      before.push(old);
      after.push(next);
    }
    if (after.length === 0) return false;
    const stamped = stamp(after);
    store(stamped);
    const { undoStack, undoDepth } = get();
    useCulling.setState({ undoStack: [...undoStack, { before, after: stamped }].slice(-undoDepth), redoStack: [] });
    void writeMarks(stamped);
    return true;
  },
  apply(photoIds: readonly string[], change: MarkChange): boolean {
    return culling.applyEach(photoIds.map((id) => [id, change] as const));
  },
  /** Takes XMP marks for photos whose marks were not set by hand; no undo step. */
  mergeXmp(items: readonly { photoId: string; xmp: { rating?: number | null; label?: string | null } | null | undefined }[]): void {
    const changed: MarkEntry[] = [];
    for (const { photoId, xmp } of items) {
      const old = culling.entry(photoId);
      const next = { ...old };
      if (old.ratingSource === 'xmp') next.rating = typeof xmp?.rating === 'number' ? Math.max(0, Math.min(5, xmp.rating)) : 0;
      if (old.labelSource === 'xmp') {
        const label = typeof xmp?.label === 'string' ? xmp.label.toLowerCase() : null;
        next.colorLabel = COLOR_LABELS.includes(label as ColorLabel) ? (label as ColorLabel) : null;
      }
      if (!sameMarks(old, next)) changed.push(next);
    }
    if (changed.length === 0) return;
    const stamped = stamp(changed);
    store(stamped);
    void writeMarks(stamped);
  },
  undo: () => travel('undoStack'),
  redo: () => travel('redoStack'),
  load(entries: readonly MarkEntry[]): void {
    useCulling.setState({
      entries: new Map(entries.map((e) => [e.photoId, { ...defaultEntry(e.photoId), ...e }])),
      undoStack: [],
      redoStack: [],
    });
  },
  forget(photoIds: readonly string[]): void {
    const map = new Map(get().entries);
    for (const id of photoIds) map.delete(id);
    useCulling.setState({ entries: map });
  },
  all: (): MarkEntry[] => [...get().entries.values()],
  reset: () => useCulling.setState({ ...initial(), undoDepth: get().undoDepth }),
};

function travel(from: 'undoStack' | 'redoStack'): boolean {
  const state = get();
  const stack = state[from];
  const step = stack[stack.length - 1];
  if (!step) return false;
  const entries = stamp(from === 'undoStack' ? step.before : step.after);
  store(entries);
  const to = from === 'undoStack' ? 'redoStack' : 'undoStack';
  useCulling.setState({ [from]: stack.slice(0, -1), [to]: [...state[to], step] } as Partial<CullingState>);
  void writeMarks(entries);
  return true;
}

// The album document store: the open album as immutable records, which spread (or the cover)
// is edited, the viewport and guides, and the undo history of whole-album snapshots. An
// edit replaces the album by a new record in which unchanged spreads keep their identity, so
// a snapshot costs one reference. A transaction folds a gesture (a drag) into one step.
import { create } from 'zustand';
import {
  createAlbumLocally,
  defaultAlbumSettings,
  fitViewport,
  INITIAL_CONTAINER,
  normaliseAlbum,
  reconcileChapters,
  spreadSurface,
  type Album,
  type AlbumSettings,
  type CoverSpec,
  type EditingSurface,
  type EditorViewport,
} from '../../engine/album';

export type SurfaceKind = 'spread' | 'cover';

export interface HistoryEntry {
  album: Album;
  activeSpreadIndex: number;
  activeSurfaceKind: SurfaceKind;
  label: string;
}

export interface CanvasGuides {
  showBleed: boolean;
  showSafeArea: boolean;
  showGutter: boolean;
  showDimensions: boolean;
}

/** The one notice line of the album editor: lock refusals, spread-count limits, step hints. */
export interface AlbumNotice {
  kind: 'error' | 'info' | 'limit';
  code?: string;
  key: string;
  params?: Record<string, string | number>;
}

export interface AlbumDocumentState {
  album: Album;
  isDirty: boolean;
  activeSpreadIndex: number;
  activeSurfaceKind: SurfaceKind;
  undoStack: HistoryEntry[];
  redoStack: HistoryEntry[];
  historyTransaction: HistoryEntry | null;
  lastHistoryLabel: string | null;
  undoDepth: number;
  viewport: EditorViewport;
  guides: CanvasGuides;
  notice: AlbumNotice | null;
  keyboardScope: 'album' | 'library';
}

/** The surface kinds other than spreads register here (the cover, when its model exists). */
export interface SurfaceProvider {
  surface(album: Album): EditingSurface | null;
}
const surfaceProviders = new Map<Exclude<SurfaceKind, 'spread'>, SurfaceProvider>();

export function registerSurfaceProvider(kind: Exclude<SurfaceKind, 'spread'>, provider: SurfaceProvider): () => void {
  surfaceProviders.set(kind, provider);
  return () => {
    if (surfaceProviders.get(kind) === provider) surfaceProviders.delete(kind);
  };
}

export function surfaceFor(state: Pick<AlbumDocumentState, 'album' | 'activeSpreadIndex' | 'activeSurfaceKind'>): EditingSurface | null {
  if (state.activeSurfaceKind === 'cover') return surfaceProviders.get('cover')?.surface(state.album) ?? null;
  const spread = state.album.spreads[state.activeSpreadIndex];
  return spread ? spreadSurface(spread) : null;
}

/** The cover's own elements on the cover, else the active spread's; null where there is none. */
export const activeSurfaceElements = (state: Pick<AlbumDocumentState, 'album' | 'activeSpreadIndex' | 'activeSurfaceKind'>) =>
  state.activeSurfaceKind === 'cover'
    ? ((state.album.cover as CoverSpec | null)?.elements ?? null)
    : (state.album.spreads[state.activeSpreadIndex]?.elements ?? null);

export function undoDepthFrom(preference: unknown): number {
  return preference === 50 || preference === 100 || preference === 200 ? preference : 100;
}

function pushTrimmed(stack: readonly HistoryEntry[], entry: HistoryEntry, albumId: string, depth: number): HistoryEntry[] {
  const kept = stack.filter((e) => e.album.id === albumId);
  kept.push(entry);
  return kept.length > depth ? kept.slice(kept.length - depth) : kept;
}

const clampIndex = (index: number, album: Album) => Math.max(0, Math.min(index, album.spreads.length - 1));

function initialAlbum(): Album {
  return createAlbumLocally(defaultAlbumSettings);
}

function canvasOfFirstSpread(album: Album) {
  const first = album.spreads[0];
  return first ? spreadSurface(first).canvasRectMm : null;
}

function initialState(): AlbumDocumentState {
  const album = initialAlbum();
  const canvas = canvasOfFirstSpread(album);
  return {
    album,
    isDirty: false,
    activeSpreadIndex: 0,
    activeSurfaceKind: 'spread',
    undoStack: [],
    redoStack: [],
    historyTransaction: null,
    lastHistoryLabel: null,
    undoDepth: 100,
    viewport: canvas
      ? fitViewport(canvas, INITIAL_CONTAINER.width, INITIAL_CONTAINER.height)
      : fitViewport({ xMm: 0, yMm: 0, widthMm: 1, heightMm: 1 }, INITIAL_CONTAINER.width, INITIAL_CONTAINER.height),
    guides: { showBleed: true, showSafeArea: true, showGutter: true, showDimensions: true },
    notice: null,
    keyboardScope: 'album',
  };
}

export const useAlbumDocument = create<AlbumDocumentState>(() => initialState());

const get = () => useAlbumDocument.getState();
const set = (partial: Partial<AlbumDocumentState>) => useAlbumDocument.setState(partial);

/** Commits a new album: one undo step under `label`, or part of the open transaction. */
export function commitAlbumEdit(next: Album, label: string, activeSpreadIndex = get().activeSpreadIndex): boolean {
  const state = get();
  const album = reconcileChapters(state.album, next);
  if (album === state.album && activeSpreadIndex === state.activeSpreadIndex) return false;
  if (state.historyTransaction) {
    set({ album, activeSpreadIndex, isDirty: true, keyboardScope: 'album' });
    return true;
  }
  const entry: HistoryEntry = {
    album: state.album,
    activeSpreadIndex: state.activeSpreadIndex,
    activeSurfaceKind: state.activeSurfaceKind,
    label,
  };
  set({
    album,
    activeSpreadIndex,
    isDirty: true,
    keyboardScope: 'album',
    undoStack: pushTrimmed(state.undoStack, entry, album.id, state.undoDepth),
    redoStack: [],
    lastHistoryLabel: label,
  });
  return true;
}

/** Sets the album inside a gesture whose transaction records the step at its end. */
export function setAlbumWithoutHistory(next: Album, activeSpreadIndex?: number): void {
  const state = get();
  const album = reconcileChapters(state.album, next);
  if (album === state.album && (activeSpreadIndex === undefined || activeSpreadIndex === state.activeSpreadIndex)) return;
  set({ album, isDirty: true, ...(activeSpreadIndex !== undefined ? { activeSpreadIndex } : {}) });
}

export function beginHistoryTransaction(label: string): void {
  const state = get();
  if (state.historyTransaction) {
    set({ keyboardScope: 'album' });
    return;
  }
  set({
    keyboardScope: 'album',
    historyTransaction: {
      album: state.album,
      activeSpreadIndex: state.activeSpreadIndex,
      activeSurfaceKind: state.activeSurfaceKind,
      label,
    },
  });
}

/** The open transaction when it belongs to the current album; one of another album is dropped. */
function currentTransaction(): HistoryEntry | null {
  const state = get();
  const open = state.historyTransaction;
  if (open && open.album.id !== state.album.id) {
    set({ historyTransaction: null });
    return null;
  }
  return open;
}

export function endHistoryTransaction(): void {
  const open = currentTransaction();
  if (!open) return;
  const state = get();
  const changedAlbum = open.album !== state.album;
  if (!changedAlbum && open.activeSpreadIndex === state.activeSpreadIndex) {
    set({ historyTransaction: null });
    return;
  }
  set({
    historyTransaction: null,
    undoStack: pushTrimmed(state.undoStack, open, state.album.id, state.undoDepth),
    redoStack: [],
    lastHistoryLabel: open.label,
    ...(changedAlbum ? { isDirty: true } : {}),
  });
}

export function cancelHistoryTransaction(): void {
  const open = currentTransaction();
  if (!open) return;
  set({
    historyTransaction: null,
    album: open.album,
    activeSpreadIndex: clampIndex(open.activeSpreadIndex, open.album),
    activeSurfaceKind: open.activeSurfaceKind ?? 'spread',
  });
}

function travel(from: 'undoStack' | 'redoStack'): boolean {
  endHistoryTransaction();
  const state = get();
  const to = from === 'undoStack' ? 'redoStack' : 'undoStack';
  const stack = state[from].slice();
  while (stack.length && stack[stack.length - 1].album.id !== state.album.id) stack.pop();
  const entry = stack.pop();
  if (!entry) {
    set({ [from]: [] } as Partial<AlbumDocumentState>);
    return false;
  }
  const current: HistoryEntry = {
    album: state.album,
    activeSpreadIndex: state.activeSpreadIndex,
    activeSurfaceKind: state.activeSurfaceKind,
    label: entry.label,
  };
  set({
    album: entry.album,
    activeSpreadIndex: clampIndex(entry.activeSpreadIndex, entry.album),
    activeSurfaceKind: entry.activeSurfaceKind ?? 'spread',
    isDirty: true,
    [from]: stack,
    [to]: pushTrimmed(state[to], current, entry.album.id, state.undoDepth),
    lastHistoryLabel: entry.label,
    historyTransaction: null,
  } as Partial<AlbumDocumentState>);
  return true;
}

export const undo = () => travel('undoStack');
export const redo = () => travel('redoStack');

function adopt(album: Album): Album {
  const state = get();
  const canvas = canvasOfFirstSpread(album);
  const { containerWidthPx: w, containerHeightPx: h } = state.viewport;
  set({
    album,
    activeSpreadIndex: 0,
    activeSurfaceKind: 'spread',
    isDirty: false,
    undoStack: [],
    redoStack: [],
    historyTransaction: null,
    lastHistoryLabel: null,
    notice: null,
    ...(canvas ? { viewport: fitViewport(canvas, w, h) } : {}),
  });
  return album;
}

/** Makes an opened or restored album current, after the album normaliser. */
export function setAlbum(album: Album): Album {
  return adopt(normaliseAlbum(album));
}

/** Builds a new album in the interface; throws with the validation text. */
export function createNewAlbum(settings: AlbumSettings): Album {
  return adopt(createAlbumLocally(settings));
}

export function setDirty(isDirty: boolean): void {
  if (get().isDirty !== isDirty) set({ isDirty });
}

export function showNotice(notice: AlbumNotice | null): void {
  set({ notice });
}

export function setUndoDepth(preference: unknown): void {
  set({ undoDepth: undoDepthFrom(preference) });
}

/** Restores the first state; for tests. */
export function resetAlbumDocument(): void {
  useAlbumDocument.setState(initialState(), true);
}

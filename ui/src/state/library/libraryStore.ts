// The photo library of the open album: the photos in arrival order, the running scan, the
// selection and the browser's search, sort, filter and size settings. Arriving photos merge
// by normalised path, so a rescan keeps ids and a changed file becomes a revision.
import { create } from 'zustand';
import type { ScanFileError, ScanProgressEvent, SkippedRawFile } from '../../bridge';
import { normalisedPath, type LibraryPhoto, type OrientationClass, type PhotoFormat } from './photos';

export type ScanStatus = 'idle' | 'scanning' | 'completed' | 'cancelled' | 'error';
export type SortField = 'fileName' | 'capturedAt' | 'aspectRatio' | 'fileSize';
export type UsageFilter = 'all' | 'used' | 'unused' | 'chapter';
export type SelectMode = 'single' | 'toggle' | 'range';

export interface ScanProgress {
  /** The running or last scan; null before the first. */
  scanId: number | null;
  processedCount: number;
  totalSupported: number;
  cacheHits: number;
  newlyGenerated: number;
  elapsedMs: number;
  rssMemoryMb: number;
}

export interface ImportSummary {
  importedCount: number;
  skippedRawCount: number;
  alreadyInLibraryCount: number;
  unreadableCount: number;
  elapsedMs: number;
}

export interface Revision {
  photoId: string;
  previousFingerprint: string;
  fastFingerprint: string;
}

export interface PhotoLibraryState {
  folderPath: string | null;
  assets: LibraryPhoto[];
  knownAssetIds: Map<string, string>;
  skippedRawFiles: SkippedRawFile[];
  scanErrors: ScanFileError[];
  scanStatus: ScanStatus;
  scanProgress: ScanProgress;
  errorMessage: string | null;
  /** The code of a refused scan's error record (its `code` or `type`), when it had one. */
  errorCode: string | null;
  selectedIds: string[];
  selectionHistory: string[][];
  lastSelectedId: string | null;
  activeInspectorId: string | null;
  loupePhotoId: string | null;
  searchQuery: string;
  sortField: SortField;
  sortOrder: 'asc' | 'desc';
  orientationFilter: 'all' | OrientationClass;
  formatFilter: 'all' | PhotoFormat;
  usageFilter: UsageFilter;
  thumbnailSizePx: number;
  diagnostics: unknown;
  isRawBannerDismissed: boolean;
  isErrorsDialogOpen: boolean;
  importSummary: ImportSummary | null;
  currentScanAlreadyPresentCount: number;
}

const ZERO_PROGRESS: ScanProgress = {
  scanId: null,
  processedCount: 0,
  totalSupported: 0,
  cacheHits: 0,
  newlyGenerated: 0,
  elapsedMs: 0,
  rssMemoryMb: 0,
};

const COLLECTION_START = {
  folderPath: null,
  assets: [] as LibraryPhoto[],
  skippedRawFiles: [] as PhotoLibraryState['skippedRawFiles'],
  scanErrors: [] as ScanFileError[],
  scanStatus: 'idle' as ScanStatus,
  scanProgress: ZERO_PROGRESS,
  errorMessage: null,
  errorCode: null,
  selectedIds: [] as string[],
  selectionHistory: [] as string[][],
  lastSelectedId: null,
  activeInspectorId: null,
  loupePhotoId: null,
  importSummary: null,
  currentScanAlreadyPresentCount: 0,
};

function initialState(): PhotoLibraryState {
  return {
    ...COLLECTION_START,
    knownAssetIds: new Map(),
    searchQuery: '',
    sortField: 'fileName',
    sortOrder: 'asc',
    orientationFilter: 'all',
    formatFilter: 'all',
    usageFilter: 'all',
    thumbnailSizePx: 72,
    diagnostics: null,
    isRawBannerDismissed: false,
    isErrorsDialogOpen: false,
  };
}

export const usePhotoLibrary = create<PhotoLibraryState>(() => initialState());

const get = () => usePhotoLibrary.getState();
const set = (patch: Partial<PhotoLibraryState>) => usePhotoLibrary.setState(patch);

/** FNV-1a over UTF-16 code units, 8 lower-case hexadecimal digits. */
export function fnv1a32(text: string): string {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

export interface MergeResult {
  assets: LibraryPhoto[];
  revisions: Revision[];
  alreadyPresent: number;
  added: number;
}

/** Merges arriving photos into the list by normalised path (see the file's head). */
export function mergeAssets(
  current: readonly LibraryPhoto[],
  arriving: readonly LibraryPhoto[],
  known: ReadonlyMap<string, string>,
): MergeResult {
  const assets = current.slice();
  const byPath = new Map<string, number>();
  const ids = new Set<string>();
  assets.forEach((photo, index) => {
    byPath.set(normalisedPath(photo.absolutePath), index);
    ids.add(photo.id);
  });
  const revisions: Revision[] = [];
  let alreadyPresent = 0;
  let added = 0;
  for (const photo of arriving) {
    const path = normalisedPath(photo.absolutePath);
    const at = byPath.get(path);
    if (at !== undefined) {
      alreadyPresent++;
      const old = assets[at];
      if (old.fastFingerprint === photo.fastFingerprint) continue;
      assets[at] = { ...photo, id: old.id };
      revisions.push({ photoId: old.id, previousFingerprint: old.fastFingerprint, fastFingerprint: photo.fastFingerprint });
      continue;
    }
    let id = known.get(path) ?? photo.id;
    if (ids.has(id)) id = `${id}~${fnv1a32(path)}`;
    ids.add(id);
    byPath.set(path, assets.length);
    assets.push({ ...photo, id });
    added++;
  }
  return { assets, revisions, alreadyPresent, added };
}

function remember(known: Map<string, string>, photos: readonly LibraryPhoto[]): Map<string, string> {
  const next = new Map(known);
  for (const photo of photos) next.set(normalisedPath(photo.absolutePath), photo.id);
  return next;
}

/** Replaces the library by the photos restored from a project. */
export function loadCollection(photos: LibraryPhoto[]): void {
  set({
    ...COLLECTION_START,
    assets: photos,
    knownAssetIds: remember(get().knownAssetIds, photos),
    scanStatus: 'completed',
    activeInspectorId: photos[0]?.id ?? null,
  });
}

/** Merges photos (a recovery slot's, say) and remembers their ids by path. */
export function addScannedAssets(photos: LibraryPhoto[]): MergeResult {
  const state = get();
  const result = mergeAssets(state.assets, photos, state.knownAssetIds);
  set({ assets: result.assets, knownAssetIds: remember(state.knownAssetIds, result.assets) });
  return result;
}

/** Sets the waiting flag on exactly these photos and clears it on the others. */
export function markReadPermissionPending(ids: readonly string[]): void {
  const waiting = new Set(ids);
  const assets = get().assets;
  if (!assets.some((p) => Boolean(p.readPermissionPending) !== waiting.has(p.id))) return;
  set({
    assets: assets.map((p) =>
      Boolean(p.readPermissionPending) === waiting.has(p.id) ? p : { ...p, readPermissionPending: waiting.has(p.id) },
    ),
  });
}

/** Takes over the paths of relinked photos (matched by id). */
export function applyProjectPaths(records: readonly { id: string; absolutePath: string; fileName: string }[]): void {
  const byId = new Map(records.map((r) => [r.id, r]));
  let changed = false;
  const assets = get().assets.map((photo) => {
    const record = byId.get(photo.id);
    if (!record || (record.absolutePath === photo.absolutePath && record.fileName === photo.fileName)) return photo;
    changed = true;
    return { ...photo, absolutePath: record.absolutePath, fileName: record.fileName };
  });
  if (!changed) return;
  const known = new Map([...get().knownAssetIds].filter(([, id]) => !byId.has(id)));
  set({ assets, knownAssetIds: remember(known, assets) });
}

/** Photo list, scan state, notices and selection back to the start; settings stay. */
export function resetCollection(): void {
  set({ ...COLLECTION_START });
}

export function libraryPhotoById(id: string): LibraryPhoto | undefined {
  return get().assets.find((p) => p.id === id);
}

/** The first state; for tests. */
export function resetPhotoLibrary(): void {
  usePhotoLibrary.setState(initialState(), true);
}

// ---- Scan events ----

const n = (value: unknown, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

/** Folds one scan event into the library; events of another scan are ignored. Answers the
 * batch's photos under the ids they have in the list, for the marks store's XMP merge. */
export function handleScanEvent(message: unknown): { photoId: string; xmp: unknown }[] {
  const event = message as ScanProgressEvent;
  const state = get();
  if (!event || typeof event !== 'object') return [];
  if (event.event === 'started') {
    const known = remember(state.knownAssetIds, state.assets);
    const common = {
      knownAssetIds: known,
      scanStatus: 'scanning' as ScanStatus,
      importSummary: null,
      errorMessage: null,
      currentScanAlreadyPresentCount: 0,
      isRawBannerDismissed: false,
      scanProgress: {
        ...ZERO_PROGRESS,
        scanId: event.scanId,
        totalSupported: n(event.totalSupported),
        rssMemoryMb: state.scanProgress.rssMemoryMb,
      },
    };
    if (event.append) {
      set({
        ...common,
        folderPath: state.folderPath ?? event.folderPath ?? null,
        skippedRawFiles: [...state.skippedRawFiles, ...(event.skippedRawFiles ?? [])],
      });
    } else {
      set({
        ...common,
        assets: [],
        scanErrors: [],
        skippedRawFiles: event.skippedRawFiles ?? [],
        folderPath: event.folderPath ?? null,
        selectedIds: [],
        selectionHistory: [],
        lastSelectedId: null,
        activeInspectorId: null,
        loupePhotoId: null,
      });
    }
    return [];
  }
  if (event.scanId !== state.scanProgress.scanId) return [];
  if (event.event === 'batchProcessed') {
    const batch = (event.batchAssets ?? []) as unknown as LibraryPhoto[];
    const merged = mergeAssets(state.assets, batch, state.knownAssetIds);
    const byPath = new Map(merged.assets.map((p) => [normalisedPath(p.absolutePath), p.id]));
    set({
      assets: merged.assets,
      scanErrors: [...state.scanErrors, ...(event.batchErrors ?? [])],
      activeInspectorId: state.activeInspectorId ?? merged.assets[0]?.id ?? null,
      currentScanAlreadyPresentCount: state.currentScanAlreadyPresentCount + merged.alreadyPresent,
      scanProgress: {
        ...state.scanProgress,
        processedCount: n(event.processedCount, state.scanProgress.processedCount),
        totalSupported: n(event.totalSupported, state.scanProgress.totalSupported),
        cacheHits: n(event.cacheHits, state.scanProgress.cacheHits),
        newlyGenerated: n(event.newlyGenerated, state.scanProgress.newlyGenerated),
        rssMemoryMb: n(event.rssMemoryMb, state.scanProgress.rssMemoryMb),
      },
    });
    return batch.map((p) => ({ photoId: byPath.get(normalisedPath(p.absolutePath)) ?? p.id, xmp: p.xmp }));
  }
  if (event.event === 'completed') {
    const already = state.currentScanAlreadyPresentCount;
    set({
      scanStatus: 'completed',
      importSummary: {
        importedCount: Math.max(0, n(event.totalProcessed) - already),
        skippedRawCount: typeof event.skippedRawCount === 'number' ? event.skippedRawCount : state.skippedRawFiles.length,
        alreadyInLibraryCount: already,
        unreadableCount: typeof event.totalErrors === 'number' ? event.totalErrors : state.scanErrors.length,
        elapsedMs: n(event.elapsedMs),
      },
      scanProgress: {
        ...state.scanProgress,
        processedCount: n(event.totalProcessed, state.scanProgress.processedCount),
        cacheHits: n(event.totalCacheHits, state.scanProgress.cacheHits),
        newlyGenerated: n(event.totalNewlyGenerated, state.scanProgress.newlyGenerated),
        elapsedMs: n(event.elapsedMs),
      },
    });
    return [];
  }
  if (event.event === 'cancelled') {
    set({
      scanStatus: 'cancelled',
      scanProgress: { ...state.scanProgress, processedCount: n(event.processedBeforeCancel, state.scanProgress.processedCount) },
    });
  }
  return [];
}

/** Whether a scan event is the last of its scan. */
export function isScanEnd(message: unknown): boolean {
  const kind = (message as { event?: unknown } | null)?.event;
  return kind === 'completed' || kind === 'cancelled';
}

/** A refused scan or import: the list stays, the error shows. */
export function setScanError(error: unknown): void {
  const record = error && typeof error === 'object' ? (error as { message?: unknown; code?: unknown; type?: unknown }) : null;
  const message = typeof record?.message === 'string' ? record.message : String(error);
  const code = typeof record?.code === 'string' ? record.code : typeof record?.type === 'string' ? record.type : null;
  set({ scanStatus: 'error', errorMessage: message, errorCode: code });
}

// ---- Selection ----

function pushHistory(next: string[]): Partial<PhotoLibraryState> {
  const { selectedIds, selectionHistory } = get();
  const same = next.length === selectedIds.length && next.every((id, i) => id === selectedIds[i]);
  if (same || selectedIds.length === 0) return { selectedIds: next };
  return { selectedIds: next, selectionHistory: [...selectionHistory, selectedIds].slice(-10) };
}

export function selectPhoto(id: string, mode: SelectMode, visibleIds: readonly string[]): void {
  const state = get();
  if (mode === 'toggle') {
    if (state.selectedIds.includes(id)) {
      const rest = state.selectedIds.filter((s) => s !== id);
      const inspected =
        state.activeInspectorId && rest.includes(state.activeInspectorId) ? state.activeInspectorId : (rest[rest.length - 1] ?? null);
      set({ ...pushHistory(rest), activeInspectorId: inspected, lastSelectedId: id });
    } else {
      set({ ...pushHistory([...state.selectedIds, id]), activeInspectorId: id, lastSelectedId: id });
    }
    return;
  }
  if (mode === 'range') {
    const anchor = state.lastSelectedId ?? id;
    const from = visibleIds.indexOf(anchor);
    const to = visibleIds.indexOf(id);
    if (from >= 0 && to >= 0) {
      const range = visibleIds.slice(Math.min(from, to), Math.max(from, to) + 1);
      const next = [...state.selectedIds, ...range.filter((r) => !state.selectedIds.includes(r))];
      set({ ...pushHistory(next), activeInspectorId: id, lastSelectedId: anchor });
      return;
    }
  }
  set({ ...pushHistory([id]), activeInspectorId: id, lastSelectedId: id });
}

export function selectAllVisible(ids: readonly string[]): void {
  set({ ...pushHistory([...ids]), activeInspectorId: ids[0] ?? null });
}

/** Sets the selection from a marquee: alone ("replace") or added to the current one ("add"). */
export function setSelection(ids: readonly string[], mode: 'replace' | 'add' = 'replace'): void {
  const current = get().selectedIds;
  const next = mode === 'add' ? [...current, ...ids.filter((id) => !current.includes(id))] : [...ids];
  const last = ids[ids.length - 1] ?? get().lastSelectedId;
  set({ ...pushHistory(next), lastSelectedId: last, activeInspectorId: ids[0] ?? get().activeInspectorId });
}

/** Takes photos out of the library (and out of the selection, the inspector and the loupe). */
export function removeAssets(photoIds: readonly string[]): void {
  const gone = new Set(photoIds);
  const state = get();
  const assets = state.assets.filter((p) => !gone.has(p.id));
  const keep = (id: string | null) => (id && !gone.has(id) ? id : null);
  set({
    assets,
    selectedIds: state.selectedIds.filter((id) => !gone.has(id)),
    lastSelectedId: keep(state.lastSelectedId),
    activeInspectorId: keep(state.activeInspectorId) ?? assets[0]?.id ?? null,
    loupePhotoId: keep(state.loupePhotoId),
  });
}

export function clearSelection(): void {
  set({ ...pushHistory([]) });
}

export function restorePreviousSelection(): boolean {
  const history = get().selectionHistory.slice();
  const present = new Set(get().assets.map((p) => p.id));
  while (history.length > 0) {
    const ids = history.pop()!.filter((id) => present.has(id));
    if (ids.length > 0) {
      const last = ids[ids.length - 1];
      set({ selectedIds: ids, selectionHistory: history, lastSelectedId: last, activeInspectorId: last });
      return true;
    }
  }
  set({ selectionHistory: [] });
  return false;
}

export const librarySettings = {
  setSearchQuery: (searchQuery: string) => set({ searchQuery }),
  setSortField: (sortField: SortField) => set({ sortField }),
  toggleSortOrder: () => set({ sortOrder: get().sortOrder === 'asc' ? 'desc' : 'asc' }),
  setOrientationFilter: (orientationFilter: PhotoLibraryState['orientationFilter']) => set({ orientationFilter }),
  setFormatFilter: (formatFilter: PhotoLibraryState['formatFilter']) => set({ formatFilter }),
  setUsageFilter: (usageFilter: UsageFilter) => set({ usageFilter }),
  clearFilters: () => set({ searchQuery: '', formatFilter: 'all', usageFilter: 'all', orientationFilter: 'all' }),
  setThumbnailSizePx: (size: number) => set({ thumbnailSizePx: Math.max(60, Math.min(200, Math.round(size))) }),
  setLoupePhotoId: (loupePhotoId: string | null) => set({ loupePhotoId }),
  dismissImportSummary: () => set({ importSummary: null }),
  dismissRawBanner: () => set({ isRawBannerDismissed: true }),
  setErrorsDialogOpen: (isErrorsDialogOpen: boolean) => set({ isErrorsDialogOpen }),
  setDiagnostics: (diagnostics: unknown) => set({ diagnostics }),
};

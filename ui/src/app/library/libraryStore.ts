// The photo library of the open album: the photos in arrival order, the running scan, the
// selection and the browser's search, sort, filter and size settings. Arriving photos merge
// by normalised path, so a rescan keeps ids and a changed file becomes a revision.
import { create } from 'zustand';
import { normalisedPath, type LibraryPhoto, type OrientationClass, type PhotoFormat } from './photos';

export type ScanStatus = 'idle' | 'scanning' | 'completed' | 'cancelled' | 'error';
export type SortField = 'fileName' | 'capturedAt' | 'aspectRatio' | 'fileSize';
export type UsageFilter = 'all' | 'used' | 'unused' | 'chapter';
export type SelectMode = 'single' | 'toggle' | 'range';

export interface ScanProgress {
  scanId: string;
  processedCount: number;
  totalSupported: number;
  cacheHits: number;
  newlyGenerated: number;
  elapsedMs: number;
  rssMemoryMb: number;
}

export interface ScanFileError {
  path?: string;
  fileName?: string;
  message?: string;
  [field: string]: unknown;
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
  skippedRawFiles: { fileName: string; extension: string }[];
  scanErrors: ScanFileError[];
  scanStatus: ScanStatus;
  scanProgress: ScanProgress;
  errorMessage: string | null;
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
  scanId: '',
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
export function mergeAssets(current: readonly LibraryPhoto[], arriving: readonly LibraryPhoto[], known: ReadonlyMap<string, string>): MergeResult {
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
  set({ assets: assets.map((p) => (Boolean(p.readPermissionPending) === waiting.has(p.id) ? p : { ...p, readPermissionPending: waiting.has(p.id) })) });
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

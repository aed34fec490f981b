// The revisions live sync reports, applied to the library and the open album so that a photo
// saved in another application updates in place and keeps its crop; and the re-fit of the
// frames after an undo or a redo. Loaded with the first event, the first check or the first
// undo (see liveSync.ts), or after the start-up.
import type { AssetRevision, LiveSyncEvent } from '../../bridge';
import { t } from '../../i18n';
import { coverAsSpread, isImage, type CoverSpec } from '../../engine/album';
import {
  isRecord,
  type Album,
  type Background,
  type Crop,
  type ImageElement,
  type SizeMm,
  type Spread,
  type SpreadElement,
} from '../../engine/album/types';
import {
  beginHistoryTransaction,
  cancelHistoryTransaction,
  endHistoryTransaction,
  setAlbumWithoutHistory,
  useAlbumDocument,
} from '../album/documentStore';
import { usePreferences } from '../settings/preferencesStore';
import { culling } from './cullingStore';
import { usePhotoLibrary } from './libraryStore';
import { liveSyncStatus } from './liveSyncStatus';
import { refitCrop, sameCrop } from './liveSyncRefit';
import { followAlbumUndoRedo, liveSyncCommands, toWatchedAsset } from './liveSyncSession';

// The Ctrl+E action, with the editor's choice and the copies it makes.
export { openExternalEditor } from './externalEditor';

const lastSegment = (path: string) => path.split('/').filter(Boolean).pop() ?? path;

type Sizes = ReadonlyMap<string, { width: number; height: number }>;

function refitElements(elements: SpreadElement[], sizes: Sizes): { elements: SpreadElement[]; refitted: number; kept: number } {
  let refitted = 0;
  let kept = 0;
  let changed = false;
  const next = elements.map((element) => {
    const image = element as ImageElement;
    if (!isImage(element) || typeof image.photoId !== 'string') return element;
    const size = sizes.get(image.photoId);
    const oldW = image.sourceWidthPx ?? 0;
    const oldH = image.sourceHeightPx ?? 0;
    if (!size || !(size.width > 0 && size.height > 0) || !(oldW > 0 && oldH > 0)) return element;
    if (oldW === size.width && oldH === size.height) return element;
    let fitted: ImageElement = { ...image, sourceWidthPx: size.width, sourceHeightPx: size.height };
    if ((image.fitMode ?? 'fill') === 'fill') {
      const crop = refitCrop(image.crop, image.widthMm, image.heightMm, { width: oldW, height: oldH }, size);
      if (!sameCrop(crop, image.crop)) {
        if (image.locked) {
          kept += 1;
        } else {
          fitted = { ...fitted, crop };
          refitted += 1;
        }
      }
    }
    changed = true;
    return fitted as SpreadElement;
  });
  return { elements: changed ? next : elements, refitted, kept };
}

// A photo background covers the bleed rectangle; its crop follows the photo's new shape.
function refitBackground(
  background: Background | null | undefined,
  bleed: SizeMm | undefined,
  sizes: Sizes,
  oldAspects: ReadonlyMap<string, number>,
): Background | null {
  if (!background || background.kind !== 'image' || typeof background.photoId !== 'string' || !bleed) return null;
  const oldAspect = oldAspects.get(background.photoId);
  const size = sizes.get(background.photoId);
  const crop = background.crop as Crop | undefined;
  if (!oldAspect || !(oldAspect > 0) || !size || !crop) return null;
  const next = refitCrop(
    crop,
    bleed.widthMm,
    bleed.heightMm,
    { width: oldAspect, height: 1 },
    { width: size.width / size.height, height: 1 },
  );
  return sameCrop(next, crop) ? null : { ...background, crop: next };
}

/**
 * Re-fits the album's placed photos to the library's pixel sizes, on every spread and the
 * cover; with the revised photos' former aspect ratios, photo backgrounds too. Counts the
 * re-fitted and the kept (locked) crops.
 */
export function refitAlbum(
  album: Album,
  sizes: Sizes,
  oldAspects: ReadonlyMap<string, number> = new Map(),
): { album: Album; refitted: number; kept: number } {
  let refitted = 0;
  let kept = 0;
  let changed = false;
  const spreads = album.spreads.map((spread): Spread => {
    const fitted = refitElements(spread.elements, sizes);
    const background = refitBackground(spread.background, spread.bleedDimensions, sizes, oldAspects);
    refitted += fitted.refitted + (background ? 1 : 0);
    kept += fitted.kept;
    if (fitted.elements === spread.elements && !background) return spread;
    changed = true;
    return { ...spread, elements: fitted.elements, ...(background ? { background } : {}) };
  });
  let cover = album.cover;
  if (isRecord(cover) && Array.isArray(cover.elements)) {
    const spec = cover as unknown as CoverSpec;
    const fitted = refitElements(spec.elements, sizes);
    let bleed: SizeMm | undefined;
    try {
      bleed = spec.background?.kind === 'image' ? coverAsSpread(spec, album.settings.backgroundColor).bleedDimensions : undefined;
    } catch {
      bleed = undefined;
    }
    const background = refitBackground(spec.background, bleed, sizes, oldAspects);
    refitted += fitted.refitted + (background ? 1 : 0);
    kept += fitted.kept;
    if (fitted.elements !== spec.elements || background) {
      changed = true;
      cover = { ...spec, elements: fitted.elements, ...(background ? { background } : {}) };
    }
  }
  return { album: changed ? { ...album, spreads, cover } : album, refitted, kept };
}

function librarySizes(): Map<string, { width: number; height: number }> {
  const sizes = new Map<string, { width: number; height: number }>();
  for (const photo of usePhotoLibrary.getState().assets) {
    if (photo.widthPx && photo.heightPx) sizes.set(photo.id, { width: photo.widthPx, height: photo.heightPx });
  }
  return sizes;
}

/** Takes revisions into the library and the open album, with one undo step for re-fitted crops. */
export function applyRevisions(revisions: readonly AssetRevision[]): void {
  const library = usePhotoLibrary.getState();
  const byId = new Map(library.assets.map((p) => [p.id, p]));
  const kept = revisions.filter((r) => byId.has(r.photoId));
  if (kept.length === 0) return;
  const fileName = byId.get(kept[0].photoId)?.fileName ?? '';
  const oldAspects = new Map(kept.map((r) => [r.photoId, byId.get(r.photoId)?.aspectRatio ?? 0]));
  const revised = new Map(kept.map((r) => [r.photoId, r]));
  usePhotoLibrary.setState({
    assets: library.assets.map((photo) => {
      const r = revised.get(photo.id);
      if (!r) return photo;
      return {
        ...photo,
        fastFingerprint: r.fastFingerprint,
        fileSizeBytes: r.fileSizeBytes,
        modifiedAtUnix: r.modifiedAtUnix,
        widthPx: r.widthPx,
        heightPx: r.heightPx,
        exifOrientation: r.exifOrientation,
        aspectRatio: r.aspectRatio,
        orientationClass: r.orientationClass,
        colorSpace: r.colorSpace,
        thumbUrl: r.thumbUrl,
        previewUrl: r.previewUrl,
        hiresUrl: r.hiresUrl,
        cacheHit: false,
      };
    }),
  });
  if (usePreferences.getState().preferences.integrations?.xmpSidecars !== false) {
    culling.mergeXmp(
      kept.map((r) => ({ photoId: r.photoId, xmp: r.xmp as { rating?: number | null; label?: string | null } | undefined })),
    );
  }
  liveSyncStatus.clearPending(kept.map((r) => r.photoId));

  const document = useAlbumDocument.getState();
  const result = refitAlbum(document.album, librarySizes(), oldAspects);
  if (result.album !== document.album) {
    if (result.refitted > 0) {
      beginHistoryTransaction(t('liveSync.undoLabel', { name: fileName }));
      try {
        setAlbumWithoutHistory(result.album);
        endHistoryTransaction();
      } catch (error) {
        cancelHistoryTransaction();
        throw error;
      }
    } else {
      setAlbumWithoutHistory(result.album);
    }
  }
  liveSyncStatus.showNotice(
    'updated',
    t('liveSync.updated', { name: kept.length === 1 ? fileName : t('liveSync.nFiles', { count: kept.length }) }),
  );
  if (result.kept > 0) liveSyncStatus.showNotice('info', t('liveSync.lockedKept', { count: result.kept }));
}

// Revisions of one animation frame are applied together.
let batch: AssetRevision[] = [];
let scheduled: number | null = null;

function flushBatch(): void {
  scheduled = null;
  const taken = batch;
  batch = [];
  applyRevisions(taken);
}

export function cancelRevisionBatch(): void {
  if (scheduled !== null) cancelAnimationFrame(scheduled);
  scheduled = null;
  batch = [];
}

export function handleLiveSyncEvent(event: LiveSyncEvent): void {
  switch (event.kind) {
    case 'pending':
      liveSyncStatus.markPending(event.photoId);
      break;
    case 'revision':
      batch.push(event.revision);
      if (scheduled === null) scheduled = requestAnimationFrame(flushBatch);
      break;
    case 'missing':
      liveSyncStatus.clearPending([event.photoId]);
      liveSyncStatus.showNotice('error', t('liveSync.missing', { name: lastSegment(event.absolutePath) }));
      break;
    case 'degraded':
      liveSyncStatus.setDegraded({ root: event.root, reason: event.reason });
      break;
    case 'error':
      liveSyncStatus.clearPending([event.photoId]);
      liveSyncStatus.showNotice('error', t(`error.liveSync.${event.code}`));
      break;
  }
}

export async function checkAllPhotos(): Promise<void> {
  const assets = usePhotoLibrary.getState().assets.map(toWatchedAsset);
  try {
    applyRevisions(await liveSyncCommands.reconcile(assets));
  } catch {
    // A failed check is tried again on the next focus.
  }
}

/** Frames take the library's current pixel sizes again, with no history step and not dirty. */
export function refitToLibrary(): void {
  const album = useAlbumDocument.getState().album;
  const result = refitAlbum(album, librarySizes());
  if (result.album !== album) useAlbumDocument.setState({ album: result.album });
}

/** After an undo or a redo, frames take the library's current pixel sizes again (no step, not dirty). */
export function followUndoRedo(): () => void {
  return followAlbumUndoRedo(refitToLibrary);
}

// Photos between spreads in the storyboard: move one to another spread, swap two across spreads,
// or remove one. Each affected spread is laid out again for its new photo list by the layout
// engine, and the whole change is one undo step; a refusal is a code with a catalog message.
import { gridSlotImages, isImage, spreadLockState, type Album, type ImageElement, type Spread } from '../../../engine/album';
import { relayoutSpread, SPREAD_PHOTO_LIMIT, type LayoutPhotoInput } from '../../../engine/layout';
import { t } from '../../../i18n';
import { commitAlbumEdit, showNotice, useAlbumDocument } from '../../../state/album/documentStore';
import { libraryPhotoById } from '../../../state/library/libraryStore';
import { markOccurrences, unmarkOccurrence } from './storyboardStore';

export type PhotoMoveRefusal =
  | 'spread-missing'
  | 'same-spread'
  | 'locked-source'
  | 'locked-target'
  | 'locked-layer'
  | 'photo-missing'
  | 'target-full'
  | 'duplicate-photo'
  | 'layout-failed'
  | 'album-changed';

export const PHOTO_MOVE_MESSAGE_KEYS: Record<PhotoMoveRefusal, string> = {
  'spread-missing': 'storyboard.move.photoGone',
  'photo-missing': 'storyboard.move.photoGone',
  'same-spread': 'storyboard.move.sameSpread',
  'locked-source': 'storyboard.move.lockedSource',
  'locked-target': 'storyboard.move.lockedTarget',
  'locked-layer': 'storyboard.move.lockedLayer',
  'target-full': 'storyboard.move.targetFull',
  'duplicate-photo': 'storyboard.move.duplicate',
  'layout-failed': 'storyboard.move.layoutFailed',
  'album-changed': 'album.notice.staleResult',
};

export type PhotoMoveResult = { ok: true; album: Album } | { ok: false; code: PhotoMoveRefusal };

const refuse = (code: PhotoMoveRefusal): PhotoMoveResult => ({ ok: false, code });
const photosOf = (spread: Spread) => gridSlotImages(spread).filter((e) => typeof e.photoId === 'string' && e.photoId !== '');
const photoIdsOf = (spread: Spread) => photosOf(spread).map((e) => e.photoId as string);
const hasDuplicate = (ids: readonly string[]) => new Set(ids).size !== ids.length;

/** A photo's pixel size: as it stands on a spread, else the library's; null without a positive size. */
function sizeOf(photoId: string, frames: readonly ImageElement[]): { width: number; height: number } | null {
  const frame = frames.find((e) => e.photoId === photoId && (e.sourceWidthPx ?? 0) > 0 && (e.sourceHeightPx ?? 0) > 0);
  if (frame) return { width: frame.sourceWidthPx as number, height: frame.sourceHeightPx as number };
  const photo = libraryPhotoById(photoId);
  return photo && (photo.widthPx ?? 0) > 0 && (photo.heightPx ?? 0) > 0
    ? { width: photo.widthPx as number, height: photo.heightPx as number }
    : null;
}

/**
 * The spread laid out anew for an ordered photo list (a photo may stand twice: its later
 * occurrences are marked for the engine and unmarked after), or null when it cannot be done.
 */
export function relayoutForPhotos(spread: Spread, photoIds: readonly string[], frames: readonly ImageElement[]): Spread | null {
  if (spreadLockState(spread) !== null || new Set(photoIds).size > SPREAD_PHOTO_LIMIT) return null;
  if (photoIds.length === 0) {
    const grid = new Set(gridSlotImages(spread).map((e) => e.id));
    return { ...spread, elements: spread.elements.filter((e) => !grid.has(e.id)) };
  }
  const marked = markOccurrences(photoIds);
  const inputs: LayoutPhotoInput[] = [];
  for (let i = 0; i < photoIds.length; i++) {
    const size = sizeOf(photoIds[i], frames);
    if (!size) return null;
    inputs.push({ id: marked[i], ...size });
  }
  // The spread's own frames carry the same marks, so that each occurrence keeps its frame.
  const frameMarks = markOccurrences(photosOf(spread).map((e) => e.photoId as string));
  const markedFrames = new Map(photosOf(spread).map((e, i) => [e.id, frameMarks[i]]));
  const marked0 = {
    ...spread,
    elements: spread.elements.map((e) => (markedFrames.has(e.id) ? { ...e, photoId: markedFrames.get(e.id) } : e)),
  };
  const unmark = (laid: Spread): Spread => ({
    ...laid,
    elements: laid.elements.map((e) => (isImage(e) && typeof e.photoId === 'string' ? { ...e, photoId: unmarkOccurrence(e.photoId) } : e)),
  });
  const laid = relayoutSpread(marked0, inputs, true);
  if (!laid) return null;
  if (photosOf(laid).length === photoIds.length) return unmark(laid);
  // A fresh frame id met a kept one: lay the photos out on the spread without its old frames.
  const grid = new Set(gridSlotImages(spread).map((e) => e.id));
  const bare = relayoutSpread({ ...spread, elements: spread.elements.filter((e) => !grid.has(e.id)) }, inputs, true);
  return bare && photosOf(bare).length === photoIds.length ? unmark(bare) : null;
}

function lockCheck(album: Album, s: number, t2: number): PhotoMoveRefusal | null {
  const a = spreadLockState(album.spreads[s]);
  const b = spreadLockState(album.spreads[t2]);
  if (a === 'spread-locked') return 'locked-source';
  if (b === 'spread-locked') return 'locked-target';
  if (a === 'layer-locked' || b === 'layer-locked') return 'locked-layer';
  return null;
}

function relayBoth(album: Album, s: number, sourceIds: string[], t2: number, targetIds: string[]): PhotoMoveResult {
  const frames = [...photosOf(album.spreads[s]), ...photosOf(album.spreads[t2])];
  const target = relayoutForPhotos(album.spreads[t2], targetIds, frames);
  const source = target && relayoutForPhotos(album.spreads[s], sourceIds, frames);
  if (!target || !source) return refuse('layout-failed');
  return {
    ok: true,
    album: {
      ...album,
      updatedAtIso: new Date().toISOString(),
      spreads: album.spreads.map((sp, i) => (i === s ? source : i === t2 ? target : sp)),
    },
  };
}

function locate(album: Album, sourceSpreadId: string, targetSpreadId: string) {
  const s = album.spreads.findIndex((sp) => sp.id === sourceSpreadId);
  const t2 = album.spreads.findIndex((sp) => sp.id === targetSpreadId);
  return { s, t: t2 };
}

export function movePhotoToSpread(album: Album, sourceSpreadId: string, elementId: string, targetSpreadId: string): PhotoMoveResult {
  const { s, t: t2 } = locate(album, sourceSpreadId, targetSpreadId);
  if (s < 0 || t2 < 0) return refuse('spread-missing');
  if (s === t2) return refuse('same-spread');
  const locked = lockCheck(album, s, t2);
  if (locked) return refuse(locked);
  const element = photosOf(album.spreads[s]).find((e) => e.id === elementId);
  if (!element) return refuse('photo-missing');
  const targetIds = photoIdsOf(album.spreads[t2]);
  if (targetIds.length >= SPREAD_PHOTO_LIMIT) return refuse('target-full');
  const photoId = element.photoId as string;
  if (targetIds.includes(photoId)) return refuse('duplicate-photo');
  const sourceIds = photosOf(album.spreads[s])
    .filter((e) => e.id !== elementId)
    .map((e) => e.photoId as string);
  return relayBoth(album, s, sourceIds, t2, [...targetIds, photoId]);
}

export function swapPhotosAcrossSpreads(
  album: Album,
  sourceSpreadId: string,
  elementId: string,
  targetSpreadId: string,
  targetElementId: string,
): PhotoMoveResult {
  const { s, t: t2 } = locate(album, sourceSpreadId, targetSpreadId);
  if (s < 0 || t2 < 0) return refuse('spread-missing');
  if (s === t2) return refuse('same-spread');
  const locked = lockCheck(album, s, t2);
  if (locked) return refuse(locked);
  const sourceFrames = photosOf(album.spreads[s]);
  const targetFrames = photosOf(album.spreads[t2]);
  const a = sourceFrames.findIndex((e) => e.id === elementId);
  const b = targetFrames.findIndex((e) => e.id === targetElementId);
  if (a < 0 || b < 0) return refuse('photo-missing');
  const sourceIds = sourceFrames.map((e) => e.photoId as string);
  const targetIds = targetFrames.map((e) => e.photoId as string);
  const nextSource = sourceIds.map((id, i) => (i === a ? targetIds[b] : id));
  const nextTarget = targetIds.map((id, i) => (i === b ? sourceIds[a] : id));
  // Only a duplicate the swap makes refuses; one the spread showed before may stay.
  if ((hasDuplicate(nextSource) && !hasDuplicate(sourceIds)) || (hasDuplicate(nextTarget) && !hasDuplicate(targetIds)))
    return refuse('duplicate-photo');
  return relayBoth(album, s, nextSource, t2, nextTarget);
}

export function removePhotoFromSpread(album: Album, spreadId: string, elementId: string): PhotoMoveResult {
  const s = album.spreads.findIndex((sp) => sp.id === spreadId);
  if (s < 0) return refuse('spread-missing');
  const state = spreadLockState(album.spreads[s]);
  if (state === 'spread-locked') return refuse('locked-source');
  if (state === 'layer-locked') return refuse('locked-layer');
  const frames = photosOf(album.spreads[s]);
  if (!frames.some((e) => e.id === elementId)) return refuse('photo-missing');
  const laid = relayoutForPhotos(
    album.spreads[s],
    frames.filter((e) => e.id !== elementId).map((e) => e.photoId as string),
    frames,
  );
  if (!laid) return refuse('layout-failed');
  return {
    ok: true,
    album: { ...album, updatedAtIso: new Date().toISOString(), spreads: album.spreads.map((sp, i) => (i === s ? laid : sp)) },
  };
}

/** Runs a photo move on the current album and commits it as one step, or shows its refusal. */
export function commitPhotoMove(run: (album: Album) => PhotoMoveResult, labelKey: string): PhotoMoveResult {
  const before = useAlbumDocument.getState().album;
  const result = run(before);
  if (result.ok && useAlbumDocument.getState().album !== before) return refuseWithNotice('album-changed');
  if (!result.ok) return refuseWithNotice(result.code);
  commitAlbumEdit(result.album, t(labelKey));
  return result;
}

function refuseWithNotice(code: PhotoMoveRefusal): PhotoMoveResult {
  showNotice({ kind: 'error', code, key: PHOTO_MOVE_MESSAGE_KEYS[code] });
  return refuse(code);
}

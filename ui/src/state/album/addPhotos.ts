// Adding library photos to spreads: dropped onto a spread, or placed by "Add to Album" on
// the spread whose photos were taken closest in time. The receiving spread is laid out again
// with its photos plus the new ones, as one step "Add photo to spread".
import { gridSlotImages, normalizeSpread, nowIso, spreadLockState, type Album, type Spread } from '../../engine/album';
import { relayoutSpread, SPREAD_PHOTO_LIMIT } from '../../engine/layout';
import { tkey } from '../../i18n';
import { beginHistoryTransaction, commitAlbumEdit, endHistoryTransaction, showNotice, useAlbumDocument } from './documentStore';
import { libraryPhotos, type LibraryPhotoRecord } from './photoSource';

export type AddPhotoFailure =
  | 'spread-locked'
  | 'layer-locked'
  | 'spread-full'
  | 'already-on-spread'
  | 'photo-unavailable'
  | 'layout-failed'
  | 'spread-missing'
  | 'album-changed';

export const ADD_PHOTO_FAILURE_KEYS: Record<AddPhotoFailure, string> = {
  'spread-locked': tkey('spread.lock.spreadBlocked'),
  'layer-locked': tkey('spread.lock.layerBlocked'),
  'spread-full': tkey('album.addPhoto.spreadFull'),
  'already-on-spread': tkey('album.addPhoto.alreadyOnSpread'),
  'photo-unavailable': tkey('album.addPhoto.unavailable'),
  'layout-failed': tkey('album.addPhoto.layoutFailed'),
  'spread-missing': tkey('album.addPhoto.spreadMissing'),
  'album-changed': tkey('album.addPhoto.albumChanged'),
};

export interface AddPhotosResult {
  added: number;
  failure?: AddPhotoFailure;
  reuse?: { photoId: string; spreadIndex: number; spreadNumber: number };
}

const photoOf = (e: { photoId?: unknown }) => (typeof e.photoId === 'string' && e.photoId !== '' ? e.photoId : null);

export function spreadCapacity(spread: Spread): number {
  return Math.max(0, SPREAD_PHOTO_LIMIT - gridSlotImages(spread).filter((e) => photoOf(e)).length);
}

function canTake(spread: Spread, photoId: string, avoidExisting: boolean): boolean {
  if (spreadLockState(spread) !== null || spreadCapacity(spread) <= 0) return false;
  return !avoidExisting || !gridSlotImages(spread).some((e) => e.photoId === photoId);
}

/** The spread laid out with the added photos after its own; null when it cannot be. */
export function layoutWithPhotos(
  spread: Spread,
  added: readonly LibraryPhotoRecord[],
  library: ReadonlyMap<string, LibraryPhotoRecord>,
): Spread | null {
  if (!spread || spreadLockState(spread) !== null) return null;
  const present = gridSlotImages(spread)
    .map((e) => ({ id: photoOf(e), w: e.sourceWidthPx ?? 0, h: e.sourceHeightPx ?? 0 }))
    .filter((p): p is { id: string; w: number; h: number } => p.id !== null);
  const ids = new Set(present.map((p) => p.id));
  const photos = present.map((p) => ({ id: p.id, width: library.get(p.id)?.widthPx ?? p.w, height: library.get(p.id)?.heightPx ?? p.h }));
  for (const photo of added) {
    if (ids.has(photo.id)) continue;
    ids.add(photo.id);
    photos.push({ id: photo.id, width: photo.widthPx, height: photo.heightPx });
  }
  if (photos.length > SPREAD_PHOTO_LIMIT) return null;
  return relayoutSpread(spread, photos);
}

function firstUse(album: Album, photoIds: readonly string[]): AddPhotosResult['reuse'] {
  for (const photoId of photoIds) {
    const index = album.spreads.findIndex((s) => s.elements.some((e) => e.kind === 'image' && e.photoId === photoId));
    if (index >= 0) return { photoId, spreadIndex: index, spreadNumber: album.spreads[index].spreadNumber ?? index + 1 };
  }
  return undefined;
}

function commit(album: Album, activeIndex: number, before: Album): AddPhotoFailure | null {
  if (useAlbumDocument.getState().album !== before) return 'album-changed';
  beginHistoryTransaction('Add photo to spread');
  commitAlbumEdit(album, 'Add photo to spread', activeIndex);
  endHistoryTransaction();
  return null;
}

function withSpread(album: Album, index: number, spread: Spread): Album {
  const spreads = album.spreads.slice();
  spreads[index] = normalizeSpread(spread, album.settings.backgroundColor);
  return { ...album, spreads, updatedAtIso: nowIso() };
}

function captureTime(photo: LibraryPhotoRecord | undefined): number | null {
  const text = photo?.capturedAtIso;
  if (!text) return null;
  const m = /^(\d{4})[:-](\d{2})[:-](\d{2})[ T](\d{2}):(\d{2}):(\d{2})/.exec(text);
  if (!m) return null;
  return Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
}

/** The spread a photo goes to by capture time: nearest, then the next that can take it, then the previous. */
export function spreadForPhoto(album: Album, photo: LibraryPhotoRecord, library: ReadonlyMap<string, LibraryPhotoRecord>): number | null {
  const can = (i: number) => canTake(album.spreads[i], photo.id, true);
  const time = captureTime(photo);
  let best: number | null = null;
  if (time !== null) {
    let bestDistance = Infinity;
    album.spreads.forEach((spread, i) => {
      const times = gridSlotImages(spread)
        .map((e) => captureTime(library.get(photoOf(e) ?? '')))
        .filter((x): x is number => x !== null);
      if (times.length === 0) return;
      const d = Math.min(...times.map((x) => Math.abs(x - time)));
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    });
  }
  if (best === null) {
    const first = album.spreads.findIndex((_, i) => can(i));
    return first < 0 ? null : first;
  }
  const start: number = best;
  if (can(start)) return start;
  for (let i = start + 1; i < album.spreads.length; i++) if (can(i)) return i;
  for (let i = start - 1; i >= 0; i--) if (can(i)) return i;
  return null;
}

export function placementFailure(album: Album, photoId: string): AddPhotoFailure {
  if (album.spreads.length === 0) return 'spread-missing';
  const open = album.spreads.filter((s) => s.locked !== true);
  if (open.length === 0) return 'spread-locked';
  if (open.every((s) => spreadLockState(s) === 'layer-locked')) return 'layer-locked';
  if (open.every((s) => spreadLockState(s) === null && spreadCapacity(s) <= 0)) return 'spread-full';
  if (open.every((s) => spreadLockState(s) === null && spreadCapacity(s) > 0 && gridSlotImages(s).some((e) => e.photoId === photoId)))
    return 'already-on-spread';
  return 'layout-failed';
}

/** Adds library photos: onto one spread (a drop) or each to its spread by capture time ("Add to Album"). */
export function addPhotosToSpread(
  photoIds: readonly string[],
  spreadIndex?: number,
  carried: readonly LibraryPhotoRecord[] = [],
): AddPhotosResult {
  const state = useAlbumDocument.getState();
  const before = state.album;
  const library = new Map([...libraryPhotos(), ...carried].map((p) => [p.id, p]));
  const ids = [...new Set(photoIds)];
  if (spreadIndex !== undefined) {
    if (ids.length === 0) return { added: 0, failure: 'photo-unavailable' };
    const spread = before.spreads[spreadIndex];
    if (!spread) return { added: 0, failure: 'spread-missing' };
    const lock = spreadLockState(spread);
    if (lock) return { added: 0, failure: lock };
    const known = ids.map((id) => library.get(id)).filter((p): p is LibraryPhotoRecord => !!p && !p.isMissing);
    if (known.length === 0) return { added: 0, failure: 'photo-unavailable' };
    if (known.some((p) => gridSlotImages(spread).some((e) => e.photoId === p.id))) return { added: 0, failure: 'already-on-spread' };
    if (known.length > spreadCapacity(spread)) return { added: 0, failure: 'spread-full' };
    const reuse = firstUse(
      before,
      known.map((p) => p.id),
    );
    const laid = layoutWithPhotos(spread, known, library);
    if (!laid) return { added: 0, failure: 'layout-failed' };
    const failure = commit(withSpread(before, spreadIndex, laid), spreadIndex, before);
    return failure ? { added: 0, failure } : { added: known.length, ...(reuse ? { reuse } : {}) };
  }
  let working = before;
  let added = 0;
  let firstFailure: AddPhotoFailure | undefined;
  let reuse: AddPhotosResult['reuse'];
  let last = state.activeSpreadIndex;
  for (const id of ids) {
    const photo = library.get(id);
    if (!photo || photo.isMissing) {
      firstFailure ??= 'photo-unavailable';
      continue;
    }
    const index = spreadForPhoto(working, photo, library);
    if (index === null) {
      firstFailure ??= placementFailure(working, id);
      continue;
    }
    const laid = layoutWithPhotos(working.spreads[index], [photo], library);
    if (!laid) {
      firstFailure ??= 'layout-failed';
      continue;
    }
    reuse ??= firstUse(before, [id]);
    working = withSpread(working, index, laid);
    last = index;
    added++;
  }
  if (added === 0) return { added: 0, failure: firstFailure ?? 'layout-failed' };
  const failure = commit(working, last, before);
  return failure ? { added: 0, failure } : { added, ...(reuse ? { reuse } : {}) };
}

/** Shows what an addition did: the failure's text when nothing was added, else the reuse note. */
export function reportAddedPhotos(result: AddPhotosResult): void {
  if (result.added === 0) {
    showNotice({ kind: 'error', code: result.failure, key: ADD_PHOTO_FAILURE_KEYS[result.failure ?? 'layout-failed'] });
    return;
  }
  if (result.reuse)
    showNotice({
      kind: 'info',
      code: 'photo_reused',
      key: tkey('album.addPhoto.reused'),
      params: { spread: result.reuse.spreadNumber, spreadIndex: result.reuse.spreadIndex },
    });
}

// Spread locks: a spread's own flag, or a locked photo frame on it.
import type { Album, ImageElement, Spread, SpreadElement } from './types';
import { nowIso } from './types';

export type SpreadLockState = 'spread-locked' | 'layer-locked' | null;

export const LOCK_MESSAGE_KEYS = {
  'spread-locked': 'spread.lock.spreadBlocked',
  'layer-locked': 'spread.lock.layerBlocked',
} as const;

export function isImage(element: SpreadElement): element is ImageElement {
  return element.kind === 'image';
}

/** A photo frame the layout engine places: an image whose slot role is "grid_slot" or absent. */
export function isGridSlot(element: SpreadElement): element is ImageElement {
  return isImage(element) && (element.slotRole === undefined || element.slotRole === 'grid_slot');
}

export function isFreeLayer(element: SpreadElement): element is ImageElement {
  return isImage(element) && element.slotRole === 'free_layer';
}

export function spreadLockState(spread: Spread | null | undefined): SpreadLockState {
  if (!spread) return null;
  if (spread.locked === true) return 'spread-locked';
  return (spread.elements ?? []).some((e) => isGridSlot(e) && e.locked === true) ? 'layer-locked' : null;
}

export function setSpreadLocked(album: Album, index: number, locked: boolean): Album {
  if (!Number.isInteger(index) || index < 0 || index >= album.spreads.length) return album;
  const spread = album.spreads[index];
  if ((spread.locked === true) === locked) return album;
  const spreads = album.spreads.slice();
  spreads[index] = { ...spread, locked };
  return { ...album, spreads, updatedAtIso: nowIso() };
}

function photoIdOf(element: ImageElement): string | null {
  return typeof element.photoId === 'string' && element.photoId !== '' ? element.photoId : null;
}

/** The photos of every locked spread's photo frames, keyed by spread position. */
export function lockedSpreadMap(album: Album): Map<number, string[]> {
  const map = new Map<number, string[]>();
  album.spreads.forEach((spread, index) => {
    if (spreadLockState(spread) === null) return;
    map.set(
      index,
      (spread.elements ?? [])
        .filter(isGridSlot)
        .map(photoIdOf)
        .filter((id): id is string => id !== null),
    );
  });
  return map;
}

/** The photos of free layers, which automatic rebuilds leave where they are. */
export function protectedPhotoIds(album: Album): Set<string> {
  const ids = new Set<string>();
  for (const spread of album.spreads) {
    for (const element of spread.elements ?? []) {
      const id = isFreeLayer(element) ? photoIdOf(element) : null;
      if (id) ids.add(id);
    }
  }
  return ids;
}

// How the album uses library photos: the number of image elements showing each photo (on all
// spreads and on the cover), and the spreads that hold any of a set of photos.
import { isRecord, type Album } from '../../engine/album';

function imagePhotoId(element: unknown): string | null {
  if (!isRecord(element) || element.kind !== 'image') return null;
  return typeof element.photoId === 'string' && element.photoId !== '' ? element.photoId : null;
}

/** Photo id to the number of image elements that show it. */
export function photoUsage(album: Album): Map<string, number> {
  const counts = new Map<string, number>();
  const count = (elements: unknown) => {
    if (!Array.isArray(elements)) return;
    for (const element of elements) {
      const id = imagePhotoId(element);
      if (id) counts.set(id, (counts.get(id) ?? 0) + 1);
    }
  };
  for (const spread of album.spreads) count(spread.elements);
  if (isRecord(album.cover)) count(album.cover.elements);
  return counts;
}

/** The number of spreads on which any of the photos is placed. */
export function spreadsUsing(album: Album, photoIds: readonly string[]): number {
  const wanted = new Set(photoIds);
  return album.spreads.filter((spread) => spread.elements.some((e) => wanted.has(imagePhotoId(e) ?? ''))).length;
}

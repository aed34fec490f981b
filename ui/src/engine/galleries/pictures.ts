// Where a selected photo's picture comes from: the gallery's own copies when this computer can
// serve them, else the open shoot's frame with the same stem, else (when no frame matched at
// all) the photo library's photo with that stem, else none (its file name shows).
import { pictureUrl, stemOf } from '../culling/frameModel';
import type { Selected } from './derive';

export interface PhotoPicture {
  thumb: string;
  view: string;
}

export interface ShootFrames {
  generation: number;
  frames: ReadonlyArray<{ index: number; name: string }>;
}

const galleryPicture = (galleryId: string, itemId: string) =>
  `album-asset://localhost/gallery/${encodeURIComponent(galleryId)}/${encodeURIComponent(itemId)}`;

/** The picture of each photo by its id; `shoot` is the open culling shoot when it is the gallery's. */
export function photoPictures(
  galleryId: string,
  photos: readonly Selected[],
  served: ReadonlySet<string> | null,
  shoot: ShootFrames | null,
  library: ReadonlyMap<string, PhotoPicture> = new Map(),
): Map<string, PhotoPicture | null> {
  const byStem = new Map<string, number>();
  for (const f of shoot?.frames ?? []) if (!byStem.has(stemOf(f.name))) byStem.set(stemOf(f.name), f.index);
  const out = new Map<string, PhotoPicture | null>();
  const anyFrame = shoot !== null && photos.some((p) => byStem.has(stemOf(p.name)));
  for (const p of photos) {
    if (served?.has(p.id)) {
      const thumb = galleryPicture(galleryId, p.id);
      out.set(p.id, { thumb, view: `${thumb}/view` });
      continue;
    }
    const index = shoot ? byStem.get(stemOf(p.name)) : undefined;
    if (shoot && index !== undefined)
      out.set(p.id, { thumb: pictureUrl(shoot.generation, 'thumb', index), view: pictureUrl(shoot.generation, 'view', index) });
    else out.set(p.id, anyFrame ? null : (library.get(stemOf(p.name)) ?? null));
  }
  return out;
}

export type PicturesNotice = { kind: 'missing'; reason: string } | { kind: 'none' } | null;

/** The notice over the grid: why some photos have no picture, or that none has one. */
export function picturesNotice(
  pictures: ReadonlyMap<string, PhotoPicture | null>,
  missing: string | null,
  answered: boolean,
): PicturesNotice {
  if (pictures.size === 0 || !answered) return null;
  const values = [...pictures.values()];
  const someWithout = values.some((v) => v === null);
  if (missing !== null && someWithout) return { kind: 'missing', reason: missing };
  if (values.every((v) => v === null)) return { kind: 'none' };
  return null;
}

// What an automatic flow reports about the album it built, from the photo frames per spread:
// how the photos are paginated, and how safely single photos print (a photo alone on a spread
// should fill at least a quarter of it). Reported, not enforced.
import { gridSlotImages, type Album } from '../album';

export const MINIMUM_SINGLE_PHOTO_AREA_PCT = 25;

export interface FlowPagination {
  spreadCount: number;
  placedPhotos: number;
  /** Over the spreads that hold photos, two decimals. */
  averagePhotosPerSpread: number;
  maxPhotosPerSpread: number;
  emptySpreads: number;
}

export interface FlowSinglePhotoSafety {
  spreadCount: number;
  singlePhotoSpreads: number;
  smallSinglePhotoSpreads: number;
  /** Two decimals; null without single-photo spreads. */
  smallestSinglePhotoAreaPct: number | null;
  minimumSinglePhotoAreaPct: number;
}

const twoDecimals = (n: number) => Math.round(n * 100) / 100;

export function flowPagination(album: Album): FlowPagination {
  const counts = album.spreads.map((s) => gridSlotImages(s).filter((e) => typeof e.photoId === 'string' && e.photoId !== '').length);
  const filled = counts.filter((n) => n > 0);
  const placed = filled.reduce((a, b) => a + b, 0);
  return {
    spreadCount: counts.length,
    placedPhotos: placed,
    averagePhotosPerSpread: filled.length ? twoDecimals(placed / filled.length) : 0,
    maxPhotosPerSpread: Math.max(0, ...counts),
    emptySpreads: counts.length - filled.length,
  };
}

export function flowSinglePhotoSafety(album: Album): FlowSinglePhotoSafety {
  const areas: number[] = [];
  for (const spread of album.spreads) {
    const photos = gridSlotImages(spread).filter((e) => typeof e.photoId === 'string' && e.photoId !== '');
    if (photos.length !== 1) continue;
    const trim = spread.geometryMm.spreadTrimRectMm;
    const trimArea = trim.widthMm * trim.heightMm;
    if (!(trimArea > 0)) continue;
    // Only the part of the frame inside the trim prints.
    const f = photos[0];
    const w = Math.max(0, Math.min(f.xMm + f.widthMm, trim.xMm + trim.widthMm) - Math.max(f.xMm, trim.xMm));
    const h = Math.max(0, Math.min(f.yMm + f.heightMm, trim.yMm + trim.heightMm) - Math.max(f.yMm, trim.yMm));
    areas.push((100 * w * h) / trimArea);
  }
  return {
    spreadCount: album.spreads.length,
    singlePhotoSpreads: areas.length,
    smallSinglePhotoSpreads: areas.filter((a) => a < MINIMUM_SINGLE_PHOTO_AREA_PCT).length,
    smallestSinglePhotoAreaPct: areas.length ? twoDecimals(Math.min(...areas)) : null,
    minimumSinglePhotoAreaPct: MINIMUM_SINGLE_PHOTO_AREA_PCT,
  };
}

// What an automatic flow reports about the album it built, from the photo frames per spread:
// how the photos are paginated, and how safely single photos print (a photo alone on a spread
// should fill at least a quarter of it), and which faces and subjects fall in the binding
// gutter. Reported, not enforced.
import { fitInside, gridSlotImages, type Album, type ImageElement, type RectMm } from '../album';
import { candidateFaces, type FaceRect, type PhotoAnalysis } from '../layout';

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

export interface FlowGutterSafety {
  /** Faces (detailed faces too) of placed photos that the gutter zone covers, one per face. */
  gutterFaces: number;
  /** Placed photos whose salient region the gutter zone covers. */
  gutterSubjects: number;
}

/** A region covers the gutter when it shares more than this with the gutter zone (mm²). */
const GUTTER_SHARE_MM2 = 0.25;

function sharedArea(a: RectMm, b: RectMm): number {
  const w = Math.min(a.xMm + a.widthMm, b.xMm + b.widthMm) - Math.max(a.xMm, b.xMm);
  const h = Math.min(a.yMm + a.heightMm, b.yMm + b.heightMm) - Math.max(a.yMm, b.yMm);
  return w > 0 && h > 0 ? w * h : 0;
}

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

/** Where a frame shows its crop on the page: the frame itself, or the fitted photo inside it. */
function shownRect(e: ImageElement): RectMm {
  const frame = { xMm: e.xMm, yMm: e.yMm, widthMm: e.widthMm, heightMm: e.heightMm };
  if (e.fitMode !== 'fit' || !positive(e.sourceWidthPx) || !positive(e.sourceHeightPx)) return frame;
  if (!positive(frame.widthMm) || !positive(frame.heightMm)) return frame;
  return fitInside(frame, (e.crop.width * e.sourceWidthPx) / (e.crop.height * e.sourceHeightPx));
}

/** A region of the photo (fractions), cut to the visible crop and mapped to the page; null when not shown. */
function onPage(r: FaceRect, crop: ImageElement['crop'], shown: RectMm): RectMm | null {
  const x0 = Math.max(r.x, crop.x);
  const y0 = Math.max(r.y, crop.y);
  const x1 = Math.min(r.x + r.width, crop.x + crop.width);
  const y1 = Math.min(r.y + r.height, crop.y + crop.height);
  if (!(x1 > x0 && y1 > y0)) return null;
  return {
    xMm: shown.xMm + ((x0 - crop.x) / crop.width) * shown.widthMm,
    yMm: shown.yMm + ((y0 - crop.y) / crop.height) * shown.heightMm,
    widthMm: ((x1 - x0) / crop.width) * shown.widthMm,
    heightMm: ((y1 - y0) / crop.height) * shown.heightMm,
  };
}

/** Faces and salient regions of the placed photos that lie in their spread's gutter zone. */
export function flowGutterSafety(album: Album, analyses: Readonly<Record<string, PhotoAnalysis>> | undefined): FlowGutterSafety {
  const out: FlowGutterSafety = { gutterFaces: 0, gutterSubjects: 0 };
  if (!analyses) return out;
  for (const spread of album.spreads) {
    const gutter = spread.geometryMm?.gutterZoneRectMm;
    if (!gutter || !positive(gutter.widthMm) || !positive(gutter.heightMm)) continue;
    for (const e of gridSlotImages(spread)) {
      if (typeof e.photoId !== 'string' || e.photoId === '') continue;
      const analysis = Object.hasOwn(analyses, e.photoId) ? analyses[e.photoId] : undefined;
      const crop = e.crop;
      if (!analysis || !crop || !positive(crop.width) || !positive(crop.height)) continue;
      const shown = shownRect(e);
      const inGutter = (r: FaceRect) => {
        const mapped = onPage(r, crop, shown);
        return mapped !== null && sharedArea(mapped, gutter) > GUTTER_SHARE_MM2;
      };
      out.gutterFaces += candidateFaces(analysis).filter((f) => inGutter(f.rect)).length;
      const salient = analysis.saliencyRect;
      if (salient && positive(salient.width) && positive(salient.height) && inGutter(salient)) out.gutterSubjects += 1;
    }
  }
  return out;
}

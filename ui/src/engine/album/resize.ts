// Resizing an album to a new page size while keeping its design: settings, spread geometry,
// every element's frame and effect sizes, and the cover follow the new size.
import { resizeCover } from './coverSpine';
import type { CoverSpec } from './cover';
import { cropDpi, hasSource, preserveCropOnResize } from './crop';
import { normalizeSpread } from './elements';
import { spreadGeometryFromSettings } from './geometry';
import { orientationForSize } from './settings';
import { isFiniteNumber, isRecord, nowIso, type Album, type ImageElement, type RectMm, type SizeMm, type SpreadElement } from './types';
import { scaleElementEffects } from './effects';
import { roundMm } from './units';

export const RESIZE_MESSAGES = {
  target: 'Target page dimensions must be between 50 mm and 1000 mm.',
  page: 'Page dimensions must be positive finite millimetres.',
} as const;

const TURN_EPSILON = 1e-12;
const SIZE_MATCH_MM = 1e-9;

/** A coordinate stretched on an axis: the bleed before the trim and after the far edge keep their size. */
function stretch(c: number, f: number, extent: number): number {
  if (c <= 0) return c;
  const old = extent / f;
  if (c >= old) return extent + (c - old);
  return c * f;
}

function rotatedBox(e: RectMm, deg: number): RectMm {
  const t = (deg * Math.PI) / 180;
  const w = Math.abs(e.widthMm * Math.cos(t)) + Math.abs(e.heightMm * Math.sin(t));
  const h = Math.abs(e.widthMm * Math.sin(t)) + Math.abs(e.heightMm * Math.cos(t));
  const cx = e.xMm + e.widthMm / 2;
  const cy = e.yMm + e.heightMm / 2;
  return { xMm: cx - w / 2, yMm: cy - h / 2, widthMm: w, heightMm: h };
}

function fitInto(frame: RectMm, deg: number, bounds: RectMm): RectMm {
  if (!(bounds.widthMm > 0 && bounds.heightMm > 0)) return frame;
  let f = { ...frame };
  const sin = Math.sin((deg * Math.PI) / 180);
  if (!isFiniteNumber(deg) || Math.abs(sin) <= TURN_EPSILON) {
    f = { ...f, widthMm: Math.min(f.widthMm, bounds.widthMm), heightMm: Math.min(f.heightMm, bounds.heightMm) };
  } else {
    const box = rotatedBox(f, deg);
    const k = Math.min(1, bounds.widthMm / box.widthMm, bounds.heightMm / box.heightMm);
    if (k < 1) {
      const cx = f.xMm + f.widthMm / 2;
      const cy = f.yMm + f.heightMm / 2;
      f = { xMm: cx - (f.widthMm * k) / 2, yMm: cy - (f.heightMm * k) / 2, widthMm: f.widthMm * k, heightMm: f.heightMm * k };
    }
  }
  const box = isFiniteNumber(deg) ? rotatedBox(f, deg) : f;
  const shift = (lo: number, size: number, bLo: number, bSize: number) => {
    if (size > bSize) return bLo + (bSize - size) / 2 - lo;
    if (lo < bLo) return bLo - lo;
    if (lo + size > bLo + bSize) return bLo + bSize - (lo + size);
    return 0;
  };
  return {
    ...f,
    xMm: f.xMm + shift(box.xMm, box.widthMm, bounds.xMm, bounds.widthMm),
    yMm: f.yMm + shift(box.yMm, box.heightMm, bounds.yMm, bounds.heightMm),
  };
}

/** The frame of one element stretched to the new page size. */
export function resizeFrame(
  e: RectMm & { rotationDeg?: number },
  sx: number,
  sy: number,
  extentX: number,
  extentY: number,
  bounds: RectMm,
): RectMm {
  const deg = e.rotationDeg ?? 0;
  const sin = Math.sin((deg * Math.PI) / 180);
  let frame: RectMm;
  if (isFiniteNumber(deg) && Math.abs(Math.abs(sin) - 1) <= TURN_EPSILON) {
    const box = rotatedBox(e, deg);
    const x0 = stretch(box.xMm, sx, extentX);
    const x1 = stretch(box.xMm + box.widthMm, sx, extentX);
    const y0 = stretch(box.yMm, sy, extentY);
    const y1 = stretch(box.yMm + box.heightMm, sy, extentY);
    const cx = (x0 + x1) / 2;
    const cy = (y0 + y1) / 2;
    const w = y1 - y0;
    const h = x1 - x0;
    frame = { xMm: cx - w / 2, yMm: cy - h / 2, widthMm: w, heightMm: h };
  } else if (!isFiniteNumber(deg) || Math.abs(sin) <= TURN_EPSILON) {
    const x0 = stretch(e.xMm, sx, extentX);
    const x1 = stretch(e.xMm + e.widthMm, sx, extentX);
    const y0 = stretch(e.yMm, sy, extentY);
    const y1 = stretch(e.yMm + e.heightMm, sy, extentY);
    frame = { xMm: x0, yMm: y0, widthMm: x1 - x0, heightMm: y1 - y0 };
  } else {
    const a = Math.cos((deg * Math.PI) / 180) ** 2;
    const w = e.widthMm * sx ** a * sy ** (1 - a);
    const h = e.heightMm * sx ** (1 - a) * sy ** a;
    const cx = stretch(e.xMm + e.widthMm / 2, sx, extentX);
    const cy = stretch(e.yMm + e.heightMm / 2, sy, extentY);
    frame = { xMm: cx - w / 2, yMm: cy - h / 2, widthMm: w, heightMm: h };
  }
  const fitted = fitInto(frame, deg, bounds);
  return { xMm: roundMm(fitted.xMm), yMm: roundMm(fitted.yMm), widthMm: roundMm(fitted.widthMm), heightMm: roundMm(fitted.heightMm) };
}

const positive = (v: unknown) => isFiniteNumber(v) && v > 0;

/** The elements of one spread following a page-size change. */
export function resizeElements(elements: readonly SpreadElement[], oldPage: SizeMm, newPage: SizeMm, bleedRect: RectMm): SpreadElement[] {
  if (![oldPage.widthMm, oldPage.heightMm, newPage.widthMm, newPage.heightMm].every(positive)) throw new Error(RESIZE_MESSAGES.page);
  const sx = newPage.widthMm / oldPage.widthMm;
  const sy = newPage.heightMm / oldPage.heightMm;
  return elements.map((e) => {
    const frame = resizeFrame(e, sx, sy, 2 * newPage.widthMm, newPage.heightMm, bleedRect);
    let next = scaleElementEffects({ ...e, ...frame }, sx, sy);
    if (e.kind === 'image') {
      const image = next as ImageElement;
      if (hasSource(image) && frame.widthMm > 0 && frame.heightMm > 0) {
        const source = { widthPx: image.sourceWidthPx as number, heightPx: image.sourceHeightPx as number };
        const crop = preserveCropOnResize((e as ImageElement).crop, e, frame, source);
        const layoutMeta = isRecord(image.layoutMeta) ? { ...image.layoutMeta, effectiveDpi: cropDpi(image, crop) } : image.layoutMeta;
        next = { ...image, crop, layoutMeta } as SpreadElement;
      }
    }
    return next;
  });
}

/** The album at a new page size; the same album when the size does not change. */
export function resizeAlbum(
  album: Album,
  target: readonly [number, number],
  spine: { spineWidthMm?: number | null; spineSafeMm?: number } = {},
): Album {
  const [tw, th] = target;
  if (![tw, th].every((v) => isFiniteNumber(v) && v >= 50 && v <= 1000)) throw new Error(RESIZE_MESSAGES.target);
  const w = roundMm(tw);
  const h = roundMm(th);
  const old = album.settings.pageDimensions;
  if (Math.abs(w - old.widthMm) < SIZE_MATCH_MM && Math.abs(h - old.heightMm) < SIZE_MATCH_MM) return album;
  const sx = w / old.widthMm;
  const sy = h / old.heightMm;
  const s = album.settings;
  const settings = {
    ...s,
    pageDimensions: { widthMm: w, heightMm: h },
    orientation: orientationForSize(w, h),
    safeArea: {
      ...s.safeArea,
      topMm: roundMm(s.safeArea.topMm * sy),
      bottomMm: roundMm(s.safeArea.bottomMm * sy),
      outerMm: roundMm(s.safeArea.outerMm * sx),
    },
    gutter: { ...s.gutter, widthMm: roundMm(s.gutter.widthMm * sx) },
  };
  const geometryMm = spreadGeometryFromSettings(settings);
  const page = { widthMm: w, heightMm: h };
  const spreads = album.spreads.map((spread) =>
    normalizeSpread(
      {
        ...spread,
        geometryMm,
        trimDimensions: { widthMm: geometryMm.spreadTrimRectMm.widthMm, heightMm: geometryMm.spreadTrimRectMm.heightMm },
        bleedDimensions: { widthMm: geometryMm.spreadBleedRectMm.widthMm, heightMm: geometryMm.spreadBleedRectMm.heightMm },
        leftPage: spread.leftPage ? { ...spread.leftPage, dimensions: page } : spread.leftPage,
        rightPage: spread.rightPage ? { ...spread.rightPage, dimensions: page } : spread.rightPage,
        elements: resizeElements(spread.elements, old, page, geometryMm.spreadBleedRectMm),
      },
      s.backgroundColor,
    ),
  );
  const cover = resizeCover(album.cover as CoverSpec | null, old, { widthMm: tw, heightMm: th }, spine);
  return { ...album, settings, spreads, cover, updatedAtIso: nowIso() };
}

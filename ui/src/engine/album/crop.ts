// Crop arithmetic of image elements. A crop is a rectangle in fractions of the photo; with
// fit mode "fill" it has the frame's proportions, lies inside the photo and is never larger
// than the cover crop (zoom 100 %).
import type { Crop, ImageElement } from './types';
import { isFiniteNumber } from './types';

export const MIN_CROP_ZOOM = 1;
export const MAX_CROP_ZOOM = 8;
const CROP_TOLERANCE = 0.000001;
const ASPECT_TOLERANCE = 0.002;
const SMALLEST_SIDE = 0.000001;
export const STRAIGHTEN_LIMIT_DEG = 15;
const WHOLE: Crop = { x: 0, y: 0, width: 1, height: 1 };

export function round6(value: number): number {
  return Math.round(value * 1e6) / 1e6 + 0;
}

const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));
const positive = (v: unknown): v is number => isFiniteNumber(v) && v > 0;

function requirePositive(value: number, name: string): void {
  if (!positive(value)) throw new RangeError(`${name} must be finite and positive (received ${value}).`);
}

/** A crop of `width` × `height` about the centre of `crop`, kept inside the photo. */
export function recentredCrop(crop: Crop, width: number, height: number): Crop {
  const cx = crop.x + crop.width / 2;
  const cy = crop.y + crop.height / 2;
  return {
    x: round6(clamp(cx - width / 2, 0, 1 - width)),
    y: round6(clamp(cy - height / 2, 0, 1 - height)),
    width: round6(width),
    height: round6(height),
  };
}

/** The centred crop of the frame's proportions, as large as the photo allows. */
export function coverCrop(sourceWidthPx: number, sourceHeightPx: number, frameWidthMm: number, frameHeightMm: number): Crop {
  requirePositive(sourceWidthPx, 'Source width');
  requirePositive(sourceHeightPx, 'Source height');
  requirePositive(frameWidthMm, 'Frame width');
  requirePositive(frameHeightMm, 'Frame height');
  const p = sourceWidthPx / sourceHeightPx;
  const f = frameWidthMm / frameHeightMm;
  const width = p >= f ? f / p : 1;
  const height = p >= f ? 1 : p / f;
  return { x: round6((1 - width) / 2), y: round6((1 - height) / 2), width: round6(width), height: round6(height) };
}

export function isValidCrop(crop: Crop | undefined, sw: number, sh: number, fw: number, fh: number): boolean {
  if (!crop || ![crop.x, crop.y, crop.width, crop.height].every(isFiniteNumber)) return false;
  if (!(crop.width > 0 && crop.height > 0)) return false;
  if (crop.x < -CROP_TOLERANCE || crop.y < -CROP_TOLERANCE) return false;
  if (crop.x + crop.width > 1 + CROP_TOLERANCE || crop.y + crop.height > 1 + CROP_TOLERANCE) return false;
  if (![sw, sh, fw, fh].every(positive)) return false;
  const cropAspect = (sw * crop.width) / (sh * crop.height);
  if (Math.abs(cropAspect - fw / fh) > ASPECT_TOLERANCE) return false;
  const cover = coverCrop(sw, sh, fw, fh);
  return crop.width <= cover.width + CROP_TOLERANCE && crop.height <= cover.height + CROP_TOLERANCE;
}

export function hasSource(image: ImageElement): boolean {
  return positive(image.sourceWidthPx) && positive(image.sourceHeightPx);
}

/** The stored crop repaired for "fill": an unusable crop becomes the cover crop. */
export function repairedCrop(image: ImageElement): Crop {
  if (image.fitMode === 'fit' || !hasSource(image) || !positive(image.widthMm) || !positive(image.heightMm)) return image.crop;
  const { sourceWidthPx: sw, sourceHeightPx: sh } = image as Required<Pick<ImageElement, 'sourceWidthPx' | 'sourceHeightPx'>>;
  if (isValidCrop(image.crop, sw, sh, image.widthMm, image.heightMm)) return image.crop;
  return coverCrop(sw, sh, image.widthMm, image.heightMm);
}

export function clampStraighten(deg: unknown): number {
  if (!isFiniteNumber(deg)) return 0;
  return clamp(deg, -STRAIGHTEN_LIMIT_DEG, STRAIGHTEN_LIMIT_DEG) + 0;
}

/** Rounds the straightening to 0.1 degree; 0 removes the key. Unchanged input is returned as is. */
export function setStraighten(image: ImageElement, deg: number): ImageElement {
  const value = Math.round(clampStraighten(deg) * 10) / 10 + 0;
  const current = image.straightenDeg ?? 0;
  if (value === current) return image;
  if (value === 0) {
    const { straightenDeg: _gone, ...rest } = image;
    return rest as ImageElement;
  }
  return { ...image, straightenDeg: value };
}

/** The crop shown with straightening: shrunk until the turned frame stays inside the photo. */
export function straightenedCrop(crop: Crop, deg: number, frameWidthMm: number, frameHeightMm: number): Crop {
  const a = clampStraighten(deg);
  if (a === 0 || !positive(frameWidthMm) || !positive(frameHeightMm) || !(crop.width > 0 && crop.height > 0)) return crop;
  const c = Math.abs(Math.cos((a * Math.PI) / 180));
  const s = Math.abs(Math.sin((a * Math.PI) / 180));
  const k = frameHeightMm / frameWidthMm;
  const growX = c + s * k;
  const growY = s / k + c;
  const m = Math.max(crop.width * growX, crop.height * growY, 1);
  const width = crop.width / m;
  const height = crop.height / m;
  const hx = (width * growX) / 2;
  const hy = (height * growY) / 2;
  const cx = clamp(crop.x + crop.width / 2, hx, 1 - hx);
  const cy = clamp(crop.y + crop.height / 2, hy, 1 - hy);
  return { x: cx - width / 2, y: cy - height / 2, width, height };
}

/** The resolution at which a picture area prints at a size: 0 for unusable input. */
export function effectiveDpiFor(widthPx: number, heightPx: number, widthMm: number, heightMm: number): number {
  if (![widthPx, heightPx, widthMm, heightMm].every(positive)) return 0;
  const dpi = Math.min(widthPx / (widthMm / 25.4), heightPx / (heightMm / 25.4));
  return Math.round(dpi * 10) / 10;
}

export interface CropState {
  baseCrop: Crop;
  crop: Crop;
  zoom: number;
  focusX: number;
  focusY: number;
}

export function cropState(image: ImageElement): CropState {
  if (!hasSource(image) || !positive(image.widthMm) || !positive(image.heightMm)) {
    return { baseCrop: WHOLE, crop: WHOLE, zoom: 1, focusX: 0.5, focusY: 0.5 };
  }
  const sw = image.sourceWidthPx as number;
  const sh = image.sourceHeightPx as number;
  const baseCrop = coverCrop(sw, sh, image.widthMm, image.heightMm);
  let crop = isValidCrop(image.crop, sw, sh, image.widthMm, image.heightMm) ? image.crop : baseCrop;
  const angle = clampStraighten(image.straightenDeg);
  if (angle !== 0) crop = straightenedCrop(crop, angle, image.widthMm, image.heightMm);
  const ratio = baseCrop.width / crop.width;
  const zoom = Number.isFinite(ratio) ? clamp(ratio, MIN_CROP_ZOOM, MAX_CROP_ZOOM) : 1;
  return { baseCrop, crop, zoom, focusX: crop.x + crop.width / 2, focusY: crop.y + crop.height / 2 };
}

export function cropDpi(image: ImageElement, crop: Crop, widthMm = image.widthMm, heightMm = image.heightMm): number {
  if (!hasSource(image)) return 0;
  const shown =
    clampStraighten(image.straightenDeg) !== 0 && image.fitMode !== 'fit'
      ? straightenedCrop(crop, image.straightenDeg as number, widthMm, heightMm)
      : crop;
  return effectiveDpiFor((image.sourceWidthPx as number) * shown.width, (image.sourceHeightPx as number) * shown.height, widthMm, heightMm);
}

/** Stores a crop (clamped into the photo, six decimals), an optional new size and the resulting resolution. */
export function applyCrop(image: ImageElement, crop: Crop, size?: { widthMm: number; heightMm: number }): ImageElement {
  const width = clamp(round6(crop.width), SMALLEST_SIDE, 1);
  const height = clamp(round6(crop.height), SMALLEST_SIDE, 1);
  const next: Crop = { x: clamp(round6(crop.x), 0, round6(1 - width)), y: clamp(round6(crop.y), 0, round6(1 - height)), width, height };
  const sized = size ? { ...image, widthMm: size.widthMm, heightMm: size.heightMm } : image;
  const effectiveDpi = cropDpi(sized, next);
  return { ...sized, crop: next, layoutMeta: { ...(sized.layoutMeta ?? {}), effectiveDpi } };
}

export function resetCrop(image: ImageElement): ImageElement {
  if (!hasSource(image)) {
    return { ...image, crop: { ...WHOLE }, layoutMeta: { ...(image.layoutMeta ?? {}), effectiveDpi: 0 } };
  }
  return applyCrop(image, coverCrop(image.sourceWidthPx as number, image.sourceHeightPx as number, image.widthMm, image.heightMm));
}

/** Zooms the crop about an anchor of the visible crop (fractions), keeping that point in place. */
export function zoomCrop(image: ImageElement, zoom: number, ax = 0.5, ay = 0.5): ImageElement {
  const state = cropState(image);
  const z = clamp(Number.isFinite(zoom) ? zoom : state.zoom, MIN_CROP_ZOOM, MAX_CROP_ZOOM);
  const fx = Number.isFinite(ax) ? clamp(ax, 0, 1) : 0.5;
  const fy = Number.isFinite(ay) ? clamp(ay, 0, 1) : 0.5;
  const anchorX = state.crop.x + state.crop.width * fx;
  const anchorY = state.crop.y + state.crop.height * fy;
  const width = state.baseCrop.width / z;
  const height = state.baseCrop.height / z;
  const crop = { x: clamp(anchorX - width * fx, 0, 1 - width), y: clamp(anchorY - height * fy, 0, 1 - height), width, height };
  return applyCrop(image, crop);
}

/** Moves the photo inside its frame by fractions of the visible crop; positive dx moves it right. */
export function panCrop(image: ImageElement, dx: number, dy: number): ImageElement {
  const state = cropState(image);
  const base = clampStraighten(image.straightenDeg) !== 0 ? image.crop : state.crop;
  const mx = Number.isFinite(dx) ? dx : 0;
  const my = Number.isFinite(dy) ? dy : 0;
  const crop = {
    ...base,
    x: clamp(base.x - mx * base.width, 0, 1 - base.width),
    y: clamp(base.y - my * base.height, 0, 1 - base.height),
  };
  return applyCrop(image, crop);
}

/** Keeps the crop when the proportions barely change, else keeps zoom and centre with the new proportions. */
export function preserveCropOnResize(
  crop: Crop,
  oldFrame: { widthMm: number; heightMm: number },
  newFrame: { widthMm: number; heightMm: number },
  source: { widthPx: number; heightPx: number },
): Crop {
  const oldAspect = oldFrame.widthMm / oldFrame.heightMm;
  const newAspect = newFrame.widthMm / newFrame.heightMm;
  if (Math.abs(newAspect / oldAspect - 1) < 0.005) return crop;
  const oldCover = coverCrop(source.widthPx, source.heightPx, oldFrame.widthMm, oldFrame.heightMm);
  const z = Math.max(1, oldCover.width / crop.width);
  const cover = coverCrop(source.widthPx, source.heightPx, newFrame.widthMm, newFrame.heightMm);
  const width = cover.width / z;
  const height = cover.height / z;
  return recentredCrop(crop, width, height);
}

/** The image resized, its crop following the new proportions at the same zoom and focus. */
export function resizeFrameKeepingCrop(image: ImageElement, widthMm: number, heightMm: number): ImageElement {
  requirePositive(widthMm, 'Frame width');
  requirePositive(heightMm, 'Frame height');
  if (!hasSource(image)) {
    return { ...image, widthMm, heightMm, crop: { ...WHOLE }, layoutMeta: { ...(image.layoutMeta ?? {}), effectiveDpi: 0 } };
  }
  const state = cropState(image);
  const straightened = clampStraighten(image.straightenDeg) !== 0;
  const stored = isValidCrop(image.crop, image.sourceWidthPx as number, image.sourceHeightPx as number, image.widthMm, image.heightMm)
    ? image.crop
    : state.baseCrop;
  const zoom = clamp(straightened ? state.baseCrop.width / stored.width : state.zoom, MIN_CROP_ZOOM, MAX_CROP_ZOOM);
  const cover = coverCrop(image.sourceWidthPx as number, image.sourceHeightPx as number, widthMm, heightMm);
  const width = cover.width / zoom;
  const height = cover.height / zoom;
  const crop = {
    x: clamp(state.focusX - width / 2, 0, 1 - width),
    y: clamp(state.focusY - height / 2, 0, 1 - height),
    width,
    height,
  };
  return applyCrop(image, crop, { widthMm, heightMm });
}

/** Keeps the crop's size (the stored valid crop's when straightened) and centres it. */
export function centerCrop(image: ImageElement): ImageElement {
  const state = cropState(image);
  const straightened = clampStraighten(image.straightenDeg) !== 0;
  const valid =
    hasSource(image) &&
    isValidCrop(image.crop, image.sourceWidthPx as number, image.sourceHeightPx as number, image.widthMm, image.heightMm);
  const size = straightened ? (valid ? image.crop : state.baseCrop) : state.crop;
  return applyCrop(image, { x: (1 - size.width) / 2, y: (1 - size.height) / 2, width: size.width, height: size.height });
}

/** The largest centred rectangle of an aspect inside a container, in mm. */
export function fitInside(container: { xMm: number; yMm: number; widthMm: number; heightMm: number }, aspect: number) {
  if (!positive(container.widthMm) || !positive(container.heightMm)) {
    throw new RangeError(
      `Intrinsic fit container must have finite positive dimensions (received ${container.widthMm} x ${container.heightMm}).`,
    );
  }
  if (!positive(aspect)) throw new RangeError(`Intrinsic fit aspect ratio must be finite and positive (received ${aspect}).`);
  const wide = container.widthMm / container.heightMm > aspect;
  const widthMm = wide ? container.heightMm * aspect : container.widthMm;
  const heightMm = wide ? container.heightMm : container.widthMm / aspect;
  const r = (v: number) => Math.round(v * 1000) / 1000;
  return {
    xMm: r(container.xMm + (container.widthMm - widthMm) / 2),
    yMm: r(container.yMm + (container.heightMm - heightMm) / 2),
    widthMm: r(widthMm),
    heightMm: r(heightMm),
  };
}

/** The cover crop of a photo in a frame, described in fractions and pixels. */
export function cropFitReport(widthPx: number, heightPx: number, frameWidthMm: number, frameHeightMm: number) {
  if (!positive(widthPx) || !positive(heightPx))
    throw new RangeError(`Crop source dimensions must be finite and positive (received ${widthPx} x ${heightPx}).`);
  if (!positive(frameWidthMm) || !positive(frameHeightMm)) {
    throw new RangeError(`Crop target dimensions must be finite and positive (received ${frameWidthMm} x ${frameHeightMm}).`);
  }
  const p = widthPx / heightPx;
  const f = frameWidthMm / frameHeightMm;
  let rect: Crop = { x: 0, y: 0, width: 1, height: 1 };
  let scale = 1;
  if (Math.abs(p - f) > CROP_TOLERANCE) {
    if (p > f) {
      const width = f / p;
      rect = { x: (1 - width) / 2, y: 0, width, height: 1 };
      scale = p / f;
    } else {
      const height = p / f;
      rect = { x: 0, y: (1 - height) / 2, width: 1, height };
      scale = f / p;
    }
  }
  const visibleSourceRect = { x: round6(rect.x), y: round6(rect.y), width: round6(rect.width), height: round6(rect.height) };
  return {
    sourceAspectRatio: p,
    targetAspectRatio: f,
    scale,
    cropOffsetX: visibleSourceRect.x,
    cropOffsetY: visibleSourceRect.y,
    visibleSourceRect,
    visiblePixelRect: {
      xPx: round6(rect.x * widthPx),
      yPx: round6(rect.y * heightPx),
      widthPx: round6(rect.width * widthPx),
      heightPx: round6(rect.height * heightPx),
    },
    croppedAreaRatio: round6(1 - rect.width * rect.height),
  };
}

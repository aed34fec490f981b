// Frame checks before a photo frame change is committed, the print-zone warnings shown after
// it, and the value limits of text styles and shadows.
import { isValidCrop } from './crop';
import { isWithinBounds, rotatedBounds } from './frame';
import { printableBounds, safeBounds, type EditingSurface } from './geometry';
import type { ImageElement, RectMm } from './types';
import { isFiniteNumber } from './types';
import { roundMm } from './units';

const T = 0.001;

export interface FrameIssue {
  code: string;
  message: string;
}

export const FRAME_MESSAGES = {
  NON_FINITE_GEOMETRY: 'Frame geometry contains NaN or Infinity.',
  NON_POSITIVE_FRAME: 'Frame width and height must be positive.',
  OUTSIDE_PRINTABLE_BOUNDS: 'Frame must stay inside the printable bleed bounds.',
  INVALID_SOURCE_DIMENSIONS: 'Source photo dimensions must be finite and positive.',
  INVALID_CROP: 'Crop rectangle must stay inside the source image, match the frame aspect ratio, and fill the frame (zoom >= 100%).',
  INVALID_DPI: 'Effective DPI must be finite and non-negative.',
} as const;

const issue = (code: keyof typeof FRAME_MESSAGES): FrameIssue => ({ code, message: FRAME_MESSAGES[code] });

export function frameIssues(frame: RectMm, bounds: RectMm, minimum = 10, angle = 0): FrameIssue[] {
  if (![frame.xMm, frame.yMm, frame.widthMm, frame.heightMm].every(Number.isFinite)) return [issue('NON_FINITE_GEOMETRY')];
  if (frame.widthMm <= 0 || frame.heightMm <= 0) return [issue('NON_POSITIVE_FRAME')];
  const issues: FrameIssue[] = [];
  if (frame.widthMm < minimum - T || frame.heightMm < minimum - T) {
    issues.push({ code: 'BELOW_MIN_FRAME_SIZE', message: `Frame is smaller than the ${minimum} mm minimum.` });
  }
  if (!isWithinBounds(frame, bounds, angle)) issues.push(issue('OUTSIDE_PRINTABLE_BOUNDS'));
  return issues;
}

/** The checks of a photo frame edit; an empty frame is checked for geometry and resolution only. */
export function validatePlacementEdit(image: ImageElement, surface: EditingSurface): { valid: boolean; issues: FrameIssue[] } {
  const issues = frameIssues(image, printableBounds(surface), 10, image.rotationDeg || 0);
  if (typeof image.photoId === 'string' && image.photoId !== '') {
    const sw = image.sourceWidthPx;
    const sh = image.sourceHeightPx;
    if (!(isFiniteNumber(sw) && sw > 0 && isFiniteNumber(sh) && sh > 0)) issues.push(issue('INVALID_SOURCE_DIMENSIONS'));
    else if (image.fitMode !== 'fit' && !isValidCrop(image.crop, sw, sh, image.widthMm, image.heightMm)) issues.push(issue('INVALID_CROP'));
  }
  const dpi = image.layoutMeta?.effectiveDpi ?? 0;
  if (!isFiniteNumber(dpi) || dpi < 0) issues.push(issue('INVALID_DPI'));
  return { valid: issues.length === 0, issues };
}

export function editRejectedText(issues: readonly FrameIssue[]): string {
  return `Edit rejected: ${issues.map((i) => i.message).join(' ')}`;
}

export function printZoneWarnings(frame: RectMm, surface: EditingSurface, angle = 0): FrameIssue[] {
  const box = angle ? rotatedBounds(frame, angle) : frame;
  const left = box.xMm;
  const right = box.xMm + box.widthMm;
  const warnings: FrameIssue[] = [];
  const gutters = surface.foldLines.filter((f) => f.kind === 'gutter' && f.axis === 'x');
  if (gutters.some((f) => left < f.atMm - T && right > f.atMm + T))
    warnings.push({ code: 'FOLD', message: 'Frame crosses the center fold.' });
  let depth = 0;
  for (const f of gutters) {
    if (!(f.widthMm > 0)) continue;
    const overlap = Math.min(right, f.atMm + f.widthMm / 2) - Math.max(left, f.atMm - f.widthMm / 2);
    depth = Math.max(depth, overlap);
  }
  if (depth > T) warnings.push({ code: 'GUTTER', message: `Frame intrudes ${roundMm(depth)} mm into the center gutter.` });
  const outside = (b: RectMm) =>
    box.xMm < b.xMm - T || box.yMm < b.yMm - T || right > b.xMm + b.widthMm + T || box.yMm + box.heightMm > b.yMm + b.heightMm + T;
  if (outside(safeBounds(surface))) warnings.push({ code: 'SAFE_AREA', message: 'Frame extends outside the safe area.' });
  if (outside(surface.trimRectMm)) warnings.push({ code: 'BLEED', message: 'Frame extends into the bleed perimeter.' });
  return warnings;
}

export const TEXT_LIMITS = {
  fontSizePt: [1, 300],
  lineHeight: [0.5, 3],
  letterSpacingEm: [-0.1, 1],
} as const;

/** Clamps the limited values of a style change; a non-finite value is dropped (the element keeps its own). */
export function clampTextStyle<T extends Record<string, unknown>>(changes: T): T {
  const next: Record<string, unknown> = { ...changes };
  for (const [key, [low, high]] of Object.entries(TEXT_LIMITS)) {
    if (!(key in next)) continue;
    const value = next[key];
    if (!isFiniteNumber(value)) delete next[key];
    else next[key] = Math.min(high, Math.max(low, value));
  }
  return next as T;
}

export function clampShadowSoftness(value: unknown, maximum = 20): number {
  if (!isFiniteNumber(value)) return 0;
  return Math.min(maximum, Math.max(0, value));
}

// Effect sizes of an element when its page is scaled: shared by the album resize and the
// cover's board resize.
import { isFiniteNumber, isRecord, type SpreadElement } from './types';
import { roundMm } from './units';

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Effect sizes scaled with the page: shadows by the rotated factors, the rest by g = sqrt(sx * sy). */
export function scaleElementEffects<T extends SpreadElement>(e: T, sx: number, sy: number): T {
  if (sx === 1 && sy === 1) return e;
  const g = Math.sqrt(sx * sy);
  const a = Math.cos(((e.rotationDeg ?? 0) * Math.PI) / 180) ** 2;
  const fx = sx ** a * sy ** (1 - a);
  const fy = sx ** (1 - a) * sy ** a;
  const next: Record<string, unknown> = { ...e };
  if (isRecord(e.shadow)) {
    const s = e.shadow as Record<string, number>;
    next.shadow = {
      ...s,
      offsetXMm: roundMm((s.offsetXMm ?? 0) * fx),
      offsetYMm: roundMm((s.offsetYMm ?? 0) * fy),
      blurMm: clamp(roundMm((s.blurMm ?? 0) * g), 0, 20),
      spreadMm: clamp(roundMm((s.spreadMm ?? 0) * g), 0, 20),
    };
  }
  if (e.kind === 'image') {
    if (isFiniteNumber(e.cornerRadiusMm)) next.cornerRadiusMm = roundMm(e.cornerRadiusMm * g);
    if (isRecord(e.feather) && isFiniteNumber(e.feather.radiusMm))
      next.feather = { ...e.feather, radiusMm: roundMm(e.feather.radiusMm * g) };
    if (isRecord(e.border) && isFiniteNumber(e.border.widthMm)) next.border = { ...e.border, widthMm: roundMm(e.border.widthMm * g) };
  } else if (e.kind === 'text' && isRecord(e.style)) {
    const style: Record<string, unknown> = { ...e.style };
    if (isFiniteNumber(style.fontSizePt)) style.fontSizePt = clamp(style.fontSizePt * g, 1, 300);
    if (isRecord(style.stroke) && isFiniteNumber(style.stroke.widthPt))
      style.stroke = { ...style.stroke, widthPt: roundMm(style.stroke.widthPt * g) };
    next.style = style;
  } else if (e.kind === 'shape' && isRecord(e.stroke) && isFiniteNumber(e.stroke.widthMm)) {
    next.stroke = { ...e.stroke, widthMm: roundMm(e.stroke.widthMm * g) };
  }
  return next as T;
}

// How elements and backgrounds look on the canvas, as CSS: a frame's shape, keyline, shadow,
// blend mode and an approximation of its tone and Quick Adjust values (the photo itself comes
// from the picture-serving side); shapes; solid, gradient and texture backgrounds.
import type { CSSProperties } from 'react';
import { isRecord, type Background, type SpreadElement } from '../../engine/album';

const cssBlend = (mode: unknown) =>
  typeof mode === 'string' && mode !== 'normal' ? (mode.replace(/_/g, '-') as CSSProperties['mixBlendMode']) : undefined;

function shadowFilter(shadow: unknown, scale: number): string | undefined {
  if (!isRecord(shadow)) return undefined;
  const colour = typeof shadow.colorHex === 'string' ? shadow.colorHex : '#000000';
  const alpha = Math.round(Math.max(0, Math.min(1, Number(shadow.opacity ?? 0.35))) * 255)
    .toString(16)
    .padStart(2, '0');
  const px = (v: unknown) => `${Number(v ?? 0) * scale}px`;
  return `drop-shadow(${px(shadow.offsetXMm)} ${px(shadow.offsetYMm)} ${px(shadow.blurMm)} ${colour.slice(0, 7)}${alpha})`;
}

/** The CSS filter of a tone preset and the Quick Adjust values (the screen's approximation). */
export function photoFilter(element: SpreadElement): string | undefined {
  const parts: string[] = [];
  const tone = element.toneFilter;
  if (isRecord(tone) && typeof tone.preset === 'string') {
    const k = Math.max(0, Math.min(1, Number(tone.intensity ?? 1)));
    if (tone.preset === 'mono_classic') parts.push(`grayscale(${k})`);
    else if (tone.preset === 'mono_high_contrast') parts.push(`grayscale(${k}) contrast(${1 + 0.35 * k})`);
    else if (tone.preset === 'warm_editorial') parts.push(`sepia(${0.25 * k}) saturate(${1 + 0.1 * k})`);
    else if (tone.preset === 'matte_film') parts.push(`contrast(${1 - 0.12 * k}) brightness(${1 + 0.05 * k}) saturate(${1 - 0.15 * k})`);
  }
  const adjust = element.adjust;
  if (isRecord(adjust)) {
    const v = (key: string) => Number(adjust[key] ?? 0) / 100;
    if (v('exposure')) parts.push(`brightness(${1 + v('exposure') * 0.6})`);
    if (v('contrast')) parts.push(`contrast(${1 + v('contrast') * 0.5})`);
    if (v('temperature') > 0) parts.push(`sepia(${v('temperature') * 0.3})`);
    if (v('temperature') < 0) parts.push(`hue-rotate(${v('temperature') * 12}deg)`);
    if (v('tint')) parts.push(`hue-rotate(${v('tint') * 10}deg)`);
  }
  return parts.length ? parts.join(' ') : undefined;
}

function featherMask(element: SpreadElement, scale: number): CSSProperties {
  const feather = element.feather;
  if (!isRecord(feather) || !(Number(feather.radiusMm) > 0)) return {};
  const r = `${Number(feather.radiusMm) * scale}px`;
  const edges = isRecord(feather.edges) ? feather.edges : { top: true, right: true, bottom: true, left: true };
  const side = (dir: string, on: unknown) =>
    on ? `linear-gradient(${dir}, transparent, #000 ${r}, #000 calc(100% - 0px))` : 'linear-gradient(#000, #000)';
  const mask = [
    side('to bottom', edges.top),
    side('to left', edges.right),
    side('to top', edges.bottom),
    side('to right', edges.left),
  ].join(', ');
  return { maskImage: mask, WebkitMaskImage: mask, maskComposite: 'intersect', WebkitMaskComposite: 'source-in' } as CSSProperties;
}

/** The frame's own look: shape, corner radius, keyline, shadow, blend mode and feather. */
export function elementLook(element: SpreadElement, scale: number): CSSProperties {
  const style: CSSProperties = { mixBlendMode: cssBlend(element.blendMode), filter: shadowFilter(element.shadow, scale) };
  if (element.kind === 'image') {
    if (element.frameShape === 'ellipse') style.borderRadius = '50%';
    else if (Number(element.cornerRadiusMm) > 0) style.borderRadius = Number(element.cornerRadiusMm) * scale;
    return style;
  }
  if (element.kind === 'shape') {
    style.background = typeof element.fillHex === 'string' ? element.fillHex : 'transparent';
    if (element.shape === 'ellipse') style.borderRadius = '50%';
    const stroke = element.stroke;
    if (isRecord(stroke) && Number(stroke.widthMm) > 0)
      style.boxShadow = `inset 0 0 0 ${Number(stroke.widthMm) * scale}px ${String(stroke.colorHex ?? '#2B2A28')}`;
    if (element.shape === 'line') style.minHeight = Math.max(1, element.heightMm * scale);
  }
  return style;
}

/** The photo inside the frame: the feather mask and the tone approximation. */
export function photoLook(element: SpreadElement, scale: number): CSSProperties {
  return { filter: photoFilter(element), ...featherMask(element, scale) };
}

/** The keyline border of a photo frame, drawn over the photo and kept sharp. */
export function keylineLook(element: SpreadElement, scale: number): CSSProperties | null {
  const border = element.border;
  if (!isRecord(border) || !(Number(border.widthMm) > 0)) return null;
  return {
    boxShadow: `inset 0 0 0 ${Number(border.widthMm) * scale}px ${String(border.colorHex ?? '#FFFFFF')}`,
    borderRadius:
      element.frameShape === 'ellipse' ? '50%' : Number(element.cornerRadiusMm) > 0 ? Number(element.cornerRadiusMm) * scale : undefined,
  };
}

type Stop = { offset: number; colorHex: string };
const stopList = (background: Background) =>
  (Array.isArray(background.stops) ? (background.stops as Stop[]) : [])
    .slice()
    .sort((a, b) => a.offset - b.offset)
    .map((s) => `${s.colorHex} ${Math.max(0, Math.min(1, s.offset)) * 100}%`)
    .join(', ');

/** The CSS background of a spread background (an image background is its own layer over white). */
export function backgroundCss(background: Background | null | undefined): string {
  if (!background) return '#FFFFFF';
  if (background.kind === 'solid') return background.colorHex ?? '#FFFFFF';
  if (background.kind === 'texture') return background.tintHex ?? '#FFFFFF';
  if (background.kind === 'linear_gradient') return `linear-gradient(${Number(background.angleDeg ?? 180)}deg, ${stopList(background)})`;
  if (background.kind === 'radial_gradient') {
    return `radial-gradient(circle farthest-corner at ${Number(background.centerX ?? 0.5) * 100}% ${Number(background.centerY ?? 0.5) * 100}%, ${stopList(background)})`;
  }
  return '#FFFFFF';
}

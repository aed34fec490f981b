// Text editing in the album editor: the default style, the size presets by role, a new text
// box's size and place on the freer page, and the appearance values texts take.
import { intersectionArea, type EditingSurface } from './geometry';
import { isImage } from './locks';
import type { RectMm, Spread, TextStyle } from './types';
import { isFiniteNumber } from './types';
import { roundMm } from './units';

export const PT_MM = 25.4 / 72;

export const DEFAULT_TEXT_STYLE: TextStyle = {
  fontFamilyId: 'inter',
  fontSizePt: 24,
  lineHeight: 1.25,
  letterSpacingEm: 0,
  align: 'center',
  colorHex: '#1F2937',
  weight: 400,
  italic: false,
  underline: false,
  stroke: null,
  autoFit: false,
};

export const DEFAULT_TEXT_SHADOW = { colorHex: '#000000', opacity: 0.35, offsetXMm: 1.5, offsetYMm: 2, blurMm: 3, spreadMm: 0 };

export type SizeRole = 'title' | 'subtitle' | 'body';
const PRESETS: Record<SizeRole, [number, number]> = { title: [0.07, 18], subtitle: [0.032, 11], body: [0.016, 8] };

/** The font size of a role for a page: round(min side × k in points), within [lower bound, 120]. */
export function sizePreset(role: SizeRole, pageWidthMm: number, pageHeightMm: number): number {
  const [k, low] = PRESETS[role];
  return Math.max(low, Math.min(120, Math.round((Math.min(pageWidthMm, pageHeightMm) * k) / PT_MM)));
}

/** The page side whose safe rectangle the visible photos cover less: the right only when strictly less. */
export function freerPageRect(spread: Spread, surface: EditingSurface): RectMm {
  const rects = surface.safeRectsMm;
  if (surface.kind === 'cover') return rects[rects.length - 1] ?? surface.trimRectMm;
  if (rects.length < 2) return rects[0] ?? surface.trimRectMm;
  const covered = (r: RectMm) =>
    spread.elements
      .filter((e) => isImage(e) && e.visible !== false && typeof e.photoId === 'string' && e.photoId !== '')
      .reduce((sum, e) => sum + intersectionArea(e, r), 0);
  return covered(rects[1]) < covered(rects[0]) ? rects[1] : rects[0];
}

const clampIn = (v: number, size: number, low: number, span: number) => Math.max(low, Math.min(v, low + span - size));

/** A new text box: its size from the page and font, centred on a point or in the freer page's safe rectangle. */
export function newTextBox(
  surface: EditingSurface,
  freer: RectMm,
  fontSizePt: number,
  lineHeight: number,
  at?: { xMm: number; yMm: number },
): RectMm {
  const page = surface.pageSizeMm;
  const trim = surface.trimRectMm;
  let widthMm = roundMm(Math.min(Math.max(100, page.widthMm * 0.8), trim.widthMm * 0.6));
  let heightMm = roundMm(Math.min(Math.max(32, fontSizePt * PT_MM * lineHeight * 1.5), trim.heightMm * 0.3));
  if (at) {
    return {
      xMm: roundMm(clampIn(at.xMm - widthMm / 2, widthMm, trim.xMm, trim.widthMm)),
      yMm: roundMm(clampIn(at.yMm - heightMm / 2, heightMm, trim.yMm, trim.heightMm)),
      widthMm,
      heightMm,
    };
  }
  widthMm = Math.min(widthMm, freer.widthMm);
  heightMm = Math.min(heightMm, freer.heightMm);
  return {
    xMm: roundMm(freer.xMm + (freer.widthMm - widthMm) / 2),
    yMm: roundMm(freer.yMm + (freer.heightMm - heightMm) / 2),
    widthMm,
    heightMm,
  };
}

export interface TextAppearance {
  opacity?: number;
  shadow?: typeof DEFAULT_TEXT_SHADOW | null;
  blendMode?: string;
}

const unit = (v: unknown) => (isFiniteNumber(v) ? Math.min(1, Math.max(0, v)) : 1);
const soft = (v: unknown) => (isFiniteNumber(v) ? Math.min(20, Math.max(0, v)) : 0);

/** Appearance values cleaned: opacity 0..1, a shadow with a valid colour in capitals and bounded softness. */
export function normalizeTextAppearance(change: TextAppearance): TextAppearance {
  const out: TextAppearance = {};
  if ('opacity' in change) out.opacity = unit(change.opacity);
  if ('blendMode' in change) out.blendMode = change.blendMode;
  if ('shadow' in change) {
    const s = change.shadow;
    out.shadow = s
      ? {
          colorHex: typeof s.colorHex === 'string' && /^#[0-9a-fA-F]{6}$/.test(s.colorHex) ? s.colorHex.toUpperCase() : '#000000',
          opacity: unit(s.opacity),
          offsetXMm: isFiniteNumber(s.offsetXMm) ? s.offsetXMm : 0,
          offsetYMm: isFiniteNumber(s.offsetYMm) ? s.offsetYMm : 0,
          blurMm: soft(s.blurMm),
          spreadMm: soft(s.spreadMm),
        }
      : null;
  }
  return out;
}

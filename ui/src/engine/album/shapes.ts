// Shape editing: a new shape's frame and stacking, the shape patch and the patched form of a
// shape. Pure functions; the store records the steps.
import { stackingOrder } from './arrange';
import { normalizeShadow, type DropShadowSpec } from './style';
import type { RectMm, SpreadElement } from './types';
import { isFiniteNumber } from './types';
import { roundMm } from './units';

export type ShapeKind = 'rect' | 'ellipse' | 'line';
export interface ShapeStroke {
  widthMm: number;
  colorHex: string;
}
export interface ShapePatch {
  shape?: ShapeKind;
  fillHex?: string | null;
  stroke?: ShapeStroke | null;
  opacity?: number;
  blendMode?: string;
  shadow?: DropShadowSpec | null;
}

export const DEFAULT_KEYLINE: ShapeStroke = { widthMm: 0.5, colorHex: '#2B2A28' };

/** A new shape's frame on a page: a third of the page wide, two thirds as high (1 mm for a line), centred. */
export function newShapeFrame(kind: ShapeKind, page: RectMm, trim: RectMm): RectMm {
  const widthMm = roundMm(page.widthMm / 3);
  const heightMm = kind === 'line' ? 1 : roundMm((widthMm * 2) / 3);
  return {
    xMm: roundMm(page.xMm + (page.widthMm - widthMm) / 2),
    yMm: roundMm(trim.yMm + (trim.heightMm - heightMm) / 2),
    widthMm,
    heightMm,
  };
}

/** The elements with the shape put right above the highest non-text, all renumbered to their positions. */
export function insertShapeBelowTexts(elements: readonly SpreadElement[], shape: SpreadElement): SpreadElement[] {
  const order = stackingOrder(elements);
  let at = 0;
  order.forEach((e, i) => {
    if (e.kind !== 'text') at = i + 1;
  });
  order.splice(at, 0, shape);
  const position = new Map(order.map((e, i) => [e.id, i]));
  return [...elements, shape].map((e) => (e.zIndex === position.get(e.id) ? e : { ...e, zIndex: position.get(e.id) as number }));
}

const clamp = (v: number, low: number, high: number) => Math.max(low, Math.min(v, high));

/** The shape with a patch applied under the shape rules; `trim` keeps a line turned into a box inside it. */
export function patchedShape(shape: SpreadElement, patch: ShapePatch, trim: RectMm): SpreadElement {
  const next: Record<string, unknown> = { ...shape };
  if (patch.shape !== undefined && patch.shape !== shape.shape) {
    const wasLine = shape.shape === 'line';
    const toLine = patch.shape === 'line';
    next.shape = patch.shape;
    if (wasLine !== toLine) {
      const height = toLine ? 1 : roundMm(Math.min((shape.widthMm * 2) / 3, trim.heightMm));
      const centre = shape.yMm + shape.heightMm / 2;
      next.heightMm = height;
      next.yMm = roundMm(clamp(centre - height / 2, trim.yMm, trim.yMm + trim.heightMm - height));
    }
  }
  if ('fillHex' in patch) {
    if (patch.fillHex === null || patch.fillHex === undefined) delete next.fillHex;
    else next.fillHex = patch.fillHex.toUpperCase();
  }
  if ('stroke' in patch) {
    if (!patch.stroke) delete next.stroke;
    else
      next.stroke = {
        widthMm: clamp(isFiniteNumber(patch.stroke.widthMm) ? patch.stroke.widthMm : 0, 0, 20),
        colorHex: patch.stroke.colorHex.toUpperCase(),
      };
  }
  if ('opacity' in patch) next.opacity = isFiniteNumber(patch.opacity) ? clamp(patch.opacity, 0, 1) : 1;
  if ('blendMode' in patch) next.blendMode = patch.blendMode;
  if ('shadow' in patch) next.shadow = patch.shadow ? normalizeShadow(patch.shadow) : null;
  return next as SpreadElement;
}

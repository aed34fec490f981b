// Spread geometry: the one rule that derives a spread's rectangles from the album settings
// (the native side computes the same numbers), and the editing surface the editor sees.
import type { AlbumSettings, RectMm, Spread, SpreadGeometryMm } from './types';

/** Rounds to 0.001 mm, halves away from zero, as the native rule does. */
function r(x: number): number {
  const scaled = Math.abs(x) * 1000;
  const nudged = scaled + scaled * 1e-12;
  return (Math.sign(x) * Math.floor(nudged + 0.5)) / 1000 + 0;
}

function rect(xMm: number, yMm: number, widthMm: number, heightMm: number): RectMm {
  return { xMm, yMm, widthMm, heightMm };
}

type GeometrySettings = Pick<AlbumSettings, 'pageDimensions' | 'bleed' | 'safeArea' | 'gutter'>;

export function spreadGeometryFromSettings(settings: GeometrySettings): SpreadGeometryMm {
  const W = r(settings.pageDimensions.widthMm);
  const H = r(settings.pageDimensions.heightMm);
  const Bt = r(settings.bleed.topMm);
  const Bb = r(settings.bleed.bottomMm);
  const Bo = r(settings.bleed.outerMm);
  const St = r(settings.safeArea.topMm);
  const Sb = r(settings.safeArea.bottomMm);
  const So = r(settings.safeArea.outerMm);
  const Gh = r(settings.gutter.widthMm * 0.5);
  const G = r(settings.gutter.widthMm);
  const spreadWidth = r(2 * W);
  const Sw = r(Math.max(0, W - So - Gh));
  const Sh = r(Math.max(0, H - St - Sb));
  return {
    singlePageWidthMm: W,
    singlePageHeightMm: H,
    spreadTrimRectMm: rect(0, 0, spreadWidth, H),
    spreadBleedRectMm: rect(-Bo + 0, -Bt + 0, r(spreadWidth + 2 * Bo), r(H + Bt + Bb)),
    leftPageTrimRectMm: rect(0, 0, W, H),
    rightPageTrimRectMm: rect(W, 0, W, H),
    leftPageSafeRectMm: rect(So, St, Sw, Sh),
    rightPageSafeRectMm: rect(r(W + Gh), St, Sw, Sh),
    gutterZoneRectMm: rect(r(W - Gh), 0, G, H),
    centerFoldXMm: W,
  };
}

export interface FoldLine {
  axis: 'x' | 'y';
  atMm: number;
  kind: 'gutter' | 'spine' | 'hinge' | 'panel' | 'wrap';
  widthMm: number;
}

/** What the editor edits: a spread or (later) the cover, in one shape. */
export interface EditingSurface {
  kind: 'spread' | 'cover';
  stageRectMm: RectMm;
  trimRectMm: RectMm;
  canvasRectMm: RectMm;
  safeRectsMm: RectMm[];
  printableRectsMm: RectMm[];
  foldLines: FoldLine[];
  pageSizeMm: { widthMm: number; heightMm: number };
}

const surfaces = new WeakMap<SpreadGeometryMm, { withRight?: EditingSurface; withoutRight?: EditingSurface }>();

function buildSpreadSurface(g: SpreadGeometryMm, hasRightPage: boolean): EditingSurface {
  const bleed = g.spreadBleedRectMm;
  const printable = hasRightPage ? { ...bleed } : rect(bleed.xMm, bleed.yMm, r(g.centerFoldXMm - bleed.xMm), bleed.heightMm);
  return {
    kind: 'spread',
    stageRectMm: g.spreadTrimRectMm,
    trimRectMm: g.spreadTrimRectMm,
    canvasRectMm: bleed,
    safeRectsMm: hasRightPage ? [g.leftPageSafeRectMm, g.rightPageSafeRectMm] : [g.leftPageSafeRectMm],
    printableRectsMm: [printable],
    foldLines: [{ axis: 'x', atMm: g.centerFoldXMm, kind: 'gutter', widthMm: g.gutterZoneRectMm.widthMm }],
    pageSizeMm: { widthMm: g.singlePageWidthMm, heightMm: g.singlePageHeightMm },
  };
}

/** The surface of a spread; the same object for the same geometry record and right-page flag. */
export function spreadSurface(spread: Pick<Spread, 'geometryMm' | 'rightPage'>): EditingSurface {
  const hasRight = spread.rightPage !== null && spread.rightPage !== undefined;
  let cached = surfaces.get(spread.geometryMm);
  if (!cached) {
    cached = {};
    surfaces.set(spread.geometryMm, cached);
  }
  const slot = hasRight ? 'withRight' : 'withoutRight';
  return (cached[slot] ??= buildSpreadSurface(spread.geometryMm, hasRight));
}

function bounding(rects: readonly RectMm[], rounded: boolean): RectMm {
  if (rects.length === 1) return { ...rects[0] };
  const left = Math.min(...rects.map((x) => x.xMm));
  const top = Math.min(...rects.map((x) => x.yMm));
  const right = Math.max(...rects.map((x) => x.xMm + x.widthMm));
  const bottom = Math.max(...rects.map((x) => x.yMm + x.heightMm));
  const w = right - left;
  const h = bottom - top;
  return rect(left, top, rounded ? r(w) : w, rounded ? r(h) : h);
}

/** The box that frames may occupy: the bounding box of the printable rectangles. */
export function printableBounds(surface: EditingSurface): RectMm {
  return bounding(surface.printableRectsMm, true);
}

export function safeBounds(surface: EditingSurface): RectMm {
  return bounding(surface.safeRectsMm, false);
}

/** The area two rectangles share, 0 when they do not overlap. */
export function intersectionArea(a: RectMm, b: RectMm): number {
  const w = Math.min(a.xMm + a.widthMm, b.xMm + b.widthMm) - Math.max(a.xMm, b.xMm);
  const h = Math.min(a.yMm + a.heightMm, b.yMm + b.heightMm) - Math.max(a.yMm, b.yMm);
  return w > 0 && h > 0 ? w * h : 0;
}

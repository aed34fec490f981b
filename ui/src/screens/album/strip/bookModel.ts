// The model behind the spread strip and the book preview: strip sizes and rows, the leaves of
// the bound book and what each face shows, the spine and page block, the book's scale, and
// the turning of a leaf (durations, easing, drag angles and whether a released drag completes).
import { roundTenth } from '../../../engine/album';
import { tkey } from '../../../i18n';

export const BOARD_MM = 2.5;
export const DEFAULT_CALIPER_MM = 0.3;

export interface StripMetrics {
  thumbWidth: number;
  gap: number;
  chapterGap: number;
  addTile: number;
}

export const STRIP_NORMAL: StripMetrics = { thumbWidth: 72, gap: 6, chapterGap: 10, addTile: 44 };
export const STRIP_WIDE: StripMetrics = { thumbWidth: 104, gap: 6, chapterGap: 10, addTile: 54 };

export function stripMetrics(windowWidth: number): StripMetrics {
  return windowWidth >= 1920 ? STRIP_WIDE : STRIP_NORMAL;
}

/** Thumbnail height for the first spread's trim aspect (clamped to 0.8..3.2; 2 without spreads). */
export function thumbHeight(thumbWidth: number, trim: { widthMm: number; heightMm: number } | null): number {
  const a = trim && trim.heightMm > 0 ? Math.max(0.8, Math.min(3.2, trim.widthMm / trim.heightMm)) : 2;
  return Math.round((thumbWidth - 4) / a) + 4;
}

/**
 * The spread index where a second strip row starts, or null for one row. Two rows only in
 * the wide layout, when every thumbnail, the chapter gaps and the add tile exceed the width.
 */
export function secondRowStart(
  windowWidth: number,
  stripWidth: number,
  spreadCount: number,
  chapterCount: number,
  lastGroupEnd = spreadCount - 1,
): number | null {
  if (windowWidth < 1920) return null;
  const needed = (spreadCount + 1) * (STRIP_WIDE.thumbWidth + STRIP_WIDE.gap) + chapterCount * STRIP_WIDE.chapterGap + STRIP_WIDE.addTile;
  if (needed <= stripWidth) return null;
  return Math.ceil((lastGroupEnd + 1) / 2) - 1;
}

export interface SpineInput {
  spreadCount: number;
  /** The wrap cover's spine width, when the cover is a wrap cover. */
  wrapSpineMm?: number | null;
  /** The sheet caliper of the album's resolved lab paper (not the built-in generic catalog). */
  labCaliperMm?: number | null;
}

export interface Spine {
  spineMm: number;
  blockMm: number;
  caliperMm: number;
  source: 'cover' | 'catalog' | 'default';
}

export function spineOf({ spreadCount, wrapSpineMm, labCaliperMm }: SpineInput): Spine {
  const r = (v: number) => roundTenth(v);
  if (typeof wrapSpineMm === 'number' && wrapSpineMm > 0) {
    return { spineMm: r(wrapSpineMm), blockMm: r(Math.max(0, wrapSpineMm - 2 * BOARD_MM)), caliperMm: DEFAULT_CALIPER_MM, source: 'cover' };
  }
  const lab = typeof labCaliperMm === 'number' && labCaliperMm > 0;
  const caliper = lab ? labCaliperMm : DEFAULT_CALIPER_MM;
  const block = Math.max(0, spreadCount) * caliper;
  return { spineMm: r(block + 2 * BOARD_MM), blockMm: r(block), caliperMm: caliper, source: lab ? 'catalog' : 'default' };
}

/** The page block split between the two sides by the leaves turned at a position. */
export function blockSides(blockMm: number, spreadCount: number, position: number): { left: number; right: number } {
  const m = Math.max(1, spreadCount);
  const a = Math.min(m, Math.max(0, position - 1));
  return { left: (blockMm * a) / m, right: (blockMm * (m - a)) / m };
}

export type FaceContent = { kind: 'frontCover' } | { kind: 'backCover' } | { kind: 'page'; spreadIndex: number; side: 'left' | 'right' };

/** Leaf i: front face = front cover (i = 0) or the right page of spread i − 1; back face = back cover (i ≥ n) or the left page of spread i. */
export function leafFaces(i: number, spreadCount: number): { front: FaceContent; back: FaceContent } {
  const front: FaceContent = i === 0 ? { kind: 'frontCover' } : { kind: 'page', spreadIndex: i - 1, side: 'right' };
  const back: FaceContent = i >= spreadCount ? { kind: 'backCover' } : { kind: 'page', spreadIndex: i, side: 'left' };
  return { front, back };
}

export interface LeafState {
  index: number;
  turned: boolean;
  zIndex: number;
  /** Which faces are painted live (the ones next to the opening). */
  liveFront: boolean;
  liveBack: boolean;
}

/** The leaves drawn at a position: p − 2 to p + 1, turned below p, stacked so the opening is on top. */
export function visibleLeaves(position: number, spreadCount: number): LeafState[] {
  const n = spreadCount;
  const out: LeafState[] = [];
  for (let i = Math.max(0, position - 2); i <= Math.min(n, position + 1); i++) {
    const turned = i < position;
    out.push({
      index: i,
      turned,
      zIndex: turned ? i + 1 : n + 1 - i,
      liveFront: i === position || i === position + 1 || i === position - 1,
      liveBack: i === position - 1 || i === position - 2 || i === position,
    });
  }
  return out;
}

export const clampPosition = (target: number, spreadCount: number) => Math.max(0, Math.min(spreadCount + 1, Math.round(target)));

/** Duration of a turn through an angle change, in ms; reduced motion turns instantly. */
export function turnDuration(angleChangeDeg: number, reducedMotion: boolean): number {
  if (reducedMotion) return 0;
  return Math.max(120, (700 * Math.abs(angleChangeDeg)) / 180);
}

export const easeInOutCubic = (t: number) => (t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2);
export const easeOutCubic = (t: number) => 1 - Math.pow(1 - t, 3);

/** The leaf's angle while dragged: forward turns start at 0°, backward ones at −180°. */
export function dragAngle(dx: number, leafWidth: number, forward: boolean): number {
  const v = Math.max(-1, Math.min(1, (forward ? 1 : -1) + dx / Math.max(1, leafWidth)));
  return -((Math.acos(v) * 180) / Math.PI);
}

/** Whether a released drag completes its turn: forward past −90°, backward above −90°. */
export function dragCompletes(angleDeg: number, forward: boolean): boolean {
  return forward ? angleDeg < -90 : angleDeg > -90;
}

/** The turning leaf's shading while it turns. */
export const turnShade = (fraction: number) => Math.sin(fraction * Math.PI) * 0.6;

/** Sideways shift of the book, in leaf widths: −0.5 closed at the front, +0.5 at the back, 0 open. */
export function bookShift(position: number, spreadCount: number): number {
  if (position <= 0) return -0.5;
  if (position >= spreadCount + 1) return 0.5;
  return 0;
}

/** Pixels per mm that fit two pages plus board margins into the area less 48 px each side. */
export function bookScale(areaWidth: number, areaHeight: number, page: { widthMm: number; heightMm: number }): number {
  const w = Math.max(1, areaWidth - 96);
  const h = Math.max(1, areaHeight - 96);
  return Math.max(0.05, Math.min(w / (2 * (page.widthMm + 3)), h / (page.heightMm + 6)));
}

export type BookCounter = { key: 'book.cover' } | { key: 'book.backCover' } | { key: 'book.spreadOf'; current: number; total: number };

export function bookCounter(position: number, spreadCount: number): BookCounter {
  if (position <= 0) return { key: tkey('book.cover') };
  if (position >= spreadCount + 1) return { key: tkey('book.backCover') };
  return { key: tkey('book.spreadOf'), current: position, total: spreadCount };
}

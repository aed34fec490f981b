// The hero frame of a spread and mirroring a spread: which photo frame dominates, what keeps
// a spread from being mirrored, and the mirror image of its elements.
import { gridSlotImages } from './elements';
import type { ImageElement, Spread, SpreadElement } from './types';
import { isRecord } from './types';
import { roundMm } from './units';

/** Areas are dominant with fewer than two, or when the largest is positive and at least twice the second. */
export function areasDominant(areas: readonly number[]): boolean {
  if (areas.length < 2) return true;
  const order = areas.slice().sort((a, b) => b - a);
  const [largest, second] = order;
  return Number.isFinite(largest) && largest > 0 && (second <= 0 || largest >= 2 * second);
}

/** The spread's hero: the only photo frame, or the largest when its area dominates; else none. */
export function heroFrame(spread: Spread): ImageElement | null {
  const frames = gridSlotImages(spread).filter((e) => typeof e.photoId === 'string' && e.photoId !== '');
  if (frames.length === 0) return null;
  if (frames.length === 1) return frames[0];
  const areas = frames.map((e) => e.widthMm * e.heightMm);
  if (!areasDominant(areas)) return null;
  let best = 0;
  areas.forEach((a, i) => {
    if (a > areas[best]) best = i;
  });
  return frames[best];
}

export type MirrorBlock = 'cover' | 'spread_locked' | 'single_page' | 'layer_locked' | null;

export const MIRROR_BLOCK_TEXTS: Record<Exclude<MirrorBlock, null>, string> = {
  cover: 'On the cover, the front, back and spine keep their places.',
  spread_locked: 'The spread is locked. Unlock it to mirror.',
  single_page: 'A single-page spread can’t be mirrored.',
  layer_locked: 'A layer is locked. Unlock it to mirror.',
};

export function mirrorBlock(spread: Spread | null | undefined, onCover: boolean): MirrorBlock {
  if (onCover || !spread || spread.kind === 'cover_spread') return 'cover';
  if (spread.locked === true) return 'spread_locked';
  if (!spread.rightPage) return 'single_page';
  if (spread.elements.some((e) => e.locked === true)) return 'layer_locked';
  return null;
}

const swapSide = (zone: string) =>
  zone.startsWith('left_') ? `right_${zone.slice(5)}` : zone.startsWith('right_') ? `left_${zone.slice(6)}` : zone;

function mirrorElement(e: SpreadElement, trimX: number, trimWidth: number): SpreadElement {
  const next: Record<string, unknown> = {
    ...e,
    xMm: roundMm(2 * trimX + trimWidth - e.xMm - e.widthMm),
    rotationDeg: e.rotationDeg ? -e.rotationDeg : 0,
  };
  const meta = e.layoutMeta;
  if (isRecord(meta) && typeof meta.anchorZone === 'string') next.layoutMeta = { ...meta, anchorZone: swapSide(meta.anchorZone) };
  if (e.kind === 'text' && isRecord(e.style) && (e.style.align === 'left' || e.style.align === 'right')) {
    next.style = { ...e.style, align: e.style.align === 'left' ? 'right' : 'left' };
  }
  const feather = e.feather;
  if (e.kind === 'image' && isRecord(feather) && isRecord(feather.edges)) {
    next.feather = { ...feather, edges: { ...feather.edges, left: feather.edges.right, right: feather.edges.left } };
  }
  return next as SpreadElement;
}

/** The spread's mirror image: frames across the trim, turns reversed, sides of anchors, alignments and feathers swapped. */
export function mirroredSpread(spread: Spread): Spread {
  const trim = spread.geometryMm.spreadTrimRectMm;
  return { ...spread, elements: spread.elements.map((e) => mirrorElement(e, trim.xMm, trim.widthMm)) };
}

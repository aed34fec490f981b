// The choice among the layout candidates of one planned spread: the style filters that keep a
// subset when one survives (fewest orientation clashes, not the previous spread's template, a
// dominant frame on hero spreads), then the highest score after a penalty for repeating recent
// template families and frame signatures, a seeded jitter and, on hero spreads, a reward for
// dominance. Deterministic for a seed.
import type { SpreadGeometryMm } from '../album';
import { templateById, type LayoutCandidate, type PlacementSlot } from '../layout';
import { flowHash } from './hash';

export interface AntiRepetitionState {
  /** The last 10 template families, oldest first. */
  recentFamilies: string[];
  /** The last 10 frame signatures, oldest first. */
  recentSignatures: string[];
  lastTemplateId?: string;
}

export const freshAntiRepetition = (): AntiRepetitionState => ({ recentFamilies: [], recentSignatures: [] });

/** FNV-1a 32 of a text over its UTF-16 code units, as an unsigned integer. */
export function fnv1a(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  return h >>> 0;
}

/**
 * The frame signature of a layout: the frame count, then per frame L, P or S (by width over
 * height) with its share of the layout's bounding box in tenths (1..10), sorted; "0" when empty.
 */
export function frameSignature(slots: readonly Pick<PlacementSlot, 'x' | 'y' | 'width' | 'height'>[]): string {
  if (slots.length === 0) return '0';
  const right = Math.max(...slots.map((s) => s.x + s.width));
  const bottom = Math.max(...slots.map((s) => s.y + s.height));
  const box = right * bottom;
  const tokens = slots.map((s) => {
    const r = s.width / s.height;
    const shape = r > 1.2 ? 'L' : r < 0.83 ? 'P' : 'S';
    const tenths = Math.min(10, Math.max(1, Math.round(box > 0 ? (10 * s.width * s.height) / box : 1)));
    return `${shape}${tenths}`;
  });
  return `${slots.length}:${tokens.sort().join(',')}`;
}

const familyOf = (c: LayoutCandidate) => templateById(c.templateId)?.family ?? c.style;

/** Largest frame area at least twice the second largest. */
export function hasDominantFrame(c: LayoutCandidate): boolean {
  if (c.slots.length < 2) return false;
  const areas = c.slots.map((s) => s.width * s.height).sort((a, b) => b - a);
  return areas[0] >= 2 * areas[1];
}

/** Frames and photos of which exactly one is upright while neither is square. */
export function orientationClashes(c: LayoutCandidate, aspect: ReadonlyMap<string, number>): number {
  const portrait = (r: number) => r < 0.92;
  const square = (r: number) => r >= 0.92 && r <= 1.08;
  let clashes = 0;
  for (const slot of c.slots) {
    const frame = slot.width / slot.height;
    const photo = aspect.get(slot.photoId) ?? 1.5;
    if (!square(frame) && !square(photo) && portrait(frame) !== portrait(photo)) clashes++;
  }
  return clashes;
}

const order = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The survivors of a filter when there are any, else the list unchanged. */
function keep<T>(list: T[], test: (x: T) => boolean): T[] {
  const kept = list.filter(test);
  return kept.length > 0 ? kept : list;
}

export interface LayoutChoiceOptions {
  seed: number;
  /** Position of the spread in the built part: the jitter's second number. */
  position: number;
  state: AntiRepetitionState;
  signatureDiversity: boolean;
  /** A hero spread of a mixed flow: a dominant frame is looked for and rewarded. */
  hero: boolean;
  /** Aspect ratio (width over height) of each photo by id. */
  aspect: ReadonlyMap<string, number>;
  /** The spread's geometry and the album's style: the print-safety and style filters need both. */
  geometry?: SpreadGeometryMm;
  style?: 'tight' | 'airy';
  /** Hero spreads laid out before this one: the hero's side alternates left, right, left… */
  heroesBefore?: number;
}

const EDGE_MM = 0.5;
type Side = 'left' | 'right' | 'crossing';

function sideOf(slot: PlacementSlot, foldX: number): Side {
  if (slot.x + slot.width <= foldX + EDGE_MM) return 'left';
  if (slot.x >= foldX - EDGE_MM) return 'right';
  return 'crossing';
}

/** Whether frames of at most 1.5 page widths cover the page's trim to within half a millimetre. */
function fillsPage(slots: readonly PlacementSlot[], page: SpreadGeometryMm['leftPageTrimRectMm'], pageWidth: number): boolean {
  return slots.some(
    (s) =>
      s.width <= 1.5 * pageWidth &&
      s.x <= page.xMm + EDGE_MM &&
      s.y <= page.yMm + EDGE_MM &&
      s.x + s.width >= page.xMm + page.widthMm - EDGE_MM &&
      s.y + s.height >= page.yMm + page.heightMm - EDGE_MM,
  );
}

/**
 * The print-safety and style filters of a flowed spread, in order, each keeping its survivors
 * only when there are any: a lone photo keeps a quarter of the spread and crosses the fold only
 * wide; two frames fill both pages in the tight style; the sides stay balanced (a hero alone on
 * its side, alternating); the template suits the style; crops stay moderate; the airy style
 * keeps 45 % of the spread in photos; no frame gets narrow.
 */
function styleFilters(pool: LayoutCandidate[], options: LayoutChoiceOptions): LayoutCandidate[] {
  const g = options.geometry;
  if (!g) return pool;
  const trim = g.spreadTrimRectMm;
  const trimArea = trim.widthMm * trim.heightMm;
  const fold = g.centerFoldXMm;
  const single = pool.every((c) => c.slots.length === 1);
  if (single) {
    return keep(pool, (c) =>
      c.slots.every((s) => {
        if (s.width * s.height < 0.25 * trimArea) return false;
        if (sideOf(s, fold) !== 'crossing') return true;
        return (options.aspect.get(s.photoId) ?? 1.5) >= 1.2 && s.width >= 0.9 * trim.widthMm;
      }),
    );
  }
  if (pool.every((c) => c.slots.length < 2)) return pool;
  const sides = (c: LayoutCandidate) => {
    const count = { left: 0, right: 0, crossing: 0 };
    for (const s of c.slots) count[sideOf(s, fold)]++;
    return count;
  };
  const frames = pool[0].slots.length;
  if (frames === 2 && options.style === 'tight') {
    pool = keep(
      pool,
      (c) =>
        !c.slots.some((s) => s.matted) &&
        fillsPage(c.slots, g.leftPageTrimRectMm, g.singlePageWidthMm) &&
        fillsPage(c.slots, g.rightPageTrimRectMm, g.singlePageWidthMm),
    );
  }
  pool = keep(pool, (c) => {
    const n = sides(c);
    if (n.crossing > 0) return false;
    if (options.hero) return (n.left === 1 && n.right <= 2) || (n.right === 1 && n.left <= 2);
    return Math.abs(n.left - n.right) <= 1;
  });
  if (options.style) pool = keep(pool, (c) => (templateById(c.templateId)?.spreadStyle ?? options.style) === options.style);
  if (options.hero && frames > 2) {
    const heroSide = (options.heroesBefore ?? 0) % 2 === 0 ? 'left' : 'right';
    pool = keep(pool, (c) => sides(c)[heroSide] === 1);
  }
  return pool;
}

/** The layouts that crop least, and whose smallest frame side is not narrow, in that order. */
function cropAndSizeFilters(pool: LayoutCandidate[], options: LayoutChoiceOptions, stage: 'crop' | 'size'): LayoutCandidate[] {
  if (pool.every((c) => c.slots.length < 2)) return pool;
  if (stage === 'crop') {
    const largest = (c: LayoutCandidate) => Math.max(...c.slots.map((s) => s.crop?.croppedAreaRatio ?? 0));
    const bound = Math.max(0.36, Math.min(...pool.map(largest))) + 0.000001;
    pool = keep(pool, (c) => largest(c) <= bound);
    const g = options.geometry;
    if (g && options.style === 'airy') {
      const trimArea = g.spreadTrimRectMm.widthMm * g.spreadTrimRectMm.heightMm;
      pool = keep(pool, (c) => c.slots.reduce((a, s) => a + s.width * s.height, 0) >= 0.45 * trimArea);
    }
    return pool;
  }
  const g = options.geometry;
  if (!g) return pool;
  const side = Math.min(g.singlePageWidthMm, g.singlePageHeightMm);
  const smallest = (c: LayoutCandidate) => Math.min(...c.slots.map((s) => Math.min(s.width, s.height))) / side;
  const best = Math.max(...pool.map(smallest));
  return keep(pool, (c) => smallest(c) >= Math.min(0.38, best) - 0.000001);
}

export function chooseFlowLayout(candidates: readonly LayoutCandidate[], options: LayoutChoiceOptions): LayoutCandidate | null {
  if (candidates.length === 0) return null;
  let pool = styleFilters([...candidates], options);
  if (pool.some((c) => c.slots.length >= 2)) {
    const fewest = Math.min(...pool.map((c) => orientationClashes(c, options.aspect)));
    pool = keep(pool, (c) => orientationClashes(c, options.aspect) === fewest);
    pool = cropAndSizeFilters(pool, options, 'crop');
    if (options.state.lastTemplateId !== undefined) pool = keep(pool, (c) => c.templateId !== options.state.lastTemplateId);
    pool = cropAndSizeFilters(pool, options, 'size');
  }
  if (options.hero) pool = keep(pool, (c) => c.slots.length >= 2 && hasDominantFrame(c));
  const families = options.state.recentFamilies;
  const signatures = options.state.recentSignatures;
  const adjusted = (c: LayoutCandidate) => {
    const family = familyOf(c);
    let penalty = family === families[families.length - 1] ? 14 : family === families[families.length - 2] ? 7 : 0;
    if (options.signatureDiversity) {
      const signature = frameSignature(c.slots);
      penalty += signature === signatures[signatures.length - 1] ? 18 : signature === signatures[signatures.length - 2] ? 9 : 0;
    }
    const jitter = 0.05 * flowHash(options.seed, options.position, fnv1a(c.id));
    const dominance = options.hero && c.slots.length >= 2 ? (hasDominantFrame(c) ? 3 : -3) : 0;
    return c.score.rawScore - penalty + jitter + dominance;
  };
  const scored = pool.map((c) => ({ c, v: adjusted(c) }));
  scored.sort(
    (a, b) => b.v - a.v || b.c.score.rawScore - a.c.score.rawScore || order(a.c.templateId, b.c.templateId) || order(a.c.id, b.c.id),
  );
  return scored[0].c;
}

/** The state after a spread was laid out with `chosen`. */
export function rememberLayout(state: AntiRepetitionState, chosen: LayoutCandidate, signatureDiversity: boolean): AntiRepetitionState {
  const last10 = (list: string[], item: string) => [...list, item].slice(-10);
  return {
    recentFamilies: last10(state.recentFamilies, familyOf(chosen)),
    recentSignatures: signatureDiversity ? last10(state.recentSignatures, frameSignature(chosen.slots)) : state.recentSignatures,
    lastTemplateId: chosen.templateId,
  };
}

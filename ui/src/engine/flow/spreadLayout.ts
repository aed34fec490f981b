// The choice among the layout candidates of one planned spread: the style filters that keep a
// subset when one survives (fewest orientation clashes, not the previous spread's template, a
// dominant frame on hero spreads), then the highest score after a penalty for repeating recent
// template families and frame signatures, a seeded jitter and, on hero spreads, a reward for
// dominance. Deterministic for a seed.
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
function orientationClashes(c: LayoutCandidate, aspect: ReadonlyMap<string, number>): number {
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
}

export function chooseFlowLayout(candidates: readonly LayoutCandidate[], options: LayoutChoiceOptions): LayoutCandidate | null {
  if (candidates.length === 0) return null;
  let pool = [...candidates];
  if (pool.some((c) => c.slots.length >= 2)) {
    const fewest = Math.min(...pool.map((c) => orientationClashes(c, options.aspect)));
    pool = keep(pool, (c) => orientationClashes(c, options.aspect) === fewest);
    if (options.state.lastTemplateId !== undefined) pool = keep(pool, (c) => c.templateId !== options.state.lastTemplateId);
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
  scored.sort((a, b) => b.v - a.v || b.c.score.rawScore - a.c.score.rawScore || order(a.c.templateId, b.c.templateId) || order(a.c.id, b.c.id));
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

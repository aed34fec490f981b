// Reaching a wanted number of spreads from a free partition: merging and splitting unlocked
// spreads (never hero spreads, never across a chapter start), and fitting a spread budget by
// leaving the weakest spreads out as a last resort.
import { photoUtility } from './signals';
import type { FlowPhoto, FlowSegment, FlowWarning, PlannedSpread } from './types';

export interface DensityBounds {
  minPhotosPerSpread: number;
  maxPhotosPerSpread: number;
}

const isChapterSegment = (s: FlowSegment) => s.isChapterBoundary || s.boundaryReason === 'chapter';

function starts(segments: readonly FlowSegment[]) {
  const chapter = new Set<number>();
  const soft = new Set<number>();
  for (const s of segments) if (s.startIndex > 0) (isChapterSegment(s) ? chapter : soft).add(s.startIndex);
  return { chapter, soft };
}

/** Positions i ≥ 2 where three unlocked spreads in a row hold the same number of photographs. */
export function equalTriples(spreads: readonly PlannedSpread[]): number {
  let count = 0;
  for (let i = 2; i < spreads.length; i++) {
    const [a, b, c] = [spreads[i - 2], spreads[i - 1], spreads[i]];
    if (!a.isLocked && !b.isLocked && !c.isLocked && a.photoIds.length === b.photoIds.length && b.photoIds.length === c.photoIds.length)
      count++;
  }
  return count;
}

type Piece = { n: number; locked: boolean };

function triplesIn(pieces: readonly Piece[]): number {
  let count = 0;
  for (let i = 2; i < pieces.length; i++) {
    const [a, b, c] = [pieces[i - 2], pieces[i - 1], pieces[i]];
    if (!a.locked && !b.locked && !c.locked && a.n === b.n && b.n === c.n) count++;
  }
  return count;
}

/**
 * Equal triples of the list after `remove` spreads from `at` are replaced by unlocked spreads of
 * `sizes`, given the list's own count: only the triples within two places of the change differ.
 */
function triplesAfter(spreads: readonly PlannedSpread[], total: number, at: number, remove: number, sizes: readonly number[]): number {
  const piece = (s: PlannedSpread): Piece => ({ n: s.photoIds.length, locked: s.isLocked });
  const before = spreads.slice(Math.max(0, at - 2), at).map(piece);
  const after = spreads.slice(at + remove, at + remove + 2).map(piece);
  const old = [...before, ...spreads.slice(at, at + remove).map(piece), ...after];
  const fresh = [...before, ...sizes.map((n) => ({ n, locked: false })), ...after];
  return total - triplesIn(old) + triplesIn(fresh);
}

function join(a: PlannedSpread, b: PlannedSpread): PlannedSpread {
  return { ...a, photoIds: [...a.photoIds, ...b.photoIds], endIndex: b.endIndex, heroSpread: undefined };
}

function cut(s: PlannedSpread, sizes: number[], position: Map<string, number>): PlannedSpread[] {
  const out: PlannedSpread[] = [];
  let at = 0;
  for (const n of sizes) {
    const ids = s.photoIds.slice(at, at + n);
    at += n;
    out.push({
      ...s,
      photoIds: ids,
      startIndex: position.get(ids[0]) ?? s.startIndex,
      endIndex: position.get(ids[ids.length - 1]) ?? s.endIndex,
    });
  }
  return out;
}

const free = (s: PlannedSpread) => !s.isLocked && !s.heroSpread;

/** Merges and splits unlocked spreads towards `target` spreads in all (locked ones count). */
export function rebalanceToSpreadCount(
  input: readonly PlannedSpread[],
  target: number,
  bounds: DensityBounds,
  segments: readonly FlowSegment[],
  photos: readonly FlowPhoto[] = [],
): { spreads: PlannedSpread[]; warnings: FlowWarning[] } {
  const { minPhotosPerSpread: min, maxPhotosPerSpread: max } = bounds;
  const { chapter, soft } = starts(segments);
  const position = new Map<string, number>();
  photos.forEach((p, i) => position.set(p.id, i));
  let spreads = [...input];
  const lockedCount = spreads.filter((s) => s.isLocked).length;
  const u = target - lockedCount;
  const unmet = (count: number): FlowWarning => ({
    code: 'target_spread_count_unmet',
    message: `Target was ${target} spreads but the album can only hold ${count} at the current chapter and density limits.`,
  });
  if (u <= 0) return { spreads, warnings: [unmet(spreads.length)] };
  const unlocked = () => spreads.filter((s) => !s.isLocked).length;
  const rounds = 4 * spreads.length;
  for (let r = 0; r < rounds && unlocked() > u; r++) {
    let best: { i: number; key: number[] } | null = null;
    const total = equalTriples(spreads);
    for (let i = 0; i + 1 < spreads.length; i++) {
      const [a, b] = [spreads[i], spreads[i + 1]];
      const n = a.photoIds.length + b.photoIds.length;
      if (!free(a) || !free(b) || n > max || chapter.has(b.startIndex)) continue;
      const key = [triplesAfter(spreads, total, i, 2, [n]), soft.has(b.startIndex) ? 1 : 0, n, i];
      if (!best || less(key, best.key)) best = { i, key };
    }
    if (!best) break;
    const i = best.i;
    spreads = [...spreads.slice(0, i), join(spreads[i], spreads[i + 1]), ...spreads.slice(i + 2)];
  }
  for (let r = 0; r < rounds && unlocked() < u; r++) {
    let best: { key: number[]; at: number; remove: number; sizes: number[] } | null = null;
    const total = equalTriples(spreads);
    spreads.forEach((s, i) => {
      const n = s.photoIds.length;
      const first = Math.ceil(n / 2);
      if (!free(s) || n < 2 || n < 2 * min || first > max || n - first < min) return;
      const sizes = [first, n - first];
      const key = [triplesAfter(spreads, total, i, 1, sizes), -n, i];
      if (!best || less(key, best.key)) best = { key, at: i, remove: 1, sizes };
    });
    if (!best) {
      for (let i = 0; i + 1 < spreads.length; i++) {
        const [a, b] = [spreads[i], spreads[i + 1]];
        const n = a.photoIds.length + b.photoIds.length;
        const third = Math.floor(n / 3);
        const rest = n - 3 * third;
        const sizes = [third + (rest > 0 ? 1 : 0), third + (rest > 1 ? 1 : 0), third];
        if (!free(a) || !free(b) || chapter.has(b.startIndex) || sizes.some((k) => k < Math.max(1, min) || k > max)) continue;
        const key = [triplesAfter(spreads, total, i, 2, sizes), i];
        if (!best || less(key, (best as { key: number[] }).key)) best = { key, at: i, remove: 2, sizes };
      }
    }
    if (!best) break;
    const { at, remove, sizes } = best as { at: number; remove: number; sizes: number[] };
    const whole = remove === 1 ? spreads[at] : join(spreads[at], spreads[at + 1]);
    spreads = [...spreads.slice(0, at), ...cut(whole, sizes, position), ...spreads.slice(at + remove)];
  }
  if (spreads.length !== target && lockedCount === 0) {
    const recut = repartitionByChapters(spreads, target, bounds, chapter, position);
    if (recut) spreads = recut;
  }
  return { spreads, warnings: spreads.length === target ? [] : [unmet(spreads.length)] };
}

/** Sizes for `photos` over `k` spreads within [lo, hi], nearest the even split, no three equal in a row. */
export function evenSizesWithoutTriples(photos: number, k: number, lo: number, hi: number): number[] | null {
  if (k <= 0 || photos < lo * k || photos > hi * k) return null;
  const base = Math.floor(photos / k);
  const even = Array.from({ length: k }, (_, j) => base + (j < photos - base * k ? 1 : 0));
  // layer[j]: key (used, last, before last) packed in one number → cost and the previous key.
  type Entry = { cost: number; prev: number | null; size: number };
  const W = hi + 1;
  const pack = (used: number, last: number, before: number) => (used * W + last) * W + before;
  let layer = new Map<number, Entry>([[pack(0, 0, 0), { cost: 0, prev: null, size: 0 }]]);
  const layers: Map<number, Entry>[] = [layer];
  for (let j = 0; j < k; j++) {
    const next = new Map<number, Entry>();
    for (const [key, entry] of layer) {
      const before = key % W;
      const last = Math.floor(key / W) % W;
      const used = Math.floor(key / (W * W));
      for (let n = lo; n <= hi; n++) {
        const total = used + n;
        const left = k - j - 1;
        if (total + lo * left > photos || total + hi * left < photos) continue;
        if (j >= 2 && n === last && last === before) continue;
        const nextKey = pack(total, n, last);
        const cost = entry.cost + Math.abs(n - even[j]);
        const seen = next.get(nextKey);
        if (!seen || cost < seen.cost) next.set(nextKey, { cost, prev: key, size: n });
      }
    }
    layer = next;
    layers.push(layer);
  }
  let bestKey: number | null = null;
  for (const [key, entry] of layer)
    if (Math.floor(key / (W * W)) === photos && (bestKey === null || entry.cost < (layer.get(bestKey) as Entry).cost)) bestKey = key;
  if (bestKey === null) return null;
  const sizes: number[] = [];
  for (let j = k, key: number | null = bestKey; j > 0 && key !== null; j--) {
    const entry = layers[j].get(key) as Entry;
    sizes.push(entry.size);
    key = entry.prev;
  }
  return sizes.reverse();
}

/** Step of last resort: every chapter re-cut into its share of the target, or null. */
function repartitionByChapters(
  spreads: readonly PlannedSpread[],
  target: number,
  bounds: DensityBounds,
  chapter: ReadonlySet<number>,
  position: Map<string, number>,
): PlannedSpread[] | null {
  const groups: PlannedSpread[][] = [];
  for (const s of spreads) {
    if (groups.length === 0 || chapter.has(s.startIndex)) groups.push([s]);
    else groups[groups.length - 1].push(s);
  }
  const counts = groups.map((g) => g.reduce((n, s) => n + s.photoIds.length, 0));
  if (groups.length > target || counts.some((n) => n < bounds.minPhotosPerSpread)) return null;
  const caps = counts.map((n) => {
    let k = 0;
    while (2 * (k + 1) + Math.floor((k + 1) / 3) <= n) k++;
    return Math.max(1, k);
  });
  const shares = allotByShortfall(target, counts, caps);
  const out: PlannedSpread[] = [];
  for (let c = 0; c < groups.length; c++) {
    const k = shares[c];
    const n = counts[c];
    const lo = n < bounds.minPhotosPerSpread * k ? Math.max(1, Math.floor(n / k)) : bounds.minPhotosPerSpread;
    const sizes = evenSizesWithoutTriples(n, k, lo, bounds.maxPhotosPerSpread);
    if (!sizes) return null;
    const all = groups[c].reduce((acc, s) => join(acc, s));
    out.push(...cut({ ...all, heroSpread: undefined }, sizes, position));
  }
  return out.length === target ? out : null;
}

/** Apportions `units` over weights: one each first (capped), then by the largest shortfall. */
export function allotByShortfall(
  units: number,
  weights: readonly number[],
  caps: readonly number[] = weights.map(() => Infinity),
): number[] {
  const out = weights.map(() => 0);
  let left = units;
  for (let i = 0; i < weights.length && left > 0; i++) {
    if (caps[i] >= 1) {
      out[i] = 1;
      left--;
    }
  }
  const total = weights.reduce((s, w) => s + w, 0) || 1;
  while (left > 0) {
    let pick = -1;
    let gap = -Infinity;
    weights.forEach((w, i) => {
      if (out[i] >= caps[i]) return;
      const g = (units * w) / total - out[i];
      if (g > gap) {
        gap = g;
        pick = i;
      }
    });
    if (pick < 0) break;
    out[pick]++;
    left--;
  }
  return out;
}

function less(a: number[], b: number[]): boolean {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] < b[i];
  return false;
}

/** At most `budget` spreads: rebalanced, else the weakest unlocked spreads' photographs left out. */
export function fitSpreadBudget(
  input: readonly PlannedSpread[],
  photos: readonly FlowPhoto[],
  segments: readonly FlowSegment[],
  budget: number,
  bounds: DensityBounds,
  /** Leave spreads out even when the photos could fit the budget at the maximum density. */
  dropToFit = false,
): { spreads: PlannedSpread[]; droppedPhotoIds: string[]; reached: boolean } {
  if (input.length <= budget) return { spreads: [...input], droppedPhotoIds: [], reached: true };
  const balanced = rebalanceToSpreadCount(input, budget, bounds, segments, photos).spreads;
  if (balanced.length <= budget) return { spreads: balanced, droppedPhotoIds: [], reached: true };
  const { chapter } = starts(segments);
  const chapterOf = (seq: number) => [...chapter].filter((c) => c <= seq).length;
  const perChapter = new Map<number, number>();
  for (const s of balanced)
    if (!s.isLocked) perChapter.set(chapterOf(s.startIndex), (perChapter.get(chapterOf(s.startIndex)) ?? 0) + s.photoIds.length);
  const locked = balanced.filter((s) => s.isLocked).length;
  const least = locked + [...perChapter.values()].reduce((sum, n) => sum + Math.ceil(n / bounds.maxPhotosPerSpread), 0);
  if (least <= budget && !dropToFit) return { spreads: balanced, droppedPhotoIds: [], reached: false };
  const utility = new Map(photos.map((p) => [p.id, photoUtility(p)]));
  const mean = (s: PlannedSpread) => s.photoIds.reduce((sum, id) => sum + (utility.get(id) ?? 0), 0) / Math.max(1, s.photoIds.length);
  const opensChapter = (s: PlannedSpread) => s.startIndex === 0 || chapter.has(s.startIndex);
  const spreads = [...balanced];
  const dropped: string[] = [];
  while (spreads.length > budget) {
    let pick = -1;
    for (const preferOpeners of [false, true]) {
      spreads.forEach((s, i) => {
        if (!free(s) || opensChapter(s) !== preferOpeners) return;
        if (pick < 0 || mean(s) < mean(spreads[pick])) pick = i;
      });
      if (pick >= 0) break;
    }
    if (pick < 0) break;
    dropped.push(...spreads[pick].photoIds);
    spreads.splice(pick, 1);
  }
  return { spreads, droppedPhotoIds: dropped, reached: spreads.length <= budget };
}

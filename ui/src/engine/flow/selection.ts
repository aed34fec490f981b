// Choosing photographs from a priority list while keeping near-duplicates off the same spread:
// three passes, each judging conflicts by where the previous pass's choice would put them.
import { cosineDistance, featureVector } from './signals';
import type { FlowPhoto } from './types';

const NEAR_DUPLICATE = 0.1;

/** Pairs of near-duplicates within `window` album-order numbers, as a map id → partner ids. */
export function nearDuplicatePartners(
  all: readonly FlowPhoto[],
  order: Map<string, number>,
  window: number,
  exempt: ReadonlySet<string> = new Set(),
) {
  const sorted = [...all].sort((a, b) => (order.get(a.id) as number) - (order.get(b.id) as number));
  const prints = new Map(sorted.map((p) => [p.id, featureVector(p.featurePrint)]));
  const partners = new Map<string, string[]>();
  for (let i = 0; i < sorted.length; i++) {
    for (let j = i + 1; j < sorted.length && j - i <= window; j++) {
      const [a, b] = [sorted[i], sorted[j]];
      if (exempt.has(a.id) || exempt.has(b.id)) continue;
      const d = cosineDistance(prints.get(a.id) ?? null, prints.get(b.id) ?? null);
      if (d === null || d >= NEAR_DUPLICATE) continue;
      partners.set(a.id, [...(partners.get(a.id) ?? []), b.id]);
      partners.set(b.id, [...(partners.get(b.id) ?? []), a.id]);
    }
  }
  return partners;
}

/** Order numbers by album position (unknown positions count as 0), ties keeping list order. */
export function orderNumbers(all: readonly FlowPhoto[], position: ReadonlyMap<string, number>): Map<string, number> {
  const ranked = all.map((p, i) => ({ id: p.id, pos: position.get(p.id) ?? 0, i })).sort((a, b) => a.pos - b.pos || a.i - b.i);
  return new Map(ranked.map((r, k) => [r.id, k]));
}

/** Is `id` in conflict: a partner chosen now, with at most p − 2 of the previous choice between them. */
export function inConflict(
  id: string,
  chosen: ReadonlySet<string>,
  previous: readonly number[],
  partners: Map<string, string[]>,
  order: Map<string, number>,
  p: number,
) {
  const me = order.get(id) as number;
  for (const other of partners.get(id) ?? []) {
    if (!chosen.has(other)) continue;
    const o = order.get(other) as number;
    const [lo, hi] = me < o ? [me, o] : [o, me];
    const between = previous.filter((v) => v > lo && v < hi).length;
    if (between <= p - 2) return true;
  }
  return false;
}

/** Index in `pool` of the next pick: the first conflict-free candidate not outrated by a skipped conflict. */
export function nextPick(pool: readonly FlowPhoto[], conflicted: (p: FlowPhoto) => boolean): number {
  let skippedBest = -Infinity;
  for (let i = 0; i < pool.length; i++) {
    const rating = pool[i].rating ?? 0;
    if (!conflicted(pool[i])) {
      if (rating >= skippedBest) return i;
    } else skippedBest = Math.max(skippedBest, rating);
  }
  return -1;
}

export function selectPhotosAvoidingDuplicates(
  candidates: readonly FlowPhoto[],
  k: number,
  position: ReadonlyMap<string, number>,
  density: number,
  already: readonly FlowPhoto[] = [],
): FlowPhoto[] {
  const all = [...already, ...candidates];
  const order = orderNumbers(all, position);
  const window = Math.ceil((2 * (density - 1) * all.length) / Math.max(1, k + already.length));
  const partners = nearDuplicatePartners(all, order, window);
  let previous: FlowPhoto[] = [];
  for (let pass = 0; pass < 3; pass++) {
    const chosen = new Set(already.map((p) => p.id));
    const prevOrders = [...already, ...previous].map((p) => order.get(p.id) as number);
    const pool = [...candidates];
    const picked: FlowPhoto[] = [];
    while (picked.length < k && pool.length > 0) {
      let at = pass === 0 ? 0 : nextPick(pool, (p) => inConflict(p.id, chosen, prevOrders, partners, order, density));
      if (at < 0) at = 0;
      const [photo] = pool.splice(at, 1);
      picked.push(photo);
      chosen.add(photo.id);
    }
    previous = picked;
  }
  return previous;
}

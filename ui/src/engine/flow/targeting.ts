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
    if (!a.isLocked && !b.isLocked && !c.isLocked && a.photoIds.length === b.photoIds.length && b.photoIds.length === c.photoIds.length) count++;
  }
  return count;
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
    out.push({ ...s, photoIds: ids, startIndex: position.get(ids[0]) ?? s.startIndex, endIndex: position.get(ids[ids.length - 1]) ?? s.endIndex });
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
    let best: { i: number; key: number[]; next: PlannedSpread[] } | null = null;
    for (let i = 0; i + 1 < spreads.length; i++) {
      const [a, b] = [spreads[i], spreads[i + 1]];
      if (!free(a) || !free(b) || a.photoIds.length + b.photoIds.length > max || chapter.has(b.startIndex)) continue;
      const next = [...spreads.slice(0, i), join(a, b), ...spreads.slice(i + 2)];
      const key = [equalTriples(next), soft.has(b.startIndex) ? 1 : 0, a.photoIds.length + b.photoIds.length, i];
      if (!best || less(key, best.key)) best = { i, key, next };
    }
    if (!best) break;
    spreads = best.next;
  }
  for (let r = 0; r < rounds && unlocked() < u; r++) {
    let best: { key: number[]; next: PlannedSpread[] } | null = null;
    spreads.forEach((s, i) => {
      const n = s.photoIds.length;
      const first = Math.ceil(n / 2);
      if (!free(s) || n < 2 || n < 2 * min || first > max || n - first < min) return;
      const next = [...spreads.slice(0, i), ...cut(s, [first, n - first], position), ...spreads.slice(i + 1)];
      const key = [equalTriples(next), -n, i];
      if (!best || less(key, best.key)) best = { key, next };
    });
    if (!best) {
      for (let i = 0; i + 1 < spreads.length; i++) {
        const [a, b] = [spreads[i], spreads[i + 1]];
        const total = a.photoIds.length + b.photoIds.length;
        const third = Math.floor(total / 3);
        const rest = total - 3 * third;
        const sizes = [third + (rest > 0 ? 1 : 0), third + (rest > 1 ? 1 : 0), third];
        if (!free(a) || !free(b) || chapter.has(b.startIndex) || sizes.some((n) => n < Math.max(1, min) || n > max)) continue;
        const next = [...spreads.slice(0, i), ...cut(join(a, b), sizes, position), ...spreads.slice(i + 2)];
        const key = [equalTriples(next), i];
        if (!best || less(key, (best as { key: number[] }).key)) best = { key, next };
      }
    }
    if (!best) break;
    spreads = (best as { next: PlannedSpread[] }).next;
  }
  return { spreads, warnings: spreads.length === target ? [] : [unmet(spreads.length)] };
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
): { spreads: PlannedSpread[]; droppedPhotoIds: string[]; reached: boolean } {
  if (input.length <= budget) return { spreads: [...input], droppedPhotoIds: [], reached: true };
  const balanced = rebalanceToSpreadCount(input, budget, bounds, segments, photos).spreads;
  if (balanced.length <= budget) return { spreads: balanced, droppedPhotoIds: [], reached: true };
  const { chapter } = starts(segments);
  const chapterOf = (seq: number) => [...chapter].filter((c) => c <= seq).length;
  const perChapter = new Map<number, number>();
  for (const s of balanced) if (!s.isLocked) perChapter.set(chapterOf(s.startIndex), (perChapter.get(chapterOf(s.startIndex)) ?? 0) + s.photoIds.length);
  const locked = balanced.filter((s) => s.isLocked).length;
  const least = locked + [...perChapter.values()].reduce((sum, n) => sum + Math.ceil(n / bounds.maxPhotosPerSpread), 0);
  if (least <= budget) return { spreads: balanced, droppedPhotoIds: [], reached: false };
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

// How the spreads of a chaptered album are shared among its chapters and how many photos each
// chapter gets: more chapters than spreads merge (the smallest neighbours first), every group
// gets the spreads its photos can fill, a spread moves between groups when that keeps more
// groups within a comfortable density, and the photo quotas follow the spreads.
import { MAX_AUTO_PHOTOS_PER_SPREAD, photoRange, spreadsFillable, type SpreadPlanStatus } from './spreadPlan';

const EPS = 1e-9;
const MAX_RAISE = 40;

/**
 * Integer shares of `total` by weight: every item first gets its minimum (`min[i]`, or 1), in
 * order, while units remain and not above its maximum; then each unit goes to the item whose
 * weighted share exceeds what it holds by the most (the first on ties), skipping full items.
 */
export function apportion(
  weights: readonly number[],
  total: number,
  max: readonly number[] = weights.map(() => Infinity),
  min?: readonly number[],
): number[] {
  return shareOut(
    weights,
    total,
    max,
    weights.map((_, i) => Math.max(1, min?.[i] ?? 1)),
  );
}

function shareOut(weights: readonly number[], total: number, max: readonly number[], min: readonly number[]): number[] {
  const out = weights.map(() => 0);
  let left = Math.max(0, Math.floor(total));
  for (let i = 0; i < weights.length && left > 0; i++) {
    const want = Math.min(min[i], max[i], left);
    if (want > 0) {
      out[i] = want;
      left -= want;
    }
  }
  const sum = weights.reduce((s, w) => s + Math.max(0, w), 0);
  while (left > 0) {
    let pick = -1;
    let gap = -Infinity;
    for (let i = 0; i < weights.length; i++) {
      if (out[i] >= max[i]) continue;
      const g = (sum > 0 ? (total * Math.max(0, weights[i])) / sum : 0) - out[i];
      if (pick < 0 || g > gap + EPS) {
        pick = i;
        gap = g;
      }
    }
    if (pick < 0) break;
    out[pick]++;
    left--;
  }
  return out;
}

export interface ChapterGroup {
  chapterIndices: number[];
  photoCount: number;
}

export interface ChapterAllocation {
  groups: ChapterGroup[];
  groupSpreads: number[];
  /** Photos per group and per chapter. */
  quotas: number[];
  chapterQuotas: number[];
  usedSpreads: number;
  placedPhotos: number;
  overflowPhotos: number;
  /** Neighbouring chapters that share a spread (the last of the left group, the first of the right). */
  mergedPairs: { leftIndex: number; rightIndex: number }[];
  raiseSpreadCount: number | null;
  minPhotosPerSpread: number;
  maxPhotosPerSpread: number;
  capacity: number;
  status: SpreadPlanStatus;
}

export interface AllocationOptions {
  /** Photos the allocation may place; all photos when absent, never more. */
  budget?: number;
  bounds?: { min?: number; max?: number };
  /** One photo a spread is enough. */
  relaxedMinimum?: boolean;
  /** Look for the smallest spread count that places every photo when some overflow. */
  searchRaise?: boolean;
  lockedSpreads?: readonly number[];
  lockedPhotos?: readonly number[];
  /** Spread counts the photographer typed per chapter (null where none). */
  typedSpreads?: readonly (number | null | undefined)[];
  /** Fill limits count the minimum per spread without the band's every-third allowance. */
  relaxedFilling?: boolean;
}

const minimumFill = (z: number, lo: number, relaxed: boolean) => (relaxed ? lo * z : photoRange(z, lo, MAX_AUTO_PHOTOS_PER_SPREAD).min);

/** Is a group with `photos` free photos on `z` free spreads within the comfort band? */
function comfortable(photos: number, z: number, lo: number, hi: number): boolean {
  if (z <= 0) return photos === 0;
  const r = photoRange(z, lo, hi);
  if (photos >= r.min && photos <= r.max) return true;
  if (z < 2) return false;
  const fewer = photoRange(z - 1, lo, hi);
  return photos >= fewer.min + 2 && photos <= fewer.max + 3;
}

/** The allocation of `spreadCount` spreads over chapters of the given photo counts. */
export function allocateChapters(
  chapterPhotos: readonly number[],
  spreadCount: number,
  options: AllocationOptions = {},
): ChapterAllocation {
  const counts = chapterPhotos.map((c) => Math.max(0, Math.round(c)));
  const all = counts.reduce((s, c) => s + c, 0);
  const t = Math.max(0, Math.floor(spreadCount));
  const budget = Math.min(all, Math.max(0, Math.round(options.budget ?? all)));
  const empty = (): ChapterAllocation => ({
    groups: [],
    groupSpreads: [],
    quotas: [],
    chapterQuotas: counts.map(() => 0),
    usedSpreads: 0,
    placedPhotos: 0,
    overflowPhotos: 0,
    mergedPairs: [],
    raiseSpreadCount: null,
    minPhotosPerSpread: 2,
    maxPhotosPerSpread: 6,
    capacity: 0,
    status: 'ok',
  });
  if (counts.length === 0 || t <= 0 || all === 0) return empty();
  const lo = options.relaxedMinimum || all < 10 ? 1 : Math.max(1, Math.round(options.bounds?.min ?? 2));
  const hi = Math.max(lo, Math.min(MAX_AUTO_PHOTOS_PER_SPREAD, Math.round(options.bounds?.max ?? MAX_AUTO_PHOTOS_PER_SPREAD)));
  const lockedSpreads = counts.map((_, i) => Math.max(0, options.lockedSpreads?.[i] ?? 0));
  const lockedPhotos = counts.map((c, i) => Math.min(c, Math.max(0, options.lockedPhotos?.[i] ?? 0)));
  const relaxedFill = options.relaxedFilling === true;

  // More chapters than spreads: the adjacent pair with the fewest photos shares a group.
  let groups: ChapterGroup[] = counts.map((c, i) => ({ chapterIndices: [i], photoCount: c }));
  const mergedPairs: ChapterAllocation['mergedPairs'] = [];
  while (groups.length > t && groups.length > 1) {
    let at = 0;
    for (let i = 1; i + 1 < groups.length; i++) {
      if (groups[i].photoCount + groups[i + 1].photoCount < groups[at].photoCount + groups[at + 1].photoCount) at = i;
    }
    const [a, b] = [groups[at], groups[at + 1]];
    mergedPairs.push({ leftIndex: a.chapterIndices[a.chapterIndices.length - 1], rightIndex: b.chapterIndices[0] });
    groups = [
      ...groups.slice(0, at),
      { chapterIndices: [...a.chapterIndices, ...b.chapterIndices], photoCount: a.photoCount + b.photoCount },
      ...groups.slice(at + 2),
    ];
  }
  mergedPairs.sort((x, y) => x.leftIndex - y.leftIndex);
  const sumOf = (g: ChapterGroup, list: readonly number[]) => g.chapterIndices.reduce((s, i) => s + list[i], 0);
  const L = groups.map((g) => sumOf(g, lockedSpreads));
  const K = groups.map((g) => sumOf(g, lockedPhotos));
  const freeOf = (k: number) => groups[k].photoCount - K[k];
  let maxSpreads = groups.map((_, k) => L[k] + (freeOf(k) > 0 ? spreadsFillable(freeOf(k), lo, relaxedFill) : 0));
  let minSpreads = L.map((l) => Math.max(1, l));
  let typedUsed = false;
  const typed = options.typedSpreads;
  if (typed && groups.every((g) => g.chapterIndices.length === 1) && typed.some((v) => typeof v === 'number' && Number.isFinite(v))) {
    const wanted = groups.map((g, k) => {
      const v = typed[g.chapterIndices[0]];
      return typeof v === 'number' && Number.isFinite(v) ? Math.min(maxSpreads[k], Math.max(minSpreads[k], Math.round(v))) : null;
    });
    const sum = wanted.reduce<number>((s, v, k) => s + (v ?? minSpreads[k]), 0);
    if (sum <= t) {
      typedUsed = true;
      minSpreads = minSpreads.map((m, k) => wanted[k] ?? m);
      maxSpreads = maxSpreads.map((m, k) => wanted[k] ?? m);
    }
  }
  const spreads = shareOut(
    groups.map((g) => g.photoCount),
    t,
    maxSpreads,
    minSpreads,
  );

  // Comfort: a spread moves from one group to another when more groups end up at a density
  // their spreads carry well and neither group loses room for its photos.
  const n = Math.min(5, Math.max(2, Math.round(all / t)));
  const bandLo = Math.max(lo, n - 1);
  const bandHi = Math.min(hi, n + 1);
  const room = (k: number, s: number) => Math.min(freeOf(k), photoRange(s - L[k], lo, hi).max);
  const outside = () => spreads.reduce((c, s, k) => c + (comfortable(freeOf(k), s - L[k], bandLo, bandHi) ? 0 : 1), 0);
  if (!typedUsed && bandHi > bandLo && budget >= all && all <= photoRange(t, bandLo, bandHi).max) {
    for (let round = 0; round < t; round++) {
      const before = outside();
      let moved = false;
      for (let a = 0; a < groups.length && !moved; a++) {
        if (spreads[a] <= minSpreads[a]) continue;
        for (let b = 0; b < groups.length && !moved; b++) {
          if (b === a || spreads[b] >= maxSpreads[b]) continue;
          const held = room(a, spreads[a]) + room(b, spreads[b]);
          spreads[a]--;
          spreads[b]++;
          if (room(a, spreads[a]) + room(b, spreads[b]) >= held && outside() < before) moved = true;
          else {
            spreads[a]++;
            spreads[b]--;
          }
        }
      }
      if (!moved) break;
    }
  }

  // Photo quotas: what each group's free spreads hold, trimmed to the budget where they hold more.
  const most = groups.map((_, k) => (spreads[k] - L[k] > 0 ? Math.min(freeOf(k), photoRange(spreads[k] - L[k], lo, hi).max) : 0));
  const least = groups.map((_, k) => (spreads[k] - L[k] > 0 ? Math.min(freeOf(k), minimumFill(spreads[k] - L[k], lo, relaxedFill)) : 0));
  const free = [...most];
  let capacity = K.reduce((s, k) => s + k, 0) + free.reduce((s, f) => s + f, 0);
  const fullCapacity = capacity;
  while (capacity > budget) {
    let pick = -1;
    for (let k = 0; k < groups.length; k++) {
      if (free[k] - least[k] <= 0) continue;
      if (pick < 0) {
        pick = k;
        continue;
      }
      const r = free[k] - least[k];
      const rp = free[pick] - least[pick];
      const per = (j: number) => groups[j].photoCount / Math.max(1, spreads[j] - L[j]);
      if (r > rp || (r === rp && per(k) > per(pick))) pick = k;
    }
    if (pick < 0) break;
    free[pick]--;
    capacity--;
  }
  const quotas = groups.map((_, k) => K[k] + free[k]);
  const placed = quotas.reduce((s, q) => s + q, 0);
  const overflow = Math.max(0, budget - placed);

  // Chapter quotas: a merged group gives each chapter its locked photos, then one more to as many
  // chapters as it can, the rest by their free photos.
  const chapterQuotas = counts.map(() => 0);
  groups.forEach((g, k) => {
    if (g.chapterIndices.length === 1) {
      chapterQuotas[g.chapterIndices[0]] = quotas[k];
      return;
    }
    for (const i of g.chapterIndices) chapterQuotas[i] = lockedPhotos[i];
    let d = quotas[k] - K[k];
    const withFree = g.chapterIndices.filter((i) => counts[i] - lockedPhotos[i] > 0);
    if (d <= withFree.length) {
      for (const i of withFree.slice(0, d)) chapterQuotas[i]++;
      return;
    }
    for (const i of withFree) chapterQuotas[i]++;
    d -= withFree.length;
    const rest = shareOut(
      withFree.map((i) => counts[i] - lockedPhotos[i]),
      d,
      withFree.map((i) => counts[i] - lockedPhotos[i] - 1),
      withFree.map(() => 0),
    );
    withFree.forEach((i, j) => (chapterQuotas[i] += rest[j]));
  });

  let minPhotos = Infinity;
  let maxPhotos = hi;
  groups.forEach((_, k) => {
    if (spreads[k] <= 0) return;
    minPhotos = Math.min(minPhotos, quotas[k] >= spreads[k] * lo ? lo : Math.max(1, Math.floor(quotas[k] / spreads[k])));
    maxPhotos = Math.max(maxPhotos, Math.ceil(quotas[k] / spreads[k]));
  });
  const used = spreads.reduce((s, v) => s + v, 0);
  const status: SpreadPlanStatus = overflow > 0 ? 'overflow' : used < t ? 'photos_scarce' : t > 10 ? 'auto_raised' : 'ok';
  let raise: number | null = null;
  if (options.searchRaise && overflow > 0) {
    const again = (count: number) => allocateChapters(chapterPhotos, count, { ...options, searchRaise: false });
    for (let c = t + 1; c <= MAX_RAISE && raise === null; c++) {
      const a = again(c);
      if (a.usedSpreads === c && a.overflowPhotos === 0) raise = c;
    }
    if (raise === null && t < MAX_RAISE) {
      const top = again(MAX_RAISE);
      if (top.usedSpreads === MAX_RAISE && top.placedPhotos > placed) raise = MAX_RAISE;
    }
  }
  return {
    groups,
    groupSpreads: spreads,
    quotas,
    chapterQuotas,
    usedSpreads: used,
    placedPhotos: placed,
    overflowPhotos: overflow,
    mergedPairs,
    raiseSpreadCount: raise,
    minPhotosPerSpread: Number.isFinite(minPhotos) ? minPhotos : lo,
    maxPhotosPerSpread: maxPhotos,
    capacity: fullCapacity,
    status,
  };
}

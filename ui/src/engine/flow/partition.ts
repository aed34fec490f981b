// The partition of a photo sequence into spreads: how many consecutive photographs go on each
// spread, honouring chapters and locked spreads, by dynamic programming over a spread cost.
// Deterministic: every tie is broken by the seeded flow hash.
import { flowHash } from './hash';
import { captureTimeMs, cosineDistance, featureVector, paletteDistance } from './signals';
import { rebalanceToSpreadCount } from './targeting';
import { partitionExact, type ExactSpread } from './exactPartition';
import { PACING_COSTS, sizeClass } from './pacing';
import type { FlowContext, FlowPhoto, FlowSegment, FlowWarning, PartitionInput, PartitionResult, PlannedSpread } from './types';

export type { FlowContext } from './types';
import { round6 } from './types';

export const LAYOUT_ENGINE_PHOTO_LIMIT = 12;

function checkConstraints(input: PartitionInput): void {
  const { minPhotosPerSpread: min, maxPhotosPerSpread: max, maxSpreadCount } = input.constraints;
  if (!Number.isInteger(min) || min < 1) throw new RangeError(`minPhotosPerSpread must be an integer >= 1 (received ${min}).`);
  if (!Number.isInteger(max) || max < min)
    throw new RangeError(`maxPhotosPerSpread must be an integer >= minPhotosPerSpread (received ${max}).`);
  if (max > LAYOUT_ENGINE_PHOTO_LIMIT)
    throw new RangeError(`maxPhotosPerSpread must not exceed the layout engine limit of 12 (received ${max}).`);
  if (maxSpreadCount !== undefined && (!Number.isInteger(maxSpreadCount) || maxSpreadCount < 1)) {
    throw new RangeError(`maxSpreadCount must be a positive integer when provided (received ${maxSpreadCount}).`);
  }
  const t = input.targetPhotosPerSpread;
  if (!Number.isFinite(t) || t <= 0) throw new RangeError(`targetPhotosPerSpread must be finite and positive (received ${t}).`);
  const f = input.fixedPhotosPerSpread;
  if (f !== undefined && f !== null && (!Number.isInteger(f) || f < min || f > max)) {
    throw new RangeError(`fixedPhotosPerSpread must be an integer in [${min}, ${max}] (received ${f}).`);
  }
}

/** The segments of the input, or one segment over the whole sequence. */
export function segmentsOf(photos: readonly FlowPhoto[], segments: readonly FlowSegment[] | undefined): FlowSegment[] {
  if (segments && segments.length > 0) return [...segments];
  return [
    {
      id: 'segment_0',
      photoIds: photos.map((p) => p.id),
      startIndex: 0,
      endIndex: photos.length - 1,
      isChapterBoundary: false,
      boundaryReason: 'start',
    },
  ];
}

const isChapterStart = (s: FlowSegment) => s.isChapterBoundary || s.boundaryReason === 'chapter';

interface Lock {
  albumIndex: number;
  positions: number[];
  photoIds: string[];
}

function resolveLocks(input: PartitionInput, warnings: FlowWarning[]): { locks: Lock[]; detached: number[] } {
  const position = new Map<string, number>();
  input.photos.forEach((p, i) => {
    if (!position.has(p.id)) position.set(p.id, i);
  });
  const claimed = new Set<string>();
  const locks: Lock[] = [];
  const detached: number[] = [];
  const entries = Object.entries(input.lockedSpreads ?? {})
    .map(([k, v]) => [Number(k), v] as const)
    .sort((a, b) => a[0] - b[0]);
  for (const [index, spread] of entries) {
    const ids: string[] = [];
    for (const id of spread.photoIds) if (position.has(id) && !claimed.has(id) && !ids.includes(id)) ids.push(id);
    if (ids.length === 0) {
      warnings.push({
        code: 'locked_spread_missing_photos',
        message: `Locked spread ${index} has no photos present in the flow sequence; it stays untouched at its album index.`,
        spreadIndex: index,
      });
      detached.push(index);
      continue;
    }
    if (ids.length !== spread.photoIds.length) {
      warnings.push({
        code: 'locked_spread_missing_photos',
        message: `Locked spread ${index} contains missing or duplicate photos; only the ${ids.length} resolvable photo(s) are reserved.`,
        spreadIndex: index,
        photoIds: [...ids],
      });
    }
    ids.forEach((id) => claimed.add(id));
    const positions = ids.map((id) => position.get(id) as number);
    const sorted = [...positions].sort((a, b) => a - b);
    if (sorted[sorted.length - 1] - sorted[0] !== sorted.length - 1) {
      warnings.push({
        code: 'locked_spread_not_contiguous',
        message: `Photos on locked spread ${index} are not contiguous in the album sequence; the lock is still skipped but the partition cannot preserve its neighbours exactly.`,
        spreadIndex: index,
      });
    }
    if (positions.some((p, i) => i > 0 && p < positions[i - 1])) {
      warnings.push({
        code: 'locked_spread_reordered',
        message: `Photos on locked spread ${index} are not in album order; the lock is preserved as-is.`,
        spreadIndex: index,
      });
    }
    locks.push({ albumIndex: index, positions, photoIds: ids });
  }
  const first = (l: Lock) => Math.min(...l.positions);
  locks.sort((a, b) => first(a) - first(b) || a.albumIndex - b.albumIndex);
  if (locks.some((l, i) => i > 0 && l.albumIndex < locks[i - 1].albumIndex)) {
    warnings.push({
      code: 'locked_spread_reordered',
      message: 'Locked spread album indexes do not follow the photo order; each lock still keeps its album index.',
    });
  }
  return { locks, detached };
}

function segmentHero(photos: readonly FlowPhoto[], seg: FlowSegment): number | null {
  const range: number[] = [];
  for (let i = Math.max(0, seg.startIndex); i <= Math.min(photos.length - 1, seg.endIndex); i++) range.push(i);
  const marked = range.find((i) => photos[i].isHero === true);
  if (marked !== undefined) return marked;
  let best: number | null = null;
  for (const i of range) {
    const r = photos[i].rating ?? 0;
    if (r < 4) continue;
    if (best === null) best = i;
    else {
      const br = photos[best].rating ?? 0;
      if (r > br || (r === br && (photos[i].aestheticsScore ?? -Infinity) > (photos[best].aestheticsScore ?? -Infinity))) best = i;
    }
  }
  if (best !== null) return best;
  for (const i of range) {
    const s = photos[i].aestheticsScore ?? -Infinity;
    if (s >= 0.65 && (best === null || s > (photos[best].aestheticsScore ?? -Infinity))) best = i;
  }
  return best;
}

function prefix(values: number[]): number[] {
  const out = [0];
  for (const v of values) out.push(out[out.length - 1] + v);
  return out;
}

export function buildContext(
  all: readonly FlowPhoto[],
  flowSeq: number[],
  segments: FlowSegment[],
  d: number,
  input: PartitionInput,
  fixed: number | null,
  effectiveMax: number,
  warnings: FlowWarning[],
): FlowContext {
  const { minPhotosPerSpread: min } = input.constraints;
  const segAtSeq = new Array<number>(all.length).fill(0);
  segments.forEach((s, k) => {
    for (let i = Math.max(0, s.startIndex); i <= Math.min(all.length - 1, s.endIndex); i++) segAtSeq[i] = k;
  });
  const targets = segments.map((s) => {
    const entry = input.regionalDensity?.[s.id];
    if (entry === undefined) return d;
    if (typeof entry === 'number' && Number.isFinite(entry) && entry > 0) return Math.min(effectiveMax, Math.max(min, entry));
    warnings.push({ code: 'segment_density_invalid', message: `Density override for ${s.id} must be a positive number; using ${d}.` });
    return d;
  });
  const chapterSeq = new Set<number>();
  const softSeq = new Set<number>();
  for (const s of segments) {
    if (s.startIndex <= 0 || s.startIndex >= all.length) continue;
    (isChapterStart(s) ? chapterSeq : softSeq).add(s.startIndex);
  }
  const photos = flowSeq.map((i) => all[i]);
  // A flow position starts a chapter (or a scene) when its own sequence position or a locked one
  // just before it does.
  const marks = (set: Set<number>) =>
    flowSeq.map((seq, f) => {
      const from = f === 0 ? seq : flowSeq[f - 1] + 1;
      for (let p = from; p <= seq; p++) if (set.has(p)) return true;
      return false;
    });
  const chapterStart = marks(chapterSeq);
  const soft = marks(softSeq);
  const times = photos.map((p) => captureTimeMs(p.capturedAt));
  const prints = photos.map((p) => featureVector(p.featurePrint));
  const gaps: number[] = [];
  for (let f = 1; f < photos.length; f++) {
    const a = times[f - 1];
    const b = times[f];
    if (a !== null && b !== null && b - a > 0) gaps.push((b - a) / 1000);
  }
  gaps.sort((a, b) => a - b);
  const scale = gaps.length ? 3 * gaps[Math.floor((gaps.length - 1) / 2)] : 0;
  const pairValues: (number | null)[] = [null];
  for (let f = 1; f < photos.length; f++) {
    const a = times[f - 1];
    const b = times[f];
    const gap = a !== null && b !== null ? (b - a) / 1000 : 0;
    const time = gap > 0 && scale > 0 ? gap / (gap + scale) : 0;
    const scene = cosineDistance(prints[f - 1], prints[f]) ?? 0;
    const colour = paletteDistance(photos[f - 1].palette, photos[f].palette);
    const m1 = photos[f - 1].isMonochrome;
    const m2 = photos[f].isMonochrome;
    const monoKnown = typeof m1 === 'boolean' && typeof m2 === 'boolean';
    const mono = monoKnown && m1 !== m2 ? 1 : 0;
    const e1 = photos[f - 1].faceEmbedding;
    const e2 = photos[f].faceEmbedding;
    const face = e1 && e2 && e1.length > 0 ? cosineDistance(e1, e2) : null;
    if (colour !== null || monoKnown)
      pairValues.push(0.35 * time + 0.6 * scene + 1.6 * (colour ?? 0) + 0.5 * mono + (face !== null ? 0.5 * face : 0));
    else pairValues.push(face !== null ? 0.5 * face : null);
  }
  const present = pairValues.filter((v): v is number => v !== null);
  const mean = present.length ? present.reduce((s, v) => s + v, 0) / present.length : 0;
  const excess = pairValues.map((v) => (v === null ? 0 : Math.max(0, v - mean)));
  const nearDupBefore = photos.map((_, j) => {
    const out: number[] = [];
    for (let i = Math.max(0, j - effectiveMax); i < j; i++) {
      const dist = cosineDistance(prints[i], prints[j]);
      if (dist !== null && dist < 0.1) out.push(i);
    }
    return out;
  });
  return {
    photos,
    seqIndex: flowSeq,
    segmentOf: flowSeq.map((i) => segAtSeq[i]),
    segments,
    targets,
    heroSeq: segments.map((s) => segmentHero(all, s)),
    chapterStart,
    softPrefix: prefix(soft.map((v) => (v ? 1 : 0))),
    excessPrefix: prefix(excess),
    facePrefix: prefix(photos.map((p) => Math.min(4, Math.max(0, p.faceCount ?? 0)))),
    lnAspect: photos.map((p) => Math.log(p.aspectRatio > 0 ? p.aspectRatio : 1)),
    nearDupBefore,
    seed: input.seed ?? 1,
    pacing: input.pacing,
    fixed,
    min,
    max: effectiveMax,
  };
}

/** The cost of one spread over flow positions [s, e) after a spread of `prev` photographs. */
export function spreadCost(ctx: FlowContext, s: number, e: number, prev: number | null, isLast: boolean): number {
  const n = e - s;
  const seg = ctx.segmentOf[s];
  const t = ctx.targets[seg];
  let cost = 0;
  if (ctx.fixed === null) cost += (10 * Math.abs(n - t)) / t;
  else if (n !== ctx.fixed) cost += 1000 + (n < ctx.fixed && !isLast ? 500 : 0);
  // Soft starts strictly inside the spread.
  cost += 30 * (ctx.softPrefix[e] - ctx.softPrefix[s + 1]);
  const hero = ctx.heroSeq[seg];
  if (n >= 3 && hero !== null) {
    for (let f = s; f < e; f++) {
      if (ctx.seqIndex[f] === hero) {
        cost += 6 + 1.5 * (n - 3);
        break;
      }
    }
  }
  let lo = Infinity;
  let hi = -Infinity;
  for (let f = s; f < e; f++) {
    lo = Math.min(lo, ctx.lnAspect[f]);
    hi = Math.max(hi, ctx.lnAspect[f]);
  }
  const spreadR = hi - lo;
  if (spreadR > Math.log(1.6)) cost += 8 * (spreadR - Math.log(1.6));
  if (prev !== null && prev > t + 1 && n > t + 1) cost += 5;
  cost += 0.05 * flowHash(ctx.seed, ctx.seqIndex[s], n);
  cost += 12 * (ctx.excessPrefix[e] - ctx.excessPrefix[s + 1]);
  const w = ctx.facePrefix[e] - ctx.facePrefix[s];
  if (n >= 2 && w >= 2) {
    const half = Math.ceil(n / 2);
    const k = ctx.facePrefix[s + half] - ctx.facePrefix[s];
    cost += (4 * Math.abs(k - (w * half) / n)) / w;
  }
  if (ctx.pacing && prev !== null) cost += PACING_COSTS[ctx.pacing][sizeClass(prev)][sizeClass(n)];
  let dups = 0;
  for (let f = s + 1; f < e; f++) for (const i of ctx.nearDupBefore[f]) if (i >= s) dups++;
  cost += 100 * dups;
  return round6(cost);
}

/**
 * The spread cost as a function of (first, end, previous size), with the part that does not
 * depend on the previous spread computed once per (first, size).
 */
export function spreadCostAfter(ctx: FlowContext): (s: number, e: number, prev: number | null) => number {
  const memo = new Map<number, number>();
  const S = ctx.max + 1;
  return (s, e, prev) => {
    const n = e - s;
    const key = s * S + n;
    let base = memo.get(key);
    if (base === undefined) {
      base = spreadCost(ctx, s, e, null, false);
      memo.set(key, base);
    }
    if (prev === null) return base;
    const t = ctx.targets[ctx.segmentOf[s]];
    let extra = prev > t + 1 && n > t + 1 ? 5 : 0;
    if (ctx.pacing) extra += PACING_COSTS[ctx.pacing][sizeClass(prev)][sizeClass(n)];
    return base + extra;
  };
}

function isOpener(ctx: FlowContext, s: number, end: number): boolean {
  return (s === 0 || ctx.chapterStart[s]) && (s + 1 === end || ctx.chapterStart[s + 1]);
}

function crossesChapter(ctx: FlowContext, s: number, e: number): boolean {
  for (let p = s + 1; p < e; p++) if (ctx.chapterStart[p]) return true;
  return false;
}

interface State {
  cost: number;
  tie: number;
  from: number;
  fromSize: number;
}

/** The cheapest sizes for flow positions [start, end), or null when no chapter-safe path exists. */
function partitionRun(ctx: FlowContext, start: number, end: number): { sizes: number[]; cost: number } | null {
  const len = end - start;
  const max = ctx.max;
  // best[i][k]: i photographs used, the last spread holding k (0 = none yet).
  const best: (State | null)[][] = Array.from({ length: len + 1 }, () => new Array<State | null>(max + 1).fill(null));
  best[0][0] = { cost: 0, tie: 0, from: -1, fromSize: -1 };
  for (let i = 0; i < len; i++) {
    for (let k = 0; k <= max; k++) {
      const here = best[i][k];
      if (!here) continue;
      const s = start + i;
      for (let n = 1; n <= Math.min(max, len - i); n++) {
        if (n < ctx.min && !(n === 1 && isOpener(ctx, s, end))) continue;
        if (crossesChapter(ctx, s, s + n)) break;
        const cost = here.cost + spreadCost(ctx, s, s + n, k === 0 ? null : k, i + n === len);
        const tie = here.tie + flowHash(ctx.seed, ctx.seqIndex[s], n);
        const slot = best[i + n][n];
        if (!slot || cost < slot.cost - 1e-9 || (Math.abs(cost - slot.cost) <= 1e-9 && tie < slot.tie)) {
          best[i + n][n] = { cost, tie, from: i, fromSize: k };
        }
      }
    }
  }
  let endSize = -1;
  for (let k = 1; k <= max; k++) {
    const st = best[len][k];
    if (st && (endSize < 0 || st.cost < (best[len][endSize] as State).cost - 1e-9)) endSize = k;
  }
  if (endSize < 0) return null;
  const sizes: number[] = [];
  let i = len;
  let k = endSize;
  const total = (best[len][endSize] as State).cost;
  while (i > 0) {
    const st = best[i][k] as State;
    sizes.push(k);
    i = st.from;
    k = st.fromSize;
  }
  return { sizes: sizes.reverse(), cost: total };
}

function greedyRun(ctx: FlowContext, start: number, end: number, warnings: FlowWarning[]): number[] {
  const sizes: number[] = [];
  let warned = false;
  for (let s = start; s < end;) {
    const rest = end - s;
    let size = 0;
    for (let n = Math.min(ctx.max, rest); n >= ctx.min; n--) {
      if (!crossesChapter(ctx, s, s + n)) {
        size = n;
        break;
      }
    }
    if (size === 0 && ctx.min > 1 && isOpener(ctx, s, end)) size = 1;
    if (size === 0) {
      size = Math.min(ctx.min, rest);
      if (!warned) {
        warnings.push({
          code: 'constraint_relaxed',
          message: 'No chapter-safe partition existed for a run; the fallback kept every photo at the cost of crossing a chapter boundary.',
        });
        warned = true;
      }
    }
    sizes.push(size);
    s += size;
  }
  return sizes;
}

/** Plans the spreads of a sequence (see the module comment); throws a RangeError for bad constraints. */
export function partitionPhotos(input: PartitionInput): PartitionResult {
  const all = input.photos;
  if (all.length === 0) {
    return { spreads: [], score: 0, warnings: [{ code: 'empty_photo_list', message: 'No photographs were provided to auto-flow.' }] };
  }
  checkConstraints(input);
  const { minPhotosPerSpread: min, maxPhotosPerSpread: max, maxSpreadCount } = input.constraints;
  const fixed = input.fixedPhotosPerSpread ?? null;
  const head: FlowWarning[] = [];
  const warnings: FlowWarning[] = [];
  const effectiveMax = fixed !== null ? Math.min(max, fixed) : max;
  let d = fixed !== null ? fixed : Math.min(max, Math.max(min, input.targetPhotosPerSpread));
  if (d !== input.targetPhotosPerSpread) {
    head.push({
      code: 'density_adjusted',
      message: `Target density ${input.targetPhotosPerSpread} was clamped to ${d} photos per spread.`,
    });
  }
  const { locks, detached } = resolveLocks(input, warnings);
  const lockedIds = new Set(locks.flatMap((l) => l.photoIds));
  const flowSeq = all.map((_, i) => i).filter((i) => !lockedIds.has(all[i].id));
  if (maxSpreadCount !== undefined) {
    const room = maxSpreadCount - locks.length;
    if (room <= 0 && flowSeq.length > 0) {
      head.push({
        code: 'max_spread_count_exceeded',
        message: 'Every spread is locked; the requested maximum spread count cannot be honored.',
      });
    } else if (room > 0) {
      const p = Math.ceil(flowSeq.length / room);
      if (p > d) {
        if (fixed !== null) {
          head.push({
            code: 'max_spread_count_exceeded',
            message: 'Fixed photos per spread cannot be honored with the requested maximum spread count.',
          });
        } else {
          d = Math.min(max, p);
          head.push({
            code: 'density_adjusted',
            message: `Density raised to ${d} photos per spread to stay within ${maxSpreadCount} spreads.`,
          });
        }
      }
    }
  }
  const segments = segmentsOf(all, input.segments);
  const ctx = buildContext(all, flowSeq, segments, d, input, fixed, effectiveMax, warnings);

  // Runs of the flow between locks: a lock ends the run before its first photograph.
  const flowPosOfSeq = new Map<number, number>();
  flowSeq.forEach((seq, f) => flowPosOfSeq.set(seq, f));
  const cuts = locks.map((l) => {
    const first = Math.min(...l.positions);
    let f = 0;
    while (f < flowSeq.length && flowSeq[f] < first) f++;
    return f;
  });
  const spreads: PlannedSpread[] = [];
  let score = 0;
  const emit = (s: number, e: number) => {
    const seg = ctx.segmentOf[s];
    spreads.push({
      photoIds: ctx.photos.slice(s, e).map((p) => p.id),
      startIndex: ctx.seqIndex[s],
      endIndex: ctx.seqIndex[e - 1],
      isLocked: false,
      segmentId: segments[seg]?.id ?? null,
      targetDensity: ctx.targets[seg] ?? d,
    });
  };
  // The runs of the flow between locks; the lock after run r is emitted after its spreads.
  const runs: [number, number][] = [];
  let runStart = 0;
  for (let r = 0; r <= locks.length; r++) {
    const runEnd = r < locks.length ? Math.max(runStart, cuts[r]) : flowSeq.length;
    runs.push([runStart, runEnd]);
    runStart = runEnd;
  }
  const exact = input.exactChapterSpreads && input.exactChapterSpreads.length > 0 ? input.exactChapterSpreads : null;
  let exactSpreads: ExactSpread[] = [];
  if (exact) {
    const cost = spreadCostAfter(ctx);
    exactSpreads = partitionExact(
      ctx,
      runs.filter(([a, b]) => b > a),
      exact,
      input.mixFit,
      cost,
      warnings,
    );
    let prev: number | null = null;
    for (const sp of exactSpreads) {
      score += cost(sp.start, sp.end, prev);
      prev = sp.end - sp.start;
    }
  }
  let nextExact = 0;
  for (let r = 0; r <= locks.length; r++) {
    const [from, to] = runs[r];
    if (to > from) {
      if (exact) {
        while (nextExact < exactSpreads.length && exactSpreads[nextExact].start < to) {
          const sp = exactSpreads[nextExact++];
          emit(sp.start, sp.end);
          if (sp.hero) spreads[spreads.length - 1].heroSpread = true;
        }
      } else {
        const found = partitionRun(ctx, from, to);
        const sizes = found ? found.sizes : greedyRun(ctx, from, to, warnings);
        if (found) score += found.cost;
        let s = from;
        for (const n of sizes) {
          emit(s, s + n);
          s += n;
        }
      }
    }
    if (r < locks.length) {
      const lock = locks[r];
      const seg = segments.findIndex((g) => lock.positions[0] >= g.startIndex && lock.positions[0] <= g.endIndex);
      spreads.push({
        photoIds: [...lock.photoIds],
        startIndex: Math.min(...lock.positions),
        endIndex: Math.max(...lock.positions),
        isLocked: true,
        segmentId: seg >= 0 ? segments[seg].id : null,
        targetDensity: seg >= 0 ? ctx.targets[seg] : d,
        lockedAlbumIndex: lock.albumIndex,
      });
    }
  }
  for (const index of detached) {
    spreads.push({
      photoIds: [],
      startIndex: -1,
      endIndex: -1,
      isLocked: true,
      segmentId: null,
      targetDensity: d,
      lockedAlbumIndex: index,
    });
  }
  let result = spreads;
  const T = input.targetSpreadCount;
  if (!exact && typeof T === 'number' && Number.isFinite(T) && T > 0) {
    const wanted = Math.round(T);
    if (fixed !== null) {
      if (result.length !== wanted) {
        warnings.push({
          code: 'target_spread_count_unmet',
          message: `Fixed ${fixed} photos per spread produced ${result.length} spreads instead of the requested ${wanted}.`,
        });
      }
    } else {
      const balanced = rebalanceToSpreadCount(result, wanted, { minPhotosPerSpread: min, maxPhotosPerSpread: max }, segments, all);
      result = balanced.spreads;
      warnings.push(...balanced.warnings);
    }
  }
  if (!exact && fixed !== null && result.some((s) => !s.isLocked && s.photoIds.length < fixed)) {
    warnings.push({
      code: 'fixed_last_spread_short',
      message: `Fixed mode keeps exactly ${fixed} photos per spread; the final spread is shorter because the photos ran out.`,
    });
  }
  if (maxSpreadCount !== undefined && result.length > maxSpreadCount) {
    warnings.push({
      code: 'max_spread_count_exceeded',
      message: `Partition produced ${result.length} spreads, above the requested maximum of ${maxSpreadCount}.`,
    });
  }
  return { spreads: result, score: round6(score), warnings: [...head, ...warnings] };
}

// The partition for a given number of spreads per chapter: the flow is cut into chunks at locks
// and chapter changes, each chapter's spreads are shared over its chunks, and every chunk is
// cut into exactly its spreads by a layered dynamic programming that also places hero spreads
// (two or three photos, one dominant frame), keeps three equal spread sizes from following each
// other and steers clear of photo mixes the templates lay out badly.
import { flowHash } from './hash';
import { countedMixLaysOutWell, PORTRAIT_BELOW, type LayoutMixTable } from './mixFit';
import { photoUtility } from './signals';
import { photoRange } from './spreadPlan';
import { allotByShortfall } from './targeting';
import { PACING_COSTS, sizeClass } from './pacing';
import type { FlowContext, FlowPhoto, FlowWarning } from './types';

export const EPS = 1e-9;
export const TRIPLE = 10000;
export const BAD_MIX = 1500;
export const OFF_BAND = 2000;
export const HERO_WITHOUT_CANDIDATE = 40;
export const SMALL_HERO = 12;
export const HERO_UNUSED = 1000;
export const EMPTY = new Float64Array(0);

export interface ExactChunk {
  start: number;
  end: number;
  chapter: number;
}

export interface ExactSpread {
  start: number;
  end: number;
  hero: boolean;
}

/** The rank of a photo as a hero: hero mark, rating, pick, utility, then the largest face. */
function heroRank(p: FlowPhoto): number[] {
  return [p.isHero ? 1 : 0, p.rating ?? 0, p.pick ? 1 : 0, photoUtility(p), p.largestFaceArea ?? 0];
}

function better(a: number[], b: number[]): boolean {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] > b[i];
  return false;
}

/** Index (within `photos`) of the photo a hero spread leads with. */
export function heroIndexOf(photos: readonly FlowPhoto[]): number {
  let best = 0;
  for (let i = 1; i < photos.length; i++) if (better(heroRank(photos[i]), heroRank(photos[best]))) best = i;
  return best;
}

/** Sizes as even as possible, the remainder on the first spreads. */
export function evenSplit(n: number, k: number): number[] {
  const count = Math.max(1, Math.min(n, k));
  const base = Math.floor(n / count);
  return Array.from({ length: count }, (_, j) => base + (j < n - base * count ? 1 : 0));
}

export interface ChunkPlan extends ExactChunk {
  spreads: number;
  heroes: number;
  lo: number;
  hi: number;
}

/** The chapter index of each flow position: chapter starts counted, the last chapter taking any beyond the list. */
function chapterIndexes(ctx: FlowContext, chapters: number): number[] {
  const out: number[] = [];
  let c = 0;
  for (let f = 0; f < ctx.photos.length; f++) {
    if (f > 0 && ctx.chapterStart[f]) c++;
    out.push(Math.min(c, Math.max(0, chapters - 1)));
  }
  return out;
}

/** Chunks of the runs between locks, cut again where the chapter changes. */
export function exactChunks(ctx: FlowContext, runs: readonly [number, number][], chapters: number): ExactChunk[] {
  const chapterOf = chapterIndexes(ctx, chapters);
  const chunks: ExactChunk[] = [];
  for (const [start, end] of runs) {
    let s = start;
    for (let f = start + 1; f <= end; f++) {
      if (f === end || chapterOf[f] !== chapterOf[s]) {
        chunks.push({ start: s, end: f, chapter: chapterOf[s] });
        s = f;
      }
    }
  }
  return chunks;
}

/** Spreads, bounds and hero spreads of each chunk, with the exchanges that keep every chunk fillable. */
function planChunks(ctx: FlowContext, chunks: readonly ExactChunk[], exact: readonly number[], warnings: FlowWarning[]): ChunkPlan[] {
  const flowSize = ctx.photos.length;
  const plans: ChunkPlan[] = chunks.map((c) => {
    const n = c.end - c.start;
    const opener = n === 1 && (c.start === 0 || ctx.chapterStart[c.start]);
    return { ...c, spreads: 0, heroes: 0, lo: opener || flowSize < 10 ? 1 : ctx.min, hi: ctx.max };
  });
  const chapterCount = exact.length;
  for (let c = 0; c < chapterCount; c++) {
    const own = plans.filter((p) => p.chapter === c);
    if (own.length === 0) continue;
    const shares = allotByShortfall(
      Math.max(0, Math.round(exact[c])),
      own.map((p) => p.end - p.start),
    );
    own.forEach((p, i) => (p.spreads = Math.max(1, shares[i])));
    const photosOf = (p: ChunkPlan) => p.end - p.start;
    const capMin = (p: ChunkPlan, k: number) => photoRange(k, p.lo, p.hi).min;
    const capMax = (p: ChunkPlan, k: number) => photoRange(k, p.lo, p.hi).max;
    for (const p of own) {
      if (flowSize < 10) {
        while (p.spreads > 1 && photosOf(p) < p.lo * p.spreads) {
          const taker = own.find((q) => q !== p && photosOf(q) >= q.lo * (q.spreads + 1));
          if (taker) taker.spreads++;
          else {
            warnings.push({
              code: 'spread_count_adjusted',
              message: `Spread count for chapter ${c} was adjusted because ${photosOf(p)} photographs cannot fill ${p.spreads} spreads with minimum size ${p.lo}.`,
            });
          }
          p.spreads--;
        }
      } else {
        while (p.spreads > 1 && photosOf(p) < capMin(p, p.spreads)) {
          let taker: ChunkPlan | null = null;
          for (const q of own) {
            if (q === p) continue;
            const n = photosOf(q);
            const k = q.spreads + 1;
            if (n < capMin(q, k) || n > capMax(q, k)) continue;
            if (!taker || n - capMin(q, k) > photosOf(taker) - capMin(taker, taker.spreads + 1)) taker = q;
          }
          if (taker) {
            taker.spreads++;
            p.spreads--;
            continue;
          }
          if (photosOf(p) >= p.lo * p.spreads) break;
          warnings.push({
            code: 'spread_count_adjusted',
            message: `Spread count for chapter ${c} was adjusted because ${photosOf(p)} photographs cannot fill ${p.spreads} spreads without violating density or triple rules.`,
          });
          p.spreads--;
        }
      }
    }
  }
  // Hero spreads: one in the largest chunk of every chapter, or, with one chapter, one per
  // five spreads, the largest chunks first and never more than half a chunk's spreads.
  const bySize = (list: ChunkPlan[]) => [...list].sort((a, b) => b.end - b.start - (a.end - a.start) || a.start - b.start);
  if (chapterCount > 1) {
    for (let c = 0; c < chapterCount; c++) {
      const largest = bySize(plans.filter((p) => p.chapter === c))[0];
      if (largest && largest.spreads >= 2) largest.heroes = 1;
    }
  } else {
    let left = Math.floor(plans.reduce((s, p) => s + p.spreads, 0) / 5);
    const order = bySize(plans);
    for (let given = true; left > 0 && given;) {
      given = false;
      for (const p of order) {
        if (left > 0 && p.heroes < Math.floor(p.spreads / 2)) {
          p.heroes++;
          left--;
          given = true;
        }
      }
    }
  }
  return plans;
}

/** What the search of one chunk reads: its bounds and the price of every spread it may lay. */
interface ChunkCosts {
  N: number;
  k: number;
  H: number;
  wanted: number;
  S: number;
  lo: number;
  hi: number;
  heroLo: number;
  heroHi: number;
  smallest: number;
  plainCost: Float64Array;
  heroCost: Float64Array;
  hashOf: Float64Array;
  /** The rhythm threshold at each position, and the pacing price by (previous size, size). */
  targetAt: Float64Array;
  pacingBy: Float64Array;
  after: (i: number, n: number, prev: number) => number;
}

/** The prices of a chunk's spreads by (first, size), plain and hero; null when no path can exist. */
function chunkCosts(
  ctx: FlowContext,
  plan: ChunkPlan,
  band: number,
  mixFit: LayoutMixTable | undefined,
  cost: (s: number, e: number, prev: number | null) => number,
): ChunkCosts | null {
  const { start, end, spreads: k, heroes: wanted, lo, hi } = plan;
  const N = end - start;
  const heroLo = Math.min(3, hi, Math.max(2, lo));
  const heroHi = Math.min(3, hi);
  // No path holds more hero spreads than the photos leave room for (a hero holds at most three),
  // so the states stop there; every hero spread short of those wanted still costs its price.
  const H = hi > heroHi ? Math.max(0, Math.min(wanted, Math.floor((k * hi - N) / (hi - heroHi)))) : wanted;
  const smallest = H > 0 ? Math.min(lo, heroLo) : lo;
  if (N < smallest * k || N > hi * k) return null;
  // Hero ranks once a photo, and the index of the best of a range (the first of equals).
  const ranks = ctx.photos.slice(start, end).map(heroRank);
  const heroIn = (a: number, b: number) => {
    let best = a;
    for (let i = a + 1; i < b; i++) if (better(ranks[i], ranks[best])) best = i;
    return best;
  };
  // Hero candidates: the best photo of each of H equal parts of the chunk.
  const candidate = new Uint8Array(N);
  for (let part = 0; part < H; part++) {
    const a = Math.floor((part * N) / H);
    const b = Math.floor(((part + 1) * N) / H);
    if (b <= a) continue;
    candidate[heroIn(a, b)] = 1;
  }
  const S = hi + 1;
  // Upright photos before each position of the chunk, for the mix of a spread.
  const uprightBefore = new Int32Array(N + 1);
  for (let i = 0; i < N; i++) uprightBefore[i + 1] = uprightBefore[i] + (ctx.photos[start + i].aspectRatio < PORTRAIT_BELOW ? 1 : 0);
  // Costs of a spread that do not depend on the one before it, by (first, size), for plain and
  // hero spreads; the tie-break hash likewise.
  const plainCost = new Float64Array(N * S).fill(Infinity);
  const heroCost = new Float64Array(N * S).fill(Infinity);
  const hashOf = new Float64Array(N * S);
  for (let i = 0; i < N; i++) {
    const s = start + i;
    for (let n = 1; n < S && i + n <= N; n++) {
      const at = i * S + n;
      const base = cost(s, s + n, null);
      hashOf[at] = flowHash(ctx.seed, ctx.seqIndex[s], n);
      const mix = n >= 2 && mixFit ? mixFit : null;
      const upright = uprightBefore[i + n] - uprightBefore[i];
      if (n >= lo) {
        let c = base;
        if (mix && !countedMixLaysOutWell(mix, n, upright, null)) c += BAD_MIX;
        if (n < band - 1 || n > band + 1) c += OFF_BAND;
        plainCost[at] = c;
      }
      if (H > 0 && n >= heroLo && n <= heroHi) {
        let c = base;
        if (mix && !countedMixLaysOutWell(mix, n, upright, ctx.photos[start + heroIn(i, i + n)].aspectRatio < PORTRAIT_BELOW)) c += BAD_MIX;
        let has = false;
        for (let f = i; f < i + n; f++) if (candidate[f]) has = true;
        if (!has) c += HERO_WITHOUT_CANDIDATE;
        if (n < 3) c += SMALL_HERO;
        heroCost[at] = c;
      }
    }
  }
  // The part of the cost that follows from the previous spread's size: rhythm and pacing.
  const targetAt = new Float64Array(N);
  for (let i = 0; i < N; i++) targetAt[i] = ctx.targets[ctx.segmentOf[start + i]];
  const pacing = ctx.pacing ? PACING_COSTS[ctx.pacing] : null;
  const pacingBy = new Float64Array(S * S);
  if (pacing)
    for (let prev = 1; prev < S; prev++) for (let n = 1; n < S; n++) pacingBy[prev * S + n] = pacing[sizeClass(prev)][sizeClass(n)];
  const after = (i: number, n: number, prev: number) => {
    const t = targetAt[i] + 1;
    return (prev > t && n > t ? 5 : 0) + pacingBy[prev * S + n];
  };
  return { N, k, H, wanted, S, lo, hi, heroLo, heroHi, smallest, plainCost, heroCost, hashOf, targetAt, pacingBy, after };
}

// Layer j (spreads laid so far) holds the positions within [lowAt(j), highAt(j)].
const lowAt = (c: ChunkCosts, j: number) => Math.max(j * c.smallest, c.N - (c.k - j) * c.hi);
const highAt = (c: ChunkCosts, j: number) => Math.min(j * c.hi, c.N - (c.k - j) * c.smallest);

interface FinishBounds {
  lambda: number;
  /** Where layer j starts in `value`. */
  offset: Int32Array;
  /** By layer, position and (with sizes) the last size and whether the two before were equal. */
  value: Float64Array;
  /** The hero spreads on a cheapest way from the start (counted without sizes). */
  heroes: number;
  /** Values a position holds, and the pair of slots of each last size (0 before the first). */
  slots: number;
  slotOf: Int32Array;
  /** The positions of each layer the table holds; the others are priced by `outside`. */
  bandLow: Int32Array;
  bandHigh: Int32Array;
  outside: (j: number, pos: number) => number;
  /** Whether the table holds every position of every layer. */
  full: boolean;
}

/**
 * A lower bound on the cost of finishing a chunk from each state without its hero count (layer,
 * position, last size, whether the last two sizes are equal): the same spreads, rhythm, pacing
 * and equal triples (`withSizes`; without, the last sizes are left out and so are those costs),
 * but any number of hero spreads, each priced `lambda` more than its own cost less the price an
 * unused hero spread costs. A state with h hero spreads then costs at least
 * bound + HERO_UNUSED·(wanted − h) − lambda·(H − h) to finish, for any lambda ≥ 0: a way to
 * finish with m ≤ H − h hero spreads pays HERO_UNUSED for each of the wanted − h − m left unused,
 * and lambda·(m − (H − h)) is never positive.
 */
let sizedScratch = new Float64Array(0);

/** The table of the bounds with sizes: one kept while small, as the dialog plans on every change. */
function sizedTable(length: number): Float64Array {
  if (length > 1 << 21) return new Float64Array(length);
  if (sizedScratch.length < length) sizedScratch = new Float64Array(length);
  return sizedScratch.subarray(0, length);
}

/**
 * A lower bound on finishing from layer j at any position, whatever the last sizes: the spreads'
 * own prices on the cheapest cut of the rest into any number of spreads (hero spreads at no
 * less than their cost), plus the equal triples the rest cannot avoid, less the hero spreads'
 * saving. Of r spreads of at most `hi` photos, those short of it number at most the shortfall
 * D = r·hi − (photos left); the full ones between them make at most D + 1 runs, and a run of L
 * equal sizes holds L − 2 triples: r − 3D − 2 at least. A hero spread falls hi − heroHi short,
 * so m of them leave 3·(hi − heroHi − 1)·m more triples forced.
 */
function outsideBound(c: ChunkCosts, lambda: number, sizes: Int32Array): (j: number, pos: number) => number {
  const { N, k, S, hi, heroHi, plainCost, heroCost } = c;
  const heroShift = lambda - HERO_UNUSED;
  const heroSaving = c.H > 0 && heroShift < 0 ? heroShift : 0;
  const heroPrice = heroShift > 0 ? heroShift : 0;
  const rest = new Float64Array(N + 1);
  for (let pos = N - 1; pos >= 0; pos--) {
    let best = Infinity;
    for (let q = 0; q < sizes.length; q++) {
      const n = sizes[q];
      if (pos + n > N) break;
      const p = plainCost[pos * S + n];
      const h = heroCost[pos * S + n] + heroPrice;
      const v = (h < p ? h : p) + rest[pos + n];
      if (v < best) best = v;
    }
    rest[pos] = best;
  }
  const perHero = 3 * Math.max(0, hi - heroHi - 1);
  return (j, pos) => {
    const r = k - j;
    const short = r * hi - (N - pos);
    const triples = r - 3 * short - 2;
    const most = heroSaving < 0 ? (hi > heroHi ? Math.min(r, Math.floor(short / (hi - heroHi))) : r) : 0;
    // The fewest the hero spreads can cost with the triples they force (m of them).
    const at = (m: number) => {
      const forced = triples + perHero * m;
      return (forced > 0 ? TRIPLE * forced : 0) + heroSaving * m;
    };
    let extra = Math.min(at(0), at(most));
    const m = perHero > 0 ? Math.floor(-triples / perHero) : 0;
    if (m > 0 && m < most) extra = Math.min(extra, at(m), at(m + 1));
    return rest[pos] + extra;
  };
}

/**
 * The positions of each layer the bound with sizes holds in its table: those whose equal triples
 * forced before and after (the count above, from each end) pass the fewest forced anywhere by no
 * more than `spare`; every position with Infinity. A position's deficit d = j·hi − pos only
 * grows along a way, so the band follows the ways that spend the photos' shortfall evenly.
 */
function sizedBand(c: ChunkCosts, spare: number): { bandLow: Int32Array; bandHigh: Int32Array; full: boolean } {
  const { N, k, hi } = c;
  const bandLow = new Int32Array(k + 1);
  const bandHigh = new Int32Array(k + 1);
  const shortfall = k * hi - N;
  const forced = Math.max(0, k - 3 * shortfall - 2);
  let full = true;
  for (let j = 0; j <= k; j++) {
    const low = lowAt(c, j);
    const high = highAt(c, j);
    let from = low;
    let to = high;
    if (spare !== Infinity && j < k) {
      // Triples forced before: j − 3d − 2; after: 3d − (3·shortfall − (k − j) + 2).
      const dLow = Math.ceil((j - 2 - forced - spare) / 3);
      const dHigh = Math.floor((3 * shortfall - (k - j) + 2 + forced + spare) / 3);
      from = Math.max(low, j * hi - dHigh);
      to = Math.min(high, j * hi - dLow);
    }
    if (from > low || to < high) full = false;
    bandLow[j] = from;
    bandHigh[j] = Math.max(from - 1, to);
  }
  return { bandLow, bandHigh, full };
}

function finishBounds(c: ChunkCosts, lambda: number, withSizes: boolean, spare = Infinity): FinishBounds {
  const { k, S } = c;
  // The sizes a spread can have: only states after one of those exist (and none before the
  // first, whose last size is 0). With sizes, a position holds a pair of slots for each.
  const sizes = new Int32Array(S);
  const slotOf = new Int32Array(S);
  let sizeCount = 0;
  for (let n = 1; n < S; n++) {
    if (n < c.lo && !(c.H > 0 && n >= c.heroLo && n <= c.heroHi)) continue;
    sizes[sizeCount++] = n;
    slotOf[n] = sizeCount;
  }
  const R = withSizes ? 2 * (sizeCount + 1) : 1;
  const { bandLow, bandHigh, full } = sizedBand(c, withSizes ? spare : Infinity);
  const outside = full ? () => Infinity : outsideBound(c, lambda, sizes.subarray(0, sizeCount));
  const offset = new Int32Array(k + 2);
  for (let j = 0; j <= k; j++) offset[j + 1] = offset[j] + (bandHigh[j] - bandLow[j] + 1) * R;
  // The pass with sizes writes every value of the layers before the last, so its table needs
  // no filling and is kept from one chunk to the next.
  const value = withSizes ? sizedTable(offset[k + 1]) : new Float64Array(offset[k + 1]);
  value.fill(Infinity, withSizes ? offset[k] : 0);
  if (c.N >= lowAt(c, k) && c.N <= highAt(c, k)) {
    const at = offset[k] + (c.N - lowAt(c, k)) * R;
    for (let r = 0; r < R; r++) value[at + r] = 0;
  }
  const b: FinishBounds = { lambda, offset, value, heroes: 0, slots: R, slotOf, bandLow, bandHigh, outside, full };
  if (withSizes) sizedPass(c, sizes.subarray(0, sizeCount), b);
  else b.heroes = plainPass(c, lambda, sizes.subarray(0, sizeCount), offset, value);
  return b;
}

/** The bounds without sizes, filled from the last layer back; the hero spreads on a cheapest way from the start. */
function plainPass(c: ChunkCosts, lambda: number, sizes: Int32Array, offset: Int32Array, value: Float64Array): number {
  const { k, S, plainCost, heroCost } = c;
  const heroesOn = new Int32Array(value.length);
  const heroShift = lambda - HERO_UNUSED;
  for (let j = k - 1; j >= 0; j--) {
    const low = lowAt(c, j);
    const high = highAt(c, j);
    const nextLow = lowAt(c, j + 1);
    const nextHigh = highAt(c, j + 1);
    for (let pos = low; pos <= high; pos++) {
      const here = offset[j] + pos - low;
      for (let qn = 0; qn < sizes.length; qn++) {
        const n = sizes[qn];
        const to = pos + n;
        if (to < nextLow) continue;
        if (to > nextHigh) break;
        const p = plainCost[pos * S + n];
        const h = heroCost[pos * S + n] + heroShift;
        const own = h < p ? h : p;
        if (own === Infinity) continue;
        const there = offset[j + 1] + to - nextLow;
        const v = own + value[there];
        if (v < value[here]) {
          value[here] = v;
          heroesOn[here] = heroesOn[there] + (h < p ? 1 : 0);
        }
      }
    }
  }
  return heroesOn[0];
}

/**
 * The rhythm and pacing price of each (last size, size) pair of the valid sizes at one rhythm
 * threshold, with the last sizes grouped by equal rows: the lasts of a group price every next
 * size alike, so the pass finds their best next spread once a group.
 */
interface AfterTable {
  /** By (group, size index): the price of that size after a last size of the group. */
  price: Float64Array;
  groupOf: Int32Array;
  groups: number;
}

function afterTable(c: ChunkCosts, sizes: Int32Array, t: number): AfterTable {
  const count = sizes.length;
  const rows = new Float64Array(count * count);
  for (let ql = 0; ql < count; ql++) {
    const last = sizes[ql];
    for (let qn = 0; qn < count; qn++) {
      const n = sizes[qn];
      // As `after` forms it, so the sums below are those of the search.
      rows[ql * count + qn] = (last > t && n > t ? 5 : 0) + c.pacingBy[last * c.S + n];
    }
  }
  const groupOf = new Int32Array(count);
  const first: number[] = [];
  for (let ql = 0; ql < count; ql++) {
    let g = first.findIndex((r) => {
      for (let qn = 0; qn < count; qn++) if (rows[r * count + qn] !== rows[ql * count + qn]) return false;
      return true;
    });
    if (g < 0) {
      g = first.length;
      first.push(ql);
    }
    groupOf[ql] = g;
  }
  const price = new Float64Array(first.length * count);
  first.forEach((r, g) => price.set(rows.subarray(r * count, (r + 1) * count), g * count));
  return { price, groupOf, groups: first.length };
}

/**
 * The bounds with sizes, filled from the last layer back. A state's value for a last size is
 * the best next spread of any other size (the best and second best of its group, so the one of
 * its own size can be left out) or the next spread of its own size, which meets the pair.
 */
function sizedPass(c: ChunkCosts, sizes: Int32Array, b: FinishBounds): void {
  const { k, S, plainCost, heroCost, targetAt } = c;
  const { offset, value, bandLow, bandHigh, outside } = b;
  const count = sizes.length;
  const R = 2 * (count + 1);
  const heroShift = b.lambda - HERO_UNUSED;
  const own = new Float64Array(count);
  const restOther = new Float64Array(count);
  const restSame = new Float64Array(count);
  const best = new Float64Array(count);
  const second = new Float64Array(count);
  const bestAt = new Int32Array(count);
  const tables = new Map<number, AfterTable>();
  let tableAt = NaN;
  let table = afterTable(c, sizes, NaN);
  for (let j = k - 1; j >= 0; j--) {
    const low = bandLow[j];
    const high = bandHigh[j];
    const nextLow = lowAt(c, j + 1);
    const nextHigh = highAt(c, j + 1);
    const tableLow = bandLow[j + 1];
    const tableHigh = bandHigh[j + 1];
    for (let pos = low; pos <= high; pos++) {
      const here = offset[j] + (pos - low) * R;
      let open = false;
      for (let qn = 0; qn < count; qn++) {
        const n = sizes[qn];
        const to = pos + n;
        own[qn] = Infinity;
        if (to < nextLow || to > nextHigh) continue;
        const p = plainCost[pos * S + n];
        const h = heroCost[pos * S + n] + heroShift;
        const o = h < p ? h : p;
        if (o === Infinity) continue;
        own[qn] = o;
        open = true;
        if (to < tableLow || to > tableHigh) {
          restOther[qn] = restSame[qn] = outside(j + 1, to);
          continue;
        }
        // After a different size the next state's pair flag is 0; after the same size, 1.
        const there = offset[j + 1] + (to - tableLow) * R + (qn + 1) * 2;
        restOther[qn] = value[there];
        restSame[qn] = value[there + 1];
      }
      if (!open) {
        value.fill(Infinity, here, here + R);
        continue;
      }
      if (j === 0) {
        let v = Infinity;
        for (let qn = 0; qn < count; qn++) {
          const w = own[qn] + restOther[qn];
          if (w < v) v = w;
        }
        value[here] = v;
        value[here + 1] = v;
        value.fill(Infinity, here + 2, here + R);
        continue;
      }
      // Only the first spread follows no size.
      value[here] = Infinity;
      value[here + 1] = Infinity;
      const t = targetAt[pos] + 1;
      if (t !== tableAt) {
        tableAt = t;
        let found = tables.get(t);
        if (!found) {
          found = afterTable(c, sizes, t);
          tables.set(t, found);
        }
        table = found;
      }
      const { price, groupOf, groups } = table;
      for (let g = 0; g < groups; g++) {
        let b1 = Infinity;
        let b2 = Infinity;
        let at = -1;
        for (let qn = 0; qn < count; qn++) {
          const o = own[qn];
          if (o === Infinity) continue;
          const v = o + price[g * count + qn] + restOther[qn];
          if (v < b1) {
            b2 = b1;
            b1 = v;
            at = qn;
          } else if (v < b2) b2 = v;
        }
        best[g] = b1;
        second[g] = b2;
        bestAt[g] = at;
      }
      for (let ql = 0; ql < count; ql++) {
        const g = groupOf[ql];
        const other = bestAt[g] === ql ? second[g] : best[g];
        const o = own[ql];
        const same = o === Infinity ? Infinity : o + price[g * count + ql] + restSame[ql];
        const slot = here + (ql + 1) * 2;
        value[slot] = same < other ? same : other;
        const tripled = same + TRIPLE;
        value[slot + 1] = tripled < other ? tripled : other;
      }
    }
  }
}

/**
 * The hero spreads on a cheapest way from the start in the bounds with sizes (the way walked
 * again, each step the one that gives the state's value, within the band where one does);
 * Infinity without one, and whether the way leaves the band.
 */
function heroesOnSized(c: ChunkCosts, b: FinishBounds): { heroes: number; left: boolean } {
  const { k, S, plainCost, heroCost, targetAt, pacingBy } = c;
  const R = b.slots;
  const heroShift = b.lambda - HERO_UNUSED;
  let pos = 0;
  let last = 0;
  let pair = 0;
  let heroes = 0;
  for (let j = 0; j < k; j++) {
    const want = b.value[b.offset[j] + (pos - b.bandLow[j]) * R + b.slotOf[last] * 2 + pair];
    if (want === Infinity) return { heroes: Infinity, left: false };
    const nextLow = lowAt(c, j + 1);
    const nextHigh = highAt(c, j + 1);
    const t = targetAt[pos] + 1;
    let next = -1;
    let leaves = false;
    for (let n = 1; n < S && next < 0; n++) {
      const to = pos + n;
      if (b.slotOf[n] === 0 || to < nextLow || to > nextHigh) continue;
      const p = plainCost[pos * S + n];
      const h = heroCost[pos * S + n] + heroShift;
      const own = h < p ? h : p;
      if (own === Infinity) continue;
      const inside = to >= b.bandLow[j + 1] && to <= b.bandHigh[j + 1];
      const there = b.offset[j + 1] + (to - b.bandLow[j + 1]) * R + b.slotOf[n] * 2;
      const restOther = inside ? b.value[there] : b.outside(j + 1, to);
      const restSame = inside ? b.value[there + 1] : restOther;
      // The sums as the pass forms them, so the value of the step taken is met exactly.
      let v: number;
      if (j === 0) v = own + restOther;
      else {
        const step = own + ((last > t && n > t ? 5 : 0) + pacingBy[last * S + n]);
        v = last !== n ? step + restOther : step + restSame + (pair === 1 ? TRIPLE : 0);
      }
      if (v !== want) continue;
      if (!inside) {
        leaves = true;
        continue;
      }
      next = n;
      if (h < p) heroes++;
    }
    // A way that only leaves the band ends in a price, not in the way itself.
    if (next < 0) return { heroes: Infinity, left: leaves };
    pair = j > 0 && last === next ? 1 : 0;
    last = next;
    pos += next;
  }
  return { heroes, left: false };
}

/**
 * The bounds with sizes over a band of positions, `spare` triples wide at first, wide enough
 * (`widen`) that the cheapest way from the start stays inside it: the start's value is then that
 * of the whole table, and the band's other values are lower bounds still. The band widens
 * fourfold until it does.
 */
function sizedBounds(c: ChunkCosts, lambda: number, spare: number, widen: boolean): { bound: FinishBounds; heroes: number } {
  for (let wide = Math.max(1, spare); ; wide *= 4) {
    const bound = finishBounds(c, lambda, true, wide);
    const walk = heroesOnSized(c, bound);
    if (!walk.left || bound.full || !widen) return { bound, heroes: walk.heroes };
  }
}

/** The price of a hero spread in the bounds at which their cheapest way uses about the H allowed. */
function boundPrice(c: ChunkCosts): number {
  if (c.H === 0 || finishBounds(c, 0, false).heroes <= c.H) return 0;
  let lo = 0;
  let hi = 4 * (HERO_UNUSED + BAD_MIX + OFF_BAND);
  for (let step = 0; step < 12; step++) {
    const mid = (lo + hi) / 2;
    if (finishBounds(c, mid, false).heroes > c.H) lo = mid;
    else hi = mid;
  }
  return hi;
}

type Layer = {
  low: number;
  width: number;
  hLow: number;
  hCount: number;
  cost: Float64Array;
  tie: Float64Array;
  from: Int32Array;
  hero: Uint8Array;
};

/**
 * The cheapest `k` spreads of a chunk whose cost is at most `limit`, by a layered dynamic
 * programming over (hero spreads used, position, last size, whether the last two sizes are
 * equal); null when no path costs that little. A state whose cost and bound to finish pass the
 * limit is never continued: with a limit at or above the optimum, every state on a cheapest path
 * stays, and so does every state those paths are compared with, so the result is the same as
 * that of the whole search (`limit` Infinity).
 */
function searchChunk(c: ChunkCosts, bound: FinishBounds | null, limit: number): { spreads: [number, boolean][]; cost: number } | null {
  const { N, k, H, wanted, S, hi, heroHi, plainCost, heroCost, hashOf, after } = c;
  const R = 2 * S;
  const lambda = bound ? bound.lambda : 0;
  const slack = limit + 1e-7 * (1 + Math.abs(limit));
  // Each layer holds the box of hero counts and positions its states can reach.
  const makeLayer = (low: number, width: number, hLow: number, hCount: number): Layer => {
    const size = hCount * width * R;
    return {
      low,
      width,
      hLow,
      hCount,
      cost: new Float64Array(size).fill(Infinity),
      tie: new Float64Array(size),
      from: new Int32Array(size).fill(-1),
      hero: new Uint8Array(size),
    };
  };
  const index = (L: Layer, h: number, pos: number, last: number, pair: number) =>
    ((h - L.hLow) * L.width + (pos - L.low)) * R + last * 2 + pair;
  const layers: Layer[] = [makeLayer(lowAt(c, 0), Math.max(0, highAt(c, 0) - lowAt(c, 0) + 1), 0, 1)];
  if (layers[0].width === 0) return null;
  layers[0].cost[index(layers[0], 0, 0, 0, 0)] = 0;
  let live = new Int32Array(64);
  for (let j = 0; j < k; j++) {
    const here = layers[j];
    const nextLow = lowAt(c, j + 1);
    const nextHigh = highAt(c, j + 1);
    if (nextHigh < nextLow) return null;
    // The states continued, in the order of the whole search. A state is never better than one
    // at the same place with fewer hero spreads used whose cost, counting each hero spread as the
    // price it saves at the end, is lower: the state with fewer has every continuation the other
    // has. Such states are passed over, and so are those the limit rules out.
    const bestSaved = new Float64Array(here.width * R).fill(Infinity);
    let count = 0;
    let minPos = Infinity;
    let maxPos = -1;
    let minH = Infinity;
    let maxH = -1;
    const boundAt = bound ? bound.offset[j] - bound.bandLow[j] * bound.slots : 0;
    const tableLow = bound ? bound.bandLow[j] : 0;
    const tableHigh = bound ? bound.bandHigh[j] : 0;
    for (let h = here.hLow; h < here.hLow + here.hCount; h++) {
      // h hero spreads hold at most heroHi photos each: positions beyond that are never reached.
      const reach = Math.min(here.low + here.width - 1, (j - h) * hi + h * heroHi);
      const owed = HERO_UNUSED * (wanted - h) - lambda * (H - h);
      for (let pos = here.low; pos <= reach; pos++) {
        for (let last = 0; last < S; last++) {
          for (let pair = 0; pair < 2; pair++) {
            const at = index(here, h, pos, last, pair);
            const c0 = here.cost[at];
            if (c0 === Infinity) continue;
            const place = (pos - here.low) * R + last * 2 + pair;
            const saved = c0 - HERO_UNUSED * h;
            if (saved > bestSaved[place] + EPS) continue;
            if (saved < bestSaved[place]) bestSaved[place] = saved;
            if (bound) {
              const rest =
                pos >= tableLow && pos <= tableHigh
                  ? bound.value[boundAt + pos * bound.slots + bound.slotOf[last] * 2 + pair]
                  : bound.outside(j, pos);
              if (c0 + rest + owed > slack) continue;
            }
            if (count === live.length) {
              const grown = new Int32Array(count * 2);
              grown.set(live);
              live = grown;
            }
            live[count++] = at;
            if (pos < minPos) minPos = pos;
            if (pos > maxPos) maxPos = pos;
            if (h < minH) minH = h;
            if (h > maxH) maxH = h;
          }
        }
      }
    }
    if (count === 0) return null;
    const low = Math.max(nextLow, minPos + 1);
    const high = Math.min(nextHigh, maxPos + hi);
    if (high < low) return null;
    const next = makeLayer(low, high - low + 1, minH, Math.min(H, maxH + 1) - minH + 1);
    layers.push(next);
    const perH = here.width * R;
    for (let q = 0; q < count; q++) {
      const at = live[q];
      const h = here.hLow + Math.floor(at / perH);
      const pos = here.low + Math.floor((at % perH) / R);
      const last = (at >> 1) % S;
      const pair = at & 1;
      const c0 = here.cost[at];
      const t0 = here.tie[at];
      for (let heroFlag = 0; heroFlag < 2; heroFlag++) {
        const hero = heroFlag === 1;
        if (hero && h >= H) continue;
        const table = hero ? heroCost : plainCost;
        const h2 = hero ? h + 1 : h;
        for (let n = 1; n < S; n++) {
          const to = pos + n;
          if (to < next.low) continue;
          if (to >= next.low + next.width) break;
          const own = table[pos * S + n];
          if (own === Infinity) continue;
          let cst = c0 + own + (last === 0 ? 0 : after(pos, n, last));
          if (last === n && pair === 1) cst += TRIPLE;
          const dest = index(next, h2, to, n, last === n ? 1 : 0);
          const tie = t0 + hashOf[pos * S + n];
          const seen = next.cost[dest];
          if (cst < seen - EPS || (Math.abs(cst - seen) <= EPS && tie < next.tie[dest])) {
            next.cost[dest] = cst;
            next.tie[dest] = tie;
            next.from[dest] = at;
            next.hero[dest] = heroFlag;
          }
        }
      }
    }
    // Only the way back is needed of a finished layer.
    if (j > 0) {
      here.cost = EMPTY;
      here.tie = EMPTY;
    }
  }
  const final = layers[k];
  if (N < final.low || N >= final.low + final.width) return null;
  let best = -1;
  let bestCost = Infinity;
  let bestLast = Infinity;
  let bestTie = Infinity;
  for (let h = final.hLow; h < final.hLow + final.hCount; h++) {
    for (let last = 1; last < S; last++) {
      for (let pair = 0; pair < 2; pair++) {
        const at = index(final, h, N, last, pair);
        if (final.cost[at] === Infinity) continue;
        const cst = final.cost[at] + HERO_UNUSED * (wanted - h);
        const tie = final.tie[at];
        if (cst < bestCost - EPS || (Math.abs(cst - bestCost) <= EPS && (last < bestLast || (last === bestLast && tie < bestTie)))) {
          best = at;
          bestCost = cst;
          bestLast = last;
          bestTie = tie;
        }
      }
    }
  }
  if (best < 0 || bestCost > limit) return null;
  const spreads: [number, boolean][] = [];
  let at = best;
  for (let j = k; j > 0; j--) {
    const L = layers[j];
    spreads.push([(at >> 1) % S, L.hero[at] === 1]);
    at = L.from[at];
  }
  return { spreads: spreads.reverse(), cost: bestCost };
}

/**
 * Exactly `k` spreads over flow positions [start, end) with `heroes` hero spreads, the cheapest
 * by the layered search; null without a path. The search first runs with a limit just above a
 * lower bound of the optimum and passes over every state that cannot finish within it, which
 * leaves the few states near the cheapest paths; when nothing is found within the limit it is
 * raised, up to the whole search. The bound's table holds a band of positions `spare` triples
 * wide, widened (`widen`) until it holds the cheapest way; any band gives the same spreads.
 */
export const bandedChunk =
  (spare: number, widen: boolean): ChunkSolver =>
  (ctx, plan, band, mixFit, cost) => {
    const c = chunkCosts(ctx, plan, band, mixFit, cost);
    if (!c) return null;
    // Hero spreads priced at no more than their own cost, unless the cheapest way in those
    // bounds lays more of them than the chunk allows.
    const first = sizedBounds(c, 0, spare, widen);
    let bound = first.bound;
    if (c.H > 0 && first.heroes > c.H) {
      const lambda = boundPrice(c);
      if (lambda !== 0) bound = sizedBounds(c, lambda, spare, widen).bound;
    }
    const floor = bound.value[0] + HERO_UNUSED * c.wanted - bound.lambda * c.H;
    if (floor === Infinity) return null;
    let found: ReturnType<typeof searchChunk> = null;
    for (let gap = 16; !found; gap *= 8) {
      const limit = gap > 1e6 ? Infinity : floor + gap;
      found = searchChunk(c, limit === Infinity ? null : bound, limit);
      if (limit === Infinity) break;
    }
    if (!found) return null;
    const out: ExactSpread[] = [];
    let pos = plan.start;
    for (const [size, hero] of found.spreads) {
      out.push({ start: pos, end: pos + size, hero });
      pos += size;
    }
    return out;
  };

const layeredChunk = bandedChunk(8, true);

/** The cheapest spreads of one chunk, or null without a path. */
export type ChunkSolver = (
  ctx: FlowContext,
  plan: ChunkPlan,
  band: number,
  mixFit: LayoutMixTable | undefined,
  cost: (s: number, e: number, prev: number | null) => number,
) => ExactSpread[] | null;

/**
 * The spreads of every chunk for the wanted spreads per chapter (`exact`, in chapter order), in
 * flow order; a chunk without an exact path is split evenly, with a warning.
 */
export function partitionExact(
  ctx: FlowContext,
  runs: readonly [number, number][],
  exact: readonly number[],
  mixFit: LayoutMixTable | undefined,
  cost: (s: number, e: number, prev: number | null) => number,
  warnings: FlowWarning[],
  solve: ChunkSolver = layeredChunk,
): ExactSpread[] {
  const chunks = planChunks(ctx, exactChunks(ctx, runs, exact.length), exact, warnings);
  const totalSpreads = chunks.reduce((s, c) => s + c.spreads, 0);
  const band = Math.min(5, Math.max(2, Math.round(ctx.photos.length / Math.max(1, totalSpreads))));
  const out: ExactSpread[] = [];
  for (const chunk of chunks) {
    const n = chunk.end - chunk.start;
    const found = solve(ctx, chunk, band, mixFit, cost);
    if (found) {
      out.push(...found);
      continue;
    }
    let count: number;
    if (n > chunk.hi * chunk.spreads) {
      count = Math.ceil(n / chunk.hi);
      warnings.push({
        code: 'constraint_relaxed',
        message: `A chunk of ${n} photographs cannot fit ${chunk.spreads} spreads of at most ${chunk.hi}; it uses ${count}.`,
      });
    } else {
      count = Math.max(chunk.spreads, Math.ceil(n / chunk.hi));
      warnings.push({ code: 'constraint_relaxed', message: 'Layered DP found no exact path; fallback partition kept every photograph.' });
    }
    let s = chunk.start;
    for (const size of evenSplit(n, count)) {
      out.push({ start: s, end: s + size, hero: false });
      s += size;
    }
  }
  return out;
}

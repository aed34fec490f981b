// The exact partition's chunk search as it first ran, over every state of every layer: the
// reference the bounded search is checked against in the tests.
import { flowHash } from './hash';
import { mixLaysOutWell, type LayoutMixTable } from './mixFit';
import { PACING_COSTS, sizeClass } from './pacing';
import {
  BAD_MIX,
  EMPTY,
  EPS,
  HERO_UNUSED,
  HERO_WITHOUT_CANDIDATE,
  heroIndexOf,
  OFF_BAND,
  SMALL_HERO,
  TRIPLE,
  type ChunkPlan,
  type ExactSpread,
} from './exactPartition';
import type { FlowContext } from './types';

/**
 * Exactly `k` spreads over flow positions [start, end) with `heroes` hero spreads: a layered
 * dynamic programming over (hero spreads used, position, last two sizes); null without a path.
 */
export function wholeLayeredChunk(
  ctx: FlowContext,
  plan: ChunkPlan,
  band: number,
  mixFit: LayoutMixTable | undefined,
  cost: (s: number, e: number, prev: number | null) => number,
): ExactSpread[] | null {
  const { start, end, spreads: k, heroes: wanted, lo, hi } = plan;
  const N = end - start;
  const heroLo = Math.min(3, hi, Math.max(2, lo));
  const heroHi = Math.min(3, hi);
  // No path holds more hero spreads than the photos leave room for (a hero holds at most three),
  // so the states stop there; every hero spread short of those wanted still costs its price.
  const H = hi > heroHi ? Math.max(0, Math.min(wanted, Math.floor((k * hi - N) / (hi - heroHi)))) : wanted;
  const smallest = H > 0 ? Math.min(lo, heroLo) : lo;
  if (N < smallest * k || N > hi * k) return null;
  // Hero candidates: the best photo of each of H equal parts of the chunk.
  const candidate = new Uint8Array(N);
  for (let part = 0; part < H; part++) {
    const a = Math.floor((part * N) / H);
    const b = Math.floor(((part + 1) * N) / H);
    if (b <= a) continue;
    const idx = heroIndexOf(ctx.photos.slice(start + a, start + b));
    candidate[a + idx] = 1;
  }
  const S = hi + 1;
  const aspects = ctx.photos.map((p) => p.aspectRatio);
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
      const asp = n >= 2 && mixFit ? aspects.slice(s, s + n) : null;
      if (n >= lo) {
        let c = base;
        if (asp && !mixLaysOutWell(mixFit as LayoutMixTable, asp, null)) c += BAD_MIX;
        if (n < band - 1 || n > band + 1) c += OFF_BAND;
        plainCost[at] = c;
      }
      if (H > 0 && n >= heroLo && n <= heroHi) {
        let c = base;
        if (asp && !mixLaysOutWell(mixFit as LayoutMixTable, asp, heroIndexOf(ctx.photos.slice(s, s + n)))) c += BAD_MIX;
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
  const after = (i: number, n: number, prev: number) => {
    const t = targetAt[i];
    let c = prev > t + 1 && n > t + 1 ? 5 : 0;
    if (pacing) c += pacing[sizeClass(prev)][sizeClass(n)];
    return c;
  };
  // Layer j (spreads laid so far): positions within [lowAt(j), highAt(j)]. A state is (hero
  // spreads used, position, last size, whether the last two sizes are equal): enough to price a
  // third equal size. Costs roll over two layers; the way back is kept for every layer.
  const lowAt = (j: number) => Math.max(j * smallest, N - (k - j) * hi);
  const highAt = (j: number) => Math.min(j * hi, N - (k - j) * smallest);
  const R = 2 * S;
  type Layer = { low: number; width: number; cost: Float64Array; tie: Float64Array; from: Int32Array; hero: Uint8Array };
  const makeLayer = (j: number): Layer => {
    const low = lowAt(j);
    const width = Math.max(0, highAt(j) - low + 1);
    const size = (H + 1) * width * R;
    return {
      low,
      width,
      cost: new Float64Array(size).fill(Infinity),
      tie: new Float64Array(size),
      from: new Int32Array(size).fill(-1),
      hero: new Uint8Array(size),
    };
  };
  const index = (L: Layer, h: number, pos: number, last: number, pair: number) => (h * L.width + (pos - L.low)) * R + last * 2 + pair;
  const layers: Layer[] = [makeLayer(0)];
  layers[0].cost[index(layers[0], 0, 0, 0, 0)] = 0;
  for (let j = 0; j < k; j++) {
    const here = layers[j];
    const next = makeLayer(j + 1);
    layers.push(next);
    if (next.width === 0) return null;
    // A state is never better than one at the same place with fewer hero spreads used whose
    // cost, counting each hero spread as the price it saves at the end, is lower: the state with
    // fewer has every continuation the other has. Such states are passed over.
    const bestSaved = new Float64Array(here.width * R).fill(Infinity);
    for (let h = 0; h <= Math.min(H, j); h++) {
      // h hero spreads hold at most heroHi photos each: positions beyond that are never reached.
      const reach = Math.min(here.low + here.width - 1, (j - h) * hi + h * heroHi);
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
                let c = c0 + own + (last === 0 ? 0 : after(pos, n, last));
                if (last === n && pair === 1) c += TRIPLE;
                const dest = index(next, h2, to, n, last === n ? 1 : 0);
                const tie = t0 + hashOf[pos * S + n];
                const seen = next.cost[dest];
                if (c < seen - EPS || (Math.abs(c - seen) <= EPS && tie < next.tie[dest])) {
                  next.cost[dest] = c;
                  next.tie[dest] = tie;
                  next.from[dest] = at;
                  next.hero[dest] = heroFlag;
                }
              }
            }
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
  for (let h = 0; h <= H; h++) {
    for (let last = 1; last < S; last++) {
      for (let pair = 0; pair < 2; pair++) {
        const at = index(final, h, N, last, pair);
        if (final.cost[at] === Infinity) continue;
        const c = final.cost[at] + HERO_UNUSED * (wanted - h);
        const tie = final.tie[at];
        if (c < bestCost - EPS || (Math.abs(c - bestCost) <= EPS && (last < bestLast || (last === bestLast && tie < bestTie)))) {
          best = at;
          bestCost = c;
          bestLast = last;
          bestTie = tie;
        }
      }
    }
  }
  if (best < 0) return null;
  const out: ExactSpread[] = [];
  let at = best;
  let pos = N;
  for (let j = k; j > 0; j--) {
    const L = layers[j];
    const last = Math.floor(at / 2) % S;
    out.push({ start: start + pos - last, end: start + pos, hero: L.hero[at] === 1 });
    pos -= last;
    at = L.from[at];
  }
  return out.reverse();
}

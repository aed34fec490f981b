import { describe, expect, it } from 'vitest';
import { bandedChunk, partitionExact, type ChunkSolver } from './exactPartition';
import { wholeLayeredChunk } from './layeredReference';
import type { LayoutMixTable } from './mixFit';
import { buildContext, spreadCostAfter } from './partition';
import { syntheticShoot } from './testPhotos';
import type { FlowSegment, FlowWarning, PacingPreset, PartitionInput } from './types';

interface Case {
  photos: number;
  seed: number;
  min: number;
  max: number;
  density: number;
  /** Photos a chapter (0: one chapter). */
  chapterEvery: number;
  /** Spreads wanted per chapter: its photos over this, rounded, plus `extra`. */
  perSpread: number;
  extra?: number;
  pacing?: PacingPreset;
  mix?: boolean;
  /** Flow positions where a locked spread cuts the flow. */
  cuts?: number[];
  /** A price per photo above the smallest size of every spread that starts in the first third. */
  tilt?: number;
}

/** Which mixes lay out well, drawn from the seed so some spreads pay the bad-mix price. */
function mixTable(seed: number): LayoutMixTable {
  let state = seed * 7919 + 13;
  const draw = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state % 5 !== 0;
  };
  const plain: Record<number, boolean[]> = {};
  for (let c = 2; c <= 6; c++) plain[c] = Array.from({ length: c + 1 }, draw);
  const hero: Record<number, [boolean[], boolean[]]> = {};
  for (let c = 2; c <= 3; c++) hero[c] = [Array.from({ length: c }, draw), Array.from({ length: c }, draw)];
  return { plain, hero };
}

function run(c: Case, whole: boolean | ChunkSolver) {
  const all = syntheticShoot(c.photos, c.seed);
  const segments: FlowSegment[] = [];
  const every = c.chapterEvery || c.photos;
  for (let s = 0; s < c.photos; s += every) {
    const e = Math.min(c.photos, s + every) - 1;
    segments.push({
      id: `c${s}`,
      photoIds: all.slice(s, e + 1).map((p) => p.id),
      startIndex: s,
      endIndex: e,
      isChapterBoundary: true,
      boundaryReason: s === 0 ? 'start' : 'chapter',
    });
  }
  const input: PartitionInput = {
    photos: all,
    segments,
    targetPhotosPerSpread: c.density,
    seed: c.seed,
    pacing: c.pacing,
    constraints: { minPhotosPerSpread: c.min, maxPhotosPerSpread: c.max },
  };
  const warnings: FlowWarning[] = [];
  const ctx = buildContext(
    all,
    all.map((_, i) => i),
    segments,
    c.density,
    input,
    null,
    c.max,
    warnings,
  );
  const exact = segments.map((s) => Math.max(1, Math.round(s.photoIds.length / c.perSpread) + (c.extra ?? 0)));
  const bounds = [0, ...(c.cuts ?? []), c.photos];
  const runs = bounds.slice(1).map((e, i): [number, number] => [bounds[i], e]);
  const base = spreadCostAfter(ctx);
  const tilt = c.tilt ?? 0;
  const cost = (s: number, e: number, prev: number | null) => base(s, e, prev) + (3 * s < c.photos ? tilt * (e - s - c.min) : 0);
  const spreads = partitionExact(
    ctx,
    runs,
    exact,
    c.mix ? mixTable(c.seed) : undefined,
    cost,
    warnings,
    whole === true ? wholeLayeredChunk : whole || undefined,
  );
  return { spreads, warnings };
}

describe('exact partition', () => {
  // Generated shoots over the settings that shape the search: sizes and band, hero spreads (one
  // chapter gives one per five spreads), pacing, bad mixes, chapters and locks cutting chunks,
  // counts that force equal triples (min = max) or leave no exact path at all.
  const cases: [string, Case][] = [
    ['one chapter, 60 photos', { photos: 60, seed: 1, min: 1, max: 6, density: 4, chapterEvery: 0, perSpread: 4 }],
    ['one chapter, 240 photos, tight', { photos: 240, seed: 2, min: 3, max: 6, density: 5, chapterEvery: 0, perSpread: 5.2 }],
    ['one chapter, 400 photos, loose', { photos: 400, seed: 3, min: 2, max: 8, density: 4, chapterEvery: 0, perSpread: 4 }],
    ['one chapter, 300 photos, dense', { photos: 300, seed: 4, min: 4, max: 12, density: 8, chapterEvery: 0, perSpread: 8 }],
    ['airy pacing', { photos: 200, seed: 5, min: 1, max: 6, density: 3, chapterEvery: 0, perSpread: 3, pacing: 'airy' }],
    [
      'balanced pacing with bad mixes',
      { photos: 220, seed: 6, min: 2, max: 6, density: 4, chapterEvery: 0, perSpread: 4, pacing: 'balanced', mix: true },
    ],
    [
      'story pacing with bad mixes',
      { photos: 180, seed: 7, min: 1, max: 7, density: 5, chapterEvery: 0, perSpread: 4.5, pacing: 'story', mix: true },
    ],
    ['chapters of 37', { photos: 370, seed: 8, min: 2, max: 6, density: 4, chapterEvery: 37, perSpread: 4, mix: true }],
    [
      'chapters of 50 with one more spread',
      { photos: 300, seed: 9, min: 2, max: 6, density: 4, chapterEvery: 50, perSpread: 4, extra: 1, pacing: 'story' },
    ],
    [
      'chapters of 23 with one spread fewer',
      { photos: 230, seed: 10, min: 1, max: 6, density: 4, chapterEvery: 23, perSpread: 4, extra: -1 },
    ],
    [
      'locks cutting the flow',
      { photos: 260, seed: 11, min: 2, max: 6, density: 4, chapterEvery: 0, perSpread: 4, cuts: [40, 41, 170], mix: true },
    ],
    ['every spread the same size', { photos: 120, seed: 12, min: 4, max: 4, density: 4, chapterEvery: 0, perSpread: 4 }],
    ['sizes 4 and 5 only', { photos: 135, seed: 13, min: 4, max: 5, density: 4, chapterEvery: 0, perSpread: 4.5, pacing: 'balanced' }],
    ['too few spreads for the photos', { photos: 100, seed: 14, min: 2, max: 5, density: 4, chapterEvery: 0, perSpread: 8 }],
    ['too many spreads for the photos', { photos: 90, seed: 15, min: 3, max: 6, density: 4, chapterEvery: 0, perSpread: 2 }],
    ['small flow', { photos: 9, seed: 16, min: 2, max: 4, density: 3, chapterEvery: 0, perSpread: 3 }],
    // Large shoots, where the layers are hundreds of positions wide: near the largest size every
    // spread can hold, equal triples cannot all be avoided and hero spreads compete for room.
    [
      '2,000 photos near the largest size',
      { photos: 2000, seed: 17, min: 3, max: 6, density: 5, chapterEvery: 0, perSpread: 5.6, mix: true },
    ],
    ['1,000 photos, story pacing', { photos: 1000, seed: 18, min: 3, max: 7, density: 5, chapterEvery: 0, perSpread: 5, pacing: 'story' }],
    [
      '1,200 photos in chapters of 300',
      { photos: 1200, seed: 19, min: 2, max: 6, density: 4, chapterEvery: 300, perSpread: 4.3, pacing: 'balanced', mix: true },
    ],
    // Full spreads so dear early on that the cheapest way spends the photos' shortfall there and
    // takes the equal triples that forces later: far from an even spending.
    ['shortfall spent early', { photos: 300, seed: 20, min: 4, max: 6, density: 5, chapterEvery: 0, perSpread: 5.5, tilt: 40000 }],
    [
      'shortfall spent early, hero spreads',
      { photos: 600, seed: 22, min: 3, max: 6, density: 5, chapterEvery: 0, perSpread: 5.4, tilt: 50000, mix: true },
    ],
  ];
  it.each(cases)(
    '%s: the bounded search gives the whole search’s spreads',
    (_, c) => {
      const whole = run(c, true);
      const bounded = run(c, false);
      expect(bounded.spreads).toEqual(whole.spreads);
      expect(bounded.warnings).toEqual(whole.warnings);
      expect(bounded.spreads.at(-1)?.end).toBe(c.photos);
      // The bound's table narrowed to a band about one triple wide and never widened: the states
      // outside it are priced by the coarser bound alone, which must still never overprice them.
      const narrow = run(c, bandedChunk(1, false));
      expect(narrow.spreads).toEqual(whole.spreads);
      expect(narrow.warnings).toEqual(whole.warnings);
      // The whole search is the slow reference by design: seconds alone, above a minute on a
      // machine busy with other work.
    },
    180_000,
  );

  it('places the hero spreads it is asked for on a large shoot', () => {
    const c: Case = { photos: 600, seed: 21, min: 3, max: 6, density: 5, chapterEvery: 0, perSpread: 5, mix: true };
    const bounded = run(c, false);
    expect(bounded.spreads).toEqual(run(c, true).spreads);
    expect(bounded.spreads.filter((s) => s.hero).length).toBe(Math.floor(bounded.spreads.length / 5));
  });
});

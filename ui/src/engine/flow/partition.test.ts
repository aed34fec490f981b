import { describe, expect, it } from 'vitest';
import {
  allotByShortfall,
  equalTriples,
  flowHash,
  partitionPhotos,
  rebalanceToSpreadCount,
  type FlowPhoto,
  type FlowSegment,
  type PartitionInput,
  type PlannedSpread,
} from './index';

const photos = (n: number, extra: (i: number) => Partial<FlowPhoto> = () => ({})): FlowPhoto[] =>
  Array.from({ length: n }, (_, i) => ({ id: `p${i}`, capturedAt: null, aspectRatio: 1.5, ...extra(i) }));

const seg = (id: string, start: number, end: number, list: FlowPhoto[], chapter: boolean, reason: string): FlowSegment => ({
  id,
  photoIds: list.slice(start, end + 1).map((p) => p.id),
  startIndex: start,
  endIndex: end,
  isChapterBoundary: chapter,
  boundaryReason: reason,
});

const input = (list: FlowPhoto[], more: Partial<PartitionInput> = {}): PartitionInput => ({
  photos: list,
  targetPhotosPerSpread: 4,
  constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 },
  ...more,
});

const sizes = (spreads: readonly PlannedSpread[]) => spreads.map((s) => s.photoIds.length);

describe('flow hash', () => {
  // Values worked out independently from the mixing steps in unsigned 32-bit arithmetic.
  it.each([
    [1, 0, 0, 0.1508472601417452],
    [1, 5, 4, 0.1783831981010735],
    [42, 17, 3, 0.29772343882359564],
    [0, 0, 1, 0.39649963774718344],
    [2 ** 32 + 7, 3, 2, 0.21860198467038572],
    [-1, 2, 6, 0.6522912981454283],
  ])('seed %d, (%d, %d) hashes to %d', (seed, a, b, want) => {
    expect(flowHash(seed, a, b)).toBe(want);
  });
});

describe('partition', () => {
  it('puts twelve plain photographs at density 4 on three spreads of four', () => {
    const r = partitionPhotos(input(photos(12)));
    expect(sizes(r.spreads)).toEqual([4, 4, 4]);
    expect(r.warnings).toEqual([]);
    expect(r.spreads[1]).toMatchObject({ startIndex: 4, endIndex: 7, isLocked: false, segmentId: 'segment_0', targetDensity: 4 });
  });

  it('never lets a spread cross a chapter start', () => {
    const list = photos(11);
    const segments = [seg('a', 0, 4, list, true, 'start'), seg('b', 5, 10, list, true, 'chapter')];
    const r = partitionPhotos(input(list, { segments, constraints: { minPhotosPerSpread: 2, maxPhotosPerSpread: 6 } }));
    for (const s of r.spreads) expect(s.startIndex <= 4 && s.endIndex >= 5).toBe(false);
    expect(r.spreads.flatMap((s) => s.photoIds)).toEqual(list.map((p) => p.id));
  });

  it('gives a one-photograph chapter between two chapter starts a spread of its own below the minimum', () => {
    const list = photos(9);
    const segments = [seg('a', 0, 3, list, true, 'start'), seg('b', 4, 4, list, true, 'chapter'), seg('c', 5, 8, list, true, 'chapter')];
    const r = partitionPhotos(input(list, { segments, constraints: { minPhotosPerSpread: 2, maxPhotosPerSpread: 6 } }));
    expect(r.spreads.find((s) => s.startIndex === 4)?.photoIds).toEqual(['p4']);
    expect(sizes(r.spreads).filter((n) => n < 2)).toEqual([1]);
  });

  it('keeps four per spread in fixed mode and says the last one ran short', () => {
    const r = partitionPhotos(input(photos(10), { fixedPhotosPerSpread: 4 }));
    expect(sizes(r.spreads)).toEqual([4, 4, 2]);
    expect(r.warnings.map((w) => w.code)).toContain('fixed_last_spread_short');
  });

  it('clamps a density above the maximum and says so first', () => {
    const r = partitionPhotos(input(photos(12), { targetPhotosPerSpread: 8 }));
    expect(r.warnings[0]).toEqual({ code: 'density_adjusted', message: 'Target density 8 was clamped to 6 photos per spread.' });
    expect(sizes(r.spreads)).toEqual([6, 6]);
  });

  it('keeps a locked spread whose photographs are all gone as an empty lock at its index', () => {
    const r = partitionPhotos(input(photos(8), { lockedSpreads: { 3: { photoIds: ['gone1', 'gone2'] } } }));
    const last = r.spreads[r.spreads.length - 1];
    expect(last).toMatchObject({ photoIds: [], isLocked: true, lockedAlbumIndex: 3 });
    expect(r.warnings[0]).toMatchObject({ code: 'locked_spread_missing_photos', spreadIndex: 3 });
  });

  it('keeps a locked spread with its photographs at its place and flows the rest around it', () => {
    const r = partitionPhotos(input(photos(12), { lockedSpreads: { 1: { photoIds: ['p4', 'p5'] } } }));
    const lock = r.spreads.find((s) => s.isLocked);
    expect(lock).toMatchObject({ photoIds: ['p4', 'p5'], lockedAlbumIndex: 1 });
    const unlocked = r.spreads.filter((s) => !s.isLocked).flatMap((s) => s.photoIds);
    expect(unlocked).not.toContain('p4');
    expect(unlocked.length).toBe(10);
  });

  it('splits near-duplicates that would share a spread when the density allows', () => {
    const print = (i: number) => (i === 1 || i === 2 ? [1, 0, 0] : [0, i % 2, 1]);
    const list = photos(4, (i) => ({ featurePrint: print(i) }));
    const r = partitionPhotos(input(list, { targetPhotosPerSpread: 2 }));
    const together = r.spreads.some((s) => s.photoIds.includes('p1') && s.photoIds.includes('p2'));
    expect(together).toBe(false);
  });

  it('gives the same partition for the same seed', () => {
    const list = photos(60, (i) => ({
      aspectRatio: i % 3 ? 1.5 : 0.66,
      rating: i % 7,
      capturedAt: `2024:05:01 10:${String(i % 60).padStart(2, '0')}:00`,
    }));
    const a = partitionPhotos(input(list, { seed: 9, pacing: 'story' }));
    const b = partitionPhotos(input(list, { seed: 9, pacing: 'story' }));
    expect(a).toEqual(b);
    expect(a.spreads.flatMap((s) => s.photoIds)).toEqual(list.map((p) => p.id));
  });

  it.each([
    [{ constraints: { minPhotosPerSpread: 0, maxPhotosPerSpread: 6 } }, 'minPhotosPerSpread must be an integer >= 1 (received 0).'],
    [
      { constraints: { minPhotosPerSpread: 3, maxPhotosPerSpread: 2 } },
      'maxPhotosPerSpread must be an integer >= minPhotosPerSpread (received 2).',
    ],
    [
      { constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: 13 } },
      'maxPhotosPerSpread must not exceed the layout engine limit of 12 (received 13).',
    ],
    [{ targetPhotosPerSpread: 0 }, 'targetPhotosPerSpread must be finite and positive (received 0).'],
    [{ fixedPhotosPerSpread: 7 }, 'fixedPhotosPerSpread must be an integer in [1, 6] (received 7).'],
  ])('refuses bad constraints (%#)', (more, message) => {
    expect(() => partitionPhotos(input(photos(4), more as Partial<PartitionInput>))).toThrow(new RangeError(message));
  });

  it('answers an empty sequence with a warning before looking at the constraints', () => {
    const r = partitionPhotos(input([], { constraints: { minPhotosPerSpread: 0, maxPhotosPerSpread: 0 } }));
    expect(r).toEqual({
      spreads: [],
      score: 0,
      warnings: [{ code: 'empty_photo_list', message: 'No photographs were provided to auto-flow.' }],
    });
  });

  it('raises the density to stay within the maximum spread count', () => {
    const r = partitionPhotos(input(photos(20), { constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: 6, maxSpreadCount: 4 } }));
    expect(r.warnings[0]).toEqual({ code: 'density_adjusted', message: 'Density raised to 5 photos per spread to stay within 4 spreads.' });
    expect(r.spreads.length).toBeLessThanOrEqual(4);
  });
});

describe('spread count targeting', () => {
  const planned = (list: number[], chapterAt: number[] = []): { spreads: PlannedSpread[]; segments: FlowSegment[]; all: FlowPhoto[] } => {
    const all = photos(list.reduce((a, b) => a + b, 0));
    let at = 0;
    const spreads = list.map((n) => {
      const s: PlannedSpread = {
        photoIds: all.slice(at, at + n).map((p) => p.id),
        startIndex: at,
        endIndex: at + n - 1,
        isLocked: false,
        segmentId: 'segment_0',
        targetDensity: 4,
      };
      at += n;
      return s;
    });
    const starts = [0, ...chapterAt];
    const segments = starts.map((s, k) => seg(`s${s}`, s, (starts[k + 1] ?? all.length) - 1, all, true, k === 0 ? 'start' : 'chapter'));
    return { spreads, segments, all };
  };
  const bounds = { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 };

  it('splits the spread that avoids three equal sizes in a row to reach five', () => {
    const { spreads, segments, all } = planned([4, 4, 4, 4]);
    const r = rebalanceToSpreadCount(spreads, 5, bounds, segments, all);
    // Splitting the first or the last leaves three fours in a row; the second is the first that does not.
    expect(sizes(r.spreads)).toEqual([4, 2, 2, 4, 4]);
    expect(r.warnings).toEqual([]);
  });

  it('re-cuts the chapters when merging and splitting stall, without three equal sizes in a row', () => {
    const { spreads, segments, all } = planned([6, 6]);
    const r = rebalanceToSpreadCount(spreads, 5, { minPhotosPerSpread: 4, maxPhotosPerSpread: 6 }, segments, all);
    expect(r.warnings).toEqual([]);
    expect(r.spreads.length).toBe(5);
    expect(r.spreads.flatMap((s) => s.photoIds)).toEqual(all.map((p) => p.id));
    expect(equalTriples(r.spreads)).toBe(0);
    for (const s of r.spreads) expect(s.photoIds.length).toBeGreaterThanOrEqual(2);
  });

  it('apportions ten spreads over weights 1 and 3 as 3 and 7', () => {
    expect(allotByShortfall(10, [1, 3])).toEqual([3, 7]);
    expect(allotByShortfall(2, [5, 1, 1])).toEqual([1, 1, 0]);
  });

  it('merges pairs to reach two spreads but never across a chapter start', () => {
    const free = planned([3, 3, 3, 3]);
    expect(sizes(rebalanceToSpreadCount(free.spreads, 2, bounds, free.segments, free.all).spreads)).toEqual([6, 6]);
    const chaptered = planned([3, 3, 3, 3], [3]);
    const r = rebalanceToSpreadCount(chaptered.spreads, 2, bounds, chaptered.segments, chaptered.all);
    for (const s of r.spreads) expect(s.startIndex < 3 && s.endIndex >= 3).toBe(false);
    expect(r.warnings[0]?.code).toBe('target_spread_count_unmet');
  });
});

describe('exact spreads per chapter', () => {
  const twoChapters = (a: number, b: number) => {
    const list = photos(a + b, (i) => ({ aspectRatio: i % 3 === 0 ? 2 / 3 : 1.5 }));
    return { list, segments: [seg('segment_0', 0, a - 1, list, true, 'start'), seg(`segment_${a}`, a, a + b - 1, list, true, 'chapter')] };
  };

  it.each([
    [12, 18, [2, 3]],
    [18, 12, [5, 2]],
    [9, 21, [2, 4]],
  ])('gives chapters of %d and %d photos exactly %j spreads, never across the chapter start', (a, b, exact) => {
    const { list, segments } = twoChapters(a, b);
    const r = partitionPhotos(input(list, { segments, exactChapterSpreads: exact }));
    const first = r.spreads.filter((s) => s.startIndex < a);
    expect([first.length, r.spreads.length - first.length]).toEqual(exact);
    expect(first.every((s) => s.endIndex < a)).toBe(true);
    expect(r.spreads.flatMap((s) => s.photoIds)).toEqual(list.map((p) => p.id));
    expect(r.spreads.every((s) => s.photoIds.length >= 1 && s.photoIds.length <= 6)).toBe(true);
  });

  it('plans one hero spread of two or three photos per five spreads and no three equal sizes in a row', () => {
    const list = photos(40, (i) => ({ rating: i === 7 || i === 31 ? 5 : 2 }));
    const r = partitionPhotos(input(list, { exactChapterSpreads: [10] }));
    expect(r.spreads).toHaveLength(10);
    const heroes = r.spreads.filter((s) => s.heroSpread);
    expect(heroes).toHaveLength(2);
    expect(heroes.every((s) => s.photoIds.length >= 2 && s.photoIds.length <= 3)).toBe(true);
    // Each hero spread holds the best photo of its half of the chapter.
    expect(heroes.map((s) => s.photoIds.some((id) => id === 'p7' || id === 'p31'))).toEqual([true, true]);
    expect(equalTriples(r.spreads)).toBe(0);
  });

  it('steers clear of spreads the templates lay out badly', () => {
    const list = photos(10);
    const exact = { exactChapterSpreads: [3], constraints: { minPhotosPerSpread: 2, maxPhotosPerSpread: 4 }, targetPhotosPerSpread: 3 };
    expect(sizes(partitionPhotos(input(list, exact)).spreads)).toContain(3);
    // Three lying photos make a poor spread here: none is planned.
    const mixFit = { plain: { 3: [false, true, true, true] }, hero: {} };
    const r = partitionPhotos(input(list, { ...exact, mixFit }));
    expect(r.spreads).toHaveLength(3);
    expect(sizes(r.spreads)).not.toContain(3);
  });

  it.each([
    ['too few photos for the spreads', 12, [8], 'spread_count_adjusted'],
    ['too many photos for the spreads', 30, [2], 'constraint_relaxed'],
  ])('%s: keeps every photo and says what it changed', (_label, n, exact, code) => {
    const list = photos(n);
    const r = partitionPhotos(input(list, { exactChapterSpreads: exact, constraints: { minPhotosPerSpread: 2, maxPhotosPerSpread: 6 } }));
    expect(r.spreads.flatMap((s) => s.photoIds)).toEqual(list.map((p) => p.id));
    expect(r.warnings.map((w) => w.code)).toContain(code);
  });

  it('keeps a locked spread at its place between exact spreads', () => {
    const list = photos(20);
    const r = partitionPhotos(input(list, { exactChapterSpreads: [4], lockedSpreads: { 2: { photoIds: ['p8', 'p9'] } } }));
    expect(r.spreads).toHaveLength(5);
    const lock = r.spreads.findIndex((s) => s.isLocked);
    expect(r.spreads[lock]).toMatchObject({ photoIds: ['p8', 'p9'], lockedAlbumIndex: 2 });
    expect(r.spreads.filter((s) => !s.isLocked).flatMap((s) => s.photoIds)).toEqual(
      list.map((p) => p.id).filter((id) => id !== 'p8' && id !== 'p9'),
    );
  });
});

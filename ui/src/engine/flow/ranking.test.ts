import { describe, expect, it } from 'vitest';
import {
  rankAndSelectPhotos,
  recutSegments,
  segmentMoments,
  selectPhotosAvoidingDuplicates,
  suggestChapters,
  type FlowPhoto,
  type FlowSegment,
} from './index';

const photo = (i: number, more: Partial<FlowPhoto> = {}): FlowPhoto => ({
  id: `p${i}`,
  capturedAt: null,
  aspectRatio: 1.5,
  featurePrint: [Math.cos(i), Math.sin(i), 0.2 * (i % 5)],
  ...more,
});
const one = (list: FlowPhoto[]): FlowSegment[] => [
  {
    id: 'segment_0',
    photoIds: list.map((p) => p.id),
    startIndex: 0,
    endIndex: list.length - 1,
    isChapterBoundary: true,
    boundaryReason: 'start',
  },
];

describe('near-duplicate elimination', () => {
  it.each([
    [5, ['p5']],
    [40, []],
  ])('two photographs with one print %d positions apart: %j eliminated', (gap, eliminated) => {
    const list = Array.from({ length: 45 }, (_, i) => photo(i, { featurePrint: null, rating: 1 }));
    list[0] = { ...list[0], featurePrint: [1, 1, 1], rating: 3 };
    list[gap] = { ...list[gap], featurePrint: [1, 1, 1], rating: 2 };
    const r = rankAndSelectPhotos(list, { limit: 100, segments: one(list) });
    expect(r.eliminatedIds).toEqual(eliminated);
    if (eliminated.length) expect(r.eliminations[0]).toEqual({ eliminatedId: 'p5', keptId: 'p0', distance: 0 });
  });

  it('keeps a protected near-duplicate in the selection', () => {
    const list = [photo(0, { featurePrint: [1, 2, 3], rating: 5 }), photo(1, { featurePrint: [1, 2, 3], rating: 1 }), photo(2)];
    const r = rankAndSelectPhotos(list, { limit: 3, segments: one(list), protectedIds: ['p1'] });
    expect(r.selected.map((p) => p.id)).toEqual(['p0', 'p1', 'p2']);
    expect(r.eliminatedIds).toEqual([]);
  });

  it('selects everything and eliminates nothing without a limit', () => {
    const list = [photo(0, { featurePrint: [1, 1] }), photo(1, { featurePrint: [1, 1] })];
    const r = rankAndSelectPhotos(list, { limit: null, segments: one(list) });
    expect(r.selected).toEqual(list);
    expect(r.eliminatedIds).toEqual([]);
    expect(r.breakdown).toBeUndefined();
  });

  it('lets a pool short of conflict-free picks borrow one from its chapter instead of doubling a near-duplicate', () => {
    const list = [
      photo(0, { id: 'a1', featurePrint: [1, 0, 0, 0], rating: 5 }),
      photo(1, { id: 'a2', featurePrint: [1, 0, 0, 0.01], rating: 4 }),
      photo(2, { id: 'b1', featurePrint: [0, 1, 0, 0], rating: 4 }),
      photo(3, { id: 'b2', featurePrint: [0, 0, 1, 0], rating: 4 }),
      photo(4, { id: 'b3', featurePrint: [0, 0, 0, 1], rating: 4 }),
    ];
    const segments: FlowSegment[] = [
      { id: 'segment_0', photoIds: ['a1', 'a2'], startIndex: 0, endIndex: 1, isChapterBoundary: true, boundaryReason: 'start' },
      {
        id: 'segment_2',
        photoIds: ['b1', 'b2', 'b3'],
        startIndex: 2,
        endIndex: 4,
        isChapterBoundary: false,
        boundaryReason: 'feature_print',
      },
    ];
    const r = rankAndSelectPhotos(list, { limit: 3, segments, nearDuplicateDistance: 0.00001 });
    expect(r.selected.map((p) => p.id)).toEqual(['a1', 'b1', 'b2']);
    expect(r.limitDroppedIds).toEqual(['a2', 'b3']);
  });

  it('gives each of four chapters a photograph even with a limit of three', () => {
    const list = Array.from({ length: 12 }, (_, i) => photo(i, { rating: i % 3 }));
    const segments: FlowSegment[] = [0, 3, 6, 9].map((s, k) => ({
      id: `segment_${s}`,
      photoIds: list.slice(s, s + 3).map((p) => p.id),
      startIndex: s,
      endIndex: s + 2,
      isChapterBoundary: true,
      boundaryReason: k === 0 ? 'start' : 'chapter',
    }));
    const r = rankAndSelectPhotos(list, { limit: 3, segments });
    expect(r.selected.length).toBe(4);
    expect(new Set(r.selected.map((p) => Math.floor(Number(p.id.slice(1)) / 3)))).toEqual(new Set([0, 1, 2, 3]));
    const recut = recutSegments(segments, r.selected);
    expect(recut.map((s) => [s.startIndex, s.boundaryReason, s.isChapterBoundary])).toEqual([
      [0, 'start', true],
      [1, 'chapter', true],
      [2, 'chapter', true],
      [3, 'chapter', true],
    ]);
  });
});

describe('selection without near-duplicates on a spread', () => {
  const position = new Map([
    ['a', 0],
    ['b', 1],
    ['c', 2],
  ]);
  it.each([
    [2, ['a', 'c']],
    [1, ['a', 'b']],
  ])('third rated %d against the duplicate rated 2 gives %j', (thirdRating, want) => {
    const list = [
      photo(0, { id: 'a', featurePrint: [1, 0], rating: 3 }),
      photo(1, { id: 'b', featurePrint: [1, 0], rating: 2 }),
      photo(2, { id: 'c', featurePrint: [0, 1], rating: thirdRating }),
    ];
    expect(selectPhotosAvoidingDuplicates(list, 2, position, 4).map((p) => p.id)).toEqual(want);
  });

  it('sees no conflict at density 1', () => {
    const list = [
      photo(0, { id: 'a', featurePrint: [1, 0], rating: 3 }),
      photo(1, { id: 'b', featurePrint: [1, 0], rating: 2 }),
      photo(2, { id: 'c', featurePrint: [0, 1], rating: 5 }),
    ];
    expect(selectPhotosAvoidingDuplicates(list, 2, position, 1).map((p) => p.id)).toEqual(['a', 'b']);
  });
});

describe('moment segmentation and chapter suggestions', () => {
  const at = (seconds: number) => {
    const d = new Date(Date.UTC(2024, 5, 1, 12, 0, 0) + seconds * 1000);
    return `${d.getUTCFullYear()}:06:01 ${String(d.getUTCHours()).padStart(2, '0')}:${String(d.getUTCMinutes()).padStart(2, '0')}:${String(d.getUTCSeconds()).padStart(2, '0')}`;
  };

  it('starts a segment at a 45 s pause among 10 s gaps, and calls a marked one a chapter', () => {
    const times = [0, 10, 20, 30, 75, 85, 95];
    const list = times.map((s, i) => ({ id: `p${i}`, capturedAt: at(s), aspectRatio: 1.5 }));
    expect(segmentMoments(list, []).map((s) => [s.startIndex, s.boundaryReason])).toEqual([
      [0, 'start'],
      [4, 'time_gap'],
    ]);
    expect(segmentMoments(list, ['p4']).map((s) => [s.startIndex, s.boundaryReason, s.isChapterBoundary])).toEqual([
      [0, 'start', false],
      [4, 'chapter', true],
    ]);
  });

  it('finds no time gaps without capture times', () => {
    const list = Array.from({ length: 5 }, (_, i) => ({ id: `p${i}`, capturedAt: null, aspectRatio: 1.5 }));
    expect(segmentMoments(list, []).length).toBe(1);
  });

  const bursts = () => {
    const times = [0, 5, 10, 610, 615, 615 + 1200, 615 + 1205];
    return times.map((s, i) => ({ id: `p${i}`, capturedAt: at(s), aspectRatio: 1.5 }));
  };

  it('suggests the pauses of 10 and 20 minutes, put back in order', () => {
    expect(suggestChapters(bursts()).map((c) => [c.startIndex, c.gapMs])).toEqual([
      [0, null],
      [3, 600_000],
      [5, 1_200_000],
    ]);
  });

  it('chooses only the longest pause with two chapters at most, and no pause too near the start', () => {
    expect(suggestChapters(bursts(), { maxChapters: 2 }).map((c) => c.startIndex)).toEqual([0, 5]);
    expect(suggestChapters(bursts(), { minPhotosPerChapter: 5 })).toEqual([]);
  });
});

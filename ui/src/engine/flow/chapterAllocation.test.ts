import { describe, expect, it } from 'vitest';
import { allocateChapters, apportion } from './chapterAllocation';

describe('sharing spreads among chapters', () => {
  it.each([
    [[1, 3], 10, undefined, undefined, [3, 7]],
    [[1, 1], 5, [1, Infinity], undefined, [1, 4]],
    [[5, 1, 1], 4, undefined, [2, 1, 1], [2, 1, 1]],
    [[2, 2], 1, undefined, undefined, [1, 0]],
  ])('apportions weights %j over %d (max %j, min %j) as %j', (weights, total, max, min, expected) => {
    expect(apportion(weights, total, max, min)).toEqual(expected);
  });

  it('merges the neighbours with the fewest photos when there are more chapters than spreads', () => {
    const a = allocateChapters([30, 2, 3, 40], 3);
    expect(a.groups.map((g) => g.chapterIndices)).toEqual([[0], [1, 2], [3]]);
    expect(a.mergedPairs).toEqual([{ leftIndex: 1, rightIndex: 2 }]);
    expect(a.groupSpreads).toEqual([1, 1, 1]);
    // The shared spread holds both small chapters whole; the others what one spread holds.
    expect(a.chapterQuotas).toEqual([6, 2, 3, 6]);
    expect(a).toMatchObject({ placedPhotos: 17, overflowPhotos: 58, status: 'overflow' });
  });

  it.each([
    [
      'photos that cannot fill the spreads asked',
      [6, 6],
      20,
      {},
      { usedSpreads: 4, placedPhotos: 12, overflowPhotos: 0, status: 'photos_scarce' },
    ],
    ['typed spreads per chapter that fit', [30, 30], 5, { typedSpreads: [2, 3] }, { groupSpreads: [2, 3], usedSpreads: 5 }],
    ['typed spreads above the album, ignored', [30, 30], 5, { typedSpreads: [4, 4] }, { usedSpreads: 5 }],
    ['a budget below what the spreads hold', [20, 20], 4, { budget: 14 }, { chapterQuotas: [7, 7], placedPhotos: 14, overflowPhotos: 0 }],
    ['more than ten spreads used', [30, 30], 12, {}, { usedSpreads: 12, placedPhotos: 60, status: 'auto_raised' }],
  ] as const)('%s', (_label, counts, spreads, options, expected) => {
    const a = allocateChapters(counts, spreads, options);
    expect(a).toMatchObject(expected);
    expect(a.quotas.reduce((s, q) => s + q, 0)).toBe(a.placedPhotos);
    expect(a.chapterQuotas.reduce((s, q) => s + q, 0)).toBe(a.placedPhotos);
    // No chapter is given more photos than it has, nor a group more than its spreads hold.
    a.chapterQuotas.forEach((q, i) => expect(q).toBeLessThanOrEqual(counts[i]));
    a.quotas.forEach((q, k) => expect(q).toBeLessThanOrEqual(6 * a.groupSpreads[k]));
  });

  it('keeps a chapter’s locked spreads and photos and shares only the rest', () => {
    const a = allocateChapters([20, 20], 6, { lockedSpreads: [2, 0], lockedPhotos: [5, 0] });
    expect(a.groupSpreads[0]).toBeGreaterThanOrEqual(2);
    expect(a.chapterQuotas[0]).toBeGreaterThanOrEqual(5);
    expect(a.usedSpreads).toBe(6);
  });

  it('offers the smallest spread count that places every photo when photos overflow', () => {
    const a = allocateChapters([60, 60], 4, { searchRaise: true });
    expect(a.status).toBe('overflow');
    const raise = a.raiseSpreadCount as number;
    expect(raise).toBeGreaterThan(4);
    expect(allocateChapters([60, 60], raise)).toMatchObject({ overflowPhotos: 0, usedSpreads: raise });
    const below = allocateChapters([60, 60], raise - 1);
    expect(below.overflowPhotos > 0 || below.usedSpreads < raise - 1).toBe(true);
  });
});

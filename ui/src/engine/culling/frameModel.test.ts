import { describe, expect, it } from 'vitest';
import type { CullFrameResult, CullMark } from '../../bridge/commands';
import {
  bestFrame,
  buildItems,
  faceSummary,
  filterCounts,
  foldedCells,
  remainingMinutes,
  seriesMembers,
  seriesOrder,
  sortedFaces,
  stemOf,
  suggestedFrame,
  timeSections,
  visibleItems,
  type FilterId,
} from './frameModel';
import { testFrameResult } from '../../test/cull';

const result = (index: number, patch: Partial<CullFrameResult> = {}) =>
  testFrameResult(index, { series: 100 + index, width: 3, height: 2, ...patch });

function model(
  results: Array<CullFrameResult | null>,
  marks: Record<string, CullMark> = {},
  extra: { candidates?: number[]; reviewed?: string[]; client?: string[] } = {},
) {
  const frames = results.map((_r, index) => ({ index, name: `IMG_${index + 1}.JPG`, hasRaw: false, hasJpeg: true }));
  return buildItems({
    frames,
    results: new Map(results.flatMap((r) => (r ? [[r.index, r] as const] : []))),
    marks,
    candidates: new Set(extra.candidates ?? []),
    reviewed: new Set(extra.reviewed ?? []),
    clientPicks: new Set(extra.client ?? []),
  });
}

const names = (items: Array<{ id: string }>) => items.map((i) => i.id);

describe('order', () => {
  it('orders by capture time then natural name when every frame has a time, else by session index', () => {
    const timed = model([result(0, { captureTime: 50 }), result(1, { captureTime: 10 }), result(2, { captureTime: 10 })]);
    expect(names(timed)).toEqual(['IMG_2.JPG', 'IMG_3.JPG', 'IMG_1.JPG']);
    const partly = model([result(0, { captureTime: 50 }), result(1, { captureTime: 10 }), null]);
    expect(names(partly)).toEqual(['IMG_1.JPG', 'IMG_2.JPG', 'IMG_3.JPG']);
  });

  it('stems drop the folder and a short extension only', () => {
    expect([stemOf('a/B/IMG_01.CR3'), stemOf('x.tar.gz'), stemOf('photo.verylongext')]).toEqual(['img_01', 'x.tar', 'photo.verylongext']);
  });
});

describe('filters', () => {
  // 0 keep in a series, 1 surplus of that series, 2 engine reject with closed eyes,
  // 3 pending, 4 my reject, 5 keep needing an edit with blur, a blink hint, client picked.
  const items = model(
    [
      result(0, { series: 7, seriesSize: 2, rank: 0 }),
      result(1, { series: 7, seriesSize: 2, rank: 1 }),
      result(2, { level: 'reject', reasons: ['eyesClosed'] }),
      null,
      result(4, { level: 'review' }),
      result(5, { needsEdit: true, reasons: ['softFace'], hints: [{ face: 0, kind: 'blink' }] }),
    ],
    { 'IMG_2.JPG': { surplus: true }, 'IMG_5.JPG': { level: 'reject' } },
    { candidates: [4, 2], reviewed: ['IMG_1.JPG'], client: ['img_6'] },
  );

  it.each<[FilterId, string[]]>([
    ['all', ['IMG_1.JPG', 'IMG_4.JPG', 'IMG_6.JPG']],
    ['whole', ['IMG_1.JPG', 'IMG_2.JPG', 'IMG_3.JPG', 'IMG_4.JPG', 'IMG_5.JPG', 'IMG_6.JPG']],
    ['unreviewed', ['IMG_3.JPG', 'IMG_4.JPG', 'IMG_6.JPG']],
    ['review', []],
    ['candidate', []],
    ['edit', ['IMG_6.JPG']],
    ['reject', ['IMG_3.JPG', 'IMG_5.JPG']],
    ['engine', ['IMG_3.JPG']],
    ['series', ['IMG_1.JPG', 'IMG_2.JPG']],
    ['surplus', ['IMG_2.JPG']],
    ['mineReject', ['IMG_5.JPG']],
    ['client', ['IMG_6.JPG']],
    ['eyes', ['IMG_3.JPG']],
    ['blink', ['IMG_6.JPG']],
    ['blur', ['IMG_6.JPG']],
  ])('%s', (filter, expected) => {
    expect(names(visibleItems(items, filter, new Set()))).toEqual(expected);
  });

  it('a pending frame shows under all and whole but not under review; counts match the lists', () => {
    const counts = filterCounts(items, new Set());
    expect(counts.all).toBe(3);
    expect(counts.reject).toBe(2);
    expect(counts.pending).toBe(1);
    // Marked frames count as reviewed.
    expect(counts.reviewed).toBe(3);
    // A candidate already rejected by the engine, or marked, is no candidate.
    expect(counts.candidate).toBe(0);
    expect(names(visibleItems(model([null, result(1, { level: 'review' })], {}, { candidates: [1] }), 'candidate', new Set()))).toEqual([
      'IMG_2.JPG',
    ]);
  });

  it('an unfolded series shows its surplus frame under all; a series with nothing left keeps it', () => {
    expect(names(visibleItems(items, 'all', new Set([7])))).toContain('IMG_2.JPG');
    const allSurplus = model([result(0, { series: 3, seriesSize: 2 }), result(1, { series: 3, seriesSize: 2 })], {
      'IMG_1.JPG': { surplus: true },
      'IMG_2.JPG': { surplus: true },
    });
    expect(names(visibleItems(allSurplus, 'all', new Set()))).toEqual(['IMG_1.JPG', 'IMG_2.JPG']);
  });
});

describe('series', () => {
  const members = (specs: Array<Partial<CullFrameResult>>, marks: Record<string, CullMark> = {}) =>
    seriesMembers(
      model(
        specs.map((s, i) => result(i, { series: 1, seriesSize: specs.length, ...s })),
        marks,
      ),
    ).get(1)!;

  it('suggests the first member by rank that nobody rejected', () => {
    const list = members([{ rank: 1 }, { rank: 0, level: 'reject' }, { rank: 2 }], { 'IMG_1.JPG': { level: 'reject' } });
    expect(list.map((m) => m.id)).toEqual(['IMG_2.JPG', 'IMG_1.JPG', 'IMG_3.JPG']);
    expect(suggestedFrame(list)?.id).toBe('IMG_3.JPG');
  });

  it.each([
    [
      'higher tier than all others',
      [
        { rank: 0, tier: 3 },
        { rank: 1, tier: 2 },
      ],
      'IMG_1.JPG',
    ],
    [
      'a tie has no best',
      [
        { rank: 0, tier: 3 },
        { rank: 1, tier: 3 },
      ],
      null,
    ],
    [
      'unread sharpness compares halved tiers',
      [
        { rank: 0, tier: 3, sharpnessUnread: true },
        { rank: 1, tier: 2 },
      ],
      null,
    ],
    [
      'halved tiers still apart',
      [
        { rank: 0, tier: 4 },
        { rank: 1, tier: 1, sharpnessUnread: true },
      ],
      'IMG_1.JPG',
    ],
  ])('best frame: %s', (_name, specs, expected) => {
    expect(bestFrame(members(specs))?.id ?? null).toBe(expected);
  });

  it('series are ordered by first appearance in the list', () => {
    const items = model([
      result(0, { series: 9, seriesSize: 2 }),
      result(1, { series: 4, seriesSize: 2 }),
      result(2, { series: 9, seriesSize: 2 }),
      result(3),
    ]);
    expect(seriesOrder(items)).toEqual([9, 4]);
  });

  it('folds series into one card only from 1,000 frames', () => {
    const make = (count: number) =>
      model(Array.from({ length: count }, (_v, i) => result(i, i < 5 ? { series: 1, seriesSize: 5, rank: 4 - i } : {})));
    const small = make(999);
    expect(foldedCells(small, small, new Set(), true)).toHaveLength(999);
    const big = make(1000);
    const cells = foldedCells(big, big, new Set(), true);
    expect(cells).toHaveLength(996);
    expect(cells[0]).toMatchObject({ folded: 4, item: { id: 'IMG_5.JPG' } });
    expect(foldedCells(big, big, new Set([1]), true)).toHaveLength(1000);
  });
});

describe('faces', () => {
  const face = (x: number, eyes: string, sharpness = 'ok', mouth = 'ok') =>
    ({ rect: { x, y: 0.2, width: 0.1, height: 0.1 }, eyes, sharpness, mouth, eyeCenter: null }) as CullFrameResult['faces'][number];

  it('lists faces worst first, then left to right, with their warnings', () => {
    const r = result(0, {
      faces: [face(0.5, 'ok'), face(0.1, 'ok', 'warn'), face(0.7, 'bad'), face(0.3, 'ok')],
      hints: [{ face: 3, kind: 'eyesDown' }],
    });
    const faces = sortedFaces(r);
    expect(faces.map((f) => [f.index, f.tone, f.warnings])).toEqual([
      [2, 'bad', ['eyesClosed']],
      [1, 'warn', ['eyesSoft']],
      [3, 'warn', ['eyesDown']],
      [0, 'ok', []],
    ]);
  });

  it.each([
    [[], { kind: 'noFaces' }],
    [[face(0, 'ok')], { kind: 'clean' }],
    [[face(0, 'ok'), face(0.2, 'unmeasured')], { kind: 'someUnread', read: 1, unread: 1 }],
    [[face(0, 'unjudged')], { kind: 'small' }],
    [[face(0, 'unjudged'), face(0.2, 'ok', 'unmeasured')], { kind: 'unread' }],
    [[face(0, 'warn')], null],
  ])('summary %#', (faces, expected) => {
    expect(faceSummary(sortedFaces(result(0, { faces })))).toEqual(expected);
  });
});

describe('time sections and remaining time', () => {
  const timed = (times: Array<number | null>) => model(times.map((t, i) => result(i, { captureTime: t })));

  it('opens a section after a 10-minute gap, skipping frames without a time', () => {
    const sections = timeSections(timed([1000, 1100, null, 1800, 1900]));
    expect(sections).toEqual([
      { start: 0, count: 3, firstTime: 1000 },
      { start: 3, count: 2, firstTime: 1800 },
    ]);
  });

  it('sections a shoot without gaps by clock hour', () => {
    expect(timeSections(timed([3500, 3550, 3700, 3800]))).toEqual([
      { start: 0, count: 2, firstTime: 3500 },
      { start: 2, count: 2, firstTime: 3700 },
    ]);
    expect(timeSections(timed([null, null]))).toEqual([]);
  });

  it.each([
    [100, 9, 600, null],
    [100, 10, 0, null],
    [100, 10, 600, 90],
    [100, 100, 600, 1],
  ])('%i frames, %i reviewed in %i s: %s min', (t, r, s, expected) => {
    expect(remainingMinutes(t, r, s)).toBe(expected);
  });
});

// The auto-flow wizard's decisions: the remembered source, which photos flow and which are kept,
// the custom spread count, the fit notices that block building, and the debounced request key
// whose preview a build commits as one undo step.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, DEFAULT_SPREAD_RULE, gridSlotImages } from '../../../engine/album';
import { syntheticShoot } from '../../../engine/flow/testPhotos';
import type { MarkEntry } from '../../../state/library/cullingStore';
import type { LibraryPhoto } from '../../../state/library/photos';
import { applyPreview, reset, useAutoFlow, type AutoFlowRequest } from '../../../state/album/autoFlowStore';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../../../state/album/documentStore';
import {
  acceptsCustomTyping,
  addPlanChapter,
  buildWaitReason,
  changeChapterSpreads,
  withoutChapterSpreads,
  canAddPlanChapter,
  detectedChapterPlan,
  newPlanChapterId,
  shiftPlanChapter,
  closeAutoFlowDialog,
  customCountOnLeave,
  fitDecision,
  offerRequest,
  openAutoFlowDialog,
  planNotice,
  SOURCE_STORAGE_KEY,
  sourcePhotos,
  storedSource,
  storeSource,
  useAutoFlowDialog,
  completionNotice,
  unplacedSentences,
} from './autoFlowDialog';
import { t } from '../../../i18n';

const photo = (id: string): LibraryPhoto =>
  ({ id, widthPx: 6000, heightPx: 4000, aspectRatio: 1.5, capturedAtIso: null, thumbUrl: '' }) as unknown as LibraryPhoto;
const mark = (photoId: string, rating: number, flag: MarkEntry['flag'] = 'none'): MarkEntry => ({
  photoId,
  rating,
  flag,
  colorLabel: null,
  ratingSource: 'user',
  labelSource: 'user',
  updatedAtIso: '',
});

beforeEach(() => {
  localStorage.clear();
  resetAlbumDocument();
  reset();
  closeAutoFlowDialog();
});

describe('the remembered source', () => {
  it('reopens an album with its last source, and starts a new one from the picks when there are any', () => {
    storeSource('album-a', '3');
    expect(storedSource('album-a', true)).toBe('3');
    expect(storedSource('album-new', true)).toBe('selected');
    expect(storedSource('album-new', false)).toBe('0');
    storeSource('album-b', 'selected');
    expect(storedSource('album-b', false), 'a stored "selected" without picks').toBe('0');
  });

  it.each([['not json'], ['[1,2]'], [JSON.stringify({ 'album-a': 'seven' })], [JSON.stringify({ 'album-a': 3 })]])(
    'reads unusable storage %s as nothing stored',
    (text) => {
      localStorage.setItem(SOURCE_STORAGE_KEY, text);
      expect(storedSource('album-a', false)).toBe('0');
    },
  );

  it('keeps only the newest 100 albums, a rewritten album counting as newest', () => {
    for (let i = 0; i < 100; i++) storeSource(`album-${i}`, '2');
    storeSource('album-0', '4');
    storeSource('album-100', '5');
    const stored = JSON.parse(localStorage.getItem(SOURCE_STORAGE_KEY) as string) as Record<string, string>;
    expect(Object.keys(stored)).toHaveLength(100);
    expect(stored['album-1'], 'the oldest entry is gone').toBeUndefined();
    expect(stored['album-0']).toBe('4');
    expect(stored['album-100']).toBe('5');
  });
});

describe('source photos', () => {
  const library = ['a', 'b', 'c', 'd'].map(photo);
  const marks = new Map([
    ['a', mark('a', 4)],
    ['b', mark('b', 2, 'pick')],
    ['c', mark('c', 5, 'pick')],
  ]);

  it.each([
    ['0', ['a', 'b', 'c', 'd'], ['b', 'c']],
    ['3', ['a', 'c'], ['c']],
    ['selected', ['b', 'c'], []],
  ] as const)('source %s flows %j and keeps the picks %j', (source, ids, kept) => {
    expect(sourcePhotos(library, marks, source)).toEqual({ ids, keptIds: kept });
  });

  it('keeps a photo put back from the left-out strip only while it is in the source', () => {
    expect(sourcePhotos(library, marks, '3', ['a', 'd']).keptIds).toEqual(['a', 'c']);
  });
});

describe('the chapter plan', () => {
  // Ten moments whose first photos are m0 … m9.
  const moments = Array.from({ length: 10 }, (_, i) => ({
    id: `seg${i}`,
    photoIds: [`m${i}`, `x${i}`],
    startIndex: 2 * i,
    endIndex: 2 * i + 1,
    isChapterBoundary: false,
    boundaryReason: '',
  }));
  const entry = (id: string, at: number) => ({ id, title: id, startPhotoId: `m${at}` });

  it('starts as one chapter per moment with the preset titles', () => {
    const plan = detectedChapterPlan(moments.slice(0, 3));
    expect(plan.map((c) => [c.id, c.startPhotoId, c.titleKey])).toEqual([
      ['seg0', 'm0', 'chapters.ready.preparations'],
      ['seg1', 'm1', 'chapters.ready.ceremony'],
      ['seg2', 'm2', 'chapters.ready.reception'],
    ]);
  });

  it('adds a chapter halfway from the last start to the end, on the first moment when empty, with a free id', () => {
    expect(addPlanChapter([], moments, 'Chapter')).toEqual([{ id: 'auto-flow_chapter_10', title: 'Chapter', startPhotoId: 'm0' }]);
    const plan = [entry('auto-flow_chapter_10', 0), entry('b', 4)];
    expect(addPlanChapter(plan, moments, 'Chapter')[2]).toEqual({ id: 'auto-flow_chapter_10_2', title: 'Chapter', startPhotoId: 'm7' });
    expect(newPlanChapterId([entry('auto-flow_chapter_10', 0), entry('auto-flow_chapter_10_2', 3)], 10)).toBe('auto-flow_chapter_10_3');
    expect(canAddPlanChapter([entry('a', 0), entry('b', 9)], moments), 'the last chapter starts at the last moment').toBe(false);
    expect(canAddPlanChapter([], []), 'no moments').toBe(false);
  });

  it.each([
    ['back onto the previous start', [2, 3, 6], 'b', -1, [2, 3, 6]],
    ['back by one', [0, 3, 6], 'c', -1, [0, 3, 5]],
    ['forward onto the next start', [0, 1, 6], 'a', 1, [0, 1, 6]],
    ['forward by one', [0, 3, 6], 'a', 1, [1, 3, 6]],
    ['past the last moment', [0, 3, 9], 'c', 1, [0, 3, 9]],
  ] as const)('moves a start %s', (_, at, id, step, expected) => {
    const plan = [entry('a', at[0]), entry('b', at[1]), entry('c', at[2])];
    expect(shiftPlanChapter(plan, id, step, moments).map((c) => Number(c.startPhotoId.slice(1)))).toEqual(expected);
  });
});

describe('the custom spread count', () => {
  const rule = { ...DEFAULT_SPREAD_RULE, min: 5, max: 40 };
  it('takes only whole numbers within the rule while typing and clamps when the field is left', () => {
    expect(acceptsCustomTyping('4', rule)).toBe(true);
    expect(acceptsCustomTyping('12a', rule)).toBe(false);
    expect(acceptsCustomTyping('55', rule)).toBe(false);
    expect(customCountOnLeave('55', 10, rule)).toBe(40);
    expect(customCountOnLeave('2', 10, rule)).toBe(5);
    expect(customCountOnLeave('', 12, rule)).toBe(12);
  });
});

describe('fit decisions', () => {
  /** A plan of `spreads` spreads for `photos` photos of which `capacity` fit. */
  const planOf = (photos: number, spreads: number, capacity = photos) =>
    ({
      reason: '',
      spreadPlan: {
        spreadCount: spreads,
        capacity,
        placedPhotoCount: Math.min(photos, capacity),
        overflowPhotoCount: Math.max(0, photos - capacity),
        status: photos > capacity ? 'overflow' : 'ok',
      },
    }) as unknown as Parameters<typeof fitDecision>[0];

  it('asks about 60 photos on 10 automatic spreads, suggesting 15, and blocks building until chosen', () => {
    const decision = fitDecision(planOf(60, 10, 47), null);
    expect(decision).toEqual({ kind: 'tight', photos: 60, spreads: 10, average: 6, extra: 5, suggested: 15 });
    const gate = { hasSource: true, waiting: false, decision, previewReady: true, previewKey: 'k', takenKey: 'k', pendingKey: 'k' };
    expect(buildWaitReason(gate)).toBe('autoflow.wait.decision');
    expect(buildWaitReason({ ...gate, decision: fitDecision(planOf(60, 10), 10) }), 'a chosen count of 10').toBeNull();
  });

  it.each([
    ['45 photos on 10 spreads is no tight fit', planOf(45, 10), null, null],
    ['an automatic plan of 12 spreads is not asked about', planOf(60, 12), null, null],
    ['a plan that refuses', { ...planOf(60, 10, 47)!, reason: 'No photographs were provided to auto-flow.' }, null, null],
  ])('%s', (_, plan, target, expected) => {
    expect(fitDecision(plan, target)).toEqual(expected);
  });

  it('reports photos beyond the capacity with the number that fits, and a count that holds them within the rule', () => {
    expect(fitDecision(planOf(30, 3, 18), 3)).toEqual({ kind: 'overflow', count: 12, fitting: 18, raiseTo: 8 });
    const narrow = { ...DEFAULT_SPREAD_RULE, max: 3 };
    expect(fitDecision(planOf(30, 3, 18), 3, narrow), 'no more spreads allowed').toEqual({
      kind: 'overflow',
      count: 12,
      fitting: 18,
      raiseTo: null,
    });
  });

  it.each([
    [{ waiting: true }, 'autoflow.wait.analysis'],
    [{ previewReady: false }, 'autoflow.wait.preview'],
    [{ pendingKey: 'newer' }, 'autoflow.wait.preview'],
    [{ previewKey: 'older' }, 'autoflow.wait.preview'],
    [{ hasSource: false }, 'autoflow.wait.preview'],
  ])('waits with %j', (change, reason) => {
    const gate = { hasSource: true, waiting: false, decision: null, previewReady: true, previewKey: 'k', takenKey: 'k', pendingKey: 'k' };
    expect(buildWaitReason(gate)).toBeNull();
    expect(buildWaitReason({ ...gate, ...change })).toBe(reason);
  });
});

describe('the request key and the build', () => {
  afterEach(() => vi.useRealTimers());

  function start() {
    setAlbum(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 }));
    openAutoFlowDialog(useAlbumDocument.getState().album, false, null);
  }
  const request = (count: number): AutoFlowRequest => ({
    album: useAlbumDocument.getState().album,
    photos: syntheticShoot(count),
    settings: useAutoFlow.getState().settings,
    workerFactory: () => null,
  });

  it('takes a key over only after 150 ms without change, then previews that key alone', async () => {
    vi.useFakeTimers();
    start();
    const first = offerRequest(request(20), true);
    await vi.advanceTimersByTimeAsync(100);
    const second = offerRequest(request(24), true);
    await vi.advanceTimersByTimeAsync(100);
    expect(useAutoFlowDialog.getState().takenKey, 'a key that changed within 150 ms is never taken').toBeNull();
    expect(useAutoFlow.getState().previewKey).toBeNull();
    await vi.advanceTimersByTimeAsync(60);
    expect(useAutoFlowDialog.getState().takenKey).toBe(second);
    expect(second).not.toBe(first);
    vi.useRealTimers();
    await vi.waitFor(() => expect(useAutoFlow.getState().previewStatus).toBe('ready'));
    expect(useAutoFlow.getState().previewKey).toBe(second);
  });

  it('builds the previewed album as one undo step', async () => {
    start();
    const before = useAlbumDocument.getState().album;
    const key = offerRequest(request(24), true, 0);
    await vi.waitFor(() => expect(useAutoFlow.getState().previewStatus).toBe('ready'));
    expect(applyPreview(key).ok).toBe(true);
    const built = useAlbumDocument.getState().album;
    const placed = built.spreads.flatMap((s) => gridSlotImages(s).map((e) => e.photoId));
    expect(new Set(placed)).toEqual(new Set(syntheticShoot(24).map((p) => p.id)));
    expect(useAlbumDocument.getState().undoStack).toHaveLength(1);
    undo();
    expect(useAlbumDocument.getState().album).toBe(before);
  });
});

describe('a chapter one spread fewer or more', () => {
  const plan = [
    { id: 'a', title: 'A', startPhotoId: 'p0' },
    { id: 'b', title: 'B', startPhotoId: 'p9', spreadCount: 3 },
    { id: 'c', title: 'C', startPhotoId: 'p20' },
  ];
  const rule = { min: 2, max: 40 };
  it.each<[string, number[], number, 1 | -1, number, (number | undefined)[], number | null]>([
    ['one more on an untyped chapter types it from the plan', [4, 3, 3], 0, 1, 40, [5, 3, undefined], 11],
    ['one fewer on a typed chapter', [4, 3, 3], 1, -1, 40, [undefined, 2, undefined], 9],
    ['never below one spread', [4, 3, 1], 2, -1, 40, [undefined, 3, 1], 8],
    ['past the spread ceiling the album size stays', [4, 3, 3], 0, 1, 10, [5, 3, undefined], null],
  ])('%s', (_name, rows, index, delta, ceiling, typed, total) => {
    const next = changeChapterSpreads(plan, rows, index, delta, rule, ceiling);
    expect(next.plan.map((c) => c.spreadCount)).toEqual(typed);
    expect(next.total).toBe(total);
    expect(plan[1].spreadCount, 'the given plan is left as it was').toBe(3);
  });

  it('choosing an album size clears the typed counts and keeps the chapters', () => {
    expect(withoutChapterSpreads(plan)).toEqual(plan.map(({ id, title, startPhotoId }) => ({ id, title, startPhotoId })));
  });
});

describe('the completion notice after a build', () => {
  it.each<[string, { unusedPhotoCount: number; capacityPhotoCount: number }, string]>([
    [
      'photos that did not fit',
      { unusedPhotoCount: 3, capacityPhotoCount: 3 },
      '3 photos weren’t placed in the album. They didn’t fit the spreads.',
    ],
    [
      'photos outside the selection',
      { unusedPhotoCount: 1, capacityPhotoCount: 0 },
      '1 photo wasn’t placed in the album. They are outside your selection.',
    ],
    [
      'both',
      { unusedPhotoCount: 5, capacityPhotoCount: 2 },
      '5 photos weren’t placed in the album. 3 are outside your selection, and 2 didn’t fit the spreads.',
    ],
    ['every photo placed', { unusedPhotoCount: 0, capacityPhotoCount: 0 }, ''],
  ])('%s', (_, counts, text) => {
    useAutoFlow.setState({
      lastResult: {
        spreadCount: 4,
        spreadsAdded: 4,
        warnings: [],
        durationMs: 1,
        placedPhotoCount: 9,
        averagePhotosPerSpread: 2,
        maxPhotosPerSpread: 3,
        ...counts,
      },
    });
    const notice = completionNotice();
    expect(t(notice.key, notice.params)).toBe('4 spreads created, 9 photos placed.');
    expect(
      unplacedSentences(notice.params)
        .map((line) => t(line.key, line.params))
        .join(' '),
    ).toBe(text);
  });
});

describe('the plan’s notice', () => {
  type Size = NonNullable<Parameters<typeof planNotice>[0]>['spreadPlan'];
  const plan = (size: Partial<NonNullable<Size>>, spreads = [2, 2, 2]) => ({
    reason: '',
    spreadPlan: {
      status: 'ok',
      placedPhotoCount: 6,
      overflowPhotoCount: 0,
      mergedPairs: [],
      fixedShortfall: null,
      ...size,
    } as NonNullable<Size>,
    partition: { spreads: spreads.map((n) => ({ photoIds: Array.from({ length: n }, (_, i) => `x${i}`) })) } as never,
    photos: [{ id: 'a' }, { id: 'b' }] as never,
    raiseTo: 8,
    requestedTargetSpreadCount: 5,
    chapterStartPhotoIds: ['a', 'b', 'c'],
    spreadCeiling: 40,
  });
  const options: Parameters<typeof planNotice>[1] = { rule: { min: 1, max: 40 }, fixedSize: null, analysed: () => true };
  const shortfall = { spreads: 5, needed: 10, usable: 3, achievableSpreads: 1 };
  it.each<[string, Partial<NonNullable<Size>>, Partial<typeof options>, string | null]>([
    [
      'a fixed shortfall before all else',
      { status: 'overflow', overflowPhotoCount: 2, fixedShortfall: shortfall },
      { fixedSize: 2 },
      'fixedShortfall',
    ],
    ['the shortfall only in fixed mode', { status: 'overflow', overflowPhotoCount: 2, fixedShortfall: shortfall }, {}, 'overflow'],
    [
      'overflow before merged chapters',
      { status: 'overflow', overflowPhotoCount: 2, mergedPairs: [{ leftIndex: 0, rightIndex: 1 }] },
      {},
      'overflow',
    ],
    ['merged chapters before the spread count', { status: 'photos_scarce', mergedPairs: [{ leftIndex: 0, rightIndex: 1 }] }, {}, 'merged'],
    ['scarce photos', { status: 'photos_scarce' }, {}, 'scarce'],
    ['a raised automatic count', { status: 'auto_raised' }, {}, 'autoRaised'],
    ['photos waiting for their analysis last', {}, { analysed: (id: string) => id !== 'b' }, 'analysis'],
    ['nothing to explain', {}, {}, null],
  ])('%s', (_label, size, extra, kind) => {
    expect(planNotice(plan(size), { ...options, ...extra })?.kind ?? null).toBe(kind);
  });

  it('offers the spreads the photos fill only when the rule allows that many', () => {
    const size = { fixedShortfall: shortfall };
    expect(planNotice(plan(size), { ...options, fixedSize: 2 })).toMatchObject({ spreads: 5, perSpread: 2, needed: 10, usable: 3, use: 1 });
    expect(planNotice(plan(size), { ...options, fixedSize: 2, rule: { min: 2, max: 40 } })).toMatchObject({ use: null });
  });

  it('parts merged chapters with a spread for each when the plan has no raise and the photos fill that many', () => {
    const merged = { ...plan({ mergedPairs: [{ leftIndex: 0, rightIndex: 1 }] }, [2, 2]), raiseTo: null };
    expect(planNotice(merged, options)).toMatchObject({ kind: 'merged', chapters: 3, spreads: 2, raiseTo: 3 });
    expect(planNotice({ ...merged, spreadCeiling: 2 }, options)).toMatchObject({ raiseTo: null });
    expect(planNotice({ ...merged, raiseTo: 9 }, options)).toMatchObject({ raiseTo: 9 });
  });

  it('counts the spreads built and the photos they hold, and the photos without analysis', () => {
    expect(planNotice(plan({ status: 'photos_scarce' }, [3, 2]), options)).toEqual({ kind: 'scarce', spreads: 2, photos: 5 });
    expect(planNotice(plan({}), { ...options, analysed: () => false })).toEqual({ kind: 'analysis', missing: ['a', 'b'] });
  });
});

// Chapters, album information, the lab selection, locks and the spread-count rule.
import { describe, expect, it } from 'vitest';
import { chapterRange, normalizeChapters, reconcileChapters } from './chapters';
import { formatInfoDate, monogramFromNames, normalizeAlbumInfo, parseInfoDate } from './info';
import {
  effectiveLabSelection,
  effectiveSharpening,
  labSelectionFromProfileId,
  normalizeSharpening,
  profileIdFromLabSelection,
} from './lab';
import { lockedSpreadMap, protectedPhotoIds, setSpreadLocked, spreadLockState } from './locks';
import { createAlbumLocally, defaultAlbumSettings } from './settings';
import {
  addSpread,
  clampSpreadCount,
  DEFAULT_SPREAD_RULE,
  deleteSpread,
  nearestBindableSpreadCount,
  pageStepNotice,
  removeEmptyLastSpread,
  spreadCountRule,
} from './spreadCount';
import type { Album, AlbumChapter, SpreadElement } from './types';

const album = (pageCount = 20): Album => createAlbumLocally({ ...defaultAlbumSettings, pageCount });
const chapter = (id: string, firstSpreadId: string, openingSpreadId?: string): AlbumChapter => ({
  id,
  title: id,
  firstSpreadId,
  ...(openingSpreadId ? { openingSpreadId } : {}),
});
const photo = (id: string, photoId: string | null, extra: Partial<SpreadElement> = {}) =>
  ({
    id,
    kind: 'image',
    photoId,
    xMm: 0,
    yMm: 0,
    widthMm: 50,
    heightMm: 50,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    crop: { x: 0, y: 0, width: 1, height: 1 },
    ...extra,
  }) as SpreadElement;

describe('chapters', () => {
  const a = album();

  it('keeps the first of two chapters with one id and drops unknown or cover starts', () => {
    const spreads = a.spreads.map((s, i) => (i === 0 ? { ...s, kind: 'cover_spread' } : s));
    const list = [
      chapter('x', 'spread_3'),
      chapter('x', 'spread_5'),
      chapter('c', 'spread_1'),
      chapter('u', 'spread_99'),
      chapter('y', 'spread_2'),
    ];
    expect(normalizeChapters(list, spreads)?.map((c) => [c.id, c.firstSpreadId])).toEqual([
      ['y', 'spread_2'],
      ['x', 'spread_3'],
    ]);
  });

  it('returns a clean list as the very same object', () => {
    const list = [chapter('a', 'spread_1'), chapter('b', 'spread_4')];
    expect(normalizeChapters(list, a.spreads)).toBe(list);
  });

  it('drops an opening spread that lies after the next chapter start', () => {
    const list = [chapter('a', 'spread_1', 'spread_5'), chapter('b', 'spread_4')];
    expect(normalizeChapters(list, a.spreads)?.[0]).toEqual(chapter('a', 'spread_1'));
  });

  it('gives a group of chapters with one start the same range and the opening of the first that names one', () => {
    const withChapters = { ...a, chapters: [chapter('a', 'spread_2'), chapter('b', 'spread_2', 'spread_2'), chapter('c', 'spread_5')] };
    const ra = chapterRange(withChapters, 'a')!;
    const rb = chapterRange(withChapters, 'b')!;
    expect([ra.start, ra.end, rb.start, rb.end]).toEqual([1, 4, 1, 4]);
    expect(ra.openingIndex).toBe(1);
    expect(ra.contentStart).toBe(2);
    expect(ra.groupIndices).toEqual([0, 1]);
    expect(chapterRange(withChapters, 'zz')).toBeNull();
  });

  it('moves a start to the next surviving spread of its span, and drops a chapter whose span is gone', () => {
    const before = { ...a, chapters: [chapter('a', 'spread_1'), chapter('b', 'spread_3'), chapter('c', 'spread_5')] };
    const after = { ...before, spreads: before.spreads.filter((s) => !['spread_3', 'spread_4'].includes(s.id)) };
    const after2 = { ...before, spreads: before.spreads.filter((s) => s.id !== 'spread_3') };
    expect(reconcileChapters(before, after).chapters?.map((c) => c.firstSpreadId)).toEqual(['spread_1', 'spread_5']);
    expect(reconcileChapters(before, after2).chapters?.map((c) => c.firstSpreadId)).toEqual(['spread_1', 'spread_4', 'spread_5']);
  });

  it('moves the first chapter onto a new first spread, keeps [] and keeps an untouched list', () => {
    const before = { ...a, chapters: [chapter('a', 'spread_1'), chapter('b', 'spread_3')] };
    const fresh = { ...a.spreads[0], id: 'spread_new' };
    const inserted = { ...before, spreads: [fresh, ...before.spreads] };
    expect(reconcileChapters(before, inserted).chapters?.[0].firstSpreadId).toBe('spread_new');
    const empty = { ...a, chapters: [] };
    expect(reconcileChapters(empty, { ...empty }).chapters).toEqual([]);
    const same = { ...before, updatedAtIso: 'later' };
    expect(reconcileChapters(before, same).chapters).toBe(before.chapters);
  });
});

describe('album information', () => {
  it.each([
    ['Ana & Luis', 'A & L'],
    ['ana luis maría', 'A & L'],
    [' & / + ', null],
    ['', null],
  ])('monogram of %j is %j', (names, monogram) => {
    expect(monogramFromNames(names)).toBe(monogram);
  });

  it('upper-cases by the interface language: a dotted i becomes İ in Turkish', () => {
    expect(monogramFromNames('ilker & ece', 'tr-TR')).toBe('İ & E');
  });

  it.each([
    ['2024-02-29', '29 · 02 · 2024'],
    ['2023-02-29', null],
    ['2024-13-01', null],
    ['2024-1-01', null],
  ])('date %s formats as %j', (date, text) => {
    expect(formatInfoDate(date, 'full')).toBe(text);
  });

  it('keeps only real dates and removes information left empty', () => {
    expect(parseInfoDate('2024-02-29')).toEqual({ year: 2024, month: 2, day: 29 });
    expect(normalizeAlbumInfo({ names: ' Ana ', dateIso: '2023-02-29', place: '' })).toEqual({ names: 'Ana', dateIso: '', place: '' });
    expect(normalizeAlbumInfo({ names: '  ', dateIso: '', place: ' ' })).toBeUndefined();
    const clean = { names: 'Ana', dateIso: '2024-05-01', place: 'Lisboa' };
    expect(normalizeAlbumInfo(clean)).toBe(clean);
  });
});

describe('lab selection and sharpening', () => {
  it('derives the selection from a lab profile id and maps it back', () => {
    const custom = labSelectionFromProfileId('my-lab');
    expect(custom).toMatchObject({ catalogId: 'custom', labId: 'my-lab', productId: 'my-lab', sizeId: 'default', paperId: 'standard' });
    expect(profileIdFromLabSelection(custom)).toBe('my-lab');
    expect(profileIdFromLabSelection(labSelectionFromProfileId('folioharbor-30x30-jpeg'))).toBe('folioharbor-30x30-jpeg');
    expect(effectiveLabSelection({ ...album(), labProfileId: 'my-lab' })).toEqual(custom);
    expect(effectiveLabSelection(album())).toBeNull();
  });

  it('lets a valid album sharpening win over the paper, even when it is off', () => {
    const off = {
      ...album(),
      settings: {
        ...album().settings,
        print: { labSelection: null, outputSharpening: { medium: 'off' as const, strength: 'high' as const } },
      },
    };
    expect(effectiveSharpening(off, { paperSharpening: { medium: 'glossy', strength: 'low' } })).toEqual({
      sharpening: { medium: 'off', strength: 'high' },
      source: 'album',
    });
    expect(effectiveSharpening(album(), { paperSharpening: { medium: 'glossy' } })).toEqual({
      sharpening: { medium: 'glossy', strength: 'standard' },
      source: 'paper',
    });
    expect(effectiveSharpening(null, null).source).toBe('default');
    expect(normalizeSharpening({ medium: 'velvet' })).toBeNull();
  });
});

describe('locks', () => {
  it.each([
    ['a locked spread', { locked: true, elements: [] }, 'spread-locked'],
    ['a locked photo frame', { elements: [photo('a', 'p', { locked: true })] }, 'layer-locked'],
    ['only a locked free layer', { elements: [photo('a', 'p', { locked: true, slotRole: 'free_layer' })] }, null],
  ])('%s', (_name, patch, state) => {
    expect(spreadLockState({ ...album().spreads[0], ...patch })).toBe(state);
  });

  it('maps locked spreads to their photos and protects free layers', () => {
    const a = album();
    const spreads = a.spreads.slice();
    spreads[1] = { ...spreads[1], locked: true };
    spreads[2] = { ...spreads[2], elements: [photo('a', 'p1', { locked: true }), photo('b', null), photo('c', 'p2')] };
    spreads[3] = { ...spreads[3], elements: [photo('f', 'p9', { slotRole: 'free_layer', locked: true })] };
    const b = { ...a, spreads };
    expect([...lockedSpreadMap(b)]).toEqual([
      [1, []],
      [2, ['p1', 'p2']],
    ]);
    expect([...protectedPhotoIds(b)]).toEqual(['p9']);
  });

  it('changes nothing when locking an already locked spread', () => {
    const a = setSpreadLocked(album(), 0, true);
    expect(setSpreadLocked(a, 0, true)).toBe(a);
    expect(setSpreadLocked(a, 1.5, true)).toBe(a);
    expect(setSpreadLocked(a, 0, false).spreads[0].locked).toBe(false);
  });
});

describe('the spread-count rule', () => {
  it.each([
    ['no lab rule', null, { min: 1, max: 40, recommendedMin: 10, recommendedMax: 25, narrowedByLab: false }],
    [
      '20 to 80 pages in steps of 4',
      { min: 20, max: 80, step: 4 },
      { min: 10, max: 40, recommendedMin: 10, recommendedMax: 24, narrowedByLab: true, pageStep: 4, pageAnchor: 20 },
    ],
    [
      '3 to 5 pages in steps of 7',
      { min: 3, max: 5, step: 7 },
      { min: 2, max: 2, recommendedMin: 2, recommendedMax: 2, narrowedByLab: true },
    ],
    [
      '4 to 100 pages, default step',
      { min: 4, max: 100 },
      { min: 2, max: 40, recommendedMin: 10, recommendedMax: 25, narrowedByLab: true },
    ],
  ])('%s', (_name, pageRule, rule) => {
    expect(spreadCountRule(pageRule)).toEqual(rule);
  });

  it('finds bindable counts, preferring the upward one', () => {
    const rule = spreadCountRule({ min: 20, max: 60, step: 4 });
    expect(nearestBindableSpreadCount(rule, 11)).toBe(12);
    expect(clampSpreadCount(rule, 55)).toBe(30);
    expect(clampSpreadCount(rule, Number.NaN)).toBe(10);
    expect(pageStepNotice(rule, 11)).toEqual({ key: 'spread.notice.step', params: { step: 4, pages: 22, lower: 10, upper: 12 } });
    expect(pageStepNotice(rule, 12)).toBeNull();
  });

  it('adds spread_4_r2 after spread_1, spread_2 and spread_4, numbered 4 with pages 7 and 8', () => {
    const a = album(6);
    const b = { ...a, spreads: a.spreads.map((s, i) => (i === 2 ? { ...s, id: 'spread_4' } : s)) };
    const result = addSpread(b, DEFAULT_SPREAD_RULE);
    if (!result.ok) throw new Error(result.error);
    const added = result.value.album.spreads[3];
    expect([added.id, added.spreadNumber, added.leftPage?.pageNumber, added.rightPage?.pageNumber]).toEqual(['spread_4_r2', 4, 7, 8]);
    expect(result.value.activeIndex).toBe(3);
    expect(result.value.album.settings.pageCount).toBe(8);
    expect(result.value.album.spreads[0]).toBe(b.spreads[0]);
  });

  it.each([
    ['add at the limit', (a: Album) => addSpread(a, { ...DEFAULT_SPREAD_RULE, max: 10 }), 'spread_limit_reached'],
    ['remove at the minimum', (a: Album) => removeEmptyLastSpread(a, { ...DEFAULT_SPREAD_RULE, min: 10 }), 'spread_minimum_reached'],
    [
      'remove a non-empty last spread',
      (a: Album) => removeEmptyLastSpread(withLast(a, { elements: [photo('t', null, { kind: 'text' })] }), DEFAULT_SPREAD_RULE),
      'last_spread_not_empty',
    ],
    [
      'remove a locked, non-empty last spread',
      (a: Album) => removeEmptyLastSpread(withLast(a, { locked: true, elements: [photo('t', null)] }), DEFAULT_SPREAD_RULE),
      'spread_locked',
    ],
    [
      'delete a spread holding a locked photo frame',
      (a: Album) => deleteSpread(withLast(a, { elements: [photo('t', 'p', { locked: true })] }), 9, DEFAULT_SPREAD_RULE),
      'spread_locked',
    ],
  ])('refuses to %s', (_name, run, code) => {
    const result = run(album());
    expect(result).toEqual({ ok: false, error: code });
  });

  it('deletes the middle of five spreads: page count 8, pages 1 to 8, the next spread active', () => {
    const result = deleteSpread(album(10), 2, DEFAULT_SPREAD_RULE);
    if (!result.ok) throw new Error(result.error);
    const { album: b, activeIndex } = result.value;
    expect(b.spreads.map((s) => s.id)).toEqual(['spread_1', 'spread_2', 'spread_4', 'spread_5']);
    expect(b.settings.pageCount).toBe(8);
    expect(b.spreads.flatMap((s) => [s.leftPage?.pageNumber, s.rightPage?.pageNumber])).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(activeIndex).toBe(2);
  });

  it('lowers the page count by one when a single-page spread is deleted', () => {
    const result = deleteSpread(album(11), 5, DEFAULT_SPREAD_RULE);
    expect(result.ok && result.value.album.settings.pageCount).toBe(10);
  });
});

function withLast(a: Album, patch: object): Album {
  const spreads = a.spreads.slice();
  spreads[spreads.length - 1] = { ...spreads[spreads.length - 1], ...patch };
  return { ...a, spreads };
}

// Chapter opening spreads: the hero chosen from marks, the new spread at the chapter's start with
// the title on the emptier page, one undo step each way, and the refusals that change nothing.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  createAlbumLocally,
  defaultAlbumSettings,
  DEFAULT_SPREAD_RULE,
  gridSlotImages,
  isImage,
  type Album,
  type SpreadElement,
} from '../../../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../../../state/album/documentStore';
import { hasOpening, OPENING_LABELS, openingHero, toggleChapterOpening, type OpeningContext } from './chapterOpening';
import { testFrame } from '../../../test/album';

const frame = (spread: string, photoId: string, x: number) =>
  testFrame(`${spread}_${photoId}`, photoId, { xMm: x, yMm: 40, slotRole: 'grid_slot' });

/** Six spreads, chapters at 0 and 3; spreads 3 and 4 hold photos c1..c4. */
function album(): Album {
  const a = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 12 });
  const spreads = a.spreads.map((s, i) =>
    i === 3
      ? { ...s, elements: [frame(s.id, 'c1', 20), frame(s.id, 'c2', 200)] }
      : i === 4
        ? { ...s, elements: [frame(s.id, 'c3', 20), frame(s.id, 'c4', 200)] }
        : s,
  );
  return {
    ...a,
    spreads,
    chapters: [
      { id: 'ch1', title: 'Getting Ready', firstSpreadId: a.spreads[0].id },
      { id: 'ch2', title: 'Garden', firstSpreadId: a.spreads[3].id },
    ],
  };
}

const context = (marks: [string, { flag?: string; rating?: number }][] = []): OpeningContext => ({
  rule: DEFAULT_SPREAD_RULE,
  marks: new Map(marks),
  photos: new Map([['c3', { widthPx: 4000, heightPx: 6000 }]]),
  smartCrop: false,
  suffix: () => 'x',
});
const doc = () => useAlbumDocument.getState();

beforeEach(() => resetAlbumDocument());

describe('the chapter hero', () => {
  it.each<[string, [string, { flag?: string; rating?: number }][], string]>([
    ['no marks: the first photo of the chapter', [], 'c1'],
    [
      'stars: the most stars',
      [
        ['c2', { rating: 3 }],
        ['c4', { rating: 5 }],
      ],
      'c4',
    ],
    [
      'a pick beats five stars',
      [
        ['c4', { rating: 5 }],
        ['c3', { flag: 'pick' }],
      ],
      'c3',
    ],
    [
      'a tie: the first of them',
      [
        ['c2', { rating: 4 }],
        ['c4', { rating: 4 }],
      ],
      'c2',
    ],
  ])('%s', (_name, marks, hero) => {
    expect(openingHero(album(), 'ch2', new Map(marks))).toBe(hero);
  });
});

describe('opening and closing a chapter opening', () => {
  it('adds the hero alone on a new spread at the chapter start with the title, and closing puts the album back', () => {
    const before = setAlbum(album());
    const ids = before.spreads.map((s) => s.id);
    expect(toggleChapterOpening('ch2', context([['c3', { flag: 'pick' }]]))).toBe(true);
    const opened = doc().album;
    expect(doc().lastHistoryLabel).toBe(OPENING_LABELS.open);
    expect(opened.spreads).toHaveLength(7);
    expect(opened.settings.pageCount).toBe(14);
    const opening = opened.spreads[3];
    expect(opening.id).toBe('spread_4_2');
    expect(opened.spreads.map((s) => s.spreadNumber)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(gridSlotImages(opening).map((e) => e.photoId)).toEqual(['c3']);
    expect(opened.chapters?.[1]).toMatchObject({ id: 'ch2', firstSpreadId: opening.id, openingSpreadId: opening.id });
    expect(hasOpening(opened, 'ch2')).toBe(true);
    // The title sits on the page with less photo, above everything, in the chapter's words.
    const title = opening.elements.find((e) => e.kind === 'text') as SpreadElement & { content: string };
    expect(title).toMatchObject({ id: 'text_chapter_opening_ch2_x', content: 'Garden' });
    const g = opening.geometryMm;
    const photo = opening.elements.find(isImage)!;
    const photoOnLeft = photo.xMm + photo.widthMm / 2 < g.centerFoldXMm;
    const safe = photoOnLeft ? g.rightPageSafeRectMm : g.leftPageSafeRectMm;
    expect(title.xMm).toBeCloseTo(safe.xMm + 0.08 * safe.widthMm, 3);
    expect(title.widthMm).toBeCloseTo(0.84 * safe.widthMm, 3);
    expect(title.zIndex).toBeGreaterThan(photo.zIndex);
    // The chapter's other spreads are untouched.
    expect(opened.spreads.filter((s) => s !== opening).map((s) => s.id)).toEqual(ids);

    expect(toggleChapterOpening('ch2', context())).toBe(true);
    expect(doc().lastHistoryLabel).toBe(OPENING_LABELS.close);
    const closed = doc().album;
    expect(closed.spreads.map((s) => s.id)).toEqual(ids);
    expect(closed.settings.pageCount).toBe(12);
    expect(closed.chapters?.[1]).toEqual({ id: 'ch2', title: 'Garden', firstSpreadId: ids[3] });
    undo();
    undo();
    expect(doc().album).toBe(before);
  });

  it('renames the opening title with its chapter', async () => {
    setAlbum(album());
    toggleChapterOpening('ch2', context());
    const { renameChapter } = await import('./chapterOperations');
    const renamed = renameChapter(doc().album, 'ch2', 'Reception');
    expect(renamed.spreads[3].elements.filter((e) => e.kind === 'text').map((e) => (e as { content?: string }).content)).toEqual([
      'Reception',
    ]);
  });

  it.each<[string, () => Album, string]>([
    ['a chapter without photos', () => album(), 'storyboard.notice.openingFailed'],
    [
      'an album at the spread limit',
      () => {
        const a = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 80 });
        return {
          ...a,
          spreads: a.spreads.map((s, i) => (i === 0 ? { ...s, elements: [frame(s.id, 'p', 20)] } : s)),
          chapters: [{ id: 'ch1', title: 'All', firstSpreadId: a.spreads[0].id }],
        };
      },
      'spread.notice.max',
    ],
  ])('refuses %s with an error notice and changes nothing', (_name, make, key) => {
    const before = setAlbum(make());
    expect(toggleChapterOpening('ch1', context())).toBe(false);
    expect(doc().album).toBe(before);
    expect(doc().undoStack).toHaveLength(0);
    expect(doc().notice).toMatchObject({ kind: 'error', key });
  });
});

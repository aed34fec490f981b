// The storyboard's operations: chapter edits as single undo steps (ids, boundaries, deletes,
// renames with opening titles), card sizes, the virtual rows, the occurrence marker, card drops
// and the re-flow dialog's numbers.
import { beforeEach, describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type Album, type AlbumChapter, type SpreadElement } from '../../../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../../../state/album/documentStore';
import {
  addChapterAt,
  boundarySteps,
  CHAPTER_LABELS,
  commitChapterEdit,
  deleteChapter,
  moveChapterBoundary,
  renameChapter,
  splitChapter,
} from './chapterOperations';
import { reflowCounts } from './ReflowDialog';
import {
  boardRows,
  CARD_SIZE_KEY,
  cardHeight,
  dropCard,
  markOccurrences,
  normaliseCardSize,
  occurrenceNumbers,
  openStoryboard,
  readCardSize,
  setCardSize,
  spreadGroups,
  unmarkOccurrence,
  useStoryboard,
  visibleRows,
} from './storyboardStore';

/** An album of `spreads` spreads with chapters starting at the given positions. */
function albumWith(spreads: number, starts: number[] = []): Album {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: spreads * 2 });
  const chapters: AlbumChapter[] = starts.map((at, i) => ({
    id: `ch${i + 1}`,
    title: `Chapter ${i + 1}`,
    firstSpreadId: album.spreads[at].id,
  }));
  return chapters.length ? { ...album, chapters } : album;
}

const starts = (album: Album) => (album.chapters ?? []).map((c) => [c.id, album.spreads.findIndex((s) => s.id === c.firstSpreadId)]);
const doc = () => useAlbumDocument.getState().album;

beforeEach(() => {
  localStorage.clear();
  resetAlbumDocument();
});

describe('chapter edits', () => {
  it('splits a chapter at its second spread, giving the new chapter a free id', () => {
    const album = albumWith(6, [0, 3]);
    const second = album.spreads[1].id;
    const taken = {
      ...album,
      chapters: [...(album.chapters ?? []), { id: `chapter_${second}`, title: 'Old', firstSpreadId: album.spreads[5].id }],
    };
    const split = splitChapter(taken, 'ch1', '  ');
    const made = split.chapters?.find((c) => c.firstSpreadId === second);
    expect(made).toEqual({ id: `chapter_${second}_2`, title: `chapter_${second}_2`, firstSpreadId: second });
    expect(splitChapter(albumWith(4, [0, 3]), 'ch2', 'x').chapters, 'a one-spread chapter is not split').toHaveLength(2);
  });

  it('adds a chapter on the first spread of an album without chapters, wherever the photographer stood', () => {
    const album = albumWith(5);
    const added = addChapterAt(album, 3, 'New Chapter');
    expect(starts(added)).toEqual([[`chapter_${album.spreads[0].id}`, 0]]);
    const chaptered = albumWith(5, [0, 2]);
    expect(addChapterAt(chaptered, 2, 'x'), 'a chapter already starts there').toBe(chaptered);
  });

  it('deletes the first of three chapters, the second taking over its first spread', () => {
    const album = albumWith(6, [0, 2, 4]);
    expect(starts(deleteChapter(album, 'ch1'))).toEqual([
      ['ch2', 0],
      ['ch3', 4],
    ]);
    expect(deleteChapter(albumWith(6, [0]), 'ch1').chapters, 'the only chapter').toEqual([]);
  });

  it.each([
    ['a one-spread chapter moving forward', [0, 2, 3], 'ch2', 1, [0, 2, 3]],
    ['the first chapter', [0, 3], 'ch1', 1, [0, 3]],
    ['onto the previous chapter start', [0, 1, 3], 'ch2', -1, [0, 1, 3]],
    ['a chapter moving back by one', [0, 3], 'ch2', -1, [0, 2]],
    ['a chapter moving forward by one', [0, 3], 'ch2', 1, [0, 4]],
  ] as const)('moves the boundary of %s', (_, at, id, step, expected) => {
    const moved = moveChapterBoundary(albumWith(6, [...at]), id, step);
    expect(starts(moved).map(([, i]) => i)).toEqual(expected);
  });

  it('offers back and forward only inside the neighbours', () => {
    const album = albumWith(6, [0, 2, 3]);
    expect(boundarySteps(album, 'ch1')).toEqual({ back: false, forward: false });
    expect(boundarySteps(album, 'ch2')).toEqual({ back: true, forward: false });
    expect(boundarySteps(album, 'ch3')).toEqual({ back: false, forward: true });
  });

  it('renames the opening title text that still reads the old title, and leaves reworded or locked ones', () => {
    const base = albumWith(4, [0, 2]);
    const text = (id: string, content: string, locked = false) =>
      ({ id: `text_chapter_opening_ch2_${id}`, kind: 'text', content, locked }) as unknown as SpreadElement;
    const opening = { ...base.spreads[2], elements: [text('a', 'Chapter 2'), text('b', 'Our garden'), text('c', 'Chapter 2', true)] };
    const album: Album = {
      ...base,
      spreads: base.spreads.map((s, i) => (i === 2 ? opening : s)),
      chapters: [base.chapters![0], { ...base.chapters![1], openingSpreadId: opening.id }],
    };
    const renamed = renameChapter(album, 'ch2', '  Garden ');
    expect(renamed.chapters?.[1].title).toBe('Garden');
    expect(renamed.spreads[2].elements.map((e) => (e as { content?: string }).content)).toEqual(['Garden', 'Our garden', 'Chapter 2']);
    expect(renameChapter(album, 'ch2', '   '), 'a blank title').toBe(album);
    expect(renameChapter(album, 'ch2', 'Chapter 2'), 'an unchanged title').toBe(album);
  });

  it('commits each edit as one undo step under its label, and none for an edit that changes nothing', () => {
    setAlbum(albumWith(6, [0, 2, 4]));
    const before = doc();
    expect(commitChapterEdit(before, deleteChapter(before, 'ch1'), CHAPTER_LABELS.remove)).toBe(true);
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Delete chapter');
    expect(starts(doc())).toEqual([
      ['ch2', 0],
      ['ch3', 4],
    ]);
    expect(commitChapterEdit(doc(), moveChapterBoundary(doc(), 'ch2', 1), CHAPTER_LABELS.move), 'the first chapter never moves').toBe(
      false,
    );
    const last = doc();
    expect(commitChapterEdit(last, deleteChapter(last, 'ch2'), CHAPTER_LABELS.remove)).toBe(true);
    expect(commitChapterEdit(doc(), deleteChapter(doc(), 'ch3'), CHAPTER_LABELS.remove)).toBe(true);
    expect(doc().chapters ?? [], 'deleting every chapter leaves none, not the old ones carried over').toEqual([]);
    expect(useAlbumDocument.getState().undoStack).toHaveLength(3);
    undo();
    undo();
    undo();
    expect(doc()).toBe(before);
  });
});

describe('card size', () => {
  it.each([
    ['250', 260],
    ['90', 160],
    ['abc', 240],
    ['1000', 420],
    ['', 240],
    ['330', 340],
  ])('a stored %j reads as %d', (stored, size) => {
    localStorage.setItem(CARD_SIZE_KEY, stored);
    expect(readCardSize()).toBe(size);
  });

  it('stores the normalised size on a change and reads it back when the storyboard opens', () => {
    setCardSize(305);
    expect(localStorage.getItem(CARD_SIZE_KEY)).toBe('300');
    useStoryboard.setState({ cardSize: 240, open: false });
    openStoryboard();
    expect(useStoryboard.getState()).toEqual({ open: true, cardSize: 300 });
    expect(normaliseCardSize(Number.NaN)).toBe(240);
  });
});

describe('the board', () => {
  it('groups the spreads before the first chapter, then each chapter up to the next', () => {
    const groups = spreadGroups(albumWith(8, [2, 5]));
    expect(groups.map((g) => [g.chapterId, g.start, g.end])).toEqual([
      [null, 0, 2],
      ['ch1', 2, 5],
      ['ch2', 5, 8],
    ]);
    expect(spreadGroups(albumWith(3)).map((g) => [g.chapterId, g.start, g.end])).toEqual([[null, 0, 3]]);
  });

  it('lays 60 spreads out in rows and draws only the rows near the viewport', () => {
    const groups = spreadGroups(albumWith(60, [0, 20, 40]));
    const { rows, height } = boardRows(groups, 1024, 240, 0.5);
    const cards = rows.filter((r) => r.kind === 'cards');
    expect(cards.flatMap((r) => r.indices)).toEqual(Array.from({ length: 60 }, (_, i) => i));
    expect(Math.max(...cards.map((r) => r.indices.length)), 'four 240 px cards fit 1024 px').toBe(4);
    expect(
      cards.every((r) => r.group.start <= r.indices[0] && r.indices[r.indices.length - 1] < r.group.end),
      'no row crosses a chapter',
    ).toBe(true);
    expect(cardHeight(240, 0.5)).toBe(111 + 42);
    const shown = visibleRows(rows, height / 2, 600, 0);
    expect(shown.length).toBeGreaterThan(0);
    expect(shown.length).toBeLessThan(rows.length / 3);
    expect(shown.every((r) => r.top + r.height >= height / 2 && r.top <= height / 2 + 600)).toBe(true);
  });
});

describe('the occurrence marker', () => {
  it('marks the second and later occurrences of a photo, and unmarking gives the photo back', () => {
    const marked = markOccurrences(['a', 'b', 'a', 'a']);
    expect(marked).toEqual(['a', 'b', 'a__occurrence_2', 'a__occurrence_3']);
    expect(new Set(marked).size).toBe(4);
    expect(marked.map(unmarkOccurrence)).toEqual(['a', 'b', 'a', 'a']);
    expect(unmarkOccurrence('x__occurrence_'), 'no number, no marker').toBe('x__occurrence_');
    expect(occurrenceNumbers(['a', 'b', 'a'])).toEqual([1, 1, 2]);
  });
});

describe('card drops', () => {
  it('does nothing for a card dropped on itself, and swaps with Cmd in one step', () => {
    setAlbum(albumWith(5));
    const ids = doc().spreads.map((s) => s.id);
    expect(dropCard(doc(), 2, 2, true).ok).toBe(true);
    expect(useAlbumDocument.getState().undoStack).toHaveLength(0);
    expect(dropCard(doc(), 1, 3, true).ok).toBe(true);
    expect(doc().spreads.map((s) => s.id)).toEqual([ids[0], ids[3], ids[2], ids[1], ids[4]]);
    expect(useAlbumDocument.getState().undoStack).toHaveLength(1);
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Swap spreads');
  });

  it('moves a spread to the card it is dropped on, and undo puts it back', () => {
    setAlbum(albumWith(5));
    const before = doc();
    const ids = before.spreads.map((s) => s.id);
    expect(dropCard(doc(), 0, 3, false).ok).toBe(true);
    expect(doc().spreads.map((s) => s.id)).toEqual([ids[1], ids[2], ids[3], ids[0], ids[4]]);
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Reorder spreads');
    undo();
    expect(doc()).toBe(before);
  });

  it('refuses to move or swap a locked spread with the catalog message', () => {
    const album = albumWith(4);
    setAlbum({ ...album, spreads: album.spreads.map((s, i) => (i === 2 ? { ...s, locked: true } : s)) });
    const before = doc();
    const result = dropCard(doc(), 2, 0, false);
    expect(result).toEqual({ ok: false, error: 'A locked spread can’t be moved or swapped. Unlock it first.' });
    expect(dropCard(doc(), 0, 2, true).ok).toBe(false);
    expect(useAlbumDocument.getState().notice?.key).toBe('storyboard.notice.lockedMove');
    expect(doc()).toBe(before);
  });
});

describe('the re-flow dialog numbers', () => {
  it.each([
    [7, 10, { from: 8, count: 2, untouched: 7 }],
    [9, 10, { from: 10, count: 0, untouched: 9 }],
    [0, 1, { from: 1, count: 0, untouched: 0 }],
  ])('target %d of %d spreads', (target, spreads, expected) => {
    expect(reflowCounts(target, spreads)).toEqual(expected);
  });
});

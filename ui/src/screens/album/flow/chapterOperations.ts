// Chapter edits: rename, move a chapter's first spread by one, split, add at a spread and
// delete. Each is a pure change of the album (the same album when nothing is to change) and,
// through `commitChapterEdit`, one undo step with its fixed label.
import { chapterRange, normalizeChapters, nowIso, type Album, type AlbumChapter } from '../../../engine/album';
import { commitAlbumEdit } from '../../../state/album/documentStore';

export const CHAPTER_LABELS = {
  rename: 'Rename chapter',
  move: 'Move chapter boundary',
  add: 'Add chapter',
  remove: 'Delete chapter',
} as const;

export const OPENING_TEXT_PREFIX = 'text_chapter_opening_';

/** "chapter_" and the spread's id, with "_2", "_3", … while that id is taken. */
export function newChapterId(album: Album, spreadId: string): string {
  const taken = new Set((album.chapters ?? []).map((c) => c.id));
  const base = `chapter_${spreadId}`;
  if (!taken.has(base)) return base;
  let n = 2;
  while (taken.has(`${base}_${n}`)) n++;
  return `${base}_${n}`;
}

const samePlaces = (a: readonly AlbumChapter[], b: readonly AlbumChapter[]) =>
  a.length === b.length &&
  a.every(
    (c, i) =>
      c.id === b[i].id && c.title === b[i].title && c.firstSpreadId === b[i].firstSpreadId && c.openingSpreadId === b[i].openingSpreadId,
  );

/** The album with a new chapter list, normalised against its spreads; the same album when nothing moved. */
export function applyChapters(album: Album, chapters: AlbumChapter[], spreads = album.spreads): Album {
  const normalised = normalizeChapters(chapters, spreads) ?? [];
  if (spreads === album.spreads && samePlaces(normalised, album.chapters ?? [])) return album;
  // An emptied list stays an empty list, so that carrying chapters over an edit keeps it empty.
  return { ...album, updatedAtIso: nowIso(), spreads, chapters: normalised };
}

const isOpeningText = (e: { kind: string; id: string }) => e.kind === 'text' && e.id.startsWith(OPENING_TEXT_PREFIX);

export function renameChapter(album: Album, chapterId: string, title: string): Album {
  const trimmed = title.trim();
  const chapters = album.chapters ?? [];
  const chapter = chapters.find((c) => c.id === chapterId);
  if (!trimmed || !chapter || chapter.title === trimmed) return album;
  let spreads = album.spreads;
  // The opening spread's title texts follow, unless the photographer reworded or locked them.
  const range = chapterRange(album, chapterId);
  if (range && range.openingIndex !== null) {
    const opening = album.spreads[range.openingIndex];
    if (opening.locked !== true) {
      let changed = false;
      const elements = opening.elements.map((e) => {
        if (!isOpeningText(e) || e.locked || (e as { content?: unknown }).content !== chapter.title) return e;
        changed = true;
        return { ...e, content: trimmed };
      });
      if (changed) spreads = album.spreads.map((s, i) => (i === range.openingIndex ? { ...opening, elements } : s));
    }
  }
  return applyChapters(
    album,
    chapters.map((c) => (c.id === chapterId ? { ...c, title: trimmed } : c)),
    spreads,
  );
}

/** Where a chapter's boundary may go: back and forward are offered only inside its neighbours. */
export function boundarySteps(album: Album, chapterId: string): { back: boolean; forward: boolean } {
  const chapters = album.chapters ?? [];
  const index = chapters.findIndex((c) => c.id === chapterId);
  const range = chapterRange(album, chapterId);
  if (index <= 0 || !range) return { back: false, forward: false };
  const previous = chapterRange(album, chapters[index - 1].id);
  const p = previous ? previous.start : -1;
  return { back: range.start - 1 > p, forward: range.start + 1 < range.end };
}

export function moveChapterBoundary(album: Album, chapterId: string, step: 1 | -1): Album {
  const chapters = album.chapters ?? [];
  const index = chapters.findIndex((c) => c.id === chapterId);
  if (index <= 0) return album;
  const s = album.spreads.findIndex((sp) => sp.id === chapters[index].firstSpreadId);
  if (s < 0) return album;
  const startOf = (c: AlbumChapter | undefined, fallback: number) => {
    const at = c ? album.spreads.findIndex((sp) => sp.id === c.firstSpreadId) : -1;
    return at < 0 ? fallback : at;
  };
  const p = startOf(chapters[index - 1], -1);
  const n = startOf(chapters[index + 1], album.spreads.length);
  const to = s + step;
  if (to < 0 || to >= album.spreads.length || to <= p || to >= n || to === s) return album;
  return applyChapters(
    album,
    chapters.map((c, i) => (i === index ? { ...c, firstSpreadId: album.spreads[to].id } : c)),
  );
}

export function splitChapter(album: Album, chapterId: string, title: string): Album {
  const chapters = album.chapters ?? [];
  const range = chapterRange(album, chapterId);
  if (!range || range.end - range.start < 2) return album;
  const spread = album.spreads[range.start + 1];
  const id = newChapterId(album, spread.id);
  const chapter: AlbumChapter = { id, title: title.trim() || id, firstSpreadId: spread.id };
  const at = chapters.findIndex((c) => c.id === chapterId);
  return applyChapters(album, [...chapters.slice(0, at + 1), chapter, ...chapters.slice(at + 1)]);
}

/** Whether a chapter may be added at a spread: none starts there yet. */
export function canAddChapterAt(album: Album, position: number): boolean {
  const chapters = album.chapters ?? [];
  const spread = chapters.length === 0 ? album.spreads[0] : album.spreads[position];
  return !!spread && !chapters.some((c) => c.firstSpreadId === spread.id);
}

export function addChapterAt(album: Album, position: number, title: string): Album {
  const chapters = album.chapters ?? [];
  if (!canAddChapterAt(album, position)) return album;
  const spread = chapters.length === 0 ? album.spreads[0] : album.spreads[position];
  const id = newChapterId(album, spread.id);
  return applyChapters(album, [...chapters, { id, title: title.trim() || id, firstSpreadId: spread.id }]);
}

export function deleteChapter(album: Album, chapterId: string): Album {
  const chapters = album.chapters ?? [];
  const index = chapters.findIndex((c) => c.id === chapterId);
  if (index < 0) return album;
  if (chapters.length === 1) return applyChapters(album, []);
  const rest = chapters.filter((_, i) => i !== index);
  if (index === 0) rest[0] = { ...rest[0], firstSpreadId: chapters[0].firstSpreadId };
  return applyChapters(album, rest);
}

/** Commits a chapter edit as one undo step; false (and no step) when the edit changed nothing. */
export function commitChapterEdit(before: Album, next: Album, label: string): boolean {
  if (next === before) return false;
  return commitAlbumEdit(next, label);
}

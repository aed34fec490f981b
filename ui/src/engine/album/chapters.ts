// Chapters: named runs of content spreads. Ranges, the normalisation that drops what cannot
// be placed, and the reconciliation that carries chapters across an edit of the spreads.
// Unchanged lists and chapters keep their identity so that stores see no change.
import type { Album, AlbumChapter, Spread } from './types';

export interface ChapterRange {
  index: number;
  chapter: AlbumChapter;
  start: number;
  end: number;
  openingIndex: number | null;
  contentStart: number;
  firstIndex: number;
  lastIndex: number;
  groupChapters: AlbumChapter[];
  groupIndices: number[];
}

const isContent = (spread: Spread) => spread.kind !== 'cover_spread';

function contentPositions(spreads: readonly Spread[]): Map<string, number> {
  const positions = new Map<string, number>();
  let n = 0;
  for (const spread of spreads) if (isContent(spread) && !positions.has(spread.id)) positions.set(spread.id, n++);
  return positions;
}

export function chapterRange(album: Album, chapterId: string): ChapterRange | null {
  const chapters = album.chapters ?? [];
  const index = chapters.findIndex((c) => c.id === chapterId);
  if (index < 0) return null;
  const chapter = chapters[index];
  const start = album.spreads.findIndex((s) => s.id === chapter.firstSpreadId);
  if (start < 0) return null;
  let firstIndex = index;
  while (firstIndex > 0 && chapters[firstIndex - 1].firstSpreadId === chapter.firstSpreadId) firstIndex--;
  let lastIndex = index;
  while (lastIndex + 1 < chapters.length && chapters[lastIndex + 1].firstSpreadId === chapter.firstSpreadId) lastIndex++;
  const next = chapters[lastIndex + 1];
  const nextStart = next ? album.spreads.findIndex((s) => s.id === next.firstSpreadId) : -1;
  const end = next && nextStart > start ? nextStart : album.spreads.length;
  const groupChapters = chapters.slice(firstIndex, lastIndex + 1);
  const opener = groupChapters.find((c) => c.openingSpreadId);
  const openingAt = opener ? album.spreads.findIndex((s) => s.id === opener.openingSpreadId) : -1;
  const openingIndex = openingAt >= start && openingAt < end ? openingAt : null;
  return {
    index,
    chapter,
    start,
    end,
    openingIndex,
    contentStart: openingIndex !== null ? openingIndex + 1 : start,
    firstIndex,
    lastIndex,
    groupChapters,
    groupIndices: groupChapters.map((_, i) => firstIndex + i),
  };
}

export function normalizeChapters(chapters: AlbumChapter[] | undefined, spreads: readonly Spread[]): AlbumChapter[] | undefined {
  if (!chapters || chapters.length === 0) return chapters;
  const positions = contentPositions(spreads);
  const seen = new Set<string>();
  const kept: AlbumChapter[] = [];
  for (const chapter of chapters) {
    if (!chapter.id || seen.has(chapter.id) || !positions.has(chapter.firstSpreadId)) continue;
    seen.add(chapter.id);
    kept.push(chapter);
  }
  const sorted = kept
    .map((chapter, order) => ({ chapter, order, at: positions.get(chapter.firstSpreadId) as number }))
    .sort((a, b) => a.at - b.at || a.order - b.order);
  const total = positions.size;
  const result = sorted.map(({ chapter, at }) => {
    if (chapter.openingSpreadId === undefined) return chapter;
    const later = sorted.find((other) => other.at > at);
    const spanEnd = later ? later.at : total;
    const opening = positions.get(chapter.openingSpreadId);
    if (opening !== undefined && opening >= at && opening < spanEnd) return chapter;
    const { openingSpreadId: _dropped, ...rest } = chapter;
    return rest;
  });
  const same = result.length === chapters.length && result.every((c, i) => c === chapters[i]);
  return same ? chapters : result;
}

function firstContentId(spreads: readonly Spread[]): string | undefined {
  return spreads.find(isContent)?.id;
}

function withChapters(album: Album, chapters: AlbumChapter[] | undefined): Album {
  if (chapters === album.chapters) return album;
  if (chapters === undefined) {
    const { chapters: _gone, ...rest } = album;
    return rest as Album;
  }
  return { ...album, chapters };
}

/** The album after an edit, with the chapters of the album before carried over. */
export function reconcileChapters(before: Album, after: Album): Album {
  const old = before.chapters;
  if (!old || old.length === 0 || before.id !== after.id) return after;
  if (after.chapters !== undefined && after.chapters !== old) {
    return withChapters(after, normalizeChapters(after.chapters, after.spreads));
  }
  const oldPositions = contentPositions(before.spreads);
  const newPositions = contentPositions(after.spreads);
  const oldContent = before.spreads.filter(isContent).map((s) => s.id);
  const ordered = old
    .map((chapter, order) => ({ chapter, order, at: oldPositions.get(chapter.firstSpreadId) }))
    .filter((entry): entry is { chapter: AlbumChapter; order: number; at: number } => entry.at !== undefined)
    .sort((a, b) => a.at - b.at || a.order - b.order);
  const carried: AlbumChapter[] = [];
  for (const { chapter, at } of ordered) {
    const later = ordered.find((other) => other.at > at);
    const spanEnd = later ? later.at : oldContent.length;
    let start: string | undefined = chapter.firstSpreadId;
    if (!newPositions.has(start)) start = oldContent.slice(at, spanEnd).find((id) => newPositions.has(id));
    if (start === undefined) continue;
    const keepOpening = chapter.openingSpreadId !== undefined && newPositions.has(chapter.openingSpreadId);
    if (start === chapter.firstSpreadId && (keepOpening || chapter.openingSpreadId === undefined)) {
      carried.push(chapter);
      continue;
    }
    const { openingSpreadId: _o, ...rest } = chapter;
    carried.push({ ...rest, firstSpreadId: start, ...(keepOpening ? { openingSpreadId: chapter.openingSpreadId } : {}) });
  }
  let list = normalizeChapters(carried, after.spreads) ?? carried;
  // The first chapter follows the first content spread.
  const oldFirst = firstContentId(before.spreads);
  const newFirst = firstContentId(after.spreads);
  const sorted0 = ordered[0]?.chapter;
  if (sorted0 && old[0].firstSpreadId === oldFirst && list.length > 0 && newFirst && list[0].firstSpreadId !== newFirst) {
    list = [{ ...list[0], firstSpreadId: newFirst }, ...list.slice(1)];
  }
  const current = after.chapters ?? old;
  const same = list.length === current.length && list.every((c, i) => c === current[i]);
  return same ? withChapters(after, current) : withChapters(after, list);
}

/** The photos placed in the chapter that contains a spread position, or null. */
export function chapterPhotoIds(album: Album, position: number): Set<string> | null {
  if (!Number.isInteger(position) || !album.chapters?.length) return null;
  for (const chapter of album.chapters) {
    const range = chapterRange(album, chapter.id);
    if (!range || range.start > position || range.end <= position) continue;
    const ids = new Set<string>();
    for (const spread of album.spreads.slice(range.start, range.end)) {
      for (const e of spread.elements) if (e.kind === 'image' && typeof e.photoId === 'string' && e.photoId) ids.add(e.photoId);
    }
    return ids;
  }
  return null;
}

// Moving and swapping spreads: pages are renumbered and chapters carried over.
import { normalizeChapters } from './chapters';
import { spreadLockState } from './locks';
import { renumberPages } from './pages';
import type { Album, AlbumChapter } from './types';

const validIndex = (album: Album, i: number) => Number.isInteger(i) && i >= 0 && i < album.spreads.length;
const isContent = (kind: string) => kind !== 'cover_spread';

function withList(album: Album, chapters: AlbumChapter[] | undefined): Album {
  return chapters === undefined || chapters === album.chapters ? album : { ...album, chapters };
}

/** The first chapter follows the first content spread of the new order. */
function firstFollows(before: Album, after: Album): Album {
  const list = after.chapters;
  if (!list?.length) return after;
  const oldFirst = before.spreads.find((s) => isContent(s.kind))?.id;
  const newFirst = after.spreads.find((s) => isContent(s.kind))?.id;
  if (before.chapters?.[0]?.firstSpreadId !== oldFirst || !newFirst || list[0].firstSpreadId === newFirst) return after;
  return { ...after, chapters: [{ ...list[0], firstSpreadId: newFirst }, ...list.slice(1)] };
}

export function moveSpread(album: Album, from: number, to: number): Album {
  if (!validIndex(album, from) || !validIndex(album, to) || from === to) return album;
  const spreads = album.spreads.slice();
  const [moved] = spreads.splice(from, 1);
  spreads.splice(to, 0, moved);
  const renumbered = renumberPages(album, spreads);
  if (!album.chapters) return renumbered;
  return firstFollows(album, withList(renumbered, normalizeChapters(album.chapters, renumbered.spreads)));
}

/** Swaps two spreads; chapter starts keep their positions. Nothing happens when either is locked. */
export function swapSpreads(album: Album, a: number, b: number): Album {
  if (!validIndex(album, a) || !validIndex(album, b) || a === b) return album;
  if (spreadLockState(album.spreads[a]) !== null || spreadLockState(album.spreads[b]) !== null) return album;
  const spreads = album.spreads.slice();
  [spreads[a], spreads[b]] = [spreads[b], spreads[a]];
  const renumbered = renumberPages(album, spreads);
  if (!album.chapters) return renumbered;
  const position = new Map(album.spreads.map((s, i) => [s.id, i]));
  const moved = album.chapters.map((c) => {
    const at = position.get(c.firstSpreadId);
    const id = at === undefined ? c.firstSpreadId : renumbered.spreads[at].id;
    return id === c.firstSpreadId ? c : { ...c, firstSpreadId: id };
  });
  return withList(renumbered, normalizeChapters(moved, renumbered.spreads));
}

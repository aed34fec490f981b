// The storyboard's state and arithmetic: whether it is open, the stored card size, the spread
// groups under their chapters, the rows a virtual list lays them out in, the drop a dragged
// card makes, and the occurrence marker that lets one photo stand twice in a layout request.
import { create } from 'zustand';
import { chapterRange, spreadLockState, type Album } from '../../../engine/album';
import { fail, ok, type Result } from '../../../engine/album';
import { t } from '../../../i18n';
import { reorderSpreads, swapSpreads } from '../../../state/album/albumOperations';
import { showNotice } from '../../../state/album/documentStore';

export const CARD_SIZE_KEY = 'folioharbor:storyboardCardSize';
export const CARD_SIZE = { min: 160, max: 420, step: 20, initial: 240 } as const;

/** A card size as stored: whole, within 160..420, on a step of 20; 240 for anything else. */
export function normaliseCardSize(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  if (!Number.isFinite(n)) return CARD_SIZE.initial;
  const clamped = Math.min(CARD_SIZE.max, Math.max(CARD_SIZE.min, Math.round(n)));
  return Math.round(clamped / CARD_SIZE.step) * CARD_SIZE.step;
}

export function readCardSize(): number {
  try {
    return normaliseCardSize(localStorage.getItem(CARD_SIZE_KEY));
  } catch {
    return CARD_SIZE.initial;
  }
}

interface StoryboardState {
  open: boolean;
  cardSize: number;
}

export const useStoryboard = create<StoryboardState>(() => ({ open: false, cardSize: CARD_SIZE.initial }));

export function openStoryboard(): void {
  useStoryboard.setState({ open: true, cardSize: readCardSize() });
}
export function closeStoryboard(): void {
  useStoryboard.setState({ open: false });
}
export function toggleStoryboard(): void {
  if (useStoryboard.getState().open) closeStoryboard();
  else openStoryboard();
}

export function setCardSize(value: number): void {
  const size = normaliseCardSize(value);
  useStoryboard.setState({ cardSize: size });
  try {
    localStorage.setItem(CARD_SIZE_KEY, String(size));
  } catch {
    // Storage that refuses only forgets the size.
  }
}

export interface SpreadGroup {
  /** The chapter heading the group, or null for the spreads before the first chapter. */
  chapterId: string | null;
  title: string;
  start: number;
  end: number;
}

/** The spreads before the first chapter (when any), then each chapter up to the next one's start. */
export function spreadGroups(album: Album): SpreadGroup[] {
  const starts = (album.chapters ?? [])
    .map((c) => ({ c, range: chapterRange(album, c.id) }))
    .filter((x): x is { c: (typeof x)['c']; range: NonNullable<(typeof x)['range']> } => x.range !== null)
    .sort((a, b) => a.range.start - b.range.start);
  const groups: SpreadGroup[] = [];
  const first = starts.length ? starts[0].range.start : album.spreads.length;
  if (first > 0 || starts.length === 0) groups.push({ chapterId: null, title: '', start: 0, end: first });
  starts.forEach(({ c, range }, i) => {
    const end = i + 1 < starts.length ? starts[i + 1].range.start : album.spreads.length;
    groups.push({ chapterId: c.id, title: c.title || c.id, start: range.start, end });
  });
  return groups;
}

export interface BoardRow {
  kind: 'group' | 'cards';
  top: number;
  height: number;
  group: SpreadGroup;
  /** Spread indices of a card row. */
  indices: number[];
}

export const GROUP_HEADER_PX = 34;
export const ROW_GAP_PX = 12;
const CARD_CHROME_PX = 16 + 26;

/** The height of a card whose preview is (size − 18) wide at the spread's trim aspect (height / width). */
export function cardHeight(size: number, aspect: number): number {
  return Math.round((size - 18) * aspect) + CARD_CHROME_PX;
}

/** The rows of the board for a width: group headings and rows of cards, each with its top. */
export function boardRows(
  groups: readonly SpreadGroup[],
  widthPx: number,
  size: number,
  aspect: number,
): { rows: BoardRow[]; height: number } {
  const perRow = Math.max(1, Math.floor((widthPx - 24 + ROW_GAP_PX) / (size + ROW_GAP_PX)));
  const h = cardHeight(size, aspect);
  const rows: BoardRow[] = [];
  let top = 8;
  for (const group of groups) {
    rows.push({ kind: 'group', top, height: GROUP_HEADER_PX, group, indices: [] });
    top += GROUP_HEADER_PX;
    for (let i = group.start; i < group.end; i += perRow) {
      const indices = Array.from({ length: Math.min(perRow, group.end - i) }, (_, k) => i + k);
      rows.push({ kind: 'cards', top, height: h, group, indices });
      top += h + ROW_GAP_PX;
    }
  }
  return { rows, height: top + 8 };
}

/** The rows that meet the viewport, with a margin above and below. */
export function visibleRows(rows: readonly BoardRow[], scrollTop: number, viewHeight: number, overscanPx = 400): BoardRow[] {
  const from = scrollTop - overscanPx;
  const to = scrollTop + viewHeight + overscanPx;
  return rows.filter((r) => r.top + r.height >= from && r.top <= to);
}

export const OCCURRENCE_MARKER = '__occurrence_';

/** The ids for a layout request: a photo's second and later occurrences get the marker and a number. */
export function markOccurrences(ids: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return ids.map((id) => {
    const n = (seen.get(id) ?? 0) + 1;
    seen.set(id, n);
    return n === 1 ? id : `${id}${OCCURRENCE_MARKER}${n}`;
  });
}

/** The photo id behind a marked id. */
export function unmarkOccurrence(id: string): string {
  const at = id.lastIndexOf(OCCURRENCE_MARKER);
  return at > 0 && /^\d+$/.test(id.slice(at + OCCURRENCE_MARKER.length)) ? id.slice(0, at) : id;
}

/** How many times each photo stands on a spread's grid photos before this one: 1 for the first. */
export function occurrenceNumbers(ids: readonly string[]): number[] {
  const seen = new Map<string, number>();
  return ids.map((id) => {
    const n = (seen.get(id) ?? 0) + 1;
    seen.set(id, n);
    return n;
  });
}

export type CardDrop = 'none' | 'insert' | 'swap' | 'locked';

/** What dropping spread card `from` on card `to` does (Cmd or Ctrl held: a swap). */
export function cardDrop(album: Album, from: number, to: number, swap: boolean): CardDrop {
  if (from === to || !album.spreads[from] || !album.spreads[to]) return 'none';
  if (spreadLockState(album.spreads[from]) !== null || spreadLockState(album.spreads[to]) !== null) return 'locked';
  return swap ? 'swap' : 'insert';
}

/** Drops a spread card: "Reorder spreads" or "Swap spreads", one undo step; a lock refuses. */
export function dropCard(album: Album, from: number, to: number, swap: boolean): Result<undefined> {
  const drop = cardDrop(album, from, to, swap);
  if (drop === 'none') return ok(undefined);
  if (drop === 'locked') {
    showNotice({ kind: 'error', key: 'storyboard.notice.lockedMove' });
    return fail(t('storyboard.notice.lockedMove'));
  }
  const result = drop === 'swap' ? swapSpreads(from, to) : reorderSpreads(from, to);
  return result.ok ? ok(undefined) : result;
}

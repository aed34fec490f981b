// Pages: making them, and renumbering a spread list after spreads were added, removed or
// moved. An already numbered spread stays the very same object.
import type { Album, AlbumSettings, Page, Spread } from './types';
import { nowIso } from './types';

export function makePage(settings: AlbumSettings, pageNumber: number, side: Page['side']): Page {
  return {
    id: `page_${pageNumber}`,
    pageNumber,
    side,
    kind: 'inner',
    dimensions: { ...settings.pageDimensions },
    backgroundColor: settings.backgroundColor,
  };
}

function samePage(a: Page | null | undefined, b: Page | null): boolean {
  if (!a || !b) return !a && !b;
  return (
    a.id === b.id &&
    a.pageNumber === b.pageNumber &&
    a.side === b.side &&
    a.kind === b.kind &&
    a.backgroundColor === b.backgroundColor &&
    a.dimensions?.widthMm === b.dimensions.widthMm &&
    a.dimensions?.heightMm === b.dimensions.heightMm
  );
}

function renumberSpread(album: Album, spread: Spread, i: number, pageCount: number): Spread {
  const leftNumber = 2 * i + 1;
  const rightNumber = 2 * i + 2;
  const oldLeft = spread.leftPage ?? null;
  const oldRight = spread.rightPage ?? null;
  const colour = oldLeft?.backgroundColor ?? oldRight?.backgroundColor ?? album.settings.backgroundColor;
  const left: Page = {
    id: `page_${leftNumber}`,
    pageNumber: leftNumber,
    side: 'left',
    kind: oldLeft?.kind ?? 'inner',
    dimensions: oldLeft?.dimensions ? { ...oldLeft.dimensions } : { ...album.settings.pageDimensions },
    backgroundColor: oldLeft?.backgroundColor ?? colour,
  };
  const right: Page | null =
    rightNumber <= pageCount
      ? {
          id: `page_${rightNumber}`,
          pageNumber: rightNumber,
          side: 'right',
          kind: oldRight?.kind ?? left.kind,
          dimensions: oldRight?.dimensions ? { ...oldRight.dimensions } : { ...left.dimensions },
          backgroundColor: oldRight?.backgroundColor ?? colour,
        }
      : null;
  if (spread.spreadIndex === i && spread.spreadNumber === i + 1 && samePage(oldLeft, left) && samePage(oldRight, right)) {
    return spread;
  }
  return { ...spread, spreadIndex: i, spreadNumber: i + 1, leftPage: left, rightPage: right };
}

/** The album with `spreads` renumbered, its page count set and its update time stamped. */
export function renumberPages(album: Album, spreads: readonly Spread[], pageCount = album.settings.pageCount): Album {
  const next = spreads.map((spread, i) => renumberSpread(album, spread, i, pageCount));
  return { ...album, spreads: next, settings: { ...album.settings, pageCount }, updatedAtIso: nowIso() };
}

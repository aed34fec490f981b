// The library's visible list: the browser's search, format, orientation and usage filters and
// the marks filter, then the sort (names with numeric collation, so IMG_2 comes before
// IMG_10), and the grid's geometry.
import type { CullingFilter, MarkEntry } from './cullingStore';
import type { PhotoLibraryState } from './libraryStore';
import type { LibraryPhoto } from './photos';

// Made on first use: a collator costs milliseconds to build, and the page's start-up need not pay them.
let collator: Intl.Collator | null = null;
export const compareNames = (a: string, b: string) =>
  (collator ??= new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' })).compare(a, b);

/** The marks filter for one photo; `hideRejected` drops rejected photos first. */
export function passesMarks(entry: MarkEntry | undefined, filter: CullingFilter, hideRejected = false): boolean {
  const flag = entry?.flag ?? 'none';
  if (hideRejected && flag === 'reject') return false;
  if (filter.minRating > 0) {
    const rating = entry?.rating ?? 0;
    if (filter.exactRating ? rating !== filter.minRating : rating < filter.minRating) return false;
  }
  if (filter.labels.length > 0 && !(entry?.colorLabel && filter.labels.includes(entry.colorLabel))) return false;
  if (filter.flag === 'pick') return flag === 'pick';
  if (filter.flag === 'reject') return flag === 'reject';
  if (filter.flag === 'unflagged') return flag === 'none';
  return true;
}

export interface VisibleInputs {
  library: Pick<
    PhotoLibraryState,
    'assets' | 'searchQuery' | 'orientationFilter' | 'formatFilter' | 'usageFilter' | 'sortField' | 'sortOrder'
  >;
  marks: ReadonlyMap<string, MarkEntry>;
  filter: CullingFilter;
  /** How often each photo is placed in the album. */
  usage?: ReadonlyMap<string, number>;
  /** The photos of the current chapter, when the current spread belongs to one. */
  chapterPhotos?: ReadonlySet<string> | null;
}

export function visiblePhotos({ library, marks, filter, usage, chapterPhotos }: VisibleInputs): LibraryPhoto[] {
  const query = library.searchQuery.trim().toLowerCase();
  const kept = library.assets.filter((photo) => {
    if (library.orientationFilter !== 'all' && photo.orientationClass !== library.orientationFilter) return false;
    if (library.formatFilter !== 'all' && photo.format !== library.formatFilter) return false;
    if (query && !photo.fileName.toLowerCase().includes(query)) return false;
    const used = (usage?.get(photo.id) ?? 0) > 0;
    if (library.usageFilter === 'used' && !used) return false;
    if (library.usageFilter === 'unused' && used) return false;
    if (library.usageFilter === 'chapter' && chapterPhotos && !chapterPhotos.has(photo.id)) return false;
    return passesMarks(marks.get(photo.id), filter);
  });
  const d = library.sortOrder === 'asc' ? 1 : -1;
  const byName = (a: LibraryPhoto, b: LibraryPhoto) => compareNames(a.fileName, b.fileName);
  const order: Record<PhotoLibraryState['sortField'], (a: LibraryPhoto, b: LibraryPhoto) => number> = {
    fileName: (a, b) => byName(a, b) * d,
    capturedAt: (a, b) => {
      const x = a.capturedAtIso ?? '';
      const y = b.capturedAtIso ?? '';
      return (x < y ? -1 : x > y ? 1 : 0) * d || byName(a, b) * d;
    },
    aspectRatio: (a, b) => ((a.aspectRatio ?? 0) - (b.aspectRatio ?? 0)) * d || byName(a, b),
    fileSize: (a, b) => (a.fileSizeBytes - b.fileSizeBytes) * d || byName(a, b),
  };
  return kept.sort(order[library.sortField]);
}

/** The badge of the filter menu: one each for a format, the "used" scope, an orientation, a
 * minimum rating, a label list and a flag filter. */
export function activeFilterCount(
  library: Pick<PhotoLibraryState, 'formatFilter' | 'usageFilter' | 'orientationFilter'>,
  filter: CullingFilter,
): number {
  return [
    library.formatFilter !== 'all',
    library.usageFilter === 'used',
    library.orientationFilter !== 'all',
    filter.minRating > 0,
    filter.labels.length > 0,
    filter.flag !== 'all',
  ].filter(Boolean).length;
}

export const GRID_PADDING = 12;
export const GRID_GAP = 6;
const MIN_COLUMNS = 3;
const MIN_CELL = 56;
const OVERSCAN_ROWS = 3;

export interface GridGeometry {
  columns: number;
  cell: number;
  stride: number;
  rows: number;
  contentHeight: number;
}

export function gridGeometry(width: number, height: number, sizePx: number, count: number): GridGeometry {
  const w = Math.max(1, Math.round(width));
  const inner = w - 2 * GRID_PADDING;
  const columns = Math.max(MIN_COLUMNS, Math.floor((inner + GRID_GAP) / (sizePx + GRID_GAP)));
  const cell = Math.max(MIN_CELL, Math.floor((inner - (columns - 1) * GRID_GAP) / columns));
  const stride = cell + GRID_GAP;
  const rows = Math.ceil(count / columns);
  const contentHeight = Math.max(height, rows > 0 ? rows * stride + 2 * GRID_PADDING - GRID_GAP : 0);
  return { columns, cell, stride, rows, contentHeight };
}

/** The rows to render for a scroll position: the visible ones and three on either side. */
export function renderedRows(geometry: GridGeometry, scrollTop: number, height: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / geometry.stride) - OVERSCAN_ROWS);
  const last = Math.min(geometry.rows, Math.ceil((scrollTop + height) / geometry.stride) + OVERSCAN_ROWS);
  return [first, last];
}

export function cellPosition(geometry: GridGeometry, index: number): { top: number; left: number } {
  return {
    top: GRID_PADDING + Math.floor(index / geometry.columns) * geometry.stride,
    left: GRID_PADDING + (index % geometry.columns) * geometry.stride,
  };
}

export interface ContentRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The indices of the cells a marquee overlaps strictly (touching edges do not count); a
 * rectangle without width or height selects nothing. */
export function cellsInRect(geometry: GridGeometry, count: number, rect: ContentRect): number[] {
  const left = Math.min(rect.left, rect.right);
  const right = Math.max(rect.left, rect.right);
  const top = Math.min(rect.top, rect.bottom);
  const bottom = Math.max(rect.top, rect.bottom);
  if (right - left <= 0 || bottom - top <= 0 || count === 0) return [];
  const hits: number[] = [];
  const firstRow = Math.max(0, Math.floor((top - GRID_PADDING) / geometry.stride));
  const lastRow = Math.min(geometry.rows - 1, Math.floor((bottom - GRID_PADDING) / geometry.stride));
  for (let row = firstRow; row <= lastRow; row++) {
    const y = GRID_PADDING + row * geometry.stride;
    if (!(y < bottom && y + geometry.cell > top)) continue;
    for (let column = 0; column < geometry.columns; column++) {
      const index = row * geometry.columns + column;
      if (index >= count) break;
      const x = GRID_PADDING + column * geometry.stride;
      if (x < right && x + geometry.cell > left) hits.push(index);
    }
  }
  return hits;
}

// The library browser: grid geometry and virtualisation, the visible list's filters and
// sort, scan events, selection, and culling keys on the grid.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { culling, DEFAULT_FILTER } from '../../state/library/cullingStore';
import { markForKey } from './cullingKeys';
import { LibraryPane } from './LibraryPane';
import { handleScanEvent, loadCollection, resetPhotoLibrary, selectPhoto, usePhotoLibrary } from '../../state/library/libraryStore';
import type { LibraryPhoto } from '../../state/library/photos';
import { gridGeometry, renderedRows, visiblePhotos } from '../../state/library/visiblePhotos';
import { testPhoto } from '../../state/library/testPhotos';

const photo = (id: string, fileName: string, extra: Partial<LibraryPhoto> = {}): LibraryPhoto =>
  testPhoto(id, { width: 300, height: 200 }, { absolutePath: `/shoot/${fileName}`, fileName, modifiedAtUnix: 0, ...extra });

beforeEach(() => {
  resetPhotoLibrary();
  culling.reset();
  culling.setFilter(DEFAULT_FILTER);
});

describe('grid geometry', () => {
  it.each([
    [1000, 72, 12, 75],
    [200, 72, 3, 56],
    [320, 200, 3, 94],
  ])('%i px wide at size %i: %i columns of %i px', (width, size, columns, cell) => {
    expect(gridGeometry(width, 680, size, 100)).toMatchObject({ columns, cell, stride: cell + 6 });
  });

  it('renders only the rows in view and three on either side, for any library size', () => {
    const g = gridGeometry(1000, 600, 72, 20_000);
    expect(g.rows).toBe(1667);
    expect(g.contentHeight).toBe(1667 * 81 + 24 - 6);
    expect(renderedRows(g, 0, 600)).toEqual([0, 11]);
    expect(renderedRows(g, 81 * 1000, 600)).toEqual([997, 1011]);
    expect(renderedRows(g, g.contentHeight, 600)).toEqual([1664, 1667]);
  });
});

describe('the visible list', () => {
  const photos = [
    photo('a', 'IMG_10.jpg', { fileSizeBytes: 5, capturedAtIso: '2024-01-01T10:00:00' }),
    photo('b', 'IMG_2.jpg', { fileSizeBytes: 5, capturedAtIso: '2024-01-01T10:00:00' }),
    photo('c', 'img_3.png', { fileSizeBytes: 9, format: 'png', orientationClass: 'portrait' }),
  ];
  const base = {
    assets: photos,
    searchQuery: '',
    orientationFilter: 'all',
    formatFilter: 'all',
    usageFilter: 'all',
    sortField: 'fileName',
    sortOrder: 'asc',
  } as const;
  const names = (list: LibraryPhoto[]) => list.map((p) => p.fileName);

  it('sorts names numerically and breaks ties as each order says', () => {
    const marks = new Map();
    expect(names(visiblePhotos({ library: base, marks, filter: DEFAULT_FILTER }))).toEqual(['IMG_2.jpg', 'img_3.png', 'IMG_10.jpg']);
    expect(names(visiblePhotos({ library: { ...base, sortField: 'fileSize', sortOrder: 'desc' }, marks, filter: DEFAULT_FILTER }))).toEqual(
      ['img_3.png', 'IMG_2.jpg', 'IMG_10.jpg'],
    );
    expect(
      names(visiblePhotos({ library: { ...base, sortField: 'capturedAt', sortOrder: 'desc' }, marks, filter: DEFAULT_FILTER })),
    ).toEqual(['IMG_10.jpg', 'IMG_2.jpg', 'img_3.png']);
  });

  it('filters by search, format, orientation and marks', () => {
    const marks = new Map([
      ['a', { ...culling.entry('a'), rating: 3, colorLabel: 'red' as const }],
      ['b', { ...culling.entry('b'), rating: 5, flag: 'reject' as const }],
    ]);
    const run = (library: object, filter = DEFAULT_FILTER) => names(visiblePhotos({ library: { ...base, ...library }, marks, filter }));
    expect(run({ searchQuery: ' IMG_1 ' })).toEqual(['IMG_10.jpg']);
    expect(run({ formatFilter: 'png' })).toEqual(['img_3.png']);
    expect(run({ orientationFilter: 'landscape' })).toEqual(['IMG_2.jpg', 'IMG_10.jpg']);
    expect(run({}, { ...DEFAULT_FILTER, minRating: 3 })).toEqual(['IMG_2.jpg', 'IMG_10.jpg']);
    expect(run({}, { ...DEFAULT_FILTER, minRating: 3, exactRating: true })).toEqual(['IMG_10.jpg']);
    expect(run({}, { ...DEFAULT_FILTER, labels: ['red'] })).toEqual(['IMG_10.jpg']);
    expect(run({}, { ...DEFAULT_FILTER, flag: 'unflagged' })).toEqual(['img_3.png', 'IMG_10.jpg']);
  });
});

describe('scan events and selection', () => {
  it('folds a scan into the library, ignores other scans and sums up what was added', () => {
    handleScanEvent({
      event: 'started',
      scanId: 7,
      folderPath: '/shoot',
      totalSupported: 3,
      skippedRawFiles: [{ fileName: 'a.NEF', extension: 'NEF', fileSizeBytes: 1 }],
      append: false,
    });
    handleScanEvent({
      event: 'batchProcessed',
      scanId: 6,
      batchAssets: [photo('z', 'z.jpg')],
      batchErrors: [],
      processedCount: 1,
      totalSupported: 1,
      cacheHits: 0,
      newlyGenerated: 1,
      rssMemoryMb: 1,
    });
    const xmp = handleScanEvent({
      event: 'batchProcessed',
      scanId: 7,
      batchAssets: [photo('a', 'a.jpg', { xmp: { rating: 4, label: null } }), photo('b', 'b.jpg')],
      batchErrors: [{ fileName: 'bad.jpg', absolutePath: '/shoot/bad.jpg', reason: 'damaged' }],
      processedCount: 3,
      totalSupported: 3,
      cacheHits: 0,
      newlyGenerated: 2,
      rssMemoryMb: 80,
    });
    expect(xmp).toEqual([
      { photoId: 'a', xmp: { rating: 4, label: null } },
      { photoId: 'b', xmp: undefined },
    ]);
    handleScanEvent({
      event: 'completed',
      scanId: 7,
      totalProcessed: 2,
      totalCacheHits: 0,
      totalNewlyGenerated: 2,
      totalErrors: 1,
      skippedRawCount: 1,
      elapsedMs: 40,
      rssMemoryMb: 80,
    });
    const state = usePhotoLibrary.getState();
    expect(state.assets.map((p) => p.id)).toEqual(['a', 'b']);
    expect(state.scanStatus).toBe('completed');
    expect(state.importSummary).toEqual({
      importedCount: 2,
      skippedRawCount: 1,
      alreadyInLibraryCount: 0,
      unreadableCount: 1,
      elapsedMs: 40,
    });
  });

  it('selects a range from the anchor, or the photo alone when the anchor is filtered out', () => {
    loadCollection(['a', 'b', 'c', 'd'].map((id) => photo(id, `${id}.jpg`)));
    selectPhoto('b', 'single', ['a', 'b', 'c', 'd']);
    selectPhoto('d', 'range', ['a', 'b', 'c', 'd']);
    expect(usePhotoLibrary.getState().selectedIds).toEqual(['b', 'c', 'd']);
    selectPhoto('a', 'single', ['a', 'b', 'c', 'd']);
    selectPhoto('d', 'range', ['c', 'd']);
    expect(usePhotoLibrary.getState().selectedIds).toEqual(['d']);
  });
});

describe('the grid', () => {
  it('renders the rows around a scroll position, and no others', () => {
    loadCollection(Array.from({ length: 20_000 }, (_, i) => photo(`p${i}`, `IMG_${String(i).padStart(5, '0')}.jpg`)));
    render(<LibraryPane />);
    const grid = screen.getByTestId('virtual-photo-grid');
    // Before the first measure the grid is 320 wide: 3 columns, a row stride of 100 px.
    grid.scrollTop = 100 * 1000;
    fireEvent.scroll(grid);
    const shown = screen.getAllByTestId(/^photo-card-\d+$/).map((c) => Number(c.dataset.testid!.slice('photo-card-'.length)));
    expect(Math.min(...shown)).toBe(997 * 3);
    expect(Math.max(...shown)).toBeLessThan(1011 * 3);
    expect(screen.queryByTestId('photo-card-0')).toBeNull();
  });

  it('renders a few cards of a 20,000-photo library and rates the selection with a key', () => {
    loadCollection(Array.from({ length: 20_000 }, (_, i) => photo(`p${i}`, `IMG_${String(i).padStart(5, '0')}.jpg`)));
    render(<LibraryPane />);
    const grid = screen.getByTestId('virtual-photo-grid');
    expect(Number(grid.getAttribute('data-rendered'))).toBeLessThan(200);
    expect(screen.getByTestId('library-count').textContent).toBe('20000');
    const img = screen.getByTestId('photo-card-0').querySelector('img')!;
    expect(img.getAttribute('src')).toBe('album-asset://localhost/thumb/fp-p0');

    fireEvent.click(screen.getByTestId('photo-card-1'));
    fireEvent.click(screen.getByTestId('photo-card-3'), { shiftKey: true });
    fireEvent.keyDown(grid, { key: '4' });
    expect(['p1', 'p2', 'p3', 'p4'].map((id) => culling.entry(id).rating)).toEqual([4, 4, 4, 0]);
    expect(screen.getByTestId('photo-card-marks-2').textContent).toContain('4');

    act(() => culling.setFilter({ minRating: 4 }));
    expect(screen.getAllByTestId(/^photo-card-\d+$/)).toHaveLength(3);
  });

  it('maps the culling keys, and a label key toggles when every target has it', () => {
    const red = { ...culling.entry('x'), colorLabel: 'red' as const };
    expect([markForKey('0', []), markForKey('5', []), markForKey('P', []), markForKey('x', []), markForKey('u', [])]).toEqual([
      { rating: 0 },
      { rating: 5 },
      { flag: 'pick' },
      { flag: 'reject' },
      { flag: 'none' },
    ]);
    expect(markForKey('6', [red, culling.entry('y')])).toEqual({ colorLabel: 'red' });
    expect(markForKey('6', [red, red])).toEqual({ colorLabel: null });
    expect(markForKey('a', [])).toBeNull();
  });
});

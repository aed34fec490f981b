// The library browser's screens beyond the grid itself: series (stacks), the marquee, the
// context menu and its targets, the large preview, the info panel, and adding to the album.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../../state/album/documentStore';
import { registerLibraryPhotos } from '../../state/album/photoSource';
import { culling, DEFAULT_FILTER, type MarkEntry } from '../../state/library/cullingStore';
import { LibraryPane } from './LibraryPane';
import {
  handleScanEvent,
  loadCollection,
  resetPhotoLibrary,
  selectPhoto,
  setScanError,
  usePhotoLibrary,
} from '../../state/library/libraryStore';
import { menuPosition } from './PhotoContextMenu';
import { fileSizeText } from './PhotoInfoPanel';
import type { LibraryPhoto } from '../../state/library/photos';
import { photoUsage, spreadsUsing } from '../../state/library/photoUsage';
import { findStacks, foldStacks, photoStacks, stackIndex } from '../../state/library/stacks';
import { cellsInRect, gridGeometry } from '../../state/library/visiblePhotos';
import { testFrame } from '../../test/album';
import { testPhoto } from '../../state/library/testPhotos';

const photo = (id: string, extra: Partial<LibraryPhoto> = {}): LibraryPhoto =>
  testPhoto(id, {}, { modifiedAtUnix: 0, cameraMake: 'Cam', cameraModel: 'One', ...extra });

const at = (second: number) => `2024:05:01 10:00:${String(second).padStart(2, '0')}`;
const marks = (entries: [string, Partial<MarkEntry>][]) => new Map(entries.map(([id, m]) => [id, { ...culling.entry(id), ...m }]));
const frame = (id: string, photoId: string) => testFrame(id, photoId);

beforeEach(() => {
  resetPhotoLibrary();
  resetAlbumDocument();
  culling.reset();
  culling.setFilter(DEFAULT_FILTER);
  photoStacks.reset();
  registerLibraryPhotos(() =>
    usePhotoLibrary
      .getState()
      .assets.map((p) => ({ id: p.id, widthPx: p.widthPx ?? 1, heightPx: p.heightPx ?? 1, capturedAtIso: p.capturedAtIso })),
  );
});

describe('series', () => {
  it('splits runs after 3 s between frames or 30 s from the first, and by camera', () => {
    const run = [0, 1, 2, 3, 4].map((s) => photo(`a${s}`, { capturedAtIso: at(s) }));
    const sixth = photo('a5', { capturedAtIso: at(31) });
    const late = photo('a6', { capturedAtIso: at(32) });
    const other = photo('b0', { capturedAtIso: at(0), cameraModel: 'Two' });
    const other2 = photo('b1', { capturedAtIso: at(0), cameraModel: 'Two' });
    const untimed = photo('c', { capturedAtIso: 'not a time' });
    const stacks = findStacks([...run, sixth, late, other, other2, untimed], new Map());
    expect(stacks.map((s) => s.memberIds)).toEqual([
      ['a0', 'a1', 'a2', 'a3', 'a4'],
      ['b0', 'b1'],
      ['a5', 'a6'],
    ]);
    expect(stacks[0].stackId).toBe('stack:a0');

    // Frames 3 s apart stay in one run until 30 s after its first; the frame at 33 s starts a new one.
    const spread = [0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33].map((s) => photo(`s${s}`, { capturedAtIso: at(s) }));
    expect(findStacks(spread, new Map()).map((s) => s.count)).toEqual([11]);
  });

  it('splits frames that look different and keeps those whose prints are close', () => {
    const list = [0, 1, 2].map((s) => photo(`p${s}`, { capturedAtIso: at(s) }));
    const prints = new Map<string, number[]>([
      ['p0', [1, 0]],
      ['p1', [0.9, 0.1]],
      ['p2', [0, 1]],
    ]);
    expect(findStacks(list, new Map(), prints).map((s) => s.memberIds)).toEqual([['p0', 'p1']]);
  });

  it('shows the best-marked frame that is not rejected, the first when all are rejected, and folds the rest', () => {
    const list = [0, 1, 2].map((s) => photo(`p${s}`, { capturedAtIso: at(s) }));
    const cases: [[string, Partial<MarkEntry>][], string][] = [
      [[], 'p0'],
      [
        [
          ['p1', { rating: 5 }],
          ['p2', { flag: 'pick' }],
        ],
        'p2',
      ],
      [
        [
          ['p2', { flag: 'pick', rating: 3 }],
          ['p1', { flag: 'pick', rating: 3 }],
        ],
        'p1',
      ],
      [
        [
          ['p0', { flag: 'reject', rating: 5 }],
          ['p1', { rating: 1 }],
        ],
        'p1',
      ],
      [
        [
          ['p0', { flag: 'reject' }],
          ['p1', { flag: 'reject' }],
          ['p2', { flag: 'reject' }],
        ],
        'p0',
      ],
    ];
    for (const [entries, hero] of cases) expect(findStacks(list, marks(entries))[0].heroId).toBe(hero);
    const index = stackIndex(findStacks(list, marks([['p1', { rating: 2 }]])));
    expect(foldStacks(list, index, null).map((p) => p.id)).toEqual(['p1']);
    expect(foldStacks(list, index, 'stack:p0').map((p) => p.id)).toEqual(['p0', 'p1', 'p2']);
  });

  it('folds the grid when series are on, opens one with its badge, and picks a frame for the whole series in one step', () => {
    loadCollection([
      photo('p0', { capturedAtIso: at(0) }),
      photo('p1', { capturedAtIso: at(1) }),
      photo('p2', { capturedAtIso: at(2) }),
      photo('q'),
    ]);
    render(<LibraryPane />);
    expect(screen.getAllByTestId(/^photo-card-\d+$/)).toHaveLength(4);
    fireEvent.click(screen.getByTestId('library-stack-toggle'));
    expect(screen.getAllByTestId(/^photo-card-\d+$/).map((c) => c.dataset.photoId)).toEqual(['p0', 'q']);
    fireEvent.click(screen.getByTestId('photo-card-stack-0'));
    expect(screen.getAllByTestId(/^photo-card-\d+$/)).toHaveLength(4);
    expect(screen.getByTestId('library-stack-bar').textContent).toContain('Series: 3 frames');

    fireEvent.contextMenu(screen.getByTestId('photo-card-1'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByTestId('photo-stack-hero-action'));
    expect(['p0', 'p1', 'p2'].map((id) => culling.entry(id).flag)).toEqual(['reject', 'pick', 'reject']);
    expect(culling.undo()).toBe(true);
    expect(['p0', 'p1', 'p2'].map((id) => culling.entry(id).flag)).toEqual(['none', 'none', 'none']);
  });
});

describe('marquee', () => {
  const g = gridGeometry(1000, 600, 72, 30); // 12 columns of 75 px, stride 81

  it.each([
    ['one cell', { left: 20, top: 20, right: 30, bottom: 30 }, [0]],
    ['two rows of two, dragged backwards', { left: 100, top: 100, right: 20, bottom: 20 }, [0, 1, 12, 13]],
    ['the gap between cells', { left: 88, top: 10, right: 92, bottom: 500 }, []],
    ['an edge that only touches a cell', { left: 87, top: 20, right: 93, bottom: 30 }, []],
    ['no height', { left: 10, top: 20, right: 300, bottom: 20 }, []],
    ['beyond the last photo', { left: 10, top: 180, right: 990, bottom: 400 }, [24, 25, 26, 27, 28, 29]],
  ])('%s', (_name, rect, cells) => {
    expect(cellsInRect(g, 30, rect)).toEqual(cells);
  });
});

describe('context menu', () => {
  it('stays 8 px inside the window', () => {
    expect(menuPosition(100, 100, 200, 300, 1000, 800)).toEqual({ left: 100, top: 100 });
    expect(menuPosition(950, 700, 200, 300, 1000, 800)).toEqual({ left: 792, top: 492 });
    expect(menuPosition(-5, -5, 200, 300, 1000, 800)).toEqual({ left: 8, top: 8 });
  });

  it('acts on the whole selection from a selected photo, and on an unselected photo alone', () => {
    loadCollection(['a', 'b', 'c', 'd'].map((id) => photo(id)));
    render(<LibraryPane />);
    for (const id of ['a', 'b', 'c']) act(() => selectPhoto(id, 'toggle', []));
    fireEvent.contextMenu(screen.getByTestId('photo-card-1'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByTestId('photo-menu-rating-3'));
    expect(['a', 'b', 'c', 'd'].map((id) => culling.entry(id).rating)).toEqual([3, 3, 3, 0]);
    expect(screen.queryByTestId('photo-context-menu')).toBeNull();

    fireEvent.contextMenu(screen.getByTestId('photo-card-3'), { clientX: 5, clientY: 5 });
    expect(usePhotoLibrary.getState().selectedIds).toEqual(['d']);
    fireEvent.click(screen.getByTestId('photo-menu-label-purple'));
    expect(['a', 'd'].map((id) => culling.entry(id).colorLabel)).toEqual([null, 'purple']);

    // Restore brings back the three; Escape closes the menu without acting.
    fireEvent.contextMenu(screen.getByTestId('photo-card-3'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByTestId('photo-menu-restore-selection'));
    expect(usePhotoLibrary.getState().selectedIds).toEqual(['a', 'b', 'c']);
    fireEvent.contextMenu(screen.getByTestId('photo-card-0'), { clientX: 5, clientY: 5 });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('photo-context-menu')).toBeNull();
    // Without a back end for external editors the item says so instead of doing nothing.
    fireEvent.contextMenu(screen.getByTestId('photo-card-0'), { clientX: 5, clientY: 5 });
    const external = screen.getByTestId('photo-menu-edit-external') as HTMLButtonElement;
    expect(external.disabled && external.title !== '').toBe(true);
  });

  it('adds to the album and removes from it, each as one album step', () => {
    loadCollection([photo('a'), photo('b')]);
    render(<LibraryPane />);
    fireEvent.contextMenu(screen.getByTestId('photo-card-0'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByTestId('photo-menu-add'));
    const placed = () => photoUsage(useAlbumDocument.getState().album);
    expect(placed().get('a')).toBe(1);
    expect(useAlbumDocument.getState().undoStack.map((e) => e.label)).toEqual(['Add photo to spread']);
    expect(screen.getByTestId('photo-card-usage-0').textContent).toBe('1×');

    fireEvent.click(screen.getByTestId('photo-card-add-1'));
    expect(placed().get('b')).toBe(1);

    fireEvent.contextMenu(screen.getByTestId('photo-card-0'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByTestId('photo-menu-remove'));
    expect(placed().get('a')).toBeUndefined();
    expect(usePhotoLibrary.getState().selectedIds).toEqual([]);
  });

  it('asks before deleting a photo a spread uses, and keeps it when cancelled', async () => {
    loadCollection([photo('a'), photo('b')]);
    const album = useAlbumDocument.getState().album;
    setAlbum({ ...album, spreads: album.spreads.map((s, i) => (i === 0 ? { ...s, elements: [frame('f', 'a')] } : s)) });
    expect(spreadsUsing(useAlbumDocument.getState().album, ['a', 'b'])).toBe(1);
    const { DialogHost } = await import('../../components/dialogs');
    render(
      <>
        <LibraryPane />
        <DialogHost />
      </>,
    );
    act(() => culling.apply(['a'], { rating: 4 }));
    fireEvent.contextMenu(screen.getByTestId('photo-card-0'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByTestId('photo-menu-delete'));
    const dialog = await screen.findByTestId('confirm-dialog');
    expect(dialog.textContent).toContain('This photo is used on 1 spread.');
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await act(async () => {});
    expect(usePhotoLibrary.getState().assets.map((p) => p.id)).toEqual(['a', 'b']);

    fireEvent.contextMenu(screen.getByTestId('photo-card-1'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByTestId('photo-menu-delete'));
    await act(async () => {});
    expect(usePhotoLibrary.getState().assets.map((p) => p.id)).toEqual(['a']);
  });
});

describe('large preview', () => {
  it('opens on double click, walks the visible list, marks with the keys and closes with Escape', () => {
    loadCollection(['a', 'b', 'c'].map((id) => photo(id)));
    render(<LibraryPane />);
    fireEvent.doubleClick(screen.getByTestId('photo-card-1'));
    const loupe = screen.getByTestId('photo-loupe');
    expect(loupe.querySelector('img')!.getAttribute('src')).toBe('album-asset://localhost/preview/fp-b');
    expect(loupe.textContent).toContain('Original: 6,000 × 4,000 px (showing a 1,600 px preview)');
    fireEvent.keyDown(loupe, { key: 'ArrowRight' });
    fireEvent.keyDown(loupe, { key: 'ArrowRight' });
    expect(loupe.dataset.photoId).toBe('c');
    fireEvent.keyDown(loupe, { key: '5' });
    expect(culling.entry('c').rating).toBe(5);
    // Shift+digit types a symbol; the physical key still rates, then the preview moves on (clamped at the end).
    fireEvent.keyDown(loupe, { key: 'ArrowLeft' });
    fireEvent.keyDown(loupe, { key: '#', code: 'Digit3', shiftKey: true });
    expect([culling.entry('b').rating, loupe.dataset.photoId]).toEqual([3, 'c']);
    fireEvent.keyDown(loupe, { key: 'z', ctrlKey: true });
    expect(culling.entry('b').rating).toBe(0);
    fireEvent.keyDown(loupe, { key: 'Escape' });
    expect(screen.queryByTestId('photo-loupe')).toBeNull();
  });

  it('walks only the series of a photo when series are on', () => {
    loadCollection([photo('p0', { capturedAtIso: at(0) }), photo('p1', { capturedAtIso: at(1) }), photo('q')]);
    render(<LibraryPane />);
    fireEvent.click(screen.getByTestId('library-stack-toggle'));
    fireEvent.keyDown(screen.getByTestId('virtual-photo-grid'), { key: 'ArrowRight' });
    act(() => selectPhoto('p0', 'single', []));
    fireEvent.keyDown(screen.getByTestId('virtual-photo-grid'), { key: ' ' });
    const loupe = screen.getByTestId('photo-loupe');
    fireEvent.keyDown(loupe, { key: 'ArrowRight' });
    fireEvent.keyDown(loupe, { key: 'ArrowRight' });
    expect(loupe.dataset.photoId).toBe('p1');
  });
});

describe('info panel', () => {
  it.each([
    [512, '512 B'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024 + 1024 * 10, '5.01 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(fileSizeText(bytes, 'B')).toBe(text);
  });

  it('shows the inspected photo with its facts and the spreads that use it', () => {
    loadCollection([photo('a'), photo('b', { capturedAtIso: null, cameraMake: null, cameraModel: null, fileSizeBytes: 2048 })]);
    render(<LibraryPane />);
    fireEvent.click(screen.getByTestId('photo-card-info-1'));
    const panel = screen.getByTestId('metadata-inspector');
    expect(screen.getByTestId('metadata-filename').textContent).toBe('b.jpg');
    expect(screen.getByTestId('metadata-dimensions').textContent).toBe('6,000 × 4,000 px (24.0 MP)');
    expect(screen.getByTestId('metadata-aspect').textContent).toBe('1.500 · Landscape');
    expect(screen.getByTestId('metadata-size').textContent).toBe('2.0 KB');
    expect(screen.getByTestId('metadata-captured').textContent).toBe('Not recorded');
    expect(panel.textContent).toContain('sRGB');
    expect(screen.getByTestId('metadata-spreads').textContent).toBe('Used on 0 spreads');
    fireEvent.click(screen.getByTestId('metadata-large-preview'));
    expect(screen.getByTestId('photo-loupe').dataset.photoId).toBe('b');
  });
});

describe('scope, order and filter chips', () => {
  it('shows the unused photos with their count, turns the order round, and clears the chips', () => {
    loadCollection(['a', 'b', 'c'].map((id) => photo(id)));
    const album = useAlbumDocument.getState().album;
    setAlbum({ ...album, spreads: album.spreads.map((s, i) => (i === 0 ? { ...s, elements: [frame('f', 'b')] } : s)) });
    render(<LibraryPane />);
    const ids = () => screen.getAllByTestId(/^photo-card-\d+$/).map((c) => c.dataset.photoId);
    expect(screen.getByTestId('library-scope-unused').textContent).toBe('Unused (2)');
    expect(screen.queryByTestId('library-scope-chapter')).toBeNull();
    fireEvent.click(screen.getByTestId('library-scope-unused'));
    expect(ids()).toEqual(['a', 'c']);
    fireEvent.click(screen.getByTestId('library-sort-descending'));
    expect(ids()).toEqual(['c', 'a']);

    act(() => culling.setFilter({ minRating: 2, exactRating: true, labels: ['red', 'blue'], flag: 'pick' }));
    expect(screen.getByTestId('active-filter-rating').textContent).toBe('Rating: = 2★');
    expect(screen.getByTestId('active-filter-labels').textContent).toBe('Label: Red, Blue');
    expect(screen.getByTestId('active-filter-flag').textContent).toBe('Flag: Picked');
    // "Unused" is a scope, not a counted filter.
    expect(screen.getByTestId('library-active-filters').dataset.count).toBe('3');
    fireEvent.click(screen.getByTestId('library-clear-filters'));
    expect(screen.queryByTestId('library-active-filters')).toBeNull();
    expect(ids()).toEqual(['c', 'b', 'a']);
  });
});

describe('import notices', () => {
  it('names each skipped RAW extension once, counts the unreadable files and lists both in the dialog', () => {
    render(<LibraryPane />);
    act(() => {
      handleScanEvent({
        event: 'started',
        scanId: 3,
        folderPath: '/shoot',
        totalSupported: 1,
        append: false,
        skippedRawFiles: [
          { fileName: 'a.NEF', extension: 'NEF', fileSizeBytes: 1 },
          { fileName: 'b.nef', extension: 'NEF', fileSizeBytes: 1 },
          { fileName: 'c.CR3', extension: 'CR3', fileSizeBytes: 1 },
        ],
      });
      handleScanEvent({
        event: 'batchProcessed',
        scanId: 3,
        batchAssets: [photo('a')],
        batchErrors: [{ fileName: 'bad.jpg', absolutePath: '/shoot/bad.jpg', reason: 'damaged' }],
        processedCount: 2,
        totalSupported: 2,
      });
    });
    expect(screen.getByTestId('raw-banner').textContent).toContain(
      '3 camera RAW files skipped(.nef, .cr3) · Corvane doesn’t take RAW files.',
    );
    expect(screen.getByTestId('corrupted-banner').textContent).toContain('1 unreadable or damaged file skipped during import.');
    fireEvent.click(screen.getByTestId('corrupted-banner-inspect'));
    const dialog = screen.getByTestId('skipped-files-dialog');
    expect(dialog.textContent).toContain('Import Summary (1 Error, 3 RAW Skipped)');
    expect(screen.getByTestId('skipped-files-unreadable').textContent).toBe('bad.jpg — damaged');
    expect(screen.getByTestId('skipped-files-raw').textContent).toContain('c.CR3 — .cr3');
    fireEvent.click(screen.getByTestId('raw-banner-dismiss'));
    expect(screen.queryByTestId('raw-banner')).toBeNull();
  });

  it.each([
    [
      { type: 'permission_denied', message: 'cannot open /shoot' },
      'Corvane doesn’t have permission to read this folder.',
      'cannot open /shoot',
    ],
    ['invalid_directory: /gone', 'That folder can’t be found. Choose it again.', 'invalid_directory: /gone'],
    ['something odd', 'Something went wrong.', 'something odd'],
  ])('a refused scan %j reads its reason and keeps the raw text under Details', (error, text, detail) => {
    render(<LibraryPane />);
    act(() => setScanError(error));
    const banner = screen.getByTestId('library-error');
    expect(banner.textContent).toContain(`The import couldn’t be completed. ${text}`);
    expect(banner.querySelector('code')!.textContent).toBe(detail);
  });
});

describe('filter menu', () => {
  it('filters by label, flag, format and orientation, with the count on its button', () => {
    loadCollection([photo('a', { format: 'png', orientationClass: 'portrait' }), photo('b'), photo('c', { orientationClass: 'portrait' })]);
    act(() => {
      culling.apply(['b', 'c'], { colorLabel: 'green' });
      culling.apply(['c'], { flag: 'pick' });
    });
    render(<LibraryPane />);
    const ids = () => screen.getAllByTestId(/^photo-card-\d+$/).map((c) => c.dataset.photoId);
    fireEvent.click(screen.getByTestId('library-filters-trigger'));
    fireEvent.click(screen.getByTestId('library-filter-label-green'));
    expect(ids()).toEqual(['b', 'c']);
    fireEvent.change(screen.getByTestId('library-filter-flag'), { target: { value: 'pick' } });
    expect(ids()).toEqual(['c']);
    expect(screen.getByTestId('library-filters-count').textContent).toBe('2');
    fireEvent.click(screen.getByTestId('library-clear-filters'));
    fireEvent.change(screen.getByTestId('library-filter-format'), { target: { value: 'png' } });
    expect(ids()).toEqual(['a']);
    fireEvent.change(screen.getByTestId('library-filter-format'), { target: { value: 'all' } });
    fireEvent.change(screen.getByTestId('library-filter-orientation'), { target: { value: 'portrait' } });
    expect(ids()).toEqual(['a', 'c']);
    expect(screen.getByTestId('active-filter-orientation').textContent).toBe('Orientation: Portrait');
    // The star filter's exact match waits for a minimum.
    expect((screen.getByTestId('library-filter-exact') as HTMLInputElement).disabled).toBe(true);
  });
});

describe('dragging photos to the canvas', () => {
  function drag(card: HTMLElement) {
    const data = new Map<string, string>();
    const dataTransfer = { setData: (type: string, value: string) => data.set(type, value), effectAllowed: '' };
    fireEvent.dragStart(card, { dataTransfer });
    return data;
  }

  it('drags the whole selection from a selected card, and an unselected card alone', () => {
    loadCollection(['a', 'b', 'c'].map((id) => photo(id)));
    render(<LibraryPane />);
    act(() => {
      selectPhoto('a', 'single', []);
      selectPhoto('c', 'toggle', []);
    });
    const selected = drag(screen.getByTestId('photo-card-2'));
    expect(JSON.parse(selected.get('application/x-corvane-photos')!)).toEqual([
      { id: 'a', widthPx: 6000, heightPx: 4000, capturedAtIso: null },
      { id: 'c', widthPx: 6000, heightPx: 4000, capturedAtIso: null },
    ]);
    expect(JSON.parse(selected.get('text/plain')!)).toEqual({ kind: 'photos', photoIds: ['a', 'c'] });
    const alone = drag(screen.getByTestId('photo-card-1'));
    expect(JSON.parse(alone.get('text/plain')!)).toEqual({ kind: 'photo', photoId: 'b' });
  });
});

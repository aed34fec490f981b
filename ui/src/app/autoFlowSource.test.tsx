// The auto-flow wizard's source on a library without photos, as main.tsx composes the app: New
// Album… opens the wizard, "Add Folder…" scans a folder through the library's own scan with its
// progress, the new photos are analysed and flowed into a built album; a stopped and a refused
// scan each say why; photos added while the wizard is open are analysed as well.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { FakeBridge, PhotoAnalysis } from '../bridge';
import { actionManager } from '../commands/actionManager';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages, type AlbumSettings } from '../engine/album';
import { reset as resetAutoFlow } from '../state/album/autoFlowStore';
import { closeNewAlbumDialog } from '../state/album/albumDialogs';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../state/album/documentStore';
import { clearAnalyses } from '../state/analysis/analysisStore';
import { loadCollection, resetPhotoLibrary, usePhotoLibrary } from '../state/library/libraryStore';
import { testPhoto } from '../state/library/testPhotos';
import type { LibraryPhoto } from '../state/library/photos';
import { closeAutoFlowDialog } from '../screens/album/flow/autoFlowDialog';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { startComposedApp } from '../test/app';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
beforeEach(() => localStorage.clear());
afterEach(() => {
  act(() => {
    closeAutoFlowDialog();
    closeNewAlbumDialog();
    resetAutoFlow();
    clearAnalyses();
    resetPhotoLibrary();
    resetAlbumDocument();
  });
  cleanup();
  fake?.uninstall();
  fake = null;
});

const shot = (prefix: string, n: number, dir = '/shoot') =>
  Array.from({ length: n }, (_, i) =>
    testPhoto(`${prefix}${i}`, { dir }, { capturedAtIso: `2024-05-01T10:${String(i).padStart(2, '0')}:00Z` }),
  );

const analysis = (photoId: string): PhotoAnalysis => ({
  photoId,
  analysisVersion: 3,
  faces: [],
  saliencyRect: null,
  featurePrint: null,
  aestheticsScore: null,
  isUtility: null,
  palette: [],
  isMonochrome: null,
  faceEmbeddings: [],
  detailedFaces: [],
  detailScanVersion: null,
});

/**
 * The native side of scans and analyses: each folder scan is held at its start until the test
 * sends its photos; analyses are stored once `analyze_photos` is answered (at once, unless held).
 */
function nativeSide(bridge: FakeBridge, options: { holdAnalysis?: boolean } = {}) {
  const stored = new Set<string>();
  let scanId = 0;
  let channel = '';
  const pendingAnalyses: (() => void)[] = [];
  bridge
    .handle('plugin:dialog|open', '/shoot')
    .handle('list_recovery_slots', [])
    .handle('write_recovery', null)
    .handle('create_album', (args) => createAlbumLocally(args.settings as AlbumSettings))
    .handle('release_project_lock', null)
    .handle('begin_new_document', {})
    .handle('get_photo_analysis', ({ photoId }) => (stored.has(photoId as string) ? analysis(photoId as string) : null))
    .handle('analyze_photos', ({ photoIds }) => {
      const ids = photoIds as string[];
      return new Promise((resolve) => {
        const finish = () => {
          for (const id of ids) stored.add(id);
          resolve({ total: ids.length, analyzed: ids.length, cached: 0, failed: 0, cancelled: false, analysisVersion: 3 });
        };
        if (options.holdAnalysis) pendingAnalyses.push(finish);
        else finish();
      });
    })
    .handle('scan_detailed_faces', { total: 0, scanned: 0, alreadyScanned: 0, failed: 0, cancelled: false, scannedIds: [] })
    .handle('start_folder_scan', (args) => {
      channel = args.onEvent as string;
      scanId += 1;
      return scanId;
    })
    .handle('cancel_active_scan', () => {
      bridge.sendChannel(channel, { event: 'cancelled', scanId, processedBeforeCancel: 0 });
      return null;
    });
  return {
    stored,
    started(total: number, folderPath = '/shoot') {
      bridge.sendChannel(channel, { event: 'started', scanId, folderPath, totalSupported: total, skippedRawFiles: [] });
    },
    batch(photos: LibraryPhoto[], processed: number, total: number) {
      bridge.sendChannel(channel, {
        event: 'batchProcessed',
        scanId,
        batchAssets: photos,
        batchErrors: [],
        processedCount: processed,
        totalSupported: total,
        cacheHits: 0,
        newlyGenerated: photos.length,
        rssMemoryMb: 1,
      });
    },
    completed(total: number) {
      bridge.sendChannel(channel, { event: 'completed', scanId, totalProcessed: total, totalCacheHits: 0 });
    },
    finishAnalysis() {
      pendingAnalyses.splice(0).forEach((finish) => finish());
    },
  };
}

const wizard = () => screen.getByTestId('autoflow-dialog');
const buildButton = () => screen.getByTestId('autoflow-build') as HTMLButtonElement;

/** File › New Album… on the empty library, "Create" with Auto-Flow after it (the default). */
async function newAlbumWithAutoFlow() {
  await act(async () => void actionManager.run('file.newAlbum', 'menu'));
  fireEvent.click(await screen.findByTestId('new-album-create', undefined, { timeout: 10_000 }));
  await screen.findByTestId('autoflow-dialog', undefined, { timeout: 10_000 });
}

describe('the wizard on a library without photos', () => {
  it('adds a folder from the wizard, shows the scan, analyses the photos and builds the album', async () => {
    let native!: ReturnType<typeof nativeSide>;
    fake = await startComposedApp((bridge) => void (native = nativeSide(bridge)));
    act(() => useWelcomeStore.getState().close());
    await newAlbumWithAutoFlow();
    expect(usePhotoLibrary.getState().assets).toHaveLength(0);
    expect(screen.getByTestId('autoflow-no-photos').textContent).toBe('Add a photo folder to the library first.');
    expect(buildButton().disabled).toBe(true);

    fireEvent.click(screen.getByTestId('autoflow-add-folder'));
    await waitFor(() => expect(fake!.callsOf('start_folder_scan')).toHaveLength(1));
    // The library's own scan, of the folder chosen in the folder dialog.
    expect(fake!.callsOf('start_folder_scan')[0].args.folderPath).toBe('/shoot');
    const photos = shot('s', 6);
    act(() => {
      native.started(6);
      native.batch(photos.slice(0, 3), 3, 6);
    });
    const progress = screen.getByTestId('autoflow-scan-progress');
    expect(progress.textContent).toContain('Importing 3 of 6 photos');
    expect((progress.querySelector('progress') as HTMLProgressElement).value).toBe(3);
    expect(screen.getByTestId('autoflow-scan-cancel').textContent).toBe('Stop Scan');
    expect(buildButton().disabled).toBe(true);
    expect(screen.getByTestId('autoflow-wait').textContent).toBe('The album can be built when the analysis finishes.');
    // Nothing is analysed while the scan still brings photos.
    expect(fake!.callsOf('analyze_photos')).toHaveLength(0);

    act(() => {
      native.batch(photos.slice(3), 6, 6);
      native.completed(6);
    });
    await waitFor(() => expect(fake!.callsOf('analyze_photos').map((c) => c.args.photoIds)).toEqual([photos.map((p) => p.id)]));
    await waitFor(() => expect(wizard().textContent).toContain('6 photos · 6 unused · analysis done'));
    expect(screen.getByTestId('autoflow-source-count').textContent).toBe('6 photos in source');
    await waitFor(() => expect(buildButton().disabled).toBe(false), { timeout: 15_000 });
    expect(screen.getByTestId('autoflow-preview')).toBeTruthy();
    fireEvent.click(buildButton());
    await waitFor(() => expect(screen.queryByTestId('autoflow-dialog')).toBeNull());
    const placed = useAlbumDocument.getState().album.spreads.flatMap((s) => gridSlotImages(s).map((e) => e.photoId));
    expect(new Set(placed)).toEqual(new Set(photos.map((p) => p.id)));
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Auto-flow');
  }, 30_000);

  it('stops a scan with “Stop Scan” and tells how far it came; Add Folder is offered again', async () => {
    let native!: ReturnType<typeof nativeSide>;
    fake = await startComposedApp((bridge) => void (native = nativeSide(bridge)));
    act(() => useWelcomeStore.getState().close());
    await newAlbumWithAutoFlow();
    fireEvent.click(screen.getByTestId('autoflow-add-folder'));
    await waitFor(() => expect(fake!.callsOf('start_folder_scan')).toHaveLength(1));
    act(() => native.started(5));
    fireEvent.click(screen.getByTestId('autoflow-scan-cancel'));
    await waitFor(() => expect(fake!.callsOf('cancel_active_scan')).toHaveLength(1));
    expect((await screen.findByTestId('autoflow-scan-cancelled')).textContent).toBe('Scan stopped (0 of 5 processed)');
    expect(screen.queryByTestId('autoflow-scan-progress')).toBeNull();
    expect(screen.getByTestId('autoflow-add-folder')).toBeTruthy();
    expect(buildButton().disabled).toBe(true);
  }, 30_000);

  it('shows a refused scan’s reason under the button', async () => {
    fake = await startComposedApp((bridge) => {
      nativeSide(bridge);
      bridge.fail('start_folder_scan', { code: 'permission_denied', message: 'permission denied: /shoot' });
    });
    act(() => useWelcomeStore.getState().close());
    await newAlbumWithAutoFlow();
    fireEvent.click(screen.getByTestId('autoflow-add-folder'));
    const error = await screen.findByTestId('autoflow-scan-error');
    expect(error.textContent).toBe(
      'The import couldn’t be completed. Corvane doesn’t have permission to read this folder. Choose the folder again to grant access.',
    );
    expect(screen.getByTestId('autoflow-add-folder')).toBeTruthy();
  }, 30_000);
});

describe('photos added while the wizard is open', () => {
  it('are analysed once the analysis that ran at opening has finished, and the header says so', async () => {
    let native!: ReturnType<typeof nativeSide>;
    fake = await startComposedApp((bridge) => void (native = nativeSide(bridge, { holdAnalysis: true })));
    act(() => {
      useWelcomeStore.getState().close();
      setAlbum(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 }));
      loadCollection(shot('q', 4));
    });
    fireEvent.click(await screen.findByTestId('album-auto-flow'));
    await screen.findByTestId('autoflow-dialog');
    await waitFor(() => expect(fake!.callsOf('analyze_photos').map((c) => c.args.photoIds)).toEqual([['q0', 'q1', 'q2', 'q3']]));

    // File › Add Photo Folder… brings three more while the first analysis runs.
    await act(async () => void actionManager.run('file.addFolder', 'menu'));
    await waitFor(() => expect(fake!.callsOf('start_folder_scan')).toHaveLength(1));
    const more = shot('r', 3, '/more');
    act(() => {
      native.started(3, '/more');
      native.batch(more, 3, 3);
      native.completed(3);
    });
    await waitFor(() => expect(usePhotoLibrary.getState().assets).toHaveLength(7));
    expect(wizard().textContent).toContain('7 photos · 7 unused');
    expect(wizard().textContent).not.toContain('analysis done');
    await act(async () => native.finishAnalysis());
    await waitFor(() => expect(fake!.callsOf('analyze_photos')).toHaveLength(2));
    expect(fake!.callsOf('analyze_photos')[1].args.photoIds).toEqual(['r0', 'r1', 'r2']);
    expect(wizard().textContent).not.toContain('analysis done');
    await act(async () => native.finishAnalysis());
    await waitFor(() => expect(wizard().textContent).toContain('7 photos · 7 unused · analysis done'));
    expect(screen.getByTestId('autoflow-source-count').textContent).toBe('7 photos in source');
    await waitFor(() => expect(buildButton().disabled).toBe(false), { timeout: 15_000 });
  }, 30_000);
});

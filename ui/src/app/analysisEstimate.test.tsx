// The analysis estimate as main.tsx composes it: asked from the library's More menu of an open
// album, before any run and after one that was timed with its detailed face scan.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../bridge';
import { formatFixed, t } from '../i18n';
import { useAlbumDocument } from '../state/album/documentStore';
import { clearAnalyses, useAnalyses } from '../state/analysis/analysisStore';
import { cancelDialog, useDialogStore } from '../state/dialogs/store';
import { usePhotoLibrary } from '../state/library/libraryStore';
import { projectStore } from '../state/project/projectStore';
import { startComposedApp } from '../test/app';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

const ids = Array.from({ length: 42 }, (_, i) => `p${i}`);
let fake: FakeBridge;
let now = 1_000_000;

afterEach(() => {
  act(() => cancelDialog());
  cleanup();
  fake.uninstall();
  clearAnalyses();
  vi.restoreAllMocks();
});

async function askEstimate(): Promise<string> {
  fireEvent.click(await screen.findByTestId('library-more-trigger'));
  fireEvent.click(screen.getByTestId('analyze-photos-button'));
  await waitFor(() => expect(useDialogStore.getState().request?.kind).toBe('confirm'));
  return (useDialogStore.getState().request as { message: string }).message;
}

describe('the analysis estimate', () => {
  it('calls no speed measured before a run, then shows the speed of a whole run and agrees with it', async () => {
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    fake = await startComposedApp((bridge) =>
      bridge
        .handle('get_cached_analysis_ids', [])
        .handle('get_photo_analysis', null)
        .handle('analyze_photos', () => {
          now += 2_000; // the analysis itself is quick
          return { analyzed: 42, cached: 0, failed: 0, cancelled: false, total: 42 };
        })
        .handle('scan_detailed_faces', () => {
          now += 82_000; // most of the time goes to the detailed face scan
          return {
            total: 42,
            scanned: 42,
            alreadyScanned: 0,
            failed: 0,
            cancelled: false,
            detailVersion: 1,
            providerVersion: 1,
            scannedIds: [],
          };
        }),
    );
    act(() => {
      projectStore.openDocument(useAlbumDocument.getState().album, '/p/Meadow.albumproj', 'Meadow');
      usePhotoLibrary.setState({ assets: ids.map((id) => ({ id }) as never), selectedIds: [] });
    });

    const first = await askEstimate();
    // No speed is called measured before one was.
    expect(first).not.toContain(t('analysis.estimate.rate', { rate: '' }).split(' ')[0]);
    expect(first).toContain(t('analysis.estimate.unmeasured'));
    // At least the two seconds a photo a run with the detailed scan takes.
    expect(first).toContain(t('analysis.estimate.time', { count: 42, minutes: 2 }));

    fireEvent.click(screen.getByTestId('confirm-dialog-confirm'));
    await waitFor(() => expect(useAnalyses.getState().detailStatus).toBe('done'));

    const second = await askEstimate();
    // 42 photos in 84 seconds: half a photo a second, two minutes for 42.
    expect(second).toContain(t('analysis.estimate.rate', { rate: formatFixed(0.5, 1) }));
    expect(second).toContain(t('analysis.estimate.time', { count: 42, minutes: 2 }));
    expect(second).not.toContain(t('analysis.estimate.unmeasured'));
  }, 30_000);

  it('takes a short run’s time from the speed measured, in seconds', async () => {
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    const five = ids.slice(0, 5);
    fake = await startComposedApp((bridge) =>
      bridge
        .handle('get_cached_analysis_ids', [])
        .handle('get_photo_analysis', null)
        .handle('analyze_photos', () => {
          now += 4_000;
          return { analyzed: 5, cached: 0, failed: 0, cancelled: false, total: 5 };
        })
        .handle('scan_detailed_faces', () => {
          now += 10_000;
          return {
            total: 5,
            scanned: 5,
            alreadyScanned: 0,
            failed: 0,
            cancelled: false,
            detailVersion: 1,
            providerVersion: 1,
            scannedIds: [],
          };
        }),
    );
    act(() => {
      projectStore.openDocument(useAlbumDocument.getState().album, '/p/Meadow.albumproj', 'Meadow');
      usePhotoLibrary.setState({ assets: five.map((id) => ({ id }) as never), selectedIds: [] });
    });
    await askEstimate();
    fireEvent.click(screen.getByTestId('confirm-dialog-confirm'));
    await waitFor(() => expect(useAnalyses.getState().detailStatus).toBe('done'));

    // 5 photos in 14 seconds: the next 5 take about as long, at the speed the run had.
    const after = await askEstimate();
    expect(after).toBe('5 photos take about 14 seconds on this computer. Measured speed: about 0.4 photos per second.');
  }, 30_000);
});

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge/fake';
import { useAnalyses } from '../analysis/analysisStore';
import { usePhotoLibrary } from '../library/libraryStore';
import { closeDiagnostics, openDiagnostics, saveDiagnostics, useDiagnostics } from './diagnosticsStore';

const PREVIEW = {
  system: { appVersion: '0.9.3', osVersion: '12', arch: 'x86_64', cpuCores: 8, memoryGb: 16 },
  files: [
    { name: 'README.txt', bytes: 700 },
    { name: 'system.json', bytes: 120 },
  ],
  logEntries: 3,
};

describe('diagnostic package dialog', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    usePhotoLibrary.setState({
      diagnostics: { rssMemoryMb: 812.46, cachedThumbnailsCount: 40, cacheSizeMb: 3.456 },
      scanProgress: { ...usePhotoLibrary.getState().scanProgress, elapsedMs: 1234.4 },
    });
    useAnalyses.setState({ lastSummary: null, photosPerSecond: 20 });
    bridge.handle('analysis_cache_size', 3 * 1_048_576 + 5000);
    bridge.handle('preview_diagnostics', PREVIEW);
  });
  afterEach(() => {
    closeDiagnostics();
    bridge.uninstall();
  });

  it('previews with the session figures and saves the same figures to the chosen zip', async () => {
    bridge.handle('plugin:dialog|save', '/home/me/corvane-diagnostics.zip');
    bridge.handle('export_diagnostics_bundle', (args) => ({ path: args.path, bytes: 2000, files: PREVIEW.files, logEntries: 3 }));
    await openDiagnostics();
    expect(useDiagnostics.getState().preview).toEqual(PREVIEW);
    const runtime = bridge.callsOf('preview_diagnostics')[0].args.runtime;
    expect(runtime).toEqual({
      rssMemoryMb: 812.5,
      cachedThumbnails: 40,
      thumbnailCacheMb: 3.46,
      analysisCacheMb: 3,
      lastScanMs: 1234,
      photosPerSecond: 0,
    });
    useAnalyses.setState({ lastSummary: { analyzed: 12 } as never, photosPerSecond: 17.46 });
    await openDiagnostics();
    expect((bridge.callsOf('preview_diagnostics')[1].args.runtime as Record<string, number>).photosPerSecond).toBe(17.5);
    await saveDiagnostics();
    const dialog = bridge.callsOf('plugin:dialog|save')[0].args.options as Record<string, unknown>;
    expect(dialog.defaultPath).toBe('corvane-diagnostics.zip');
    expect(dialog.filters).toEqual([{ name: 'ZIP', extensions: ['zip'] }]);
    expect(bridge.callsOf('export_diagnostics_bundle')[0].args).toEqual({
      path: '/home/me/corvane-diagnostics.zip',
      runtime: { ...(runtime as Record<string, number>), photosPerSecond: 17.5 },
    });
    expect(useDiagnostics.getState().savedPath).toBe('/home/me/corvane-diagnostics.zip');
  });

  it('changes nothing when the save dialog is closed, and shows a failed save', async () => {
    await openDiagnostics();
    bridge.handle('plugin:dialog|save', null);
    await saveDiagnostics();
    expect(bridge.callsOf('export_diagnostics_bundle')).toHaveLength(0);
    expect(useDiagnostics.getState().error).toBeNull();

    bridge.handle('plugin:dialog|save', '/tmp/x.zip');
    bridge.fail('export_diagnostics_bundle', 'diagnostics_write_failed: disk full');
    await saveDiagnostics();
    expect(useDiagnostics.getState().error).toBe('diagnostics_write_failed: disk full');
    expect(useDiagnostics.getState().savedPath).toBeNull();
  });

  it('drops a preview that arrives after the dialog closed, and a failed size reads as 0', async () => {
    bridge.fail('analysis_cache_size', 'no cache');
    let release: (value: unknown) => void = () => undefined;
    bridge.handle('preview_diagnostics', () => new Promise((resolve) => (release = resolve)));
    const opened = openDiagnostics();
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    closeDiagnostics();
    release(PREVIEW);
    await opened;
    expect(useDiagnostics.getState().preview).toBeNull();
    expect((bridge.callsOf('preview_diagnostics')[0].args.runtime as Record<string, number>).analysisCacheMb).toBe(0);
  });
});

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { exportCall, exportErrorOf, exportStore, useExportStore } from './exportStore';

beforeEach(() => {
  exportStore.reset();
  exportStore.setOutputDir('');
});

describe('export store', () => {
  it('keeps a background run’s result when the window opens again, and clears a finished one on close', () => {
    exportStore.openDialog('/out');
    exportStore.begin(4, 'print_files');
    exportStore.hideDialog();
    exportStore.finish({ files: ['/out/a.jpg'], spreadCount: 4, elapsedMs: 0, cancelled: true });
    expect(useExportStore.getState()).toMatchObject({ completedInBackground: true, isExporting: false, progress: null });
    exportStore.openDialog();
    expect(useExportStore.getState().summary?.files).toEqual(['/out/a.jpg']);
    exportStore.closeDialog();
    exportStore.openDialog();
    expect(useExportStore.getState()).toMatchObject({ summary: null, error: null, completedInBackground: false, outputDir: '/out' });
  });

  it('marks a finished run as all files done and a run that ends with the window shown as not in the background', () => {
    exportStore.openDialog();
    exportStore.begin(2, 'print_files');
    expect(useExportStore.getState().progress).toEqual({ completed: 0, total: 2, stage: 'starting', label: 'starting' });
    exportStore.finish({ files: ['a', 'b'], spreadCount: 2, elapsedMs: 0, cancelled: false });
    expect(useExportStore.getState()).toMatchObject({
      completedInBackground: false,
      progress: { completed: 2, total: 2, stage: 'completed' },
    });
  });

  it('switches jobs only while idle and reopens a background run on its own job', () => {
    exportStore.openDialog(undefined, 'proof_package');
    exportStore.begin(3, 'proof_package');
    exportStore.setDeliveryTarget('print_files');
    expect(useExportStore.getState().deliveryTarget).toBe('proof_package');
    exportStore.hideDialog();
    exportStore.fail('cancelled: export was cancelled');
    useExportStore.setState({ deliveryTarget: 'print_files' });
    exportStore.openDialog(undefined, 'print_files');
    expect(useExportStore.getState()).toMatchObject({ deliveryTarget: 'proof_package', error: 'cancelled: export was cancelled' });
    exportStore.closeDialog();
    exportStore.setDeliveryTarget('print_files');
    exportStore.openDialog();
    expect(useExportStore.getState()).toMatchObject({ deliveryTarget: 'print_files', error: null });
  });

  it('seeds the folder only while it is empty and locks editable masks on with uncropped pixels', () => {
    exportStore.seedOutputDir('/pref');
    exportStore.seedOutputDir('/other');
    expect(useExportStore.getState().outputDir).toBe('/pref');
    exportStore.setPsdOptions({ editableMasks: false, uncroppedPixels: true });
    expect(useExportStore.getState().psdOptions).toEqual({ editableMasks: true, uncroppedPixels: true, guides: true });
  });
});

describe('export client errors', () => {
  let bridge: FakeBridge | null = null;
  afterEach(() => bridge?.uninstall());

  it.each<[unknown, string, string]>([
    ['io_error: I/O error: No space left on device', 'io_error', 'io_error: I/O error: No space left on device'],
    [new Error('cancelled: export was cancelled'), 'cancelled', 'cancelled: export was cancelled'],
    [':odd', 'export_failed', ':odd'],
    ['no colon here', 'export_failed', 'no colon here'],
    [42, 'export_failed', 'export failed'],
  ])('%j becomes code %s', (raw, code, message) => {
    const e = exportErrorOf(raw);
    expect([e.code, e.message]).toEqual([code, message]);
  });

  it('fails at once outside the desktop runtime and maps a reply inside it', async () => {
    await expect(exportCall(() => Promise.resolve(1))).rejects.toMatchObject({
      code: 'desktop_runtime_required',
      message: 'Export requires the Corvane desktop runtime.',
    });
    bridge = installFakeBridge();
    await expect(
      exportCall(() => Promise.reject(new Error('missing_asset: rasterization failed: photo asset is not available: p1'))),
    ).rejects.toMatchObject({ code: 'missing_asset' });
  });
});

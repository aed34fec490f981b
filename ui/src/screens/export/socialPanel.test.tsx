// The share images job of the export window against the fake bridge: the preview follows the
// settings, a failing check holds back the preview and the run, and the run reports progress,
// stops, and ends on its files or on the catalog text of its error.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { exportStore } from '../../state/export/exportStore';
import { previewLoader } from '../../state/export/socialImages';
import { DialogHost } from '../../components/dialogs';
import { ExportWindow } from './ExportWindow';

const button = (id: string) => screen.getByTestId(id) as HTMLButtonElement;
let fake: FakeBridge;

beforeEach(() => {
  resetAlbumDocument();
  exportStore.reset();
  exportStore.setOutputDir('');
  useAlbumDocument.setState({ album: createAlbumLocally({ ...defaultAlbumSettings, name: 'Road Trip', pageCount: 6 }) });
  fake = installFakeBridge()
    .handle('run_preflight', { canExport: true, issues: [] })
    .handle('cancel_export', null)
    .handle('reveal_in_finder', null)
    .handle('render_social_preview', (args) => {
      const format = (args.options as { format: { slices?: number } }).format;
      return { keys: Array.from({ length: format.slices ?? 1 }, (_, i) => `k${format.slices ?? 1}${i}`), warnings: [] };
    });
});
afterEach(() => {
  cleanup();
  previewLoader.cancel();
  fake.uninstall();
});

function openShare() {
  render(
    <>
      <ExportWindow />
      <DialogHost />
    </>,
  );
  act(() => exportStore.openDialog(undefined, 'share_images'));
}

describe('share images', () => {
  it('previews the first item for the latest settings and holds preview and run back while a setting is wrong', async () => {
    openShare();
    await waitFor(() => expect(screen.getAllByTestId('social-preview-image')).toHaveLength(2));
    expect((screen.getAllByTestId('social-preview-image')[0] as HTMLImageElement).src).toBe('album-asset://localhost/share/k20');
    expect(fake.callsOf('render_social_preview')[0]!.args).toMatchObject({
      scope: { mode: 'all' },
      options: { format: { kind: 'carousel', slices: 2, marginPx: 0 } },
    });

    fireEvent.change(screen.getByTestId('social-slices'), { target: { value: '3' } });
    await waitFor(() => expect(screen.getAllByTestId('social-preview-image')).toHaveLength(3));
    // Another job and back keeps the choices.
    fireEvent.click(button('export-job-print'));
    expect(screen.queryByTestId('social-panel')).toBeNull();
    fireEvent.click(button('export-job-share'));
    expect((screen.getByTestId('social-slices') as HTMLSelectElement).value).toBe('3');

    const calls = fake.callsOf('render_social_preview').length;
    fireEvent.change(screen.getByTestId('social-margin'), { target: { value: '250' } });
    expect(screen.getByTestId('social-problems').textContent).toBe('The margin of 250 px is too large: at most 200 px.');
    expect(screen.getByTestId('social-reason').textContent).toBe('The margin of 250 px is too large: at most 200 px.');
    expect(button('social-run').disabled).toBe(true);
    expect(screen.queryByTestId('social-preview-image')).toBeNull();
    await new Promise((r) => setTimeout(r, 450));
    expect(fake.callsOf('render_social_preview').length).toBe(calls);

    fireEvent.change(screen.getByTestId('social-margin'), { target: { value: '24' } });
    fireEvent.click(screen.getByTestId('social-format-story'));
    fireEvent.change(screen.getByTestId('social-colour'), { target: { value: 'beige' } });
    expect(screen.getByTestId('social-problems').textContent).toContain('The background colour “beige” isn’t a colour.');
  });

  it('shows a refused preview as its catalog text', async () => {
    fake.fail('render_social_preview', 'missing_asset: rasterization failed: photo asset is not available: p1');
    openShare();
    const error = await screen.findByTestId('social-preview-error');
    expect(error.textContent).toContain('A photo of the album can’t be read');
  });

  it('runs into the chosen folder with progress, stops on request and ends on the files written', async () => {
    let finish: (v: unknown) => void = () => undefined;
    fake.handle('plugin:dialog|open', '/picked').handle('export_social', () => new Promise((resolve) => (finish = resolve)));
    openShare();
    expect(screen.getByTestId('social-reason').textContent).toBe('Choose a destination folder.');
    expect(button('social-run').disabled).toBe(true);
    fireEvent.click(screen.getByTestId('social-browse'));
    await waitFor(() => expect((screen.getByTestId('social-folder') as HTMLInputElement).value).toBe('/picked'));
    expect(screen.getByTestId('social-share-folder').textContent).toContain('road-trip_share');
    expect(button('social-run').textContent).toBe('Make Images of 3 Items');

    fireEvent.click(button('social-run'));
    await waitFor(() => expect(fake.callsOf('export_social')).toHaveLength(1));
    const call = fake.callsOf('export_social')[0]!;
    expect(call.args).toMatchObject({
      outputDir: '/picked',
      scope: { mode: 'all' },
      options: { format: { kind: 'carousel', slices: 2 }, coverOnly: false },
    });
    act(() => fake.sendChannel(call.args.progress as string, { completed: 1, total: 3, stage: 'encoded', label: 'spread_01' }));
    expect(screen.getByTestId('export-running').textContent).toContain('Making share images');
    expect(screen.getByTestId('export-progress-text').textContent).toBe('Exported 1 of 3');

    fireEvent.click(button('export-stop'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-confirm'));
    await waitFor(() => expect(fake.callsOf('cancel_export')).toHaveLength(1));
    act(() => exportStore.openDialog());
    await act(async () =>
      finish({
        files: ['/picked/road-trip_share/carousel_spread_01/01.jpg', '/picked/road-trip_share/carousel_spread_01/02.jpg'],
        spreadCount: 3,
        elapsedMs: 9,
        cancelled: true,
        warnings: ['social.logo_missing'],
      }),
    );
    const result = await screen.findByTestId('social-result');
    expect(result.textContent).toContain('Export stopped; 2 files were written.');
    expect(result.textContent).toContain('The studio logo file can’t be found');
    fireEvent.click(button('social-reveal'));
    await waitFor(() =>
      expect(fake.callsOf('reveal_in_finder')[0]?.args).toEqual({ path: '/picked/road-trip_share/carousel_spread_01/01.jpg' }),
    );
  });

  it('ends a refused run on the catalog text of its code with the raw text under Details', async () => {
    fake.fail('export_social', 'io_error: I/O error: Read-only file system');
    openShare();
    act(() => exportStore.setOutputDir('/ro'));
    fireEvent.click(button('social-run'));
    const error = await screen.findByTestId('social-error');
    expect(error.textContent).toContain('The files couldn’t be written.');
    expect(error.textContent).toContain('Read-only file system');
  });
});

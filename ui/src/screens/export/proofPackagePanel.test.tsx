// The offline approval file job of the export window against the fake bridge: the job switch,
// the checks that hold the file back, the estimate, the save dialog, the run and its outcome.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { exportStore, useExportStore } from '../../state/export/exportStore';
import { proofPackage } from '../../state/export/proofPackage';
import { forgetAllPreflights } from '../../state/preflight/preflightModel';
import { DialogHost } from '../../components/dialogs';
import { ExportWindow } from './ExportWindow';
import { appActions } from '../../state/world/appWorld';

const button = (id: string) => screen.getByTestId(id) as HTMLButtonElement;
const type = (id: string, value: string) => fireEvent.change(screen.getByTestId(id), { target: { value } });

let fake: FakeBridge;
beforeEach(() => {
  resetAlbumDocument();
  forgetAllPreflights();
  exportStore.reset();
  exportStore.setOutputDir('/out');
  proofPackage.reset();
  useAlbumDocument.setState({ album: createAlbumLocally({ ...defaultAlbumSettings, name: 'Summer Wedding', pageCount: 4 }) });
  fake = installFakeBridge()
    .handle('run_preflight', { canExport: true, issues: [] })
    .handle('cancel_export', null)
    .handle('reveal_in_finder', null)
    .handle('share_proof_package', false)
    .handle('estimate_proof_package', { webpBytes: 3 * 1024 * 1024, jpegBytes: 30 * 1024 * 1024 });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

function openOnProofJob() {
  render(<ExportWindow />);
  act(() => exportStore.openDialog());
  fireEvent.click(button('export-job-proof'));
}

describe('offline approval file job', () => {
  it('switches from the print job, holds the file back with the field’s own text, and shows both estimated sizes', async () => {
    render(<ExportWindow />);
    act(() => exportStore.openDialog());
    expect(button('export-job-print').getAttribute('aria-pressed')).toBe('true');
    expect(button('export-job-share').disabled).toBe(false);
    expect(button('export-job-share').title).toBe('Images for social media: carousel slides, stories, mock-ups and a contact sheet.');
    fireEvent.click(button('export-job-proof'));
    expect(screen.getByTestId('proof-panel')).toBeTruthy();
    expect(screen.queryByTestId('export-run')).toBeNull();
    expect((screen.getByTestId('proof-title') as HTMLInputElement).placeholder).toBe('Summer Wedding');

    type('proof-pin', '12');
    type('proof-long-edge', '4000');
    expect(screen.getAllByRole('alert').map((n) => n.textContent)).toEqual([
      'Enter a long edge from 800 to 3,000 px.',
      'The PIN must be exactly 4 digits.',
    ]);
    expect(button('proof-create').disabled).toBe(true);
    expect(screen.getByTestId('export-reason').textContent).toBe('Correct the marked fields first.');
    type('proof-pin', '0420');
    type('proof-long-edge', '2048');
    expect(button('proof-create').disabled).toBe(false);

    await waitFor(() => expect(screen.getByTestId('proof-estimate').dataset.status).toBe('ready'));
    const asked = fake.callsOf('estimate_proof_package').at(-1)!.args.options;
    expect(asked).toMatchObject({ pin: '0420', longEdgePx: 2048 });
    expect(screen.getByTestId('proof-estimate-webp').textContent).toBe('WebP: about 3.00 MB');
    expect(screen.queryByTestId('proof-estimate-large')).toBeNull();
    fireEvent.click(screen.getByTestId('proof-format-jpeg'));
    expect(screen.getByTestId('proof-estimate-large')).toBeTruthy();

    // "Export…" of the album opens on the print job again; the form is kept for the album.
    fireEvent.click(button('export-cancel'));
    act(() => appActions().openPrintExport());
    expect(screen.getByTestId('export-run')).toBeTruthy();
    fireEvent.click(button('export-job-proof'));
    expect((screen.getByTestId('proof-pin') as HTMLInputElement).value).toBe('0420');
  });

  it('asks where to save as an HTML file, writes it, and offers the file with its reply code', async () => {
    fake.handle('plugin:dialog|save', '/picked/summer').handle('export_proof_package', (args) => ({
      path: args.path,
      bytes: 5000,
      spreadCount: 2,
      watermarked: false,
      elapsedMs: 40,
      replyLabel: 'A1-K7M2QP',
      registered: false,
    }));
    openOnProofJob();
    type('proof-title', 'Anna & Tom');
    fireEvent.click(button('proof-create'));
    await screen.findByTestId('proof-result');
    const dialog = fake.callsOf('plugin:dialog|save')[0]!.args.options as { defaultPath: string; filters: { extensions: string[] }[] };
    expect(dialog.defaultPath).toBe('/out/anna-tom-proof.html');
    expect(dialog.filters[0]!.extensions).toEqual(['html']);
    expect(fake.callsOf('export_proof_package')[0]!.args).toMatchObject({
      path: '/picked/summer.html',
      options: { title: 'Anna & Tom', imageFormat: 'webp' },
    });
    expect(screen.getByTestId('proof-result-file').textContent).toBe('Approval file written: summer.html (4.9 KB).');
    expect(screen.getByTestId('proof-result-code').textContent).toBe('A1-K7M2QP');
    expect(screen.getByTestId('proof-result-register').textContent).toContain('The project isn’t saved');
    // Share… without a share picker: the file is shown, its path copied, and the window says so.
    const copied: string[] = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void copied.push(text) },
    });
    fake.handle('share_proof_package', false);
    fireEvent.click(button('proof-share'));
    await waitFor(() => expect(fake.callsOf('reveal_in_finder').map((c) => c.args.path)).toEqual(['/picked/summer.html']));
    expect((await screen.findByTestId('proof-share-notice')).textContent).toBe('Path copied: /picked/summer.html');
    expect(copied).toEqual(['/picked/summer.html']);
    // Where the clipboard refuses, the notice gives the path to copy by hand.
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject(new Error('denied')) } });
    fireEvent.click(button('proof-share'));
    await waitFor(() =>
      expect(screen.getByTestId('proof-share-notice').textContent).toBe(
        'The path couldn’t be copied. Copy it from here: /picked/summer.html',
      ),
    );
    expect(useExportStore.getState().outputDir).toBe('/picked');
  });

  it('makes nothing when the save dialog is dismissed, and shows a failure as the catalog text', async () => {
    fake.handle('plugin:dialog|save', null).fail('export_proof_package', 'path_not_allowed: the folder is not granted');
    openOnProofJob();
    fireEvent.click(button('proof-create'));
    await waitFor(() => expect(fake.callsOf('plugin:dialog|save')).toHaveLength(1));
    expect(fake.callsOf('export_proof_package')).toHaveLength(0);
    fake.handle('plugin:dialog|save', '/out/x.html');
    fireEvent.click(button('proof-create'));
    const error = await screen.findByTestId('proof-error');
    expect(error.textContent).toContain('Corvane can’t use this file or folder.');
    expect(error.textContent).toContain('the folder is not granted');
    expect(button('proof-create').disabled).toBe(false);
  });

  it('follows the run in the shared footer, keeps the jobs locked, and stops it with the export’s own cancel', async () => {
    let reject: (e: unknown) => void = () => undefined;
    fake.handle('plugin:dialog|save', '/out/x.html').handle('export_proof_package', () => new Promise((_resolve, no) => (reject = no)));
    render(
      <>
        <ExportWindow />
        <DialogHost />
      </>,
    );
    act(() => exportStore.openDialog());
    fireEvent.click(button('export-job-proof'));
    fireEvent.click(button('proof-create'));
    await screen.findByTestId('export-running');
    expect(screen.getByTestId('export-running').textContent).toContain('Creating the approval file');
    expect(button('export-job-print').disabled).toBe(true);
    fireEvent.click(button('export-stop'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-confirm'));
    await waitFor(() => expect(fake.callsOf('cancel_export')).toHaveLength(1));
    await act(async () => reject('cancelled: export was cancelled'));
    act(() => exportStore.openDialog(undefined, 'print_files'));
    expect((await screen.findByTestId('proof-stopped')).textContent).toBe('The approval file was stopped. No file was written.');
    expect(button('export-job-print').disabled).toBe(false);
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../state/album/documentStore';
import { DialogHost } from '../components/dialogs';
import { forgetAllPreflights } from '../state/preflight/preflightModel';
import { exportCloseHost, ExportStatusButton, ExportWindow } from '../screens/export/ExportWindow';
import { PreflightPanel } from '../screens/preflight/PreflightPanel';
import { handleExportCloseRequested } from '../state/dialogs/saveGuard';
import { tIn } from '../i18n/runtime';
import { exportStore, useExportStore } from '../state/export/exportStore';
import { useProjectStore } from '../state/project/projectStore';
import { preferencesStore, usePreferences } from '../state/settings/preferencesStore';
import { readRoots } from '../state/project/readRootsStore';

const button = (id: string) => screen.getByTestId(id) as HTMLButtonElement;

let fake: FakeBridge;
beforeEach(() => {
  resetAlbumDocument();
  forgetAllPreflights();
  exportStore.reset();
  exportStore.setOutputDir('');
  const album = createAlbumLocally({ ...defaultAlbumSettings, name: 'Road', pageCount: 4 });
  useAlbumDocument.setState({ album });
  fake = installFakeBridge()
    .handle('run_preflight', { canExport: true, issues: [{ code: 'preflight.flipped', level: 'info', messageArgs: { count: 1 } }] })
    .handle('existing_output_names', [])
    .handle('cancel_export', null);
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

describe('export window', () => {
  it('holds the run back for the folder, then for the warnings, and runs the JPEG export after "Continue Anyway"', async () => {
    fake.handle('export_all_spreads_jpeg', (args: Record<string, unknown>) => ({
      files: [`${String(args.outputDir)}/road_spread_01.jpg`, `${String(args.outputDir)}/road_spread_02.jpg`],
      spreadCount: 2,
      elapsedMs: 5,
      cancelled: false,
    }));
    render(<ExportWindow preflightPanel={PreflightPanel} />);
    act(() => exportStore.openDialog());
    await screen.findByTestId('preflight-continue');
    expect(button('export-run').disabled).toBe(true);
    expect(screen.getByTestId('export-reason').textContent).toBe('Choose a destination folder first.');
    fireEvent.change(screen.getByTestId('export-folder'), { target: { value: '/out' } });
    expect(screen.getByTestId('export-reason').textContent).toBe('Review the warnings, then click “Continue Anyway” to export.');
    fireEvent.click(button('preflight-continue'));
    expect(button('export-run').disabled).toBe(false);
    expect(button('export-run').textContent).toBe('Export 2 Spreads');
    expect(screen.getByTestId('export-file-count').textContent).toBe('2 files');
    fireEvent.click(button('export-run'));
    await screen.findByTestId('export-result');
    expect(screen.getByTestId('export-result').textContent).toContain('2 files exported.');
    const call = fake.callsOf('export_all_spreads_jpeg')[0]!;
    expect(call.args).toMatchObject({ outputDir: '/out', scope: { mode: 'all' }, options: { dpi: 300, quality: 95, watermark: null } });
    expect(typeof call.args.progress).toBe('string');
  });

  it('shows a failed run with the catalog text of its code, keeps the raw text under Details and stays usable', async () => {
    fake.fail('export_all_spreads_jpeg', 'io_error: I/O error: No space left on device');
    render(<ExportWindow preflightPanel={PreflightPanel} />);
    act(() => exportStore.openDialog('/full'));
    fireEvent.click(await screen.findByTestId('preflight-continue'));
    fireEvent.click(button('export-run'));
    const error = await screen.findByTestId('export-error');
    expect(error.textContent).toContain('The files couldn’t be written.');
    expect(error.textContent).toContain('No space left on device');
    // Preflight runs again after the failed run; the window takes a new run once the warnings are reviewed again.
    await waitFor(() => expect(fake.callsOf('run_preflight').length).toBe(2));
    fireEvent.click(await screen.findByTestId('preflight-continue'));
    await waitFor(() => expect(button('export-run').disabled).toBe(false));
    expect(fake.callsOf('run_preflight').length).toBe(2);
  });

  it('asks before stopping a run, then hides the window and shows the background result in the status line', async () => {
    let finishRun: (v: unknown) => void = () => undefined;
    fake.handle('export_all_spreads_jpeg', () => new Promise((resolve) => (finishRun = resolve)));
    render(
      <>
        <ExportWindow preflightPanel={PreflightPanel} />
        <ExportStatusButton />
        <DialogHost />
      </>,
    );
    act(() => exportStore.openDialog('/out'));
    fireEvent.click(await screen.findByTestId('preflight-continue'));
    fireEvent.click(button('export-run'));
    await screen.findByTestId('export-running');
    fireEvent.click(button('export-stop'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-confirm'));
    await waitFor(() => expect(useExportStore.getState().isDialogOpen).toBe(false));
    expect(fake.callsOf('cancel_export')).toHaveLength(1);
    await act(async () => finishRun({ files: ['/out/road_spread_01.jpg'], spreadCount: 2, elapsedMs: 1, cancelled: true }));
    await waitFor(() => expect(screen.getByTestId('export-status').textContent).toBe('Export finished'));
    fireEvent.click(button('export-status'));
    expect((await screen.findByTestId('export-result')).textContent).toContain('Export stopped; 1 file was written.');
  });

  it('asks about existing files with six names and a count of the rest, and cancelling writes nothing', async () => {
    const existing = Array.from({ length: 9 }, (_, i) => `road_spread_0${i + 1}.jpg`);
    fake.handle('existing_output_names', existing);
    render(
      <>
        <ExportWindow preflightPanel={PreflightPanel} />
        <DialogHost />
      </>,
    );
    act(() => exportStore.openDialog('/out'));
    fireEvent.click(await screen.findByTestId('preflight-continue'));
    fireEvent.click(button('export-run'));
    const details = await screen.findByText('and 3 more');
    expect(details).not.toBeNull();
    expect(screen.getByText('road_spread_06.jpg')).not.toBeNull();
    expect(screen.queryByText('road_spread_07.jpg')).toBeNull();
    fireEvent.click(button('three-way-cancel'));
    await waitFor(() => expect(fake.callsOf('export_all_spreads_jpeg')).toHaveLength(0));
    expect(useExportStore.getState().isExporting).toBe(false);
  });

  it('takes a chosen lab product’s format, DPI and colour, and records the choice as one undo step', async () => {
    const selection = {
      catalogId: 'c',
      catalogVersion: 2,
      labId: 'lab',
      productId: 'book',
      sizeId: 's',
      paperId: 'p',
      coverOptionId: null,
    };
    const color = {
      profile: { kind: 'built_in', id: 'adobe_rgb' },
      intent: 'perceptual',
      blackPointCompensation: false,
      handling: 'convert_embed',
    };
    fake
      .handle('list_lab_catalogs', [
        { catalogId: 'c', catalogVersion: 2, publisher: 'Lab', trust: 'verified', labCount: 1, publishedAtIso: '' },
      ])
      .handle('get_lab_catalog', {
        labs: [
          {
            id: 'lab',
            name: 'Good Lab',
            products: [
              {
                id: 'book',
                name: 'Book',
                sizes: [{ id: 's', label: 'S', trimMm: [300, 300] }],
                papers: [{ id: 'p', name: 'Paper' }],
                coverOptions: [],
              },
            ],
          },
        ],
      })
      .handle('resolve_lab_selection', {
        selection,
        trust: 'verified',
        labName: 'Good Lab',
        productName: 'Book',
        sizeLabel: 'S',
        paperName: 'Paper',
        trimMm: [300, 300],
        bleedMm: 3,
        safeMm: 10,
        gutterMm: 8,
        pageRule: { min: 2, max: 80, step: 2 },
        output: { format: 'pdf', dpi: 400, spreadMode: 'page', fileNaming: '', maxFileMb: 0 },
        color,
        sheetCaliperMm: 0.3,
        spineSamples: [],
        cover: null,
        iccPresent: true,
      })
      .handle('export_pdf', (args: Record<string, unknown>) => ({
        path: String(args.path),
        pages: 4,
        bytes: 1,
        dpi: 400,
        mode: 'page',
        watermarked: false,
      }));
    render(<ExportWindow preflightPanel={PreflightPanel} />);
    act(() => exportStore.openDialog('/out'));
    const picker = (await screen.findByTestId('export-lab')) as HTMLSelectElement;
    await screen.findByText('Good Lab · Book');
    fireEvent.change(picker, { target: { value: 'c/lab/book' } });
    await waitFor(() => expect((screen.getByTestId('export-format-pdf') as HTMLInputElement).checked).toBe(true));
    expect((screen.getByTestId('export-format-jpeg') as HTMLInputElement).checked).toBe(false);
    expect((screen.getByTestId('export-dpi') as HTMLSelectElement).value).toBe('400');
    expect((screen.getByTestId('export-layout-page') as HTMLInputElement).checked).toBe(true);
    expect(useAlbumDocument.getState().undoStack.at(-1)?.label).toBe('Select lab');
    await waitFor(() => expect(screen.getByTestId('export-color').textContent).toBe('Adobe RGB · Perceptual'));
    fireEvent.click(await screen.findByTestId('preflight-continue'));
    fireEvent.click(button('export-run'));
    await screen.findByTestId('export-result');
    expect(fake.callsOf('export_pdf')[0]!.args).toMatchObject({
      path: '/out/road_album.pdf',
      color,
      options: { dpi: 400, mode: 'page', cropMarks: true, includeCover: false },
    });
  });

  it('jumps from a preflight issue to its spread, closing the window', async () => {
    const spreadId = useAlbumDocument.getState().album.spreads[1]!.id;
    fake.handle('run_preflight', {
      canExport: false,
      issues: [{ code: 'preflight.empty_frame', level: 'blocking', spreadId, messageArgs: { context: 'spread' } }],
    });
    render(<ExportWindow preflightPanel={PreflightPanel} />);
    act(() => exportStore.openDialog('/out'));
    const issue = await screen.findByTestId('preflight-issue');
    expect(issue.textContent).toContain('Empty photo frame (spread)');
    expect(issue.textContent).not.toContain('Place a photo in the frame');
    expect(screen.getByTestId('export-reason').textContent).toBe(
      'Can’t export while there are issues to fix. See them with “Show Issues…”.',
    );
    fireEvent.click(screen.getByTestId('preflight-open'));
    expect(useExportStore.getState().isDialogOpen).toBe(false);
    expect(useAlbumDocument.getState().activeSpreadIndex).toBe(1);
  });

  it('answers a refused close during a run: a hidden window comes back, a shown one asks whether to stop', async () => {
    const host = exportCloseHost((key, params) => tIn('en', key, params));
    render(<DialogHost />);
    handleExportCloseRequested(host);
    expect(useExportStore.getState().isDialogOpen).toBe(false);
    exportStore.begin(3, 'print_files');
    handleExportCloseRequested(host);
    expect(useExportStore.getState().isDialogOpen).toBe(true);
    act(() => handleExportCloseRequested(host));
    expect((await screen.findByTestId('confirm-dialog-cancel')).textContent).toBe('Keep Exporting');
    fireEvent.click(screen.getByTestId('confirm-dialog-cancel'));
    await waitFor(() => expect(useExportStore.getState().isExporting).toBe(true));
    expect(fake.callsOf('cancel_export')).toHaveLength(0);
  });

  it('records both acknowledged gutter faces of a saved project before the files are written', async () => {
    const [a, b] = useAlbumDocument.getState().album.spreads;
    const gutter = (spread: { id: string }, element: string) => ({
      code: 'preflight.gutter_face',
      level: 'blocking',
      spreadId: spread.id,
      elementId: element,
      messageArgs: { spreadNumber: 1, confidence: '90%' },
    });
    fake
      .handle('run_preflight', { canExport: false, issues: [gutter(a!, 'e1'), gutter(b!, 'e2')] })
      .handle('acknowledge_preflight_issue', (args: Record<string, unknown>) => ({ ...args, projectUuid: 'u', acknowledgedAtIso: '' }))
      .handle('export_all_spreads_jpeg', () => {
        expect(fake.callsOf('acknowledge_preflight_issue')).toHaveLength(2);
        return { files: ['/out/x.jpg'], spreadCount: 2, elapsedMs: 1, cancelled: false };
      });
    useProjectStore.setState({ currentProjectPath: '/p.albumproj' });
    try {
      render(<ExportWindow preflightPanel={PreflightPanel} />);
      act(() => exportStore.openDialog('/out'));
      await screen.findByTestId('preflight-summary');
      expect(screen.getByTestId('export-reason').textContent).toBe('To export, acknowledge the face in the gutter.');
      fireEvent.click(screen.getByTestId('preflight-show'));
      // One box per gutter face, all bound to the one acknowledgement.
      const boxes = screen.getAllByTestId('preflight-intentional') as HTMLInputElement[];
      expect(boxes).toHaveLength(2);
      fireEvent.click(boxes[0]!);
      expect(boxes.map((b) => b.checked)).toEqual([true, true]);
      expect(button('export-run').disabled).toBe(false);
      fireEvent.click(button('preflight-export-anyway'));
      await screen.findByTestId('export-result');
      expect(fake.callsOf('acknowledge_preflight_issue').map((c) => c.args)).toEqual([
        { projectPath: '/p.albumproj', spreadId: a!.id, elementId: 'e1', issueCode: 'preflight.gutter_face', acknowledgedBy: 'user' },
        { projectPath: '/p.albumproj', spreadId: b!.id, elementId: 'e2', issueCode: 'preflight.gutter_face', acknowledgedBy: 'user' },
      ]);
    } finally {
      useProjectStore.setState({ currentProjectPath: null });
    }
  });

  it('keeps the studio details in the settings, at most 500 characters, and writes them into the files', async () => {
    fake
      .handle('export_all_spreads_jpeg', { files: ['/out/a.jpg'], spreadCount: 2, elapsedMs: 1, cancelled: false })
      .handle('set_preferences', (args: Record<string, unknown>) => args.preferences);
    render(<ExportWindow preflightPanel={PreflightPanel} />);
    act(() => exportStore.openDialog('/out'));
    expect(screen.getByTestId('export-studio-summary').textContent).toBe('Not set');
    fireEvent.change(screen.getByTestId('export-copyright'), { target: { value: '© Ada' } });
    expect(screen.getByTestId('export-studio-summary').textContent).toBe('Copyright only');
    fireEvent.change(screen.getByTestId('export-creator'), { target: { value: 'x'.repeat(600) } });
    expect(usePreferences.getState().preferences.studio.creator).toBe('x'.repeat(500));
    fireEvent.change(screen.getByTestId('export-creator'), { target: { value: ' Ada Studio ' } });
    fireEvent.click(await screen.findByTestId('preflight-continue'));
    fireEvent.click(button('export-run'));
    await screen.findByTestId('export-result');
    expect(fake.callsOf('export_all_spreads_jpeg')[0]!.args.options).toMatchObject({
      metadata: { creator: 'Ada Studio', copyrightNotice: '© Ada' },
    });
    preferencesStore.change((d) => {
      d.studio.creator = '';
      d.studio.copyrightNotice = '';
    });
  });

  it('previews the active spread with the marks of the chosen formats, and steps the editor through the spreads', async () => {
    render(<ExportWindow preflightPanel={PreflightPanel} />);
    act(() => exportStore.openDialog('/out'));
    const readout = await screen.findByTestId('export-preview-readout');
    expect(readout.textContent).toBe('Spread 1 of 2');
    expect(button('export-preview-prev').disabled).toBe(true);
    fireEvent.click(button('export-preview-next'));
    expect(useAlbumDocument.getState().activeSpreadIndex).toBe(1);
    expect(screen.getByTestId('export-preview-readout').textContent).toBe('Spread 2 of 2');
    // The "current" scope follows the previewed spread.
    expect(screen.getByTestId('export-scope').textContent).toContain('2');
    const marks = (kind: string) => screen.getByTestId('export-preview-drawing').querySelectorAll(`[data-mark="${kind}"]`).length;
    fireEvent.click(screen.getByTestId('export-format-pdf'));
    fireEvent.click(screen.getByTestId('export-layout-page'));
    expect([marks('crop'), marks('trim'), marks('split')]).toEqual([8, 1, 1]);
    fireEvent.click(screen.getByTestId('export-crop-marks'));
    expect([marks('crop'), marks('trim')]).toEqual([0, 0]);
    expect(screen.getAllByTestId('export-preview-label').map((l) => l.textContent)).toEqual(['JPEG files', 'Print PDF']);
  });

  it('runs the check again once a waiting folder is granted', async () => {
    fake
      .handle('run_preflight', {
        canExport: false,
        issues: [{ code: 'preflight.permission_pending', level: 'blocking', messageArgs: { photoName: 'a.jpg' } }],
      })
      .handle('pending_read_folders', {
        folders: [{ path: '/photos', photoCount: 1, grantable: true }],
        photoIds: ['a'],
        prompted: false,
        canPrompt: true,
      })
      .handle('grant_read_roots', { version: 1, projectId: 'p', prompted: true, roots: [] });
    useProjectStore.setState({ currentProjectPath: '/p.albumproj' });
    try {
      render(<ExportWindow preflightPanel={PreflightPanel} />);
      act(() => exportStore.openDialog('/out'));
      fireEvent.click(await screen.findByTestId('preflight-grant'));
      await waitFor(() => expect(fake.callsOf('pending_read_folders')).toHaveLength(1));
      expect(fake.callsOf('run_preflight')).toHaveLength(1);
      await act(async () => {
        expect(await readRoots.allow(['/photos'])).toBe(true);
      });
      expect(fake.callsOf('grant_read_roots')[0]!.args).toMatchObject({ projectPath: '/p.albumproj', roots: ['/photos'] });
      await waitFor(() => expect(fake.callsOf('run_preflight')).toHaveLength(2));
    } finally {
      useProjectStore.setState({ currentProjectPath: null });
      readRoots.reset();
    }
  });

  it('exports past the warnings with "Export Anyway", which still needs the folder', async () => {
    fake.handle('export_all_spreads_jpeg', { files: ['/out/road_spread_01.jpg'], spreadCount: 2, elapsedMs: 1, cancelled: false });
    render(<ExportWindow preflightPanel={PreflightPanel} />);
    act(() => exportStore.openDialog());
    fireEvent.click(await screen.findByTestId('preflight-show'));
    expect(screen.getByTestId('preflight-dialog-count').textContent).toBe('1 warning.');
    expect(button('preflight-export-anyway').disabled).toBe(true);
    expect(button('preflight-export-anyway').title).toBe('Choose a destination folder first.');
    fireEvent.click(button('preflight-dialog-cancel'));
    fireEvent.change(screen.getByTestId('export-folder'), { target: { value: '/out' } });
    expect(button('export-run').disabled).toBe(true);
    fireEvent.click(screen.getByTestId('preflight-show'));
    fireEvent.click(button('preflight-export-anyway'));
    await screen.findByTestId('export-result');
    expect(screen.queryByTestId('preflight-dialog')).toBeNull();
    expect(fake.callsOf('export_all_spreads_jpeg')).toHaveLength(1);
  });
});

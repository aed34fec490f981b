// The culling export window against the fake bridge: the write gate, the confirmation and the
// request of the output panel, and the selection form's create gate.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type CullFrameResult, type FakeBridge } from '../../bridge';
import { resetCullStudio, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { useCullOutputStore } from '../../state/culling/cullOutputStore';
import { answerDialog, useDialogStore } from '../../state/dialogs/store';
import { usePreferences } from '../../state/settings/preferencesStore';
import { useExportStore } from '../../state/export/exportStore';
import { CullExportWindow, openCullExport } from './CullExportWindow';
import { emptyCullReport, testFrameResult } from '../../test/cull';

const result = (index: number, level: 'keep' | 'reject'): CullFrameResult =>
  testFrameResult(index, { level, captureTime: index * 10, width: 600, height: 400 });
const baseReport = emptyCullReport({ xmpWritten: 3, tagged: 3, delivered: 2, selected: 2 });
let bridge: FakeBridge;
const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

beforeEach(() => {
  resetCullStudio();
  bridge = installFakeBridge();
  bridge
    .handle('cull_output_options', { selection: true, delivery: true, edit: false })
    .handle('cull_output_sample', [6000, 4000])
    .handle('cull_output_written', null)
    .handle('cull_save_output_options', null)
    .handle('cull_write_output', baseReport);
  useCullStudioStore.setState({
    session: {
      generation: 1,
      key: 'k1',
      folderName: 'Wedding',
      frames: ['a.jpg', 'b.jpg', 'c.jpg'].map((name, index) => ({ index, name, hasRaw: false, hasJpeg: true })),
      rawFolder: null,
      remeasuring: false,
      measured: 3,
    },
    results: new Map([
      [0, result(0, 'keep')],
      [1, result(1, 'reject')],
      [2, result(2, 'keep')],
    ]),
  });
  useCullOutputStore.setState({
    running: false,
    report: null,
    error: null,
    written: null,
    folders: { key: '', selection: null, delivery: null, edit: null },
  });
});
afterEach(() => {
  bridge.uninstall();
  useExportStore.setState({ logoEnabled: false });
});

describe('the output panel', () => {
  it('refuses one folder for two kinds, then writes after the confirmation with each folder in its place', async () => {
    render(
      <>
        <CullExportWindow />
      </>,
    );
    act(() => openCullExport('output'));
    await flush();
    const write = () => screen.getByTestId('cull-output-write') as HTMLButtonElement;
    expect(write().disabled).toBe(true);
    act(() => {
      useCullOutputStore.getState().setFolder('k1', 'selection', '/out/a/');
      useCullOutputStore.getState().setFolder('k1', 'delivery', '/out/a');
    });
    expect(screen.getByTestId('cull-output-shared')).toBeTruthy();
    expect(write().disabled).toBe(true);
    act(() => useCullOutputStore.getState().setFolder('k1', 'delivery', '/out/b'));
    expect(write().disabled).toBe(false);
    fireEvent.click(write());
    await flush();
    const request = useDialogStore.getState().request!;
    expect(request.kind).toBe('confirm');
    act(() => void answerDialog(request.id, 'confirm', true));
    await flush();
    const [call] = bridge.callsOf('cull_write_output');
    expect(call.args.request).toMatchObject({
      selectionFolder: '/out/a/',
      deliveryFolder: '/out/b',
      editFolder: null,
      frames: [
        { index: 0, label: 'green', deliver: true },
        { index: 1, label: 'red' },
        { index: 2, label: 'green', deliver: true },
      ],
    });
    expect(bridge.callsOf('cull_save_output_options')).toHaveLength(1);
    expect((await screen.findByTestId('cull-output-report')).querySelectorAll('li')).toHaveLength(4);
  });
});

describe('the output panel with JPEG-only frames', () => {
  it('says before and after the run that JPEG-only frames get no sidecar and never counts them as written', async () => {
    useCullStudioStore.setState((s) => ({
      session: s.session && { ...s.session, frames: s.session.frames.map((f) => ({ ...f, hasRaw: f.index === 1 })) },
    }));
    bridge.handle('cull_write_output', { ...baseReport, xmpWritten: 1, xmpNoRaw: 2, tagged: 0 });
    render(<CullExportWindow />);
    act(() => openCullExport('output'));
    await flush();
    const box = (id: string) => screen.getByTestId(id) as HTMLInputElement;
    if (!box('cull-output-xmp').checked) fireEvent.click(box('cull-output-xmp'));
    if (box('cull-output-tags').checked) fireEvent.click(box('cull-output-tags'));
    expect(screen.getByTestId('cull-output-no-sidecar').textContent).toBe(
      'XMP sidecars are written for 1 frame with a RAW. 2 JPEG-only frames get no XMP sidecar.',
    );
    act(() => {
      useCullOutputStore.getState().setFolder('k1', 'selection', '/out/a');
      useCullOutputStore.getState().setFolder('k1', 'delivery', '/out/b');
    });
    fireEvent.click(screen.getByTestId('cull-output-write'));
    await flush();
    const request = useDialogStore.getState().request!;
    expect(request).toMatchObject({
      kind: 'confirm',
      message:
        'Write XMP sidecars for 1 frame? Existing labels and ratings in its sidecar are replaced. ' +
        '2 JPEG-only frames get no XMP sidecar.',
    });
    act(() => void answerDialog(request.id, 'confirm', true));
    await flush();
    const report = (await screen.findByTestId('cull-output-report')).textContent ?? '';
    expect(report).toContain('No sidecar for 2 JPEG-only frames');
    expect(report).toContain('XMP sidecars: 1 written, 0 merged');
  });
});

describe('the selection form', () => {
  it('asks for a folder before Create and keeps the PIN to four digits', async () => {
    render(<CullExportWindow />);
    act(() => openCullExport('selection'));
    await flush();
    const create = screen.getByTestId('selection-create') as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    const pin = screen.getByTestId('selection-pin') as HTMLInputElement;
    fireEvent.change(pin, { target: { value: '12a345' } });
    expect(pin.value).toBe('1234');
    fireEvent.change(screen.getByTestId('selection-limit'), { target: { value: '0' } });
    expect(create.disabled).toBe(true);
  });

  it('carries the studio section: a valid e-mail typed there is saved and sent, the logo only with its switch on', async () => {
    const prefs = usePreferences.getState().preferences;
    usePreferences.setState({
      preferences: {
        ...prefs,
        studio: { ...prefs.studio, logoPath: '/logos/mark.png', logoOpacity: 0.4, logoScale: 0.2, logoPosition: 'tile' },
      },
    });
    bridge
      .handle('set_preferences', ({ preferences }) => preferences)
      .handle('plugin:dialog|open', '/out')
      .handle('cull_export_selection_file', { files: [], skipped: [] });
    render(<CullExportWindow />);
    act(() => openCullExport('selection'));
    await flush();
    const email = screen.getByTestId('selection-studio-offlineEmail') as HTMLInputElement;
    fireEvent.change(email, { target: { value: 'studio@' } });
    fireEvent.blur(email);
    expect(bridge.callsOf('set_preferences')).toEqual([]);
    fireEvent.change(email, { target: { value: ' anna@studio.example ' } });
    fireEvent.blur(email);
    await flush();
    expect((bridge.callsOf('set_preferences')[0]?.args.preferences as { studio: { offlineEmail: string } }).studio.offlineEmail).toBe(
      'anna@studio.example',
    );
    fireEvent.click(screen.getByTestId('selection-choose'));
    await flush();
    const create = async () => {
      fireEvent.click(screen.getByTestId('selection-create'));
      await flush();
      return bridge.callsOf('cull_export_selection_file').at(-1)?.args.request as {
        options: { studioEmail: string | null };
        logoWatermark: unknown;
      };
    };
    const plain = await create();
    expect(plain.options.studioEmail).toBe('anna@studio.example');
    expect(plain.logoWatermark).toBeNull();
    fireEvent.click(screen.getByTestId('selection-studio-logo'));
    expect((await create()).logoWatermark).toEqual({ imagePath: '/logos/mark.png', opacity: 0.4, scale: 0.2, position: 'tile' });
  });
});

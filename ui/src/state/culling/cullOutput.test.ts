import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge, type SelectionRequest } from '../../bridge';
import { useCullOutputStore } from './cullOutputStore';
import {
  digitsOnly,
  limitValue,
  pinValid,
  scheduleEstimate,
  selectionFileName,
  selectionRequest,
  useSelectionRun,
  type SelectionForm,
} from './selectionForm';

let bridge: FakeBridge;
const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

beforeEach(() => {
  bridge = installFakeBridge();
  useCullOutputStore.setState({ running: false, report: null, error: null, written: null, progress: null, stepStart: null });
});
afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

describe('the output run', () => {
  const request = { frames: [], xmp: true, finderTags: false, record: { 'a.nef': 'keep||0|', junk: 3 } };
  it('follows the channel, keeps the step start while the step stays, and stores the record of a completed run', async () => {
    let finish: (report: unknown) => void = () => undefined;
    bridge.handle('cull_write_output', () => new Promise((resolve) => (finish = resolve)));
    const run = useCullOutputStore.getState().start('output', 'k1', request as never);
    await flush();
    const channel = bridge.callsOf('cull_write_output')[0].args.onProgress as string;
    bridge.sendChannel(channel, { steps: ['xmp', 'delivery'], step: 'xmp', done: 1, total: 4 });
    const first = useCullOutputStore.getState().stepStart;
    bridge.sendChannel(channel, { steps: ['xmp', 'delivery'], step: 'xmp', done: 3, total: 4 });
    expect(useCullOutputStore.getState().stepStart).toBe(first);
    bridge.sendChannel(channel, { steps: ['xmp', 'delivery'], step: 'delivery', done: 0, total: 2 });
    expect(useCullOutputStore.getState().stepStart?.done).toBe(0);
    // A second start while running is ignored.
    await useCullOutputStore.getState().start('client', 'k1', request as never);
    expect(bridge.callsOf('cull_write_output')).toHaveLength(1);
    finish({ stopped: false, diskFull: false, failed: [] });
    await run;
    expect(useCullOutputStore.getState()).toMatchObject({
      running: false,
      progress: null,
      written: { key: 'k1', record: { 'a.nef': 'keep||0|' } },
    });
  });

  it('keeps the earlier record after a stopped run and stores the text of a failed one', async () => {
    useCullOutputStore.setState({ written: { key: 'k1', record: { old: 'x' } } });
    bridge.handle('cull_write_output', { stopped: true, diskFull: false, failed: [] });
    await useCullOutputStore.getState().start('output', 'k1', request as never);
    expect(useCullOutputStore.getState().written?.record).toEqual({ old: 'x' });
    bridge.fail('cull_write_output', 'output-folders-same');
    await useCullOutputStore.getState().start('output', 'k1', request as never);
    expect(useCullOutputStore.getState()).toMatchObject({ error: 'output-folders-same', running: false });
  });

  it('drops the folders of another session when one is set', () => {
    const s = useCullOutputStore.getState();
    s.setFolder('k1', 'edit', '/e');
    s.setFolder('k1', 'delivery', '/d');
    expect(useCullOutputStore.getState().folders).toMatchObject({ key: 'k1', edit: '/e', delivery: '/d' });
    s.setFolder('k2', 'selection', '/s');
    expect(useCullOutputStore.getState().folders).toEqual({ key: 'k2', selection: '/s', delivery: null, edit: null });
  });
});

const form: SelectionForm = {
  title: '  Ünïcödé Wedding!  ',
  which: 'all',
  studioName: ' ',
  locale: 'de',
  limit: '',
  pin: '',
  note: ' \u0007hello ',
  longEdgePx: 1024,
  imageFormat: 'webp',
  destination: '/out',
};
const studio = {
  logoPath: '/logo.PNG',
  logoOpacity: 0.4,
  logoScale: 0.2,
  logoPosition: 'top_left',
  offlineWhatsapp: '+49 (170) 123-4567',
  offlineEmail: 'a b@c.de',
};

describe('the selection file form', () => {
  it.each([
    ['', true, null],
    ['0', false, null],
    ['5000', true, 5000],
    ['5001', false, null],
  ])('limit "%s"', (text, valid, value) => {
    expect(limitValue(text)).toEqual({ valid, value });
  });
  it('keeps only four digits in the PIN and limit fields', () => {
    expect(digitsOnly('1a2b345')).toBe('1234');
    expect(pinValid('123')).toBe(false);
    expect(pinValid('')).toBe(true);
  });
  it.each([
    ['  Ünïcödé Wedding!  ', 'Shoot', 'unicode-wedding-selection.html'],
    ['', 'Müller Hochzeit', 'muller-hochzeit-selection.html'],
    ['?!…', 'Shoot', 'album-selection.html'],
  ])('names the file of "%s" in folder "%s"', (title, folder, name) => {
    expect(selectionFileName(title, folder)).toBe(name);
  });
  it('sends the trimmed fields, a valid phone and no invalid e-mail, and the logo watermark only when switched on', () => {
    const r = selectionRequest(form, [0, 2], [2], studio, true);
    expect(r.options).toEqual({
      longEdgePx: 1024,
      imageFormat: 'webp',
      title: 'Ünïcödé Wedding!',
      studioName: null,
      studioLogoPath: '/logo.PNG',
      pin: null,
      locale: 'de',
      limit: null,
      studioWhatsapp: '+49 (170) 123-4567',
      studioEmail: null,
      note: 'hello',
    });
    expect(r.logoWatermark).toEqual({ imagePath: '/logo.PNG', opacity: 0.4, scale: 0.2, position: 'top_left' });
    expect(selectionRequest(form, [0], [], { ...studio, logoPath: '/logo.svg' }, false)).toMatchObject({
      logoWatermark: null,
      options: { studioLogoPath: null },
    });
  });
  it('asks for one estimate after the last change, none for an empty or oversized choice', async () => {
    vi.useFakeTimers();
    bridge.handle('cull_selection_estimate', ({ request }) => ({
      frames: (request as SelectionRequest).frames.length,
      bytesPerFrame: 1,
      totalBytes: 1,
      sections: 1,
      onlineSuggested: false,
    }));
    const req = (n: number) =>
      selectionRequest(
        form,
        Array.from({ length: n }, (_, i) => i),
        [],
        studio,
        false,
      );
    scheduleEstimate(req(3));
    vi.advanceTimersByTime(200);
    scheduleEstimate(req(4));
    vi.advanceTimersByTime(300);
    await flush();
    expect(bridge.callsOf('cull_selection_estimate')).toHaveLength(1);
    expect(useSelectionRun.getState().estimate?.frames).toBe(4);
    scheduleEstimate(req(5001));
    scheduleEstimate(req(0));
    vi.advanceTimersByTime(1000);
    await flush();
    expect(bridge.callsOf('cull_selection_estimate')).toHaveLength(1);
    expect(useSelectionRun.getState().estimate).toBeNull();
  });
});

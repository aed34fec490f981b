// The preferences store: one save for a burst of edits, a late reply never overwriting newer
// edits, the interface's rules for stored values and the file-name template check.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { normalizePreferences, preferencesStore, renderTemplate, SAVE_DELAY_MS, templateIsValid, usePreferences } from './preferencesStore';

let fake: FakeBridge;
const prefs = () => usePreferences.getState().preferences;

beforeEach(() => {
  preferencesStore.resetForTests();
  fake = installFakeBridge();
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

describe('saving', () => {
  it('saves five quick edits once, 400 ms after the last, carrying all five', async () => {
    vi.useFakeTimers();
    fake.handle('set_preferences', ({ preferences }: Record<string, unknown>) => preferences);
    const edits: [string, unknown][] = [
      ['autosaveSeconds', 60],
      ['undoDepth', 200],
      ['smartGuides', false],
      ['lowDpiWarning', 300],
      ['defaultFrameGapMm', 4],
    ];
    for (const [key, value] of edits) {
      preferencesStore.change((d) => {
        d.general[key] = value;
      });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(fake.callsOf('set_preferences')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    const calls = fake.callsOf('set_preferences');
    expect(calls).toHaveLength(1);
    expect((calls[0].args.preferences as { general: Record<string, unknown> }).general).toMatchObject(Object.fromEntries(edits));
    expect(usePreferences.getState().saveState).toBe('saved');
  });

  it('keeps an edit made while a save runs, and the next save carries it', async () => {
    vi.useFakeTimers();
    let answer!: (value: unknown) => void;
    fake.handle('set_preferences', () => new Promise((resolve) => (answer = resolve)));
    const saving = preferencesStore.setNow('general', { units: 'inch' });
    preferencesStore.change((d) => {
      d.general.undoDepth = 50;
    });
    await vi.advanceTimersByTimeAsync(0);
    // The native side answers the first save with its document, without the newer edit.
    answer({ ...prefs(), general: { ...prefs().general, units: 'inch', undoDepth: 100 } });
    expect(await saving).toBe(true);
    expect(prefs().general).toMatchObject({ units: 'inch', undoDepth: 50 });
    fake.handle('set_preferences', ({ preferences }: Record<string, unknown>) => preferences);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect((fake.callsOf('set_preferences')[1].args.preferences as { general: Record<string, unknown> }).general.undoDepth).toBe(50);
  });

  it('shows a refused save and keeps the edited value; closing saves a pending edit', async () => {
    fake.fail('set_preferences', 'Invalid export resolution 500');
    expect(await preferencesStore.setNow('general', { checkUpdatesAtLaunch: false })).toBe(false);
    expect(usePreferences.getState()).toMatchObject({ saveState: 'error', error: 'Invalid export resolution 500' });
    expect(prefs().general.checkUpdatesAtLaunch).toBe(false);

    fake.handle('set_preferences', ({ preferences }: Record<string, unknown>) => preferences);
    preferencesStore.openDialog('color');
    expect(usePreferences.getState()).toMatchObject({ saveState: 'idle', error: null, requestedTab: 'color' });
    preferencesStore.change((d) => {
      d.general.gridSizePx = 120;
    });
    await preferencesStore.closeDialog();
    expect(fake.callsOf('set_preferences')).toHaveLength(2);
    expect(usePreferences.getState()).toMatchObject({ isDialogOpen: false, saveState: 'idle' });
  });
});

describe('the interface rules', () => {
  it('corrects values it does not accept', () => {
    const doc = normalizePreferences({
      general: {
        exportDpi: 500,
        language: 'xx',
        defaultBleedMm: 55.55,
        gridSizePx: 300.4,
        autosaveSeconds: 45,
        smartGuides: 'no',
        photoSurround: 'pink',
      },
      performance: { cacheLimitMb: 10, workerThreads: 64.4 },
      export: { jpegQuality: 93.4, outputFolder: '  /Exports  ', fileNameTemplate: '{project}' },
      integrations: { externalEditor: { kind: 'app', appPath: '/Applications/X' }, pollIntervalSec: '2' },
      extra: { kept: true },
    });
    expect(doc.general).toMatchObject({
      exportDpi: 300,
      language: 'en',
      defaultBleedMm: 50,
      gridSizePx: 200,
      autosaveSeconds: 30,
      smartGuides: true,
      photoSurround: 'auto',
    });
    expect(doc.performance).toMatchObject({ cacheLimitMb: 256, workerThreads: 32 });
    expect(doc.export).toMatchObject({ jpegQuality: 93, outputFolder: '/Exports', fileNameTemplate: '{project}_spread_{n:02}' });
    expect(doc.integrations).toMatchObject({ externalEditor: { kind: 'auto' }, pollIntervalSec: 5 });
    expect((doc as Record<string, unknown>).extra).toEqual({ kept: true });
  });

  it.each([
    ['{project}_spread_{n:02}', true, 'sample-album_spread_04.jpg'],
    ['{project}-{n:3}', true, 'sample-album-004.jpg'],
    ['{project}{n}', true, 'sample-album4.jpg'],
    ['{project}', false, null],
    ['{project}/{n}', false, null],
    [' {project}{n}', false, null],
    ['.{project}{n}', false, null],
  ])('template %s', (template, valid, preview) => {
    expect(templateIsValid(template)).toBe(valid);
    if (preview) expect(`${renderTemplate(template, 'sample-album', 4)}.jpg`).toBe(preview);
  });
});

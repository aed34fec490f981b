// The settings dialog: the section a request opens, the search with its row filter, the
// per-section Restore Defaults, the status line, and the size format.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { t } from '../../i18n';
import { preferencesStore, SAVE_DELAY_MS, usePreferences } from '../../state/settings/preferencesStore';
import { qualityOptions, SettingsDialog } from './SettingsDialog';
import { forgetDetectedEditors } from '../../state/library/externalEditor';
import { emailValid, formatSize, phoneValid, sectionFor } from '../../state/settings/settingsModel';
import { DialogHost } from '../../components/dialogs';
import { useCullLearned } from '../../state/culling/learned';
import { provideActions } from '../../state/world/appWorld';
import { useAlbumDocument } from '../../state/album/documentStore';
import { builtInAlbumSizes } from '../../engine/album';

let fake: FakeBridge;
beforeEach(() => {
  preferencesStore.resetForTests();
  fake = installFakeBridge();
  fake.handle('set_preferences', ({ preferences }: Record<string, unknown>) => preferences);
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

const listed = () =>
  screen.getAllByTestId(/^settings-section-/).map((b) => b.getAttribute('data-testid')!.replace('settings-section-', ''));

describe('the settings dialog', () => {
  it.each([
    [null, 'general'],
    ['about', 'about'],
    ['color', 'exportColor'],
    ['performance', 'privacyData'],
    ['privacy', 'privacyData'],
    ['canvas', 'albumCanvas'],
    ['nonsense', 'general'],
  ])('a request for %s opens %s', (tab, section) => {
    expect(sectionFor(tab)).toBe(section);
  });

  it('searching "gutter" shows Album and Canvas with only its matching rows and no Restore Defaults', () => {
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog());
    fireEvent.change(screen.getByTestId('settings-search'), { target: { value: 'gutter' } });
    expect(listed()).toEqual(['albumCanvas']);
    expect(screen.getByTestId('settings-content-albumCanvas')).toBeTruthy();
    expect(screen.getByTestId('preferences-default-gutter')).toBeTruthy();
    expect(screen.queryByTestId('preferences-frame-gap')).toBeNull();
    expect(screen.queryByTestId('settings-restore-defaults')).toBeNull();
  });

  it('searching "privacy" shows that whole section; a query matching nothing shows the empty message', () => {
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog());
    fireEvent.change(screen.getByTestId('settings-search'), { target: { value: 'privacy' } });
    expect(listed()).toEqual(['privacyData']);
    expect(screen.getByTestId('preferences-privacy')).toBeTruthy();
    expect(screen.getByTestId('settings-restore-defaults')).toBeTruthy();
    fireEvent.change(screen.getByTestId('settings-search'), { target: { value: 'zzzz' } });
    expect(screen.getByTestId('settings-search-empty').textContent).toBe(t('settings.searchEmpty'));
  });

  it('Restore Defaults in General keeps the language and theme, and the edit saves once', async () => {
    vi.useFakeTimers();
    preferencesStore.apply({ general: { language: 'de', theme: 'light', undoDepth: 200, autosaveSeconds: 120 } });
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('general'));
    fireEvent.click(screen.getByTestId('settings-restore-defaults'));
    expect(usePreferences.getState().preferences.general).toMatchObject({
      language: 'de',
      theme: 'light',
      undoDepth: 100,
      autosaveSeconds: 30,
    });
    await act(async () => vi.advanceTimersByTimeAsync(SAVE_DELAY_MS));
    expect(fake.callsOf('set_preferences')).toHaveLength(1);
    expect(screen.getByTestId('settings-save-status').getAttribute('data-state')).toBe('saved');
  });

  it('stores a bleed only within its range and shows the stored value on leaving', () => {
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('canvas'));
    const bleed = screen.getByTestId('preferences-default-bleed') as HTMLInputElement;
    fireEvent.change(bleed, { target: { value: '55' } });
    expect(usePreferences.getState().preferences.general.defaultBleedMm).toBe(3);
    fireEvent.blur(bleed);
    expect(bleed.value).toBe('3');
    fireEvent.change(bleed, { target: { value: '4.5' } });
    expect(usePreferences.getState().preferences.general.defaultBleedMm).toBe(4.5);
  });

  it('shows a refused save in the status line, and "saved automatically" again when reopened', async () => {
    fake.fail('set_preferences', 'Invalid export resolution 500');
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('export'));
    await act(async () => {
      await preferencesStore.setNow('general', { units: 'inch' });
    });
    const status = screen.getByTestId('settings-save-status');
    expect([status.getAttribute('data-state'), status.getAttribute('role'), status.textContent]).toEqual([
      'error',
      'alert',
      'Invalid export resolution 500',
    ]);
    await act(async () => preferencesStore.closeDialog());
    act(() => preferencesStore.openDialog());
    expect(screen.getByTestId('settings-save-status').textContent).toBe(t('settings.autoSaved'));
  });
});

describe('row values', () => {
  it('adds a stored quality between the offered ones', () => {
    expect(qualityOptions(93)).toEqual([90, 92, 93, 95, 98]);
    expect(qualityOptions(95)).toEqual([90, 92, 95, 98]);
  });

  it.each([
    [0, '0 MB'],
    [-5, '0 MB'],
    [512, '0.5 KB'],
    [20 * 1024, '20 KB'],
    [5 * 1024 * 1024, '5.00 MB'],
    [1536 * 1024 * 1024, '1.5 GB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatSize(bytes, t)).toBe(text);
  });
});

describe('the rows bound to the other keys', () => {
  it('stores the theme at once, the photo surround and backdrop with the debounced save', async () => {
    vi.useFakeTimers();
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog());
    await act(async () => {
      fireEvent.click(screen.getByTestId('preferences-theme-light'));
    });
    expect(
      fake.callsOf('set_preferences').map((c) => (c.args as { preferences: { general: { theme: string } } }).preferences.general.theme),
    ).toEqual(['light']);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    fireEvent.click(screen.getByTestId('preferences-photo-surround-mid'));
    expect(usePreferences.getState().preferences.general.photoSurround).toBe('mid');
    act(() => preferencesStore.openDialog('canvas'));
    fireEvent.change(screen.getByTestId('preferences-canvas-backdrop'), { target: { value: 'charcoal' } });
    await act(async () => vi.advanceTimersByTimeAsync(SAVE_DELAY_MS));
    expect(fake.callsOf('set_preferences')).toHaveLength(2);
    expect(usePreferences.getState().preferences.general).toMatchObject({ photoSurround: 'mid', canvasBackdrop: 'charcoal' });
  });

  it('the guide boxes switch the editor guides, not a preference', () => {
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('canvas'));
    fireEvent.click(screen.getByTestId('preferences-guide-showGutter'));
    expect(useAlbumDocument.getState().guides).toMatchObject({ showGutter: false, showBleed: true });
    fireEvent.click(screen.getByTestId('preferences-guide-showGutter'));
    expect(useAlbumDocument.getState().guides.showGutter).toBe(true);
  });

  it('chooses and clears the destination folder; Restore Defaults clears it but keeps the offline contact', async () => {
    fake.handle('plugin:dialog|open', () => '/home/me/Exports');
    preferencesStore.apply({ studio: { offlineEmail: 'me@studio.example' } });
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('export'));
    expect((screen.getByTestId('preferences-output-folder-clear') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => {
      fireEvent.click(screen.getByTestId('preferences-output-folder-choose'));
    });
    expect(usePreferences.getState().preferences.export.outputFolder).toBe('/home/me/Exports');
    expect(screen.getByTestId('preferences-output-folder').textContent).toBe('/home/me/Exports');
    fireEvent.click(screen.getByTestId('settings-restore-defaults'));
    expect(usePreferences.getState().preferences.export.outputFolder ?? null).toBeNull();
    expect((usePreferences.getState().preferences.studio as Record<string, unknown>).offlineEmail).toBe('me@studio.example');
  });

  it('stores a valid offline number trimmed on leaving the field, and shows the error for a bad one', async () => {
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('export'));
    const phone = screen.getByTestId('preferences-offline-whatsapp') as HTMLInputElement;
    fireEvent.change(phone, { target: { value: '+0 7700 900000' } });
    expect(screen.getByTestId('preferences-offline-whatsapp-error').textContent).toBe(t('settings.offline.whatsappInvalid'));
    await act(async () => {
      fireEvent.blur(phone);
    });
    expect(fake.callsOf('set_preferences')).toHaveLength(0);
    fireEvent.change(phone, { target: { value: ' +44 (7700) 900000 ' } });
    await act(async () => {
      fireEvent.blur(phone);
    });
    expect((usePreferences.getState().preferences.studio as Record<string, unknown>).offlineWhatsapp).toBe('+44 (7700) 900000');
    expect(fake.callsOf('set_preferences')).toHaveLength(1);
  });

  it.each([
    ['+44 7700 900000', true],
    ['+0 7700 900000', false],
    ['1234567', false],
    ['1234567890123456', false],
    ['+', false],
    ['+44 7700 9000a0', false],
  ])('the number %s passes: %s', (text, ok) => {
    expect(phoneValid(text)).toBe(ok);
  });

  it.each([
    [' me@studio.example ', true],
    ['a@b@c.example', false],
    ['me@localhost', false],
    ['me@.example', false],
    ['me@example.', false],
    [`${'a'.repeat(65)}@studio.example`, false],
  ])('the address %s passes: %s', (text, ok) => {
    expect(emailValid(text)).toBe(ok);
  });

  it('clears temporary files only when confirmed, and shows the sizes', async () => {
    fake.handle('get_runtime_diagnostics', () => ({ cachedBytes: 5 * 1024 * 1024 }));
    fake.handle('clear_thumbnail_cache', () => ({ cachedBytes: 0 }));
    render(
      <>
        <SettingsDialog />
        <DialogHost />
      </>,
    );
    act(() => preferencesStore.openDialog('privacy'));
    expect(await screen.findByText('5.00 MB in use.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('preferences-clear-temporary'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-cancel'));
    await act(async () => {});
    expect(fake.callsOf('clear_thumbnail_cache')).toHaveLength(0);
    fake.handle('get_runtime_diagnostics', () => ({ cachedBytes: 0 }));
    fireEvent.click(screen.getByTestId('preferences-clear-temporary'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-confirm'));
    expect(await screen.findByText('0 MB in use.')).toBeTruthy();
    expect(fake.callsOf('clear_thumbnail_cache')).toHaveLength(1);
  });

  it.each([
    ['de', true],
    ['fr', true],
    ['tr', false],
  ])('with %s chosen, the general pane shows the beta badge, note and report link: %s', (language, beta) => {
    const reportTranslation = vi.fn();
    provideActions({ reportTranslation });
    act(() => preferencesStore.change((d) => void (d.general.language = language)));
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('general'));
    expect(Boolean(screen.queryByTestId('preferences-language-beta'))).toBe(beta);
    expect(Boolean(screen.queryByText(t('settings.language.betaNote')))).toBe(beta);
    if (beta) {
      fireEvent.click(screen.getByTestId('preferences-language-report'));
      expect(reportTranslation).toHaveBeenCalledWith('preferences.general');
    } else expect(screen.queryByTestId('preferences-language-report')).toBeNull();
  });

  it('shows what culling learned and forgets it only when confirmed; a failed reset says so', async () => {
    let learned = { blur: 1, eyes: -2, exposure: 0, examples: 1, shoots: 1 };
    fake.handle('cull_learned', () => learned);
    fake.handle('cull_reset_learned', () => {
      learned = { blur: 0, eyes: 0, exposure: 0, examples: 0, shoots: 0 };
      return null;
    });
    render(
      <>
        <SettingsDialog />
        <DialogHost />
      </>,
    );
    act(() => preferencesStore.openDialog('privacy'));
    const state = () => screen.getByTestId('preferences-learned-state');
    const shown = `${t('settings.privacy.learnedSteps', { blur: '+1', eyes: '−2', exposure: '0' })} · ${t('settings.privacy.learnedStored', { count: 1, shoots: 1 })}`;
    expect((await screen.findByText(shown)).dataset.learned).toBe('yes');
    fireEvent.click(screen.getByTestId('preferences-learned-reset'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-cancel'));
    await act(async () => {});
    expect(fake.callsOf('cull_reset_learned')).toHaveLength(0);
    fireEvent.click(screen.getByTestId('preferences-learned-reset'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-confirm'));
    expect(await screen.findByText(t('settings.privacy.learnedNone'))).toBe(state());
    expect((screen.getByTestId('preferences-learned-reset') as HTMLButtonElement).disabled).toBe(true);

    // Examples alone, with steps that came to nothing, are still kept and can be forgotten.
    learned = { blur: 0, eyes: 0, exposure: 0, examples: 12, shoots: 2 };
    fake.fail('cull_reset_learned', 'io: read-only');
    await act(() => useCullLearned.getState().load());
    expect(state().textContent).toBe(t('settings.privacy.learnedStored', { count: 12, shoots: 2 }));
    expect((screen.getByTestId('preferences-learned-reset') as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByTestId('preferences-learned-reset'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-confirm'));
    expect((await screen.findByTestId('preferences-learned-failed')).textContent).toBe(t('settings.privacy.learnedResetFailed'));
    expect(state().dataset.learned).toBe('yes');
  });

  it('lists the detected editors and keeps a desktop entry picked by hand once the native side accepts it', async () => {
    const gimp = { id: 'gimp', displayName: 'GIMP', appPath: '/usr/share/applications/gimp.desktop', bundleId: 'gimp' };
    fake.handle('detect_installed_editors', () => [gimp]);
    fake.handle('plugin:dialog|open', () => '/home/me/.local/share/applications/my-editor.desktop');
    fake.handle('inspect_app_bundle', ({ appPath }: Record<string, unknown>) => ({
      appPath,
      bundleId: 'my-editor',
      displayName: 'My Editor',
    }));
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('integrations'));
    const select = (await screen.findByRole('option', { name: 'GIMP' })).parentElement as HTMLSelectElement;
    expect([...select.options].map((o) => o.value)).toEqual([`app:${gimp.appPath}`, 'system_default']);
    fireEvent.change(select, { target: { value: `app:${gimp.appPath}` } });
    expect(usePreferences.getState().preferences.integrations.externalEditor).toEqual({
      kind: 'app',
      appPath: gimp.appPath,
      bundleId: 'gimp',
      displayName: 'GIMP',
    });
    await act(async () => {
      fireEvent.click(screen.getByTestId('preferences-editor-choose'));
      await Promise.resolve();
    });
    await vi.waitFor(() =>
      expect(usePreferences.getState().preferences.integrations.externalEditor).toEqual({
        kind: 'app',
        appPath: '/home/me/.local/share/applications/my-editor.desktop',
        bundleId: 'my-editor',
        displayName: 'My Editor',
      }),
    );
  });

  it('keeps a chosen editor that is not found as its own option, names it in the hint, and says so when a picked entry is refused', async () => {
    const gimp = { id: 'gimp', displayName: 'GIMP', appPath: '/usr/share/applications/gimp.desktop', bundleId: 'gimp' };
    fake.handle('detect_installed_editors', () => [gimp]);
    fake.handle('plugin:dialog|open', () => '/home/me/notes.desktop');
    fake.handle('inspect_app_bundle', () => Promise.reject('external_editor.not_found'));
    const mine = { kind: 'app', appPath: '/opt/apps/darkroom.desktop', bundleId: 'darkroom', displayName: 'Darkroom' };
    preferencesStore.change((d) => void (d.integrations.externalEditor = mine as never));
    forgetDetectedEditors();
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog('integrations'));
    const select = (await screen.findByRole('option', { name: 'GIMP' })).parentElement as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['GIMP', 'Darkroom', 'System default viewer']);
    expect(select.value).toBe('app:/opt/apps/darkroom.desktop');
    expect(screen.getByTestId('preferences-integrations').textContent).toMatch(/Ctrl ?\+ ?E opens the selected photo in Darkroom\./);
    await act(async () => {
      fireEvent.click(screen.getByTestId('preferences-editor-choose'));
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(screen.getByRole('alert').textContent).toBe(
      'The chosen external editor can’t be found. Choose it again in Settings → Integrations.',
    );
    expect(usePreferences.getState().preferences.integrations.externalEditor).toEqual(mine);
    fireEvent.change(select, { target: { value: 'system_default' } });
    expect(usePreferences.getState().preferences.integrations.externalEditor).toEqual({ kind: 'system_default' });
  });

  it('offers the built-in album sizes as the default size and keeps the one chosen', () => {
    render(<SettingsDialog />);
    act(() => preferencesStore.openDialog());
    const select = screen.getByTestId('preferences-default-preset') as HTMLSelectElement;
    expect(select.disabled).toBe(false);
    expect([...select.options].map((o) => o.value)).toEqual(builtInAlbumSizes.map((s) => s.id));
    expect(select.selectedOptions[0].textContent).toBe('30 × 30 cm · Square');
    fireEvent.change(select, { target: { value: '12x9_in_horizontal' } });
    expect(usePreferences.getState().preferences.general.defaultPagePresetId).toBe('12x9_in_horizontal');
  });
});

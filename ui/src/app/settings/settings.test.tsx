// The settings dialog: the section a request opens, the search with its row filter, the
// per-section Restore Defaults, the status line, and the size format.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { t } from '../../i18n';
import { preferencesStore, SAVE_DELAY_MS, usePreferences } from './preferencesStore';
import { qualityOptions, SettingsDialog } from './SettingsDialog';
import { formatSize, sectionFor } from './settingsModel';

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

const listed = () => screen.getAllByTestId(/^settings-section-/).map((b) => b.getAttribute('data-testid')!.replace('settings-section-', ''));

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
    expect(usePreferences.getState().preferences.general).toMatchObject({ language: 'de', theme: 'light', undoDepth: 100, autosaveSeconds: 30 });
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
    expect([status.getAttribute('data-state'), status.getAttribute('role'), status.textContent]).toEqual(['error', 'alert', 'Invalid export resolution 500']);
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

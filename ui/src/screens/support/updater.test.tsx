// The update prompt by phase (its buttons, the progress bar with and without a length) and the
// About pane's update row answering a check.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { LegalRow } from '../../components/support/LegalRow';
import { UpdaterPanel } from '../../components/support/UpdaterPanel';
import { t } from '../../i18n';
import { accountStore, useAccountStore } from '../../state/account/accountStore';
import { preferencesStore, usePreferences } from '../../state/settings/preferencesStore';
import { resetUpdater, useUpdater } from '../../state/support/updaterStore';
import { UpdatePrompt } from './UpdatePrompt';

let fake: FakeBridge;
beforeEach(() => {
  preferencesStore.resetForTests();
  accountStore.reset();
  resetUpdater();
  fake = installFakeBridge();
});
afterEach(() => fake.uninstall());

const buttons = () =>
  screen
    .queryAllByRole('button')
    .map((b) => b.getAttribute('data-testid'))
    .filter((id) => id?.startsWith('update-') && id !== 'update-prompt-close');

describe('the check at launch', () => {
  it('waits for both the settings and the account state, then asks once', () => {
    fake.handle('check_for_update', { checked: true, version: null, notes: null });
    const { rerender } = render(<UpdatePrompt />);
    act(() => usePreferences.setState({ loaded: true }));
    rerender(<UpdatePrompt />);
    expect(fake.callsOf('check_for_update')).toHaveLength(0);
    act(() => useAccountStore.setState({ loaded: true }));
    rerender(<UpdatePrompt />);
    act(() => usePreferences.setState({ loaded: true }));
    expect(fake.callsOf('check_for_update').map((c) => c.args)).toEqual([{ automatic: true }]);
  });
});

describe('the update prompt', () => {
  it.each([
    ['offer', null, ['update-later', 'update-now'], 'updater.prompt.body'],
    ['failed', 'updater.invalid_signature', ['update-later', 'update-now'], 'error.updater.invalid_signature'],
    ['restart-later', null, ['update-later'], 'updater.prompt.restartLater'],
  ] as const)('in phase %s shows its buttons and status', (phase, error, expected, key) => {
    useUpdater.setState({ phase, error, offer: { version: '1.0.0', notes: 'Line one\nLine two' } });
    render(<UpdatePrompt />);
    expect(screen.getByTestId('update-prompt').getAttribute('data-phase')).toBe(phase);
    expect(buttons()).toEqual(expected);
    expect(screen.getByTestId('update-status').textContent).toBe(t(key, { version: '1.0.0' }));
    expect(screen.getByTestId('update-versions').textContent).toBe('0.9.3 → 1.0.0');
    expect(screen.getByTestId('update-notes').textContent).toBe('Line one\nLine two');
  });

  it('fills the bar by the known length, stays indeterminate without one, and cancel stops at the end', () => {
    useUpdater.setState({ phase: 'installing', offer: { version: '1.0.0', notes: null }, download: null });
    render(<UpdatePrompt />);
    const bar = () => screen.getByTestId('update-progress') as HTMLProgressElement;
    expect(bar().hasAttribute('value')).toBe(false);
    expect(buttons()).toEqual(['update-cancel', 'update-now']);
    expect((screen.getByTestId('update-now') as HTMLButtonElement).disabled).toBe(true);

    act(() => useUpdater.setState({ download: { downloaded: 262_144, total: null } }));
    expect(bar().hasAttribute('max')).toBe(false);
    expect(screen.queryByTestId('update-progress-detail')).toBeNull();

    act(() => useUpdater.setState({ download: { downloaded: 333, total: 1000 } }));
    expect(bar().value).toBe(333);
    expect(bar().max).toBe(1000);
    expect(screen.getByTestId('update-progress-detail').textContent).toBe('33%');
    expect((screen.getByTestId('update-cancel') as HTMLButtonElement).disabled).toBe(false);

    act(() => useUpdater.setState({ download: { downloaded: 1000, total: 1000 } }));
    expect((screen.getByTestId('update-cancel') as HTMLButtonElement).disabled).toBe(true);
  });

  it('is hidden while idle, and Later closes it', () => {
    render(<UpdatePrompt />);
    expect(screen.queryByTestId('update-prompt')).toBeNull();
    act(() => useUpdater.setState({ phase: 'offer', offer: { version: '1.0.0', notes: null } }));
    fireEvent.click(screen.getByTestId('update-later'));
    expect(screen.queryByTestId('update-prompt')).toBeNull();
    expect(useUpdater.getState().offer).toBeNull();
  });
});

describe('the About pane legal row', () => {
  it('opens the legal index on the service', async () => {
    fake.handle('account_open_legal', null);
    render(<LegalRow />);
    expect(screen.getByTestId('preferences-legal').textContent).toContain(t('settings.about.legalHint'));
    fireEvent.click(screen.getByTestId('preferences-legal-open'));
    expect(fake.callsOf('account_open_legal')[0].args).toEqual({ url: '/yasal/' });
  });
});

describe('the About pane update row', () => {
  it('says what a check found and reloads the last-check line', async () => {
    let checked: string | null = null;
    fake.handle('get_updater_settings', () => ({
      currentVersion: '0.9.3',
      checkDue: false,
      intervalSeconds: 86400,
      lastCheckAtIso: checked,
    }));
    fake.handle('check_for_update', () => {
      checked = '2025-03-07T09:41:05Z';
      return { checked: true, currentVersion: '0.9.3', version: null, notes: null };
    });
    render(<UpdaterPanel />);
    expect(await screen.findByText(t('updater.neverChecked'))).toBeTruthy();
    expect(screen.getByTestId('updater-status').textContent).toBe(t('updater.autoHint'));
    fireEvent.click(screen.getByTestId('preferences-update-check'));
    expect(await screen.findByText(t('updater.upToDate', { version: '0.9.3' }))).toBeTruthy();
    expect((await screen.findByTestId('updater-last-check')).textContent).toContain('2025');

    fake.fail('check_for_update', 'updater.check_failed: timed out');
    fireEvent.click(screen.getByTestId('preferences-update-check'));
    expect(await screen.findByText(t('error.updater.check_failed'))).toBeTruthy();
    expect(screen.getByTestId('how-to-fix').getAttribute('data-topic')).toBe('updateProblems');
  });
});

// The Account tab: signed-out row, details with the name saved as you type, the notice editor's
// saves and limits, and deletion through the confirmation.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { t } from '../../i18n';
import { accountStore } from '../../state/account';
import { DialogHost } from '../../components/dialogs';
import { AccountTab } from './AccountTab';

let fake: FakeBridge;
const active = { state: 'active', accountName: 'Ada', notice: null };
const record = (extra: Record<string, unknown> = {}) => ({
  id: 'acct_1',
  name: 'Ada',
  email: 'ada@example.com',
  status: 'active',
  usage: { month: '2026-12', resetsAt: 0, galleries: { used: 2, limit: 50 }, bytes: { used: 1536 * 1024, limit: 1 } },
  termsRequired: [],
  ...extra,
});

async function showSignedIn(extra: Record<string, unknown> = {}) {
  fake.handle('account_info', record(extra));
  act(() => accountStore.apply(active as never));
  render(<AccountTab />);
  await act(async () => undefined);
}

beforeEach(() => {
  accountStore.reset();
  fake = installFakeBridge();
  fake.handle('account_status', active);
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

describe('the account tab', () => {
  it('signed out shows only the sign-in row and loads nothing', () => {
    render(<AccountTab />);
    expect(screen.getByTestId('preferences-account').getAttribute('data-state')).toBe('signed_out');
    expect(screen.getByTestId('account-section-sign-in').textContent).toBe(t('account.gate.signIn'));
    expect(fake.callsOf('account_info')).toHaveLength(0);
  });

  it('shows the details; leaving the name field saves at once, the same name with blanks sends nothing', async () => {
    await showSignedIn();
    expect(screen.getByTestId('account-email').textContent).toBe('ada@example.com');
    expect(screen.getByTestId('account-usage').textContent).toBe('2 / 50 galleries · 1.50 MB');
    fake.handle('account_rename', ({ name }) => (name as string).trim());
    const field = screen.getByTestId('account-name');
    fireEvent.change(field, { target: { value: '  Ada  ' } });
    fireEvent.blur(field);
    await act(async () => undefined);
    expect(fake.callsOf('account_rename')).toHaveLength(0);
    fireEvent.change(field, { target: { value: 'Grace ' } });
    fireEvent.blur(field);
    await act(async () => undefined);
    expect(fake.callsOf('account_rename').map((c) => c.args)).toEqual([{ name: 'Grace ' }]);
    expect(screen.getByText(t('account.name.saved'))).toBeTruthy();
  });

  it('a failed rename shows the sentence and keeps the typed text', async () => {
    await showSignedIn();
    fake.fail('account_rename', 'account.bad_name: refused');
    const field = screen.getByTestId('account-name') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'Bad' } });
    fireEvent.blur(field);
    await act(async () => undefined);
    expect(screen.getByTestId('account-problem').textContent).toBe(t('account.error.bad_name'));
    expect(field.value).toBe('Bad');
  });

  it('switching a link to text saves a text notice after 800 ms; a 501-character link is never sent', async () => {
    await showSignedIn({ notice: null });
    expect(screen.getByTestId('account-client-notice-template-link')).toBeTruthy();
    vi.useFakeTimers();
    fake.handle('account_set_notice', ({ notice }) => notice);
    const long = `https://a.example/${'x'.repeat(501 - 18)}`;
    fireEvent.change(screen.getByTestId('account-client-notice-value'), { target: { value: long } });
    expect(screen.getByTestId('account-client-notice-count').getAttribute('data-over')).toBe('true');
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(fake.callsOf('account_set_notice')).toHaveLength(0);

    fireEvent.change(screen.getByTestId('account-client-notice-value'), { target: { value: 'https://studio.example/p' } });
    fireEvent.click(screen.getByTestId('account-client-notice-text'));
    await act(() => vi.advanceTimersByTimeAsync(799));
    expect(fake.callsOf('account_set_notice')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fake.callsOf('account_set_notice').map((c) => c.args)).toEqual([{ notice: { text: 'https://studio.example/p' } }]);
    expect(screen.getByTestId('account-client-notice-status').textContent).toBe(t('account.clientNotice.saved'));
  });

  it('an account record without "notice" hides the notice editor', async () => {
    await showSignedIn();
    expect(screen.queryByTestId('account-client-notice')).toBeNull();
  });

  it('deleting asks first, then shows the signed-out row; a failure shows its sentence in the delete row', async () => {
    render(<DialogHost />);
    await showSignedIn();
    fake.fail('account_delete', 'account.reauth_other_account: signed in with another account; nothing was deleted');
    fireEvent.click(screen.getByTestId('account-delete'));
    await act(async () => undefined);
    expect(screen.getByText(t('account.delete.title'))).toBeTruthy();
    fireEvent.click(screen.getByText(t('account.delete.confirm')));
    await act(async () => undefined);
    expect(screen.getByTestId('account-action-error').textContent).toBe(t('account.error.reauth_other_account'));

    fake.handle('account_delete', { state: 'signed_out', accountName: null, notice: null });
    fireEvent.click(screen.getByTestId('account-delete'));
    await act(async () => undefined);
    fireEvent.click(screen.getByText(t('account.delete.confirm')));
    await act(async () => undefined);
    expect(screen.getByTestId('preferences-account').getAttribute('data-state')).toBe('signed_out');
  });
});

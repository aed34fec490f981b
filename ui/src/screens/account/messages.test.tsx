// The account's messages in the main window and the sign-in control's waiting row.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { t } from '../../i18n';
import { accountStore, useAccountStore } from '../../state/account';
import { SignInControl } from '../../components/account';
import { AccountMessages } from './AccountMessages';

let fake: FakeBridge;
beforeEach(() => {
  accountStore.reset();
  fake = installFakeBridge();
  fake.handle('account_status', { state: 'active', accountName: null, notice: 'account_suspended' });
});
afterEach(() => fake.uninstall());

describe('the account messages', () => {
  it('pressing Cancel while waiting ends with the cancelled sentence and the button back', async () => {
    let finish: (reply: unknown) => void = () => undefined;
    fake.handle(
      'account_sign_in',
      () => new Promise((resolve, reject) => (finish = (r) => (r instanceof Error ? reject(r.message) : resolve(r)))),
    );
    fake.handle('account_sign_in_cancel', () => {
      finish(new Error('account.cancelled: stopped'));
      return null;
    });
    render(<SignInControl />);
    fireEvent.click(screen.getByTestId('account-sign-in'));
    await act(async () => undefined);
    expect(screen.getByTestId('account-sign-in-waiting').textContent).toContain(t('account.gate.waiting'));
    fireEvent.click(screen.getByTestId('account-sign-in-cancel'));
    await act(async () => undefined);
    expect(screen.getByTestId('account-sign-in').textContent).toBe(t('account.gate.signIn'));
    expect(screen.getByTestId('account-sign-in-error').textContent).toContain(t('account.error.cancelled'));
  });

  it('with a suspended account and a sign-in just finished both messages show, the notice first', async () => {
    fake.handle('account_sign_in', {
      state: { state: 'active', accountName: null, notice: 'account_suspended' },
      account: { id: 'a', name: 'Ada', email: null },
    });
    render(<AccountMessages />);
    await act(() => accountStore.signIn());
    const ids = [...document.querySelectorAll('[data-testid^="account-"]')].map((n) => n.getAttribute('data-testid'));
    expect(ids.filter((id) => id === 'account-notice' || id === 'account-signed-in')).toEqual(['account-notice', 'account-signed-in']);
    expect(screen.getByTestId('account-signed-in').textContent).toContain(t('account.signedInAs', { who: 'Ada' }));
    fireEvent.click(screen.getByTestId('account-signed-in-close'));
    expect(useAccountStore.getState().signedInAs).toBeNull();
    expect(screen.queryByTestId('account-signed-in')).toBeNull();
  });
});

describe('the account at start-up', () => {
  it('loads the status, then opens the terms screen when documents wait; account://changed reloads without ending a sign-in', async () => {
    const { AccountRoot } = await import('./AccountRoot');
    fake.handle('account_status', { state: 'active', accountName: 'Ada', notice: null });
    fake.handle('account_info', {
      id: 'a',
      name: 'Ada',
      email: null,
      status: 'active',
      usage: null,
      termsRequired: [
        {
          doc: 'kullanim-kosullari',
          version: '1.0',
          files: [{ lang: 'en', url: '/yasal/v1.0/en/kullanim-kosullari', sha256: 'a'.repeat(64) }],
        },
      ],
    });
    render(<AccountRoot />);
    await act(async () => undefined);
    await act(async () => undefined);
    expect(useAccountStore.getState()).toMatchObject({ loaded: true, accountChecked: true });
    expect(screen.getByTestId('terms-screen')).toBeTruthy();

    fake.handle('account_sign_in', () => new Promise(() => undefined));
    void accountStore.signIn();
    const loads = fake.callsOf('account_status').length;
    await act(async () => fake.emit('account://changed'));
    expect(fake.callsOf('account_status').length).toBe(loads + 1);
    expect(useAccountStore.getState().signingIn).toBe(true);
  });
});

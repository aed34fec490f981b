// The account store's sign-in, failures and reloads, and the account error text rule.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { t } from '../../i18n';
import { accountErrorSentence, accountStore, formatBytes, useAccountStore } from '.';

let fake: FakeBridge;
const active = { state: 'active', accountName: 'Ada', notice: null };
const signedOut = { state: 'signed_out', accountName: null, notice: null };

beforeEach(() => {
  accountStore.reset();
  fake = installFakeBridge();
});
afterEach(() => fake.uninstall());

describe('the account store', () => {
  it.each([
    [{ id: 'a', name: 'Ada', email: '  ' }, 'Ada'],
    [{ id: 'a', name: 'Ada', email: ' ada@example.com ' }, 'ada@example.com'],
    [{ id: 'a', name: null, email: null }, null],
    [{ id: 'a', name: ' ', email: '' }, null],
  ])('after signing in as %j greets %s', async (account, greeting) => {
    fake.handle('account_sign_in', { state: active, account });
    expect(await accountStore.signIn()).toBe(true);
    const s = useAccountStore.getState();
    expect(s.signedInAs).toBe(greeting);
    expect(s.status).toEqual(active);
    expect(s.signingIn).toBe(false);
  });

  it('a failed command keeps its code and detail and reloads the status', async () => {
    fake.fail('account_sign_in', 'account.cancelled: stopped');
    fake.handle('account_status', signedOut);
    const running = accountStore.signIn();
    expect(useAccountStore.getState().signingIn).toBe(true);
    expect(await running).toBe(false);
    const s = useAccountStore.getState();
    expect([s.error, s.errorDetail, s.signingIn, s.loaded]).toEqual(['account.cancelled', 'stopped', false, true]);
    expect(fake.callsOf('account_status')).toHaveLength(1);
    expect(accountErrorSentence(s.error, s.errorDetail)).toBe('Sign-in was stopped.');
  });

  it('outside the desktop shell a load marks the store loaded without an error', async () => {
    fake.uninstall();
    await accountStore.load();
    expect(useAccountStore.getState()).toMatchObject({ loaded: true, loading: false, error: null });
  });
});

describe('the account error text rule', () => {
  it.each([
    ['account.network', null, t('account.error.network')],
    ['account.beta_full', null, t('gallery.error.server.beta_full')],
    ['account.server.http', 'HTTP 500', t('gallery.error.server.http')],
    ['account.bad_notice', 'refused', t('gallery.error.server.bad_notice')],
    ['account.listener', 'Address in use', t('account.error.failed', { detail: 'Address in use' })],
    ['account.random', null, t('account.error.failed', { detail: 'account.random' })],
  ])('%s gives its sentence', (code, detail, sentence) => {
    expect(accountErrorSentence(code, detail)).toBe(sentence);
  });
  it('no code gives no sentence', () => expect(accountErrorSentence(null)).toBeNull());
});

describe('sizes in binary units', () => {
  it.each([
    [0, '0 MB'],
    [Number.NaN, '0 MB'],
    [512, '0.5 KB'],
    [50 * 1024, '50 KB'],
    [1536 * 1024, '1.50 MB'],
    [1024 ** 3 * 1.5, '1.5 GB'],
  ])('%d bytes read %s', (bytes, text) => expect(formatBytes(bytes, 'en-US')).toBe(text));
});

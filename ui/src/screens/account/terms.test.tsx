// The terms screen: which agreement it asks for, the file each language uses, and a
// document without files.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { t } from '../../i18n';
import { termsStore, useTermsStore } from '../../state/account';
import { TermsScreen } from './TermsScreen';

let fake: FakeBridge;
const sha = (c: string) => c.repeat(64);
const doc = (
  name: string,
  files = [
    { lang: 'tr', url: `/yasal/v1.0/${name}`, sha256: sha('a') },
    { lang: 'en', url: `/yasal/v1.0/en/${name}`, sha256: sha('b') },
  ],
) => ({
  doc: name,
  version: '1.0',
  files,
});

async function openWith(required: unknown[]) {
  fake.handle('account_info', { id: 'a', name: null, email: null, status: 'active', usage: null, termsRequired: required });
  render(<TermsScreen />);
  await act(() => termsStore.check());
}

beforeEach(() => {
  termsStore.reset();
  fake = installFakeBridge();
});
afterEach(() => fake.uninstall());

describe('the terms screen', () => {
  it('with both known documents names both, accepts with the files of the language, then runs the retry', async () => {
    const retry = vi.fn();
    fake.handle('account_info', {
      id: 'a',
      name: null,
      email: null,
      status: 'active',
      usage: null,
      termsRequired: [doc('kullanim-kosullari'), doc('veri-isleme-sozlesmesi', [{ lang: 'de', url: '/yasal/x', sha256: sha('c') }])],
    });
    render(<TermsScreen />);
    await act(() => termsStore.require(retry));
    expect(screen.getByTestId('terms-screen')).toBeTruthy();
    expect(screen.getByText(t('account.terms.agreeBoth', { version: '1.0' }))).toBeTruthy();
    expect((screen.getByTestId('terms-accept') as HTMLButtonElement).disabled).toBe(true);
    fake.handle('account_accept_terms', null);
    fireEvent.click(screen.getByTestId('terms-agree'));
    fireEvent.click(screen.getByTestId('terms-accept'));
    await act(async () => undefined);
    expect(fake.callsOf('account_accept_terms')[0]!.args).toEqual({
      accepted: [
        { doc: 'kullanim-kosullari', version: '1.0', sha256: sha('b') },
        { doc: 'veri-isleme-sozlesmesi', version: '1.0', sha256: sha('c') },
      ],
    });
    expect(retry).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('terms-screen')).toBeNull();
  });

  it('with one document asks for "the documents above"; a document without files fails without a command', async () => {
    await openWith([doc('veri-isleme-sozlesmesi'), doc('yeni-belge', [])]);
    expect(screen.getByText(t('account.terms.agreeListed', { version: '1.0' }))).toBeTruthy();
    fireEvent.click(screen.getByTestId('terms-agree'));
    fireEvent.click(screen.getByTestId('terms-accept'));
    await act(async () => undefined);
    expect(screen.getByTestId('terms-error').textContent).toBe(t('account.error.protocol'));
    expect(fake.callsOf('account_accept_terms')).toHaveLength(0);
  });

  it('a refused acceptance keeps the screen open with its sentence; Later closes it and forgets the retry', async () => {
    await openWith([doc('kullanim-kosullari')]);
    fake.fail('account_accept_terms', 'account.server.terms_mismatch: HTTP 409');
    fireEvent.click(screen.getByTestId('terms-agree'));
    fireEvent.click(screen.getByTestId('terms-accept'));
    await act(async () => undefined);
    expect(screen.getByTestId('terms-error').textContent).toBe(t('gallery.error.server.terms_mismatch'));
    fireEvent.click(screen.getByTestId('terms-later'));
    expect(useTermsStore.getState()).toMatchObject({ open: false, retry: null, error: null });
  });
});

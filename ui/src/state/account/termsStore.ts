// The terms store: the legal documents still to accept, whether the terms screen shows, and
// what to run again once they are accepted.
import { create } from 'zustand';
import { isBeta } from '../../i18n';
import type { TermsDoc, TermsFile } from '../../bridge';
import { accountError, sendAccount } from './accountCommands';
import { accountErrorSentence } from './errorText';

export interface TermsState {
  required: TermsDoc[];
  open: boolean;
  busy: boolean;
  error: string | null;
  retry: (() => unknown) | null;
}

const initial = (): TermsState => ({ required: [], open: false, busy: false, error: null, retry: null });

export const useTermsStore = create<TermsState>(() => initial());
const set = (partial: Partial<TermsState>) => useTermsStore.setState(partial);

/** The language of legal documents: the interface language, English for a beta one. */
export function legalLanguage(language: string): string {
  return isBeta(language) ? 'en' : language;
}

/** A document's file in the language, else its first file. */
export function fileFor(doc: TermsDoc, language: string): TermsFile | null {
  const lang = legalLanguage(language);
  return doc.files.find((f) => f.lang === lang) ?? doc.files[0] ?? null;
}

/** "/yasal/v<version>/<lang>/<doc>", without the language part for Turkish. */
export function legalPath(version: string, language: string, doc: string): string {
  const lang = legalLanguage(language);
  return lang === 'tr' ? `/yasal/v${version}/${doc}` : `/yasal/v${version}/${lang}/${doc}`;
}

export const termsStore = {
  async check() {
    try {
      const info = await sendAccount('account_info');
      const required = info.termsRequired ?? [];
      set({ required, open: required.length > 0, error: null });
    } catch {
      // A failed check is silent: the screen simply does not open.
    }
  },
  async require(retry: () => unknown) {
    set({ retry });
    await termsStore.check();
    if (!useTermsStore.getState().open) set({ retry: null });
  },
  async accept(language: string): Promise<boolean> {
    const { required, retry } = useTermsStore.getState();
    const accepted = [];
    for (const doc of required) {
      const file = fileFor(doc, language);
      if (!file) {
        set({ error: accountErrorSentence('account.protocol') });
        return false;
      }
      accepted.push({ doc: doc.doc, version: doc.version, sha256: file.sha256 });
    }
    set({ busy: true, error: null });
    try {
      await sendAccount('account_accept_terms', { accepted });
    } catch (failure) {
      const error = accountError(failure);
      set({ busy: false, error: accountErrorSentence(error.code, error.detail) });
      return false;
    }
    useTermsStore.setState(initial());
    if (retry) retry();
    return true;
  },
  later() {
    set({ open: false, error: null, retry: null });
  },
  reset() {
    useTermsStore.setState(initial());
  },
};

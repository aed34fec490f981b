// The terms screen: the documents still to accept, each readable in the browser, one check
// box and Accept or Later.
import { useState } from 'react';
import { getLanguage, isBeta, useT } from '../../i18n';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { fileFor, legalPath, sendAccount, termsStore, useTermsStore } from '../../state/account';
import { Button } from '../../components/actions/Button';

const KNOWN = ['kullanim-kosullari', 'veri-isleme-sozlesmesi'];

const openLegal = (url: string) => void sendAccount('account_open_legal', { url }).catch(() => undefined);

export function TermsScreen() {
  const open = useTermsStore((s) => s.open);
  const required = useTermsStore((s) => s.required);
  if (!open || required.length === 0) return null;
  return <OpenTermsScreen />;
}

function OpenTermsScreen() {
  const t = useT();
  const required = useTermsStore((s) => s.required);
  const busy = useTermsStore((s) => s.busy);
  const error = useTermsStore((s) => s.error);
  const [agreed, setAgreed] = useState(false);
  const language = getLanguage();
  const versions = [...new Set(required.map((d) => d.version))].join(', ');
  const both = required.length === 2 && KNOWN.every((doc) => required.some((d) => d.doc === doc));
  const docName = (doc: string) => (KNOWN.includes(doc) ? t(`account.terms.doc.${doc}`) : doc);
  return (
    <DialogFrame
      open
      kind="confirm"
      size="md"
      title={t('account.terms.title')}
      testId="terms-screen"
      onClose={() => {
        if (!busy) termsStore.later();
      }}
      footer={
        <>
          <Button data-testid="terms-later" disabled={busy} onClick={() => termsStore.later()}>
            {t('account.terms.later')}
          </Button>
          <Button look="primary" data-testid="terms-accept" disabled={!agreed || busy} onClick={() => void termsStore.accept(language)}>
            {t('account.terms.accept')}
          </Button>
        </>
      }
    >
      <p>{t('account.terms.intro')}</p>
      {isBeta(language) && <p data-testid="legal-english-only">{t('legal.englishOnly')}</p>}
      <ul className="terms-screen__docs">
        {required.map((doc) => {
          const file = fileFor(doc, language);
          return (
            <li key={doc.doc}>
              <span>{docName(doc.doc)}</span> <span>{t('account.terms.version', { version: doc.version })}</span>{' '}
              <Button small data-testid={`terms-read-${doc.doc}`} disabled={!file} onClick={() => file && openLegal(file.url)}>
                {t('account.terms.read')}
              </Button>
            </li>
          );
        })}
      </ul>
      <label className="terms-screen__agree">
        <input type="checkbox" data-testid="terms-agree" checked={agreed} onChange={(event) => setAgreed(event.target.checked)} />{' '}
        {t(both ? 'account.terms.agreeBoth' : 'account.terms.agreeListed', { version: versions })}
      </label>
      <p>
        {t('account.terms.privacy')}{' '}
        <button
          type="button"
          className="link-button"
          data-testid="terms-privacy"
          onClick={() => openLegal(legalPath(required[0]!.version, language, 'aydinlatma-metni'))}
        >
          {t('account.terms.privacyLink')}
        </button>
      </p>
      {error && (
        <p className="terms-screen__error" data-testid="terms-error" role="alert">
          {error}
        </p>
      )}
    </DialogFrame>
  );
}

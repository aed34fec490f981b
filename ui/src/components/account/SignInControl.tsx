// The sign-in control: "Sign in with Apple", a waiting row with Cancel while the browser is
// out, and the sentence of the last account error below.
import { useT } from '../../i18n';
import { accountErrorSentence, accountStore, useAccountStore } from '../../state/account';
import { HowToFix } from '../help/HowToFix';
import './account.css';
import { Button } from '../actions/Button';

export function SignInControl({ testId = 'account-sign-in', hideErrors = false }: { testId?: string; hideErrors?: boolean }) {
  const t = useT();
  const signingIn = useAccountStore((s) => s.signingIn);
  const error = useAccountStore((s) => s.error);
  const detail = useAccountStore((s) => s.errorDetail);
  const sentence = !hideErrors && !signingIn ? accountErrorSentence(error, detail) : null;
  return (
    <div className="account-sign-in">
      {signingIn ? (
        <div className="account-sign-in__waiting" data-testid={`${testId}-waiting`} role="status">
          <span className="account-spinner" aria-hidden="true" />
          <span>{t('account.gate.waiting')}</span>
          <Button small data-testid={`${testId}-cancel`} onClick={() => void accountStore.cancelSignIn()}>
            {t('account.gate.cancel')}
          </Button>
        </div>
      ) : (
        <Button look="primary" data-testid={testId} onClick={() => void accountStore.signIn()}>
          {t('account.gate.signIn')}
        </Button>
      )}
      {sentence && (
        <p className="account-sign-in__error" data-testid={`${testId}-error`} role="alert">
          {sentence} <HowToFix topic="cannotSignIn" />
        </p>
      )}
    </div>
  );
}

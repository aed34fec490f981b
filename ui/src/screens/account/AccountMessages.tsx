// The account's messages in the main window's message strip: the account notice, then the
// signed-in greeting.
import { useT } from '../../i18n';
import { HowToFix } from '../../components/help/HowToFix';
import { accountStore, useAccountStore } from '../../state/account';
import { Button } from '../../components/actions/Button';

export function AccountMessages() {
  const t = useT();
  const notice = useAccountStore((s) => s.status.notice);
  const signedInAs = useAccountStore((s) => s.signedInAs);
  return (
    <>
      {notice && (
        <div className="banner banner--warning" role="alert" data-testid="account-notice" data-notice={notice}>
          <strong className="banner__title">{t(`account.notice.${notice}`)}</strong>
          <HowToFix topic="cannotSignIn" />
        </div>
      )}
      {signedInAs && (
        <div className="banner banner--info" role="status" data-testid="account-signed-in">
          <strong className="banner__title">{t('account.signedInAs', { who: signedInAs })}</strong>
          <Button
            small
            data-testid="account-signed-in-close"
            aria-label={t('common.close')}
            onClick={() => accountStore.dismissSignedInAs()}
          >
            ×
          </Button>
        </div>
      )}
    </>
  );
}

// The home page's invitation to share: asks the service's status each time the home page is
// shown and appears only while the view asks the first question.
import { useEffect } from 'react';
import { useT } from '../../i18n';
import { useSharingStore } from '../../state/sharing/sharingStore';
import { Button } from '../../components/actions/Button';

export function ContributeInvitation() {
  const t = useT();
  const ask = useSharingStore((s) => s.view.ask);
  const busy = useSharingStore((s) => s.busy);
  useEffect(() => void useSharingStore.getState().status(), []);
  if (ask !== 'first' && ask !== 'firstFull') return null;
  const store = useSharingStore.getState();
  return (
    <section className="hub-card sharing-invitation" data-testid="home-contribute" aria-label={t('home.contribute.title')}>
      <p className="sharing-invitation__title">{t('home.contribute.title')}</p>
      <Button look="link" data-testid="home-contribute-what" onClick={() => store.open()}>
        {t('home.contribute.what')}
      </Button>
      <div className="sharing-invitation__actions">
        <Button small data-testid="home-contribute-decline" disabled={busy} onClick={() => void store.answer(false)}>
          {t('t1.consent.decline')}
        </Button>
        <Button small look="primary" data-testid="home-contribute-accept" disabled={busy} onClick={() => store.open()}>
          {t('t1.consent.accept')}
        </Button>
      </div>
    </section>
  );
}

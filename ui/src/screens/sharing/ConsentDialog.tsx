// The sharing question: the first consent (with the face paragraph for the full profile) or the
// wider one. Closing it without a button is a "no" when it was offered by itself.
import { EnglishOnlyNote, useT } from '../../i18n';
import { DialogFrame } from '../../components/dialogs';
import { useSharingStore } from '../../state/sharing/sharingStore';
import { Button } from '../../components/actions/Button';

export function ConsentDialog() {
  const t = useT();
  const asking = useSharingStore((s) => s.asking);
  const busy = useSharingStore((s) => s.busy);
  const store = useSharingStore.getState();
  const wider = asking === 'wider';
  const close = () => {
    if (useSharingStore.getState().byUser) store.dismiss();
    else void store.answer(false);
  };
  return (
    <DialogFrame
      open={asking !== null}
      onClose={close}
      kind="confirm"
      size="md"
      title={t(wider ? 't1.wider.title' : 't1.consent.title')}
      testId="t1-consent"
      contentProps={{ 'data-ask': asking ?? undefined }}
      footer={
        <>
          <button
            type="button"
            className="button button--link sharing-consent__details"
            data-testid="t1-consent-details"
            onClick={() => store.setPreviewOpen(true)}
          >
            {t('t1.consent.details')}
          </button>
          <Button data-testid="t1-consent-decline" disabled={busy} onClick={() => void store.answer(false)}>
            {t(wider ? 't1.wider.decline' : 't1.consent.decline')}
          </Button>
          <Button look="primary" data-testid="t1-consent-accept" disabled={busy} onClick={() => void store.answer(true)}>
            {t(wider ? 't1.wider.accept' : 't1.consent.accept')}
          </Button>
        </>
      }
    >
      <EnglishOnlyNote />
      {wider ? (
        <>
          <p>{t('t1.wider.body')}</p>
          <p>{t('t1.wider.same')}</p>
        </>
      ) : (
        <>
          <p>{t('t1.consent.why')}</p>
          <p>
            <strong>{t('t1.consent.sentLabel')}</strong> {t('t1.consent.sent')} <strong>{t('t1.consent.neverLabel')}</strong>{' '}
            {t('t1.consent.never')}
          </p>
          {asking === 'firstFull' && (
            <p data-testid="t1-consent-faces">
              <strong>{t('t1.consent.facesLabel')}</strong> {t('t1.consent.faces')}
            </p>
          )}
          <p>{t('t1.consent.where')}</p>
          <p>{t('t1.consent.same')}</p>
        </>
      )}
    </DialogFrame>
  );
}

// The home page's recovery card: the newest readable recovery slot, with restore and close.
import { useState } from 'react';
import { formatDate, useT } from '../../i18n';
import { switchStudio } from '../layout/studioStore';
import { useWelcomeStore } from '../welcome/welcomeStore';
import { recoveryOffer, useRecoveryOffer } from './recoveryOffer';

export function RecoveryCard() {
  const t = useT();
  const slots = useRecoveryOffer((s) => s.slots);
  const album = useRecoveryOffer((s) => s.recoveryAlbum);
  const selectedId = useRecoveryOffer((s) => s.selectedSlotId);
  const [dismissed, setDismissed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const slot = slots.find((s) => s.id === selectedId) ?? slots[0];
  if (dismissed || !album || !slot) return null;
  const open = async () => {
    setBusy(true);
    setFailed(false);
    try {
      switchStudio('album');
      if (await recoveryOffer.restore(slot.id)) useWelcomeStore.getState().close();
    } catch {
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="hub-card" role="status" data-testid="welcome-recovery-card">
      <h2 className="hub-card__title">{t('welcome.recovery.title')}</h2>
      <p>
        {t('home.recovery.line', {
          name: slot.projectName?.trim() || t('diskName.untitledAlbum'),
          when: formatDate(slot.timestampIso, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }),
          spreads: slot.spreadCount,
          count: slot.spreadCount,
        })}
      </p>
      {failed && <p className="banner banner--error">{t('welcome.error')}</p>}
      <div className="hub-card__actions">
        <button type="button" className="button button--primary" data-testid="welcome-recovery-open" disabled={busy || !slot.readable} onClick={() => void open()}>
          {t('welcome.recovery.open')}
        </button>
        <button type="button" className="button" data-testid="home-recovery-dismiss" onClick={() => setDismissed(true)}>
          {t('common.close')}
        </button>
      </div>
    </section>
  );
}

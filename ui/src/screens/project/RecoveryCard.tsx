// The home page's recovery card: the newest readable recovery slot, with restore and close,
// and the records dialog listing every slot, newest first, each restorable or discardable.
import { useState } from 'react';
import type { RecoverySlotEntry } from '../../bridge';
import { formatDate, formatDateTime, formatFixed, useT } from '../../i18n';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { switchStudio } from '../../state/studio/studioStore';
import { useWelcomeStore } from '../../state/welcome/welcomeStore';
import { recoveryOffer, useRecoveryOffer } from '../../state/project/recoveryOffer';
import './project.css';
import { Button } from '../../components/actions/Button';

function slotName(slot: RecoverySlotEntry, t: ReturnType<typeof useT>): string {
  return slot.projectName?.trim() || t('diskName.untitledAlbum');
}

function RecordsDialog({
  busy,
  onRestore,
  onDiscard,
  onClose,
}: {
  busy: boolean;
  onRestore: (id: string) => void;
  onDiscard: (id: string) => void;
  onClose: () => void;
}) {
  const t = useT();
  const slots = useRecoveryOffer((s) => s.slots);
  const newestFirst = [...slots].sort((a, b) => (a.timestampIso < b.timestampIso ? 1 : a.timestampIso > b.timestampIso ? -1 : 0));
  return (
    <DialogFrame
      open
      onClose={onClose}
      kind="panel"
      size="md"
      title={t('home.recovery.dialogTitle')}
      testId="recovery-records-dialog"
      footer={
        <Button data-testid="recovery-records-close" onClick={onClose}>
          {t('common.close')}
        </Button>
      }
    >
      <ul className="recovery-records" data-testid="welcome-recovery-slot-list">
        {newestFirst.map((slot, index) => (
          <li key={slot.id} className="recovery-records__row" data-testid={`welcome-recovery-slot-${slot.id}`}>
            <div className="recovery-records__text">
              <strong>{slotName(slot, t)}</strong>
              <span>
                {formatDateTime(slot.timestampIso)}
                {slot.isLatest ? ` · ${t('project.recovery.latest')}` : ''}
              </span>
              <span>
                {slot.readable
                  ? t('project.recovery.slotMeta', {
                      count: slot.spreadCount,
                      spreads: slot.spreadCount,
                      size: formatFixed(slot.sizeBytes / 1024 / 1024, 1),
                    })
                  : t('project.recovery.unreadable')}
              </span>
            </div>
            <div className="recovery-records__actions">
              <Button
                small
                data-testid={`welcome-recovery-restore-${slot.id}`}
                disabled={busy || !slot.readable}
                onClick={() => onRestore(slot.id)}
              >
                {t('project.recovery.restoreSlot')}
              </Button>
              <Button
                small
                look="danger"
                data-testid={index === 0 ? 'welcome-recovery-discard' : `welcome-recovery-discard-${slot.id}`}
                disabled={busy}
                onClick={() => onDiscard(slot.id)}
              >
                {t('welcome.recovery.discard')}
              </Button>
            </div>
          </li>
        ))}
      </ul>
    </DialogFrame>
  );
}

export function RecoveryCard() {
  const t = useT();
  const slots = useRecoveryOffer((s) => s.slots);
  const album = useRecoveryOffer((s) => s.recoveryAlbum);
  const selectedId = useRecoveryOffer((s) => s.selectedSlotId);
  const [dismissed, setDismissed] = useState(false);
  const [listOpen, setListOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const slot = slots.find((s) => s.id === selectedId) ?? slots[0];
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setFailed(false);
    try {
      await work();
    } catch {
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };
  const restore = (id: string) =>
    run(async () => {
      setListOpen(false);
      switchStudio('album');
      if (await recoveryOffer.restore(id)) useWelcomeStore.getState().close();
    });
  const discard = (id: string) => run(() => recoveryOffer.discard(id));
  const dialog = listOpen && slots.length > 0 && (
    <RecordsDialog
      busy={busy}
      onRestore={(id) => void restore(id)}
      onDiscard={(id) => void discard(id)}
      onClose={() => setListOpen(false)}
    />
  );
  if (dismissed || !album || !slot) return dialog || null;
  return (
    <section className="hub-card" role="status" data-testid="welcome-recovery-card">
      <h2 className="hub-card__title">{t('welcome.recovery.title')}</h2>
      <p>
        {t('home.recovery.line', {
          name: slotName(slot, t),
          when: formatDate(slot.timestampIso, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }),
          spreads: slot.spreadCount,
          count: slot.spreadCount,
        })}
      </p>
      <Button look="link" data-testid="welcome-recovery-toggle-list" onClick={() => setListOpen(true)}>
        {slots.length > 1 ? t('home.recovery.more', { count: slots.length - 1 }) : t('home.recovery.manage')}
      </Button>
      {failed && <p className="banner banner--error">{t('welcome.error')}</p>}
      <div className="hub-card__actions">
        <Button look="primary" data-testid="welcome-recovery-open" disabled={busy || !slot.readable} onClick={() => void restore(slot.id)}>
          {t('welcome.recovery.open')}
        </Button>
        <Button data-testid="home-recovery-dismiss" onClick={() => setDismissed(true)}>
          {t('common.close')}
        </Button>
      </div>
      {dialog}
    </section>
  );
}

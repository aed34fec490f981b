// The sharing card at the head of the settings dialog's privacy section: the switch, the status
// line, the preview and the deletion of what was sent.
import { useEffect, useState } from 'react';
import { EnglishOnlyNote, useT } from '../../i18n';
import { DialogFrame } from '../../components/dialogs';
import { textMatches } from '../../state/settings/settingsModel';
import { useSharingStore } from '../../state/sharing/sharingStore';
import { Button } from '../../components/actions/Button';

// Mounted only while asked, so the check box starts unticked each time.
function DeleteConfirmation({ onClose }: { onClose: () => void }) {
  const t = useT();
  const [alsoOff, setAlsoOff] = useState(false);
  const confirm = () => {
    onClose();
    void useSharingStore.getState().remove(alsoOff);
  };
  return (
    <DialogFrame
      open
      onClose={onClose}
      kind="confirm"
      size="md"
      title={t('t1.card.delete')}
      testId="t1-delete-confirm"
      footer={
        <>
          <Button data-testid="t1-delete-cancel" onClick={onClose}>
            {t('t1.card.cancel')}
          </Button>
          <Button look="danger" data-testid="t1-delete-go" onClick={confirm}>
            {t('t1.card.deleteGo')}
          </Button>
        </>
      }
    >
      <p data-testid="t1-delete-confirm-message">{t('t1.card.deleteConfirm')}</p>
      <label className="sharing-check">
        <input type="checkbox" data-testid="t1-delete-also-off" checked={alsoOff} onChange={(e) => setAlsoOff(e.target.checked)} />
        {t('t1.card.alsoOff')}
      </label>
    </DialogFrame>
  );
}

export function SharingCard({ filter }: { filter: string | null }) {
  const t = useT();
  const view = useSharingStore((s) => s.view);
  const busy = useSharingStore((s) => s.busy);
  const [confirming, setConfirming] = useState(false);
  useEffect(() => void useSharingStore.getState().refresh(), []);
  if (!view.visible) return null;
  if (filter !== null && ![t('t1.card.title'), t('t1.card.hint'), t('t1.card.switch')].some((text) => textMatches(text, filter)))
    return null;
  const store = useSharingStore.getState();
  const lineText =
    view.line === null ? null : view.line === 'sent' ? t('t1.card.line.sent', { n: view.sentShoots }) : t(`t1.card.line.${view.line}`);
  return (
    <div className="settings-group sharing-card" data-testid="t1-card">
      <h3 className="settings-subheading">{t('t1.card.title')}</h3>
      <p className="settings-row__hint">{t('t1.card.hint')}</p>
      <label className="settings-row">
        <span className="settings-row__label">{t('t1.card.switch')}</span>
        <input
          type="checkbox"
          role="switch"
          data-testid="t1-card-switch"
          aria-label={t('t1.card.switch')}
          checked={view.sharing}
          disabled={busy || (!view.enabled && !view.sharing)}
          onChange={(e) => void store.setSharing(e.target.checked)}
        />
      </label>
      <EnglishOnlyNote />
      {lineText !== null && (
        <p className="sharing-card__line" data-testid="t1-card-line" data-line={view.line ?? undefined}>
          {lineText}
        </p>
      )}
      <p className="settings-row__hint" data-testid="t1-card-off-note">
        {t('t1.card.offNote')}
      </p>
      <div className="sharing-card__links">
        <Button look="link" data-testid="t1-card-preview" onClick={() => store.setPreviewOpen(true)}>
          {t('t1.card.preview')}
        </Button>
        <Button look="link" data-testid="t1-card-delete" disabled={busy} onClick={() => setConfirming(true)}>
          {t('t1.card.delete')}
        </Button>
      </div>
      {confirming && <DeleteConfirmation onClose={() => setConfirming(false)} />}
    </div>
  );
}

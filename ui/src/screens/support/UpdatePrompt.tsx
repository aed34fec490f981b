// The update prompt: shown while an update is offered, installing, installed for a later
// restart, or failed. Mounted once at the root, where it also runs the check at launch.
import { useCheckAtLaunch } from './binding';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { HowToFix } from '../../components/help/HowToFix';
import { getLanguage, useT } from '../../i18n';
import { cancel, INTERFACE_VERSION, install, later, useUpdater } from '../../state/support/updaterStore';
import { Button } from '../../components/actions/Button';

export function UpdatePrompt() {
  useCheckAtLaunch();
  return <UpdateWindow />;
}

/** The prompt itself; the launch check runs from the start. */
export function UpdateWindow() {
  const t = useT();
  const { phase, offer, error, download } = useUpdater();
  if (!offer || phase === 'idle') return null;
  const installing = phase === 'installing';
  const total = download?.total ?? null;
  const known = download !== null && total !== null && total > 0;
  const fraction = known ? Math.min(1, Math.max(0, download.downloaded / total)) : null;
  const complete = known && download.downloaded >= total;
  const code = error ?? 'updater.install_failed';
  const status =
    phase === 'offer'
      ? t('updater.prompt.body')
      : phase === 'installing'
        ? t('updater.prompt.installing')
        : phase === 'restart-later'
          ? t('updater.prompt.restartLater', { version: offer.version })
          : t(`error.${code}`, { code });

  const footer =
    phase === 'restart-later' ? (
      <Button data-testid="update-later" onClick={later}>
        {t('common.close')}
      </Button>
    ) : (
      <>
        {installing ? (
          <Button data-testid="update-cancel" disabled={complete} onClick={() => void cancel()}>
            {t('common.cancel')}
          </Button>
        ) : (
          <Button data-testid="update-later" onClick={later}>
            {t(phase === 'failed' ? 'common.close' : 'updater.prompt.later')}
          </Button>
        )}
        <Button look="primary" data-testid="update-now" disabled={installing} onClick={() => void install()}>
          {t(phase === 'failed' ? 'updater.prompt.retry' : 'updater.prompt.now')}
        </Button>
      </>
    );

  return (
    <DialogFrame
      open
      size="sm"
      kind={installing ? 'blocking' : 'panel'}
      title={t('updater.prompt.title', { version: offer.version })}
      testId="update-prompt"
      onClose={installing ? undefined : later}
      footer={footer}
      contentProps={{ 'data-phase': phase }}
    >
      <div>
        <p role="status" data-testid="update-status" className={installing ? 'visually-hidden' : undefined}>
          {status}
        </p>
        {phase === 'failed' && <HowToFix topic="updateProblems" />}
        {installing && (
          <div className="update-progress">
            <progress
              data-testid="update-progress"
              aria-label={t('updater.prompt.installing')}
              value={known ? download.downloaded : undefined}
              max={known ? total : undefined}
            />
            {known && fraction !== null && (
              <span data-testid="update-progress-detail">
                {new Intl.NumberFormat(getLanguage(), { style: 'percent', maximumFractionDigits: 0 }).format(fraction)}
              </span>
            )}
          </div>
        )}
        <div className="update-whats-new">
          <h3>{t('updater.prompt.whatsNew')}</h3>
          <p data-testid="update-versions">
            {INTERFACE_VERSION} → {offer.version}
          </p>
          {offer.notes !== null && (
            <p data-testid="update-notes" style={{ whiteSpace: 'pre-wrap' }}>
              {offer.notes}
            </p>
          )}
        </div>
      </div>
    </DialogFrame>
  );
}

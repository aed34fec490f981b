// "Rebuild from Here": confirms laying out again the spreads from the chosen one to the end.
// Shown while the auto-flow store holds a re-flow target; the rebuild is one undo step.
import { useT } from '../../../i18n';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { currentSpreadRule } from '../../../state/album/spreadRule';
import { closeReflow, runReflow, useAutoFlow } from '../../../state/album/autoFlowStore';
import { useAlbumDocument } from '../../../state/album/documentStore';

/** The numbers the dialog states: the first rebuilt spread (1-based), the spreads after it, the ones kept. */
export function reflowCounts(target: number, spreadCount: number): { from: number; count: number; untouched: number } {
  return { from: target + 1, count: Math.max(0, spreadCount - target - 1), untouched: target };
}

export function ReflowDialog() {
  const t = useT();
  const target = useAutoFlow((s) => s.reflowTargetIndex);
  const status = useAutoFlow((s) => s.reflowStatus);
  const error = useAutoFlow((s) => s.error);
  const spreadCount = useAlbumDocument((s) => s.album.spreads.length);
  if (target === null) return null;
  const running = status === 'running';
  const { from, count, untouched } = reflowCounts(target, spreadCount);
  const close = () => {
    if (!running) closeReflow();
  };
  const confirm = async () => {
    const outcome = await runReflow(target, { spreadRule: currentSpreadRule() });
    if (outcome.ok) closeReflow();
  };
  return (
    <DialogFrame
      open
      kind="form"
      size="sm"
      title={t('reflow.title')}
      description={t('reflow.subtitle', { from, count })}
      testId="reflow-dialog"
      closeTestId="reflow-close"
      onClose={close}
      footer={
        <DialogButtons
          buttons={[
            { label: t('common.cancel'), testId: 'reflow-cancel', disabled: running, onClick: close },
            {
              label: running ? t('reflow.running') : t('reflow.confirm'),
              testId: 'reflow-confirm',
              tone: 'primary',
              disabled: running,
              onClick: () => void confirm(),
            },
          ]}
        />
      }
    >
      <p data-testid="reflow-untouched-note">{t('reflow.untouched', { count: untouched })}</p>
      <p>{t('reflow.warning')}</p>
      {status === 'error' && error && (
        <p className="flow-error" role="alert" data-testid="reflow-error">
          {error}
        </p>
      )}
    </DialogFrame>
  );
}

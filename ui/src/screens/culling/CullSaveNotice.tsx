import { useT } from '../../i18n';
import { useCullStudioStore } from '../../state/culling/cullStudioStore';
import { Button } from '../../components/actions/Button';

/** What the last save of the marks could not do, until closed or a save says something else. */
export function CullSaveNotice() {
  const t = useT();
  const notice = useCullStudioStore((s) => s.saveNotice);
  const dismiss = useCullStudioStore((s) => s.dismissSaveNotice);
  if (!notice) return null;
  const failed = notice.kind === 'failed';
  const key = failed ? 'cullWindow.saveFailed' : 'cullWindow.saveWarning';
  return (
    <div
      className={`banner ${failed ? 'banner--error' : 'banner--warning'}`}
      role={failed ? 'alert' : 'status'}
      data-testid="cull-save-notice"
    >
      {notice.messages.map((message) => (
        <strong key={message} className="banner__title">
          {t(key, { message })}
        </strong>
      ))}
      <Button small look="quiet" aria-label={t('common.close')} onClick={dismiss}>
        ×
      </Button>
    </div>
  );
}

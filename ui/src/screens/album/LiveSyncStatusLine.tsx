// The canvas footer's live-sync line: the copy being prepared, a degraded watch, the photos
// being saved in another application and the latest notice; and the copy question of Ctrl+E
// with the guide card that follows an opening (both mounted once by the application root).
import { Loader2 } from 'lucide-react';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { useT } from '../../i18n';
import { useLiveSyncStatus } from '../../state/library/liveSyncStatus';
import { editCopy, editOriginal, useEditorQuestion } from '../../state/library/externalEditor';
import { ExternalEditorGuide } from './ExternalEditorGuide';

export function LiveSyncStatusLine() {
  const t = useT();
  const { notice, pendingIds, degraded, preparingCopy } = useLiveSyncStatus();
  if (!notice && pendingIds.length === 0 && !degraded && !preparingCopy) return null;
  return (
    <div className="album-notice album-notice--info" role="status" data-testid="live-sync-status">
      {preparingCopy && (
        <span data-testid="external-editor-preparing-label">
          <Loader2 size={14} className="spin" aria-hidden /> {t('externalEditor.hud.preparingCopy')}
        </span>
      )}
      {degraded && <span data-testid="live-sync-degraded">{t(`liveSync.degraded.${degraded.reason}`)}</span>}
      {pendingIds.length > 0 && <span data-testid="live-sync-pending">{t('liveSync.pending', { count: pendingIds.length })}</span>}
      {notice && (
        <span data-testid="live-sync-notice" data-kind={notice.kind} style={{ color: notice.kind === 'error' ? 'var(--danger)' : 'var(--accent)' }}>
          {notice.text}
        </span>
      )}
    </div>
  );
}

export function EditorQuestion() {
  const t = useT();
  const photoId = useEditorQuestion((s) => s.photoId);
  const answer = (how: 'copy' | 'original' | null) => () => {
    useEditorQuestion.setState({ photoId: null });
    if (!photoId) return;
    if (how === 'copy') void editCopy(photoId);
    else if (how === 'original') void editOriginal(photoId);
  };
  return (
    <>
      <ExternalEditorGuide />
      <DialogFrame
      open={photoId !== null}
      onClose={answer(null)}
      kind="confirm"
      size="sm"
      title={t('externalEditor.question.title')}
      description={t('externalEditor.question.body')}
      testId="external-editor-question"
      footer={
        <>
          <button type="button" className="button" data-testid="external-editor-cancel" onClick={answer(null)}>
            {t('common.cancel')}
          </button>
          <button type="button" className="button" data-testid="external-editor-original" onClick={answer('original')}>
            {t('externalEditor.question.original')}
          </button>
          <button type="button" className="button button--primary" data-testid="external-editor-copy" onClick={answer('copy')}>
            {t('externalEditor.question.copy')}
          </button>
        </>
      }
      />
    </>
  );
}

// The canvas footer's live-sync line: the copy being prepared, a degraded watch, the photos
// being saved in another application and the latest notice; and the guide card that follows
// an opening in the external editor (mounted once by the application root). The copy question
// of Ctrl+E is asked through the dialog host.
import { Loader2 } from 'lucide-react';
import { useT } from '../../i18n';
import { useLiveSyncStatus } from '../../state/library/liveSyncStatus';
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
        <span
          data-testid="live-sync-notice"
          data-kind={notice.kind}
          style={{ color: notice.kind === 'error' ? 'var(--danger)' : 'var(--accent)' }}
        >
          {notice.text}
        </span>
      )}
    </div>
  );
}

/** The external editor's overlays of the window: the guide card after an opening. */
export function EditorQuestion() {
  return <ExternalEditorGuide />;
}

// The wizard's source while the library has no photos or a folder scan runs: the way to a first
// folder (the library's own Add Folder and scan), the scan's progress with its stop button, and
// why the last scan ended without photos.
import { useState } from 'react';
import { useT } from '../../../i18n';
import { addFolder, cancelScan } from '../../../state/library/importFlow';
import { usePhotoLibrary } from '../../../state/library/libraryStore';
import { errorText } from '../../../state/notices/errorText';
import { Button } from '../../../components/actions/Button';

export function FolderSource() {
  const t = useT();
  const status = usePhotoLibrary((s) => s.scanStatus);
  const progress = usePhotoLibrary((s) => s.scanProgress);
  const message = usePhotoLibrary((s) => s.errorMessage);
  const code = usePhotoLibrary((s) => s.errorCode);
  // A folder dialog that could not open fails before any scan does.
  const [dialogFailure, setDialogFailure] = useState<string | null>(null);
  const add = async () => {
    setDialogFailure(null);
    try {
      await addFolder();
    } catch (error) {
      setDialogFailure(errorText(error, t).text);
    }
  };
  const counts = { processed: progress.processedCount, total: progress.totalSupported };
  if (status === 'scanning') {
    return (
      <div className="flow-progress" data-testid="autoflow-scan-progress">
        <span>{t('browser.scan.processing', counts)}</span>
        <progress max={Math.max(1, counts.total)} value={counts.processed} aria-label={t('browser.scan.processing', counts)} />
        <Button small data-testid="autoflow-scan-cancel" onClick={() => void cancelScan()}>
          {t('browser.scan.cancelJob')}
        </Button>
      </div>
    );
  }
  const failure = dialogFailure ?? (status === 'error' && message !== null ? errorText(code ? { code, message } : message, t).text : null);
  return (
    <>
      <p data-testid="autoflow-no-photos">{t('autoflow.source.empty')}</p>
      <Button data-testid="autoflow-add-folder" onClick={() => void add()}>
        {t('browser.toolbar.openFolder')}
      </Button>
      {failure !== null && (
        <p className="flow-error" role="alert" data-testid="autoflow-scan-error">
          {t('browser.rawBanner.error', { message: failure })}
        </p>
      )}
      {failure === null && status === 'cancelled' && (
        <p className="flow-hint" data-testid="autoflow-scan-cancelled">
          {t('browser.scan.cancelled', counts)}
        </p>
      )}
    </>
  );
}

// The library's notices after an import: a refused scan with its translated reason and the
// raw text under Details, the RAW files left out (each extension once), the unreadable files,
// and the dialog listing every skipped file.
import { useT } from '../../i18n';
import { appActions } from '../../state/world/appWorld';
import { GatedButton, useProvided } from '../../components/actions/Gated';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { errorText } from '../../state/notices/errorText';
import { librarySettings, usePhotoLibrary } from '../../state/library/libraryStore';
import { Button } from '../../components/actions/Button';

/** The distinct extensions of skipped files, each with a leading dot, in first-seen order. */
export function skippedExtensions(files: readonly { extension?: string; fileName?: string }[]): string[] {
  const seen = new Set<string>();
  for (const file of files) {
    const raw = (file.extension || file.fileName?.split('.').pop() || '').toLowerCase().replace(/^\./, '');
    if (raw) seen.add(`.${raw}`);
  }
  return [...seen];
}

export function ScanNotices() {
  const t = useT();
  const message = usePhotoLibrary((s) => s.errorMessage);
  const code = usePhotoLibrary((s) => s.errorCode);
  const raw = usePhotoLibrary((s) => s.skippedRawFiles);
  const rawDismissed = usePhotoLibrary((s) => s.isRawBannerDismissed);
  const unreadable = usePhotoLibrary((s) => s.scanErrors.length);
  const helpAvailable = useProvided('openHelp');
  const error = message === null ? null : errorText(code ? { code, message } : message, t);
  return (
    <>
      {error && (
        <div className="banner banner--error" role="alert" data-testid="library-error">
          <span>{t('browser.rawBanner.error', { message: error.text })}</span>
          {error.detail && (
            <details>
              <summary>{t('browser.rawBanner.details')}</summary>
              <code>{error.detail}</code>
            </details>
          )}
        </div>
      )}
      {raw.length > 0 && !rawDismissed && (
        <div className="banner banner--warning" role="status" data-testid="raw-banner">
          <strong className="banner__title">{t('browser.rawBanner.skippedCount', { count: raw.length })}</strong>
          <span>{t('browser.rawBanner.skippedDetail', { extensions: skippedExtensions(raw).join(', ') })}</span>
          <span>{t('browser.rawBanner.path')}</span>
          <GatedButton
            available={helpAvailable}
            className="button button--small button--link"
            data-testid="raw-banner-how-to"
            onClick={() => appActions().openHelp('cullToAlbum')}
          >
            {t('help.howTo')}
          </GatedButton>
          <Button small data-testid="raw-banner-dismiss" onClick={librarySettings.dismissRawBanner}>
            {t('browser.rawBanner.dismiss')}
          </Button>
        </div>
      )}
      {unreadable > 0 && (
        <div className="banner banner--warning" role="status" data-testid="corrupted-banner">
          <span>
            {t('browser.rawBanner.corruptedCount', { count: unreadable })} {t('browser.rawBanner.corruptedDetail')}
          </span>
          <Button small data-testid="corrupted-banner-inspect" onClick={() => librarySettings.setErrorsDialogOpen(true)}>
            {t('browser.rawBanner.inspect')}
          </Button>
        </div>
      )}
    </>
  );
}

export function SkippedFilesDialog() {
  const t = useT();
  const open = usePhotoLibrary((s) => s.isErrorsDialogOpen);
  const errors = usePhotoLibrary((s) => s.scanErrors);
  const raw = usePhotoLibrary((s) => s.skippedRawFiles);
  if (!open) return null;
  const close = () => librarySettings.setErrorsDialogOpen(false);
  return (
    <DialogFrame
      open
      onClose={close}
      kind="panel"
      size="md"
      title={t('browser.loupe.diagnosticsTitle', { errors: errors.length, raw: raw.length })}
      testId="skipped-files-dialog"
      footer={
        <Button data-testid="skipped-files-close" onClick={close}>
          {t('browser.loupe.closeDiagnostics')}
        </Button>
      }
    >
      <h3>{t('browser.loupe.corruptedFilesTitle', { count: errors.length })}</h3>
      <ul data-testid="skipped-files-unreadable">
        {errors.map((e) => (
          <li key={e.absolutePath}>
            <strong>{e.fileName}</strong> — {e.reason}
          </li>
        ))}
      </ul>
      <h3>{t('browser.loupe.skippedRawTitle', { count: raw.length })}</h3>
      <ul data-testid="skipped-files-raw">
        {raw.map((f, i) => (
          <li key={`${f.fileName}-${i}`}>
            <strong>{f.fileName}</strong> — {skippedExtensions([f])[0] ?? ''}
          </li>
        ))}
      </ul>
    </DialogFrame>
  );
}

// The diagnostic package dialog: previews the files the package holds, then saves it where
// the photographer chooses. Mounted once at the root; it provides the "open" action that the
// Help menu, the top bar, the settings' About pane and the error fallback use.
import { Check } from 'lucide-react';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { useT } from '../../i18n';
import { errorText } from '../../state/notices/errorText';
import { closeDiagnostics, saveDiagnostics, useDiagnostics } from '../../state/support/diagnosticsStore';
import { useDiagnosticsBinding } from './binding';
import { Button } from '../../components/actions/Button';

const FILE_LABELS: Record<string, string> = {
  'system.json': 'diagnostics.file.system',
  'preferences.json': 'diagnostics.file.preferences',
  'lab_catalog.json': 'diagnostics.file.catalog',
  'logs.txt': 'diagnostics.file.logs',
  'runtime.json': 'diagnostics.file.runtime',
};

export function DiagnosticsDialog() {
  useDiagnosticsBinding();
  return <DiagnosticsWindow />;
}

/** The dialog itself; its binding runs from the start. */
export function DiagnosticsWindow() {
  const open = useDiagnostics((s) => s.open);
  if (!open) return null;
  return <OpenDiagnosticsDialog />;
}

function OpenDiagnosticsDialog() {
  const t = useT();
  const preview = useDiagnostics((s) => s.preview);
  const error = useDiagnostics((s) => s.error);
  const savedPath = useDiagnostics((s) => s.savedPath);
  const saving = useDiagnostics((s) => s.saving);
  const failure = error ? errorText(error) : null;
  return (
    <DialogFrame
      open
      kind="form"
      size="sm"
      title={t('diagnostics.title')}
      description={t('diagnostics.intro')}
      testId="diagnostics-dialog"
      closeTestId="diagnostics-close"
      backdropTestId="diagnostics-overlay"
      onClose={closeDiagnostics}
      footer={
        <>
          <Button data-testid="diagnostics-cancel" onClick={closeDiagnostics}>
            {t('common.cancel')}
          </Button>
          <Button look="primary" data-testid="diagnostics-save" disabled={!preview || saving} onClick={() => void saveDiagnostics()}>
            {t('diagnostics.save')}
          </Button>
        </>
      }
    >
      {!preview && !error && <p data-testid="diagnostics-loading">{t('diagnostics.loading')}</p>}
      {preview && (
        <>
          <ul className="diagnostics-files" data-testid="diagnostics-files" style={{ listStyle: 'none', padding: 0, margin: '0 0 8px' }}>
            {preview.files
              .filter((file) => FILE_LABELS[file.name])
              .map((file) => (
                <li key={file.name} data-file={file.name} style={{ display: 'flex', gap: 6, alignItems: 'baseline' }}>
                  <Check size={14} aria-hidden="true" />
                  <span>{t(FILE_LABELS[file.name])}</span>
                </li>
              ))}
          </ul>
          <p data-testid="diagnostics-log-count">{t('diagnostics.logs', { count: preview.logEntries })}</p>
        </>
      )}
      <p className="empty-note" data-testid="diagnostics-never">
        {t('diagnostics.never')}
      </p>
      {failure && (
        <p className="flow-error" role="alert" data-testid="diagnostics-error" title={failure.detail}>
          {t('diagnostics.error', { message: failure.detail || failure.text })}
        </p>
      )}
      {savedPath && <p data-testid="diagnostics-saved">{t('diagnostics.saved', { path: savedPath })}</p>}
    </DialogFrame>
  );
}

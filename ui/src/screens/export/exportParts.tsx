// Pieces the export window's jobs share: the destination folder row and a failed run's text.
import type { ReactNode } from 'react';
import { openOneDialog } from '../../bridge';
import type { TranslateFn } from '../../i18n';
import { exportStore } from '../../state/export/exportStore';
import { errorText } from '../../state/notices/errorText';
import { Button } from '../../components/actions/Button';

/** The destination folder, typed or chosen in the folder dialog. */
export function FolderRow({ t, folder, testId, browseTestId }: { t: TranslateFn; folder: string; testId: string; browseTestId: string }) {
  return (
    <div className="export-window__row">
      <label className="export-window__folder">
        {t('export.folder')}
        <input
          type="text"
          data-testid={testId}
          className="field--path"
          title={folder}
          value={folder}
          onChange={(e) => exportStore.setOutputDir(e.target.value)}
        />
      </label>
      <Button
        data-testid={browseTestId}
        onClick={() =>
          void openOneDialog({ directory: true, title: t('export.browse') })
            .then((dir) => dir && exportStore.setOutputDir(dir))
            .catch(() => undefined)
        }
      >
        {t('export.browse')}
      </Button>
    </div>
  );
}

/** A failed run: its catalog text, anything after it (a help button), and the raw text under Details. */
export function FailedRun({ t, error, testId, after }: { t: TranslateFn; error: unknown; testId: string; after?: ReactNode }) {
  const { text, detail } = errorText(error, t);
  return (
    <div className="export-window__result export-window__result--error" data-testid={testId} role="alert">
      <p>
        {t('export.error', { message: text })}
        {after ? <> {after}</> : null}
      </p>
      <details>
        <summary>{t('export.details')}</summary>
        <code>{detail}</code>
      </details>
    </div>
  );
}

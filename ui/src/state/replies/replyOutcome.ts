// What an import of a client's reply answers, the question it may ask, and the dialog that
// shows a failed one; shared by the entry's side (replyIntake.ts) and the reader (replyImport.ts).
import { t } from '../../i18n';
import { askConfirm, showAlert } from '../dialogs/store';

export type ImportOutcome = { ok: true } | { ok: false; text: string; tone: 'info' | 'warn' };

export interface ImportHooks {
  /** Asks whether a selection file made for another shoot folder may be adopted by this one. */
  confirmMoved(label: string, folderName: string): Promise<boolean>;
}

export const defaultHooks: ImportHooks = {
  confirmMoved: (label, folder) =>
    askConfirm({
      title: t('selection.import.movedTitle'),
      message: t('selection.import.movedMessage', { label, folder }),
      confirmLabel: t('selection.import.movedConfirm'),
      cancelLabel: t('common.cancel'),
      destructive: false,
    }),
};

/** A failed import from a paste listener, in its own dialog. */
export function showImportFailure(
  outcome: ImportOutcome,
  title: 'replyMessage.title' | 'clientNotes.import.title' = 'replyMessage.title',
): void {
  if (outcome.ok) return;
  void showAlert({
    title: t(title),
    message: outcome.text,
    confirmLabel: t('common.close'),
    tone: outcome.tone === 'info' ? 'info' : 'warning',
  });
}

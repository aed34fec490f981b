// The entry's side of taking in a client's reply: the outcome shown when an import fails and
// the calls of the paste listeners, the reply-file import and the paste dialog. The reading
// and merging of replies (replyImport.ts, with the reply-message script) loads on first use.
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

const reading = () => import('./replyImport');

/** A paste in the culling studio: selection replies only. */
export async function takeCullPaste(text: string, hooks: ImportHooks): Promise<ImportOutcome> {
  return (await reading()).takeCullPaste(text, hooks);
}

/** A paste or the paste dialog's text in the album studio. */
export async function takeReplyText(text: string, hooks: ImportHooks): Promise<ImportOutcome> {
  return (await reading()).takeReplyText(text, hooks);
}

/** A reply file chosen in the menus or the client-notes panel. */
export async function importProofFile(path: string): Promise<ImportOutcome> {
  return (await reading()).importProofFile(path);
}

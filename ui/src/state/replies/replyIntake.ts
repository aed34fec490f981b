// The entry's side of taking in a client's reply: the outcome shown when an import fails and
// the calls of the paste listeners, the reply-file import and the paste dialog. The reading
// and merging of replies (replyImport.ts, with the reply-message script) loads on first use.
import { defaultHooks, showImportFailure, type ImportHooks, type ImportOutcome } from './replyOutcome';

export { defaultHooks, showImportFailure, type ImportHooks, type ImportOutcome };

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

// The save guard: asks before the open album is dropped, saves (choosing a path when the
// project was never saved) and answers the shell's refused close.
import { invoke, invokeQuietly, isInShell, saveDialog } from '../../bridge';
import { t } from '../../i18n';
import { failureMessage } from '../notices/errorText';
import { askSavePrompt, askThreeWay } from './store';

export type SaveGuardResult = 'saved' | 'discarded' | 'cancelled';

export type ProjectWrite =
  { mode: 'save'; path: string } | { mode: 'saveAs'; path: string } | { mode: 'replace'; path: string; beforeLabel: string };

/** The album and project stores as the save guard sees them; supplied by the project manager. */
export interface SaveGuardHost {
  isDirty(): boolean;
  albumName(): string | null;
  projectTitle(): string | null;
  projectPath(): string | null;
  /** Marks the album clean and the project store not dirty, without saving. */
  discardChanges(): void;
  /** Writes the project file; resolves the new save generation (null when unknown). */
  writeProject(write: ProjectWrite): Promise<number | null>;
  /** Marks the project saved at `path`; true when that changed its saved state. */
  markSaved(path: string, generation: number | null): boolean;
  /** Takes (and clears) the id of the recovery slot the document was restored from. */
  takeRestoredRecoverySlotId(): string | null;
  setPendingRecoverySlotId(id: string | null): void;
  /** Records the project among the recent projects. */
  recordRecent(path: string): Promise<unknown>;
  /** The project dialogs' last error (shown in the message strip); null clears it. */
  setLastError(message: string | null): void;
  /** Asks for a save path, proposing `suggestion`; null when nothing was chosen. */
  chooseSavePath?(suggestion: string): Promise<string | null>;
  /** Opens the project save-as dialog. */
  openSaveAsDialog?(): void;
  /** The file.save command's busy state and progress text. */
  setSaving?(saving: boolean): void;
  setProgressText?(text: string | null): void;
  /** Lists missing files and snapshots again after a save. */
  refreshAfterSave?(path: string): Promise<unknown>;
  /** Opens the new-album dialog. */
  openNewAlbumDialog?(): void;
}

/** What the close guard needs of a running export. */
export interface ExportCloseHost {
  isExportRunning(): boolean;
  isExportDialogOpen(): boolean;
  /** Shows the export dialog's cancel confirmation. */
  showCancelConfirm(): void;
  /** Opens the export dialog again. */
  reopenExportDialog(): void;
}

const noDocument: SaveGuardHost = {
  isDirty: () => false,
  albumName: () => null,
  projectTitle: () => null,
  projectPath: () => null,
  discardChanges: () => undefined,
  writeProject: async () => {
    throw new Error(t('error.internal'));
  },
  markSaved: () => false,
  takeRestoredRecoverySlotId: () => null,
  setPendingRecoverySlotId: () => undefined,
  recordRecent: async () => undefined,
  setLastError: () => undefined,
};

let host: SaveGuardHost = noDocument;

/** Supplies the stores; returns a function that restores the previous host. */
export function setSaveGuardHost(next: SaveGuardHost): () => void {
  const previous = host;
  host = next;
  return () => {
    if (host === next) host = previous;
  };
}

export function saveGuardHost(): SaveGuardHost {
  return host;
}

/** Whether a document's stores are there to save (the album editor supplies them). */
export function hasSaveGuardHost(): boolean {
  return host !== noDocument;
}

export const PROJECT_EXTENSION = '.albumproj';

/** The last segment of a path split at "/" or "\". */
export function fileNameOf(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? path;
}

async function defaultChooseSavePath(suggestion: string): Promise<string | null> {
  return saveDialog({
    title: t('project.saveDialog.title'),
    defaultPath: suggestion,
    filters: [{ name: t('project.saveDialog.filter'), extensions: ['albumproj'] }],
  });
}

async function projectFileExists(path: string): Promise<boolean> {
  if (!isInShell()) return false;
  try {
    return (await invoke('project_file_exists', { path })) === true;
  } catch {
    return false;
  }
}

/** After any successful write: recovery bookkeeping, optional list refresh, the recent list. */
export async function afterWrite(path: string, generation: number | null, refreshLists = false): Promise<void> {
  const restored = host.takeRestoredRecoverySlotId();
  if (restored !== null) await invokeQuietly('clear_recovery_slot', { slotId: restored });
  if (host.markSaved(path, generation)) {
    await invokeQuietly('clear_recovery_for_project', { projectPath: path });
    host.setPendingRecoverySlotId(null);
  }
  if (refreshLists) {
    try {
      await host.refreshAfterSave?.(path);
    } catch {
      // Lists are refreshed again on the next change.
    }
  }
  try {
    await host.recordRecent(path);
  } catch {
    // The recent list is a convenience; the save itself succeeded.
  }
}

export type WriteOutcome = { kind: 'written'; path: string; generation: number | null } | { kind: 'newName' } | { kind: 'cancelled' };

/** Writes the never-saved document to a chosen path, asking first when the path is taken. */
export async function writeToChosenPath(path: string): Promise<WriteOutcome> {
  if (await projectFileExists(path)) {
    const choice = await askThreeWay({
      title: t('project.saveAs.replaceTitle'),
      message: t('project.saveAs.replaceProjectMessage', {
        name: fileNameOf(path),
        before: t('project.snapshots.beforeReplaceLabel'),
      }),
      primaryLabel: t('project.saveAs.newName'),
      destructiveLabel: t('project.saveAs.replaceConfirm'),
      cancelLabel: t('common.cancel'),
    });
    if (choice === 'primary') return { kind: 'newName' };
    if (choice === 'cancel') return { kind: 'cancelled' };
    const generation = await host.writeProject({
      mode: 'replace',
      path,
      beforeLabel: t('project.snapshots.beforeReplaceLabel'),
    });
    return { kind: 'written', path, generation };
  }
  const generation = await host.writeProject({ mode: 'saveAs', path });
  return { kind: 'written', path, generation };
}

/**
 * Saves the project: in place when it has a path, else after asking for one (a taken path
 * asks whether to replace it). True when written; a failure becomes the last error.
 */
export async function saveProject(): Promise<boolean> {
  try {
    const existing = host.projectPath();
    if (existing) {
      const generation = await host.writeProject({ mode: 'save', path: existing });
      await afterWrite(existing, generation);
      return true;
    }
    let suggestion = `${host.projectTitle() || host.albumName() || 'Album'}${PROJECT_EXTENSION}`;
    const choose = host.chooseSavePath?.bind(host) ?? defaultChooseSavePath;
    for (;;) {
      const path = await choose(suggestion);
      if (!path) return false;
      const outcome = await writeToChosenPath(path);
      if (outcome.kind === 'cancelled') return false;
      if (outcome.kind === 'newName') {
        suggestion = path;
        continue;
      }
      await afterWrite(outcome.path, outcome.generation);
      return true;
    }
  } catch (error) {
    host.setLastError(failureMessage(error));
    return false;
  }
}

/** Asks whether to save before the album is replaced or the window closes. */
export async function askToSaveBeforeReplacing(): Promise<SaveGuardResult> {
  if (!host.isDirty()) return 'saved';
  const answer = await askSavePrompt({
    title: t('saveGuard.title'),
    message: t('saveGuard.message', { name: host.albumName() || host.projectTitle() || '' }),
    saveLabel: t('common.save'),
    discardLabel: t('saveGuard.discard'),
    cancelLabel: t('common.cancel'),
  });
  if (answer === 'cancel') return 'cancelled';
  if (answer === 'discard') {
    host.discardChanges();
    return 'discarded';
  }
  const ok = await saveProject();
  return ok && !host.isDirty() ? 'saved' : 'cancelled';
}

/** The new-album command: false when the user cancels the save question. */
export async function startNewAlbum(): Promise<boolean> {
  if (host.isDirty() && (await askToSaveBeforeReplacing()) === 'cancelled') return false;
  host.openNewAlbumDialog?.();
  return true;
}

/** The file.save command: save-as dialog for a never-saved project, else save in place. */
export async function saveDocument(): Promise<void> {
  const path = host.projectPath();
  if (!path) {
    host.openSaveAsDialog?.();
    return;
  }
  host.setSaving?.(true);
  host.setProgressText?.(t('project.toolbar.saving'));
  host.setLastError(null);
  try {
    const generation = await host.writeProject({ mode: 'save', path });
    await afterWrite(path, generation, true);
  } catch (error) {
    host.setLastError(failureMessage(error));
  } finally {
    host.setSaving?.(false);
    host.setProgressText?.(null);
  }
}

/** The answer to "save-guard-close": ask, then quit unless the user cancelled. */
export async function handleSaveGuardClose(): Promise<SaveGuardResult> {
  const result = await askToSaveBeforeReplacing();
  if (result !== 'cancelled') await invokeQuietly('confirm_close');
  return result;
}

/** The answer to "export-close-requested": the window stays open. */
export function handleExportCloseRequested(exportHost: ExportCloseHost | undefined): void {
  if (!exportHost || !exportHost.isExportRunning()) return;
  if (exportHost.isExportDialogOpen()) exportHost.showCancelConfirm();
  else exportHost.reopenExportDialog();
}

/** Reports the album's dirty flag to the shell, which guards closing with it. */
export function reportDirty(dirty: boolean): void {
  void invokeQuietly('set_app_dirty', { dirty });
}

// The project flows of the album workspace: opening (with the lock and newer-version
// prompts), starting a new document, the save-as dialog's submit and the refresh of the
// project's lists. Each awaits its commands one after another.
import { saveDialog } from '../../bridge';
import type { Album } from '../../engine/album';
import { formatDateTime, t } from '../../i18n';
import { setAlbum } from '../album/documentStore';
import { clearAllSelections } from '../album/selection';
import {
  afterWrite,
  askToSaveBeforeReplacing,
  fileNameOf,
  PROJECT_EXTENSION,
  saveGuardHost,
  writeToChosenPath,
} from '../dialogs/saveGuard';
import { askConfirm, askProjectLocked } from '../dialogs/store';
import { failureMessage } from '../notices/errorText';
import { culling } from '../library/cullingStore';
import { exportStore } from '../export/exportStore';
import { loadCollection, resetCollection, usePhotoLibrary } from '../library/libraryStore';
import {
  beginNewDocument,
  checkMissingFiles,
  duplicateProject,
  listProjectMarks,
  listProjectPhotos,
  listSnapshots,
  openProjectFileAt,
  projectFileExists,
  projectLockWarning,
  projectSaveGeneration,
  projectSavedAt,
  releaseProjectLock,
} from './projectCommands';
import { asLockError, isNewerVersionError } from './projectErrors';
import { projectDialogs, projectStore } from './projectStore';
import { readRoots } from './readRootsStore';
import { recordRecentProject } from './recentProjects';
import { replacingDocument } from './unsavedChanges';
import { getFacts } from '../world/appWorld';
import { switchStudio } from '../studio/studioStore';

/** Runs the updater's check; supplied by the updater when it is mounted. */
let checkForUpdates: () => void = () => undefined;
export function setUpdateCheck(run: () => void): void {
  checkForUpdates = run;
}

export interface OpenedProject {
  album: Album;
  path: string;
  /** When the file was last saved, read before opening it; null when unknown. */
  savedAt?: string | null;
}

/** "/Photos/Wedding.albumproj" → "/Photos/Wedding copy.albumproj". */
export function copySuggestion(path: string): string {
  return path.toLowerCase().endsWith(PROJECT_EXTENSION)
    ? `${path.slice(0, -PROJECT_EXTENSION.length)} copy${path.slice(-PROJECT_EXTENSION.length)}`
    : `${path} copy`;
}

function chooseSavePath(suggestion: string): Promise<string | null> {
  return saveDialog({
    title: t('project.saveDialog.title'),
    defaultPath: suggestion,
    filters: [{ name: t('project.saveDialog.filter'), extensions: [PROJECT_EXTENSION.slice(1)] }],
  });
}

async function orNull<T>(work: () => Promise<T>): Promise<T | null> {
  try {
    return await work();
  } catch {
    return null;
  }
}

/**
 * Opens a project file. The library and marks are emptied first and put back when the file
 * is held by another copy or was written by a newer version, which become their prompts.
 */
export function openProjectAt(path: string): Promise<OpenedProject | null> {
  return replacingDocument(() => openProjectFile(path));
}

async function openProjectFile(path: string): Promise<OpenedProject | null> {
  const library = usePhotoLibrary.getState();
  const marks = culling.all();
  resetCollection();
  culling.reset();
  let album: Album;
  // The file's time is read before the open, which may write to it.
  const savedAt = await orNull(() => projectSavedAt(path));
  try {
    album = await openProjectFileAt(path);
  } catch (error) {
    const lock = asLockError(error);
    if (!lock && !isNewerVersionError(error)) throw error;
    usePhotoLibrary.setState(library, true);
    culling.load(marks);
    if (!lock) {
      const update = await askConfirm({
        title: t('project.error.newerVersion.title'),
        message: t('project.error.newerVersion.body'),
        confirmLabel: t('project.error.newerVersion.action'),
        cancelLabel: t('common.close'),
        destructive: false,
        tone: 'warning',
      });
      if (update) checkForUpdates();
      return null;
    }
    const opened = lock.openedAtIso ? Date.parse(lock.openedAtIso) : Number.NaN;
    const answer = await askProjectLocked({
      title: t('project.lock.dialogTitle'),
      message: t('project.lock.dialogMessage', {
        machine: lock.machineName || t('project.lock.unknownMachine'),
        time: Number.isFinite(opened) ? formatDateTime(opened) : t('project.lock.unknownTime'),
      }),
      duplicateLabel: t('project.lock.openCopy'),
      cancelLabel: t('common.cancel'),
    });
    if (answer !== 'duplicate') return null;
    const copy = await chooseSavePath(copySuggestion(path));
    if (!copy) return null;
    await duplicateProject(path, copy);
    return openProjectAt(copy);
  }
  // The marks, warning and generation are asked for while the photo list is read, so their
  // round trips do not wait behind it; each is applied in the same order as before.
  const photos = orNull(() => listProjectPhotos(path));
  const storedMarks = listProjectMarks(path);
  const lockWarning = orNull(projectLockWarning);
  const generation = orNull(() => projectSaveGeneration(path));
  loadCollection((await photos) ?? []);
  // The folder check reads the path of every photo, which takes a while in a large library:
  // the project opens without waiting for it, and its banner and prompt follow.
  readRoots.reset();
  void readRoots.refresh(path, { openPrompt: true });
  culling.load(await storedMarks);
  projectStore.setLockWarning(await lockWarning);
  projectStore.setSaveGeneration(await generation);
  return { album, path, savedAt };
}

export async function openProjectWithGuard(path: string): Promise<OpenedProject | null> {
  if ((await askToSaveBeforeReplacing()) === 'cancelled') return null;
  return openProjectAt(path);
}

/** Missing files and snapshots of the project, each failure counting as an empty list. */
export async function refreshProjectLists(path: string): Promise<void> {
  const [missing, snapshots] = await Promise.all([
    checkMissingFiles(path).catch(() => [] as string[]),
    listSnapshots(path).catch(() => []),
  ]);
  projectStore.setMissingFiles(missing);
  projectStore.setSnapshots(snapshots);
}

/** Makes an opened album the document of the workspace. */
export function adoptOpened(opened: OpenedProject, title?: string | null): Album {
  clearAllSelections();
  exportStore.documentReplaced();
  const album = setAlbum(opened.album);
  projectStore.openDocument(album, opened.path, title ?? album.settings.name, opened.savedAt ?? null);
  return album;
}

/** Opens a project by path from the workspace, the recent lists or the open dialog. */
export async function openByPath(path: string, options: { refreshLists?: boolean } = {}): Promise<boolean> {
  projectDialogs.setProgress(t('project.toolbar.opening'));
  projectDialogs.setError(null);
  try {
    const opened = await openProjectWithGuard(path);
    if (!opened) return false;
    const album = adoptOpened(opened);
    if (options.refreshLists !== false) await refreshProjectLists(opened.path);
    await recordRecentProject(album, opened.path);
    return true;
  } catch (error) {
    projectDialogs.setError(failureMessage(error));
    throw error;
  } finally {
    projectDialogs.setProgress(null);
  }
}

/** Starts an unsaved document with the given album, shown in the album design studio. */
export function newDocument(album: Album): Album {
  void releaseProjectLock().catch(() => undefined);
  void beginNewDocument([]).catch(() => undefined);
  replacingDocument(() => {
    resetCollection();
    culling.reset();
  });
  readRoots.reset();
  exportStore.documentReplaced();
  const current = setAlbum(album);
  projectStore.openDocument(current, null, current.settings.name);
  projectStore.setLockWarning(null);
  // Made from another studio (File › New Album in the culling studio), the album is shown at once.
  switchStudio('album');
  return current;
}

export type SaveAsPathCheck = { ok: true; path: string } | { ok: false; errorKey: string };

/** The save-as dialog's field: required, ".albumproj" appended, absolute. */
export function saveAsPath(field: string): SaveAsPathCheck {
  const trimmed = field.trim();
  if (!trimmed) return { ok: false, errorKey: 'project.error.pathRequired' };
  const path = trimmed.toLowerCase().endsWith(PROJECT_EXTENSION) ? trimmed : `${trimmed}${PROJECT_EXTENSION}`;
  if (!path.startsWith('/')) return { ok: false, errorKey: 'project.error.pathAbsolute' };
  return { ok: true, path };
}

/** The folder of a path ("/a/b/c.albumproj" gives "/a/b"); null without one. */
function folderOf(path: string): string | null {
  const slash = path.lastIndexOf('/');
  return slash > 0 ? path.slice(0, slash) : null;
}

/** Where a new project is saved: the folder of the last project used, else the documents folder. */
export function saveFolder(): string | null {
  const recent = getFacts().recentProjects?.[0]?.path;
  const fromRecent = typeof recent === 'string' ? folderOf(recent) : null;
  if (fromRecent) return fromRecent;
  const shell = (globalThis as { __CORVANE_SHELL__?: { documentsFolder?: unknown } }).__CORVANE_SHELL__;
  const documents = shell?.documentsFolder;
  return typeof documents === 'string' && documents.startsWith('/') ? documents.replace(/\/+$/, '') || '/' : null;
}

/** The save-as dialog's field when it opens: a full path the dialog accepts as it is. */
export function saveAsInitialField(): string {
  const { currentProjectPath, currentProjectTitle } = projectStore.get();
  if (currentProjectPath) return currentProjectPath;
  const name = `${(currentProjectTitle || t('project.saveAs.defaultName')).replace(/\//g, '-')}${PROJECT_EXTENSION}`;
  const folder = saveFolder();
  return folder ? `${folder === '/' ? '' : folder}/${name}` : name;
}

/** The save-as dialog's submit: whether it saved, and the error text to show in the dialog. */
export async function submitSaveAs(field: string): Promise<{ saved: boolean; error: string | null }> {
  const checked = saveAsPath(field);
  if (!checked.ok) return { saved: false, error: t(checked.errorKey) };
  const path = checked.path;
  const current = projectStore.get().currentProjectPath;
  try {
    if (current && path !== current && (await projectFileExists(path))) {
      const replace = await askConfirm({
        title: t('project.saveAs.replaceTitle'),
        message: t('project.saveAs.replaceMessage', { name: fileNameOf(path) }),
        confirmLabel: t('project.saveAs.replaceConfirm'),
        cancelLabel: t('common.cancel'),
      });
      if (!replace) return { saved: false, error: null };
    }
    projectDialogs.setProgress(t('project.toolbar.saving'));
    let generation: number | null;
    if (current) {
      if (path !== current) await duplicateProject(current, path);
      generation = await saveGuardHost().writeProject({ mode: 'save', path });
    } else {
      const outcome = await writeToChosenPath(path);
      if (outcome.kind !== 'written') return { saved: false, error: null };
      generation = outcome.generation;
    }
    projectDialogs.setError(null);
    await afterWrite(path, generation);
    projectStore.setMissingFiles(await checkMissingFiles(path).catch(() => projectStore.get().missingFiles));
    projectDialogs.closeDialog();
    return { saved: true, error: null };
  } catch (error) {
    const lock = asLockError(error);
    const message = lock ? t('project.lock.saveAsBlocked', { path }) : failureMessage(error);
    projectDialogs.setError(message);
    return { saved: false, error: message };
  } finally {
    projectDialogs.setProgress(null);
  }
}

// Files handed to the application by the desktop: projects open, client proof replies become
// client notes, everything else is imported as photos.
import { Channel, invoke, isInShell } from '../../bridge';
import { isScanEnd } from '../library/libraryStore';
import { appActions, getFacts } from '../world/appWorld';
import { claimWelcome, useWelcomeStore } from '../welcome/welcomeStore';
import { useStudioStore } from '../studio/studioStore';
import { isProjectPath, sortPaths } from './sortOpened';

export interface RecoverySlot {
  id: string;
  projectPath: string | null;
  projectExists: boolean;
  projectSavedSinceSlot: boolean;
}

function trimSlashes(path: string): string {
  if (path.length <= 1) return path;
  return path.replace(/\/+$/, '') || '/';
}

/** The recovery slot to offer after opening a project, if any. */
export function pendingRecoverySlot(slots: readonly RecoverySlot[], openedPath: string): RecoverySlot | null {
  const wanted = trimSlashes(openedPath);
  return (
    slots.find(
      (slot) =>
        typeof slot.projectPath === 'string' &&
        trimSlashes(slot.projectPath) === wanted &&
        slot.projectExists &&
        !slot.projectSavedSinceSlot,
    ) ?? null
  );
}

function errorMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/**
 * Imports photo paths, the progress going to the photo library. The command answers as soon
 * as the scan starts; its channel stays open until the scan completes or is cancelled.
 */
export async function importPhotos(paths: string[]): Promise<void> {
  const channel = new Channel<unknown>((message) => {
    appActions().scanEvent(message);
    if (isScanEnd(message)) channel.close();
  });
  try {
    await invoke('start_paths_import', { paths, onEvent: channel });
  } catch (error) {
    channel.close();
    throw error;
  }
}

// The shell already raises the main window when files arrive; the window grants do not let
// the page focus it itself.
async function focusWindow(): Promise<void> {
  try {
    window.focus();
  } catch {
    // ignored
  }
}

async function openProjectFromDesktop(path: string): Promise<void> {
  const opened = await appActions().openProject(path);
  if (!opened) return;
  let slots: RecoverySlot[] = [];
  try {
    const listed: unknown = await invoke('list_recovery_slots');
    if (Array.isArray(listed)) slots = listed as RecoverySlot[];
  } catch {
    slots = [];
  }
  appActions().setPendingRecoverySlot(pendingRecoverySlot(slots, path)?.id ?? null);
}

export interface Disposable {
  disposed: boolean;
}

/** Takes the queue of opened paths and handles the batch. */
export async function handleOpenedPaths(state: Disposable): Promise<void> {
  try {
    const taken: unknown = await invoke('take_opened_paths');
    const paths = Array.isArray(taken) ? taken.filter((p): p is string => typeof p === 'string') : [];
    if (paths.length === 0) return;
    const { proofs, others } = await sortPaths(paths);
    const projects = others.filter(isProjectPath);
    const photos = others.filter((p) => !isProjectPath(p));
    if (!state.disposed && projects.length > 0) {
      claimWelcome();
      useWelcomeStore.getState().close();
      const first = projects[0];
      if (first === getFacts().projectPath) {
        await focusWindow().catch(() => undefined);
        return;
      }
      await openProjectFromDesktop(first);
    }
    if (!state.disposed && photos.length > 0) await importPhotos(photos);
    for (const proof of proofs) {
      if (state.disposed) break;
      await appActions().importClientNotes(proof);
    }
  } catch (error) {
    appActions().setScanError(errorMessage(error));
  }
}

/** Subscribes to "files-opened" and takes what was queued before the page loaded. */
export function startOpenedFilesListener(listen: (event: string, handler: () => void) => () => void): () => void {
  if (!isInShell()) return () => undefined;
  const state: Disposable = { disposed: false };
  let unlisten: () => void = () => undefined;
  try {
    unlisten = listen('files-opened', () => void handleOpenedPaths(state));
  } catch {
    // Without the subscription only the first take happens.
  }
  void handleOpenedPaths(state);
  return () => {
    state.disposed = true;
    unlisten();
  };
}

/** Handles a drop of files from outside onto the window. */
export async function handleDroppedPaths(): Promise<void> {
  try {
    const dropped: unknown = await invoke('get_dropped_paths');
    const paths = Array.isArray(dropped) ? dropped.filter((p): p is string => typeof p === 'string') : [];
    const { proofs, others } = await sortPaths(paths);
    for (const proof of proofs) await appActions().importClientNotes(proof);
    if (others.length === 0) return;
    if (useWelcomeStore.getState().isOpen && proofs.length === 0) {
      appActions().closeGalleries();
      useStudioStore.getState().showCullHome(false);
      useWelcomeStore.getState().close();
      await appActions().openCullingSession(others[0]);
      return;
    }
    await importPhotos(others);
  } catch (error) {
    appActions().setScanError(errorMessage(error));
  }
}

// Updates on the interface side: the offered update and the state of its installation, one
// store per window. The native side decides whether an automatic check is due, verifies the
// package and installs it; this store only drives the commands and holds what they answered.
import { create } from 'zustand';
import { Channel, invoke, isInShell } from '../../bridge/core';
import type { DownloadProgress, UpdateCheck } from '../../bridge/commands';
import { t } from '../../i18n';
import { askSavePrompt } from '../dialogs/store';
import { saveGuardHost, saveProject } from '../dialogs/saveGuard';

/** The interface's own version, shown when the native side has not answered. */
export const INTERFACE_VERSION = '0.9.3';

export type UpdatePhase = 'idle' | 'offer' | 'installing' | 'restart-later' | 'failed';

export interface UpdaterState {
  phase: UpdatePhase;
  offer: { version: string; notes: string | null } | null;
  error: string | null;
  download: DownloadProgress | null;
}

const INITIAL: UpdaterState = { phase: 'idle', offer: null, error: null, download: null };

export const useUpdater = create<UpdaterState>(() => ({ ...INITIAL }));

export class UpdaterError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

/** The code of a failed updater command: the text before its first colon, else "updater.io". */
export function updaterErrorCode(error: unknown): string {
  if (error instanceof UpdaterError) return error.code;
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);
  const colon = text.indexOf(':');
  return colon > 0 ? text.slice(0, colon) : 'updater.io';
}

function requireShell(): void {
  if (!isInShell()) throw new UpdaterError('desktop_runtime_required', 'Updates need the Corvane desktop runtime.');
}

async function call<T>(run: () => Promise<T>): Promise<T> {
  requireShell();
  try {
    return await run();
  } catch (error) {
    throw new UpdaterError(updaterErrorCode(error), error instanceof Error ? error.message : String(error));
  }
}

export function getUpdaterSettings() {
  return call(() => invoke('get_updater_settings'));
}

/** Offers the result's version when the store is idle; true when the result has one. */
function offerFrom(result: UpdateCheck): boolean {
  if (result.version === null) return false;
  if (useUpdater.getState().phase === 'idle') {
    useUpdater.setState({ phase: 'offer', offer: { version: result.version, notes: result.notes }, error: null });
  }
  return true;
}

/** The check at launch: any failure is ignored. */
export async function checkAtLaunch(): Promise<void> {
  try {
    offerFrom(await call(() => invoke('check_for_update', { automatic: true })));
  } catch {
    // silently: the next launch tries again
  }
}

/** "Check for Updates": "offer", "none" or the failure's code. */
export async function checkNow(): Promise<string> {
  try {
    return offerFrom(await call(() => invoke('check_for_update', { automatic: false }))) ? 'offer' : 'none';
  } catch (error) {
    return updaterErrorCode(error);
  }
}

// Unsaved changes are saved first (or, for a never-saved album, the photographer is asked).
// False when the install must not start.
async function settleUnsavedChanges(): Promise<boolean> {
  const host = saveGuardHost();
  if (!host.isDirty()) return true;
  if (!host.projectPath()) {
    const answer = await askSavePrompt({
      title: t('saveGuard.title'),
      message: t('saveGuard.message', { name: host.albumName() || host.projectTitle() || '' }),
    });
    if (answer === 'cancel') return false;
    if (answer === 'discard') return true;
  }
  if (await saveProject()) return true;
  useUpdater.setState({ phase: 'failed', error: 'updater.save_failed' });
  return false;
}

export async function install(): Promise<void> {
  const { phase } = useUpdater.getState();
  if (phase !== 'offer' && phase !== 'failed') return;
  if (!(await settleUnsavedChanges())) return;
  useUpdater.setState({ phase: 'installing', error: null, download: null });
  const progress = new Channel<DownloadProgress>((record) => useUpdater.setState({ download: record }));
  try {
    const outcome = await call(() => invoke('install_update', { progress }));
    if (!outcome.restarting) useUpdater.setState({ phase: 'restart-later' });
  } catch (error) {
    const code = updaterErrorCode(error);
    if (code === 'updater.download_cancelled') useUpdater.setState({ phase: 'offer', error: null, download: null });
    else useUpdater.setState({ phase: 'failed', error: code });
  }
}

export async function cancel(): Promise<void> {
  if (useUpdater.getState().phase !== 'installing') return;
  try {
    await call(() => invoke('cancel_update_download'));
  } catch {
    // the download runs on; nothing to tell
  }
}

export function later(): void {
  if (useUpdater.getState().phase === 'installing') return;
  useUpdater.setState({ phase: 'idle', offer: null, error: null });
}

/** For tests: the initial state. */
export function resetUpdater(): void {
  useUpdater.setState({ ...INITIAL });
}

// The roads into the library: a folder chosen by the photographer (also Rescan), and the
// scan events of every import, which fold into the library store and seed the marks from
// XMP.
import { Channel, invoke, isInShell, openOneDialog, type PhotoXmp } from '../../bridge';
import { provideActions } from '../world/appWorld';
import { t } from '../../i18n';
import { usePreferences } from '../settings/preferencesStore';
import { culling } from './cullingStore';
import { handleScanEvent, isScanEnd, librarySettings, setScanError, usePhotoLibrary } from './libraryStore';
import { useProjectStore } from '../project/projectStore';

async function refreshDiagnostics(): Promise<void> {
  if (!isInShell()) return;
  try {
    librarySettings.setDiagnostics(await invoke('get_runtime_diagnostics'));
  } catch {
    // Diagnostics are informative only.
  }
}

/** Takes one scan event: into the library, then its photos' XMP marks, then diagnostics. */
export function takeScanEvent(message: unknown): void {
  const batch = handleScanEvent(message);
  if (batch.length > 0 && usePreferences.getState().preferences.integrations.xmpSidecars !== false) {
    culling.mergeXmp(batch as { photoId: string; xmp: PhotoXmp | undefined }[]);
  }
  if (isScanEnd(message)) void refreshDiagnostics();
}

/**
 * Scans a folder; the channel stays open until the scan completes or is cancelled. A folder
 * scan starts the list afresh unless `into` is "library": then its photos join those shown.
 */
export async function scanFolder(folderPath: string, into: 'fresh' | 'library' = 'fresh'): Promise<void> {
  const channel = new Channel<unknown>((message) => {
    const started =
      into === 'library' && typeof message === 'object' && message !== null && (message as { event?: unknown }).event === 'started';
    takeScanEvent(started ? { ...(message as object), append: true } : message);
    if (isScanEnd(message)) channel.close();
  });
  try {
    await invoke('start_folder_scan', { folderPath, onEvent: channel });
  } catch (error) {
    channel.close();
    setScanError(error);
  }
}

/**
 * Where a scan the photographer starts goes: into a project's library, or one that already
 * shows photos, it adds to them (the album's frames name those photos); an empty library of
 * no project starts afresh.
 */
function scanTarget(): 'fresh' | 'library' {
  const keeps = useProjectStore.getState().currentProjectPath !== null || usePhotoLibrary.getState().assets.length > 0;
  return keeps ? 'library' : 'fresh';
}

/** Add Folder: the folder picker, then a scan of the chosen folder. */
export async function addFolder(): Promise<boolean> {
  const folder = await openOneDialog({ directory: true, title: t('browser.toolbar.pickFolderTitle') });
  if (!folder) return false;
  await scanFolder(folder, scanTarget());
  return true;
}

export async function rescan(): Promise<void> {
  const folder = usePhotoLibrary.getState().folderPath;
  if (folder) await scanFolder(folder, scanTarget());
}

export async function cancelScan(): Promise<void> {
  try {
    await invoke('cancel_active_scan');
  } catch (error) {
    setScanError(error);
  }
}

/** The library's app actions: scan events of imports started elsewhere, and their errors. */
export function startLibrary(): void {
  provideActions({ scanEvent: takeScanEvent, setScanError: (message: string) => setScanError(message) });
}

// The roads into the library: a folder chosen by the photographer (also Rescan), and the
// scan events of every import, which fold into the library store and seed the marks from
// XMP.
import { Channel, invoke, isInShell, openOneDialog, type PhotoXmp } from '../../bridge';
import { provideActions } from '../world/appWorld';
import { t } from '../../i18n';
import { usePreferences } from '../settings/preferencesStore';
import { culling } from './cullingStore';
import { handleScanEvent, isScanEnd, librarySettings, setScanError, usePhotoLibrary } from './libraryStore';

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

/** Scans a folder; the channel stays open until the scan completes or is cancelled. */
export async function scanFolder(folderPath: string): Promise<void> {
  const channel = new Channel<unknown>((message) => {
    takeScanEvent(message);
    if (isScanEnd(message)) channel.close();
  });
  try {
    await invoke('start_folder_scan', { folderPath, onEvent: channel });
  } catch (error) {
    channel.close();
    setScanError(error);
  }
}

/** Add Folder: the folder picker, then a scan of the chosen folder. */
export async function addFolder(): Promise<boolean> {
  const folder = await openOneDialog({ directory: true, title: t('browser.toolbar.pickFolderTitle') });
  if (!folder) return false;
  await scanFolder(folder);
  return true;
}

export async function rescan(): Promise<void> {
  const folder = usePhotoLibrary.getState().folderPath;
  if (folder) await scanFolder(folder);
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

// The album's export windows' side that works from the start, before the windows have loaded:
// the action that opens the print export, the command that opens collecting originals, and
// what the shell's refused close asks of a running export.
import { useEffect } from 'react';
import { create } from 'zustand';
import type { TranslateFn } from '../../i18n';
import { askConfirm, type ExportCloseHost } from '../../components/dialogs';
import { cancelExport, exportStore, useExportStore } from '../../state/export/exportStore';
import { useCullOutputStore } from '../../state/culling/cullOutputStore';
import { confirmStopOutput, openCullExport, useCullExportWindow } from './cullExportBinding';
import { usePreferences } from '../../state/settings/preferencesStore';
import { provideActions, provideCommands } from '../../state/world/appWorld';

export const useCollectDialog = create<{ open: boolean }>(() => ({ open: false }));
export const openCollectDialog = () => useCollectDialog.setState({ open: true });

function openPrintExport(): void {
  const folder = usePreferences.getState().preferences.export.outputFolder;
  exportStore.openDialog(undefined, 'print_files');
  if (typeof folder === 'string') exportStore.seedOutputDir(folder);
}

export function usePrintExportBinding(): void {
  useEffect(() => provideActions({ openPrintExport }), []);
}

export function useCollectBinding(): void {
  useEffect(() => provideCommands({ 'file.collectOriginals': openCollectDialog }), []);
}

// The stop test of the running print job: true from a confirmed stop until that run ends.
export const runStop = { requested: false };
export const setRunStop = (requested: boolean) => {
  runStop.requested = requested;
};

/** Asked when the window closes while the print export runs: stop it or keep it going. */
export async function confirmStop(t: TranslateFn): Promise<void> {
  const stop = await askConfirm({
    title: t('export.cancelConfirm.title'),
    message: t('export.cancelConfirm.message'),
    confirmLabel: t('export.cancelConfirm.confirm'),
    cancelLabel: t('export.cancelConfirm.keep'),
  });
  if (!stop || !useExportStore.getState().isExporting) return;
  setRunStop(true);
  exportStore.requestCancel();
  cancelExport();
  exportStore.finish({ files: [], spreadCount: 0, elapsedMs: 0, cancelled: true });
  exportStore.hideDialog();
}

/** What the shell's refused close asks of the export (or of a cull output run): stop it, or show its window again. */
export function exportCloseHost(t: TranslateFn): ExportCloseHost {
  const printing = () => useExportStore.getState().isExporting;
  return {
    isExportRunning: () => printing() || useCullOutputStore.getState().running,
    isExportDialogOpen: () => (printing() ? useExportStore.getState().isDialogOpen : useCullExportWindow.getState().open),
    showCancelConfirm: () => void (printing() ? confirmStop(t) : confirmStopOutput(t)),
    reopenExportDialog: () => (printing() ? exportStore.openDialog() : openCullExport('output')),
  };
}

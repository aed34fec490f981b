// The culling export window's side that works from the start, before the window has loaded:
// whether it is open and on which step, the action that opens it, the outputs already written
// for the open shoot, and the question asked when it closes while an output runs.
import { useEffect } from 'react';
import { create } from 'zustand';
import type { TranslateFn } from '../../i18n';
import { askConfirm } from '../../components/dialogs';
import { provideActions } from '../../state/world/appWorld';
import { useCullStudioStore } from '../../state/culling/cullStudioStore';
import { cullOutputStore } from '../../state/culling/cullOutputStore';

export type CullExportTab = 'output' | 'client' | 'selection';

export const useCullExportWindow = create<{ open: boolean; tab: CullExportTab }>(() => ({ open: false, tab: 'output' }));
export const openCullExport = (tab: CullExportTab = 'output') => useCullExportWindow.setState({ open: true, tab });

/** Asked when the window closes while an output runs: stop it or keep it going. */
export async function confirmStopOutput(t: TranslateFn): Promise<void> {
  const stop = await askConfirm({
    title: t('cullOutput.stopConfirm.title'),
    message: t('cullOutput.stopConfirm.message'),
    confirmLabel: t('cullOutput.stop'),
    cancelLabel: t('export.cancelConfirm.keep'),
  });
  if (stop) cullOutputStore().stop();
}

export function useCullExportBinding(): void {
  const sessionKey = useCullStudioStore((s) => s.session?.key);
  useEffect(() => provideActions({ openCullOutput: () => openCullExport('output') }), []);
  useEffect(() => {
    if (sessionKey) void cullOutputStore().loadWritten(sessionKey);
  }, [sessionKey]);
}

/** Whether the window is to be shown. */
export function useCullExportWanted(): boolean {
  const open = useCullExportWindow((s) => s.open);
  const session = useCullStudioStore((s) => s.session !== null);
  return open && session;
}

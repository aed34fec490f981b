import { useEffect } from 'react';
import { isInShell, listen } from '../../bridge';
import { useLatest } from '../../state/hooks/useLatest';
import {
  handleExportCloseRequested,
  handleSaveGuardClose,
  reportDirty,
  saveGuardHost,
  type ExportCloseHost,
} from '../../state/dialogs/saveGuard';

/**
 * Answers the shell's refused closes while mounted (inside the shell): "save-guard-close"
 * asks to save and then quits; "export-close-requested" brings the running export forward.
 * Also refuses the page's own unload while the album has unsaved changes.
 */
export function useCloseGuard(exportHost?: ExportCloseHost): void {
  const exportRef = useLatest(exportHost);

  useEffect(() => {
    let mounted = true;
    const unlisteners: Array<() => void> = [];
    if (isInShell()) {
      unlisteners.push(
        listen('save-guard-close', () => {
          if (mounted) void handleSaveGuardClose();
        }),
        listen('export-close-requested', () => {
          if (mounted) handleExportCloseRequested(exportRef.current);
        }),
      );
    }
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      if (!saveGuardHost().isDirty()) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => {
      mounted = false;
      for (const unlisten of unlisteners) unlisten();
      window.removeEventListener('beforeunload', onBeforeUnload);
    };
  }, [exportRef]);
}

/** Sends the album's dirty flag to the shell at mount and at every change. */
export function useReportDirty(dirty: boolean): void {
  useEffect(() => {
    reportDirty(dirty);
  }, [dirty]);
}

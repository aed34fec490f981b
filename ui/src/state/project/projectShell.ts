// Starts the project side of the interface: its app actions (open, recent list, project
// dialogs, pending recovery slot) and the facts the shell's menus and home page read.
import { provideFacts } from '../world/appWorld';
import { chooseProjectFile, recentRow } from './projectFiles';
import { openByPath } from './projectFlows';
import { projectDialogs, projectStore, useProjectDialogStore, useProjectStore, type ProjectDialog } from './projectStore';
import { loadRecentProjects } from './recentProjects';
import { invoke } from '../../bridge';
import { recoveryOffer } from './recoveryOffer';
import { shellRestart } from '../world/shellRestart';

/** The open dialog flow, then the open-by-path flow; false when nothing was opened. */
export async function openWithDialog(options: { refreshLists?: boolean } = {}): Promise<boolean> {
  const path = await chooseProjectFile();
  return path ? openByPath(path, options) : false;
}

export async function refreshRecent(): Promise<void> {
  provideFacts({ recentProjectsState: 'loading' });
  try {
    const entries = await loadRecentProjects();
    provideFacts({ recentProjects: entries.map(recentRow), recentProjectsState: 'idle' });
  } catch (error) {
    console.error('[RecentProjects] Failed to list recent projects:', error);
    provideFacts({ recentProjectsState: 'error' });
    throw error;
  }
}

export async function removeRecent(path: string): Promise<void> {
  try {
    await invoke('remove_recent_project', { path });
  } catch (error) {
    console.error('[RecentProjects] Failed to remove recent project:', error);
    throw error;
  }
  await refreshRecent();
}

/** The app actions the project side does itself, with or without a view mounted (the commands make them the defaults). */
export const projectActions = {
  // The home page and files opened from the desktop check the missing photos too, so a
  // renamed photo folder is offered a relink wherever the project was opened from.
  openProject: (path?: string) => (path ? openByPath(path) : openWithDialog()),
  refreshRecentProjects: refreshRecent,
  removeRecentProject: removeRecent,
  openProjectDialog: (kind: string) => projectDialogs.openDialog(kind as ProjectDialog),
  setPendingRecoverySlot: (slotId: string | null) => projectStore.setPendingRecoverySlotId(slotId),
};

// The start-up check for recovery slots runs once per page; a page the shell restarted
// restores its own slot instead (pageRestart.ts).
let recoveryChecked = false;

/**
 * Mirrors the project stores into the facts the shell reads and checks once for a recovery
 * slot to offer on the home page; returns the function that stops the mirror.
 */
export function startProjectShell(): () => void {
  if (!recoveryChecked && !shellRestart()) {
    recoveryChecked = true;
    void recoveryOffer.check();
  }
  const mirror = () => {
    const project = useProjectStore.getState();
    provideFacts({
      projectPath: project.currentProjectPath,
      projectError: useProjectDialogStore.getState().lastError,
      recentProjects: project.recentProjects.map(recentRow),
      ...(project.currentProjectPath ? { album: { untouchedDefault: false } } : {}),
    });
  };
  mirror();
  const offProject = useProjectStore.subscribe(mirror);
  const offDialogs = useProjectDialogStore.subscribe(mirror);
  return () => {
    offProject();
    offDialogs();
  };
}

// The project's actions and what the project frame holds behind the studios. Opening and
// saving themselves belong to the project subsystem, reached through the app actions.
import { useEffect } from 'react';
import { useAction } from '../commands/actionManager';
import { appActions } from '../state/world/appWorld';
import { saveDocument } from '../state/dialogs/saveGuard';
import { useCloseGuard } from '../components/dialogs/useSaveGuard';
import { exportCloseHost } from '../screens/export/exportBinding';
import { t } from '../i18n';
import { startLibrary } from '../state/library/importFlow';
import { AutosaveRecovery } from '../screens/project/AutosaveRecovery';
import { ProjectMenuSlot } from '../screens/project/ProjectMenu';
import { RecoveryCard } from '../screens/project/RecoveryCard';
import { provideHubSlots } from '../state/welcome/hubSlots';
import { openByPath } from '../state/project/projectFlows';
import { openWithDialog, startProjectShell } from '../state/project/projectShell';
import { resumeAfterRestart } from '../state/project/pageRestart';
import { useProjectDialogStore, useProjectStore } from '../state/project/projectStore';
import { useReadRoots } from '../state/project/readRootsStore';
import { deferred } from './deferred';
import { showOpenedAlbum } from '../state/welcome/flows';

/** Whether one of the project's dialogs is asked for. */
function useProjectDialogsWanted(): boolean {
  const dialog = useProjectDialogStore((s) => s.dialog);
  const readRoots = useReadRoots((s) => s.isDialogOpen);
  return dialog !== null || readRoots;
}

// The project's dialogs load after the start-up, or at once when one is asked for earlier.
const ProjectDialogWindows = deferred(
  () => import('../screens/project/ProjectDialogs').then((m) => m.ProjectDialogWindows),
  'ProjectDialogWindows',
  { wanted: useProjectDialogsWanted },
);

/**
 * The project's actions and its start: the project shell, the library, the close guard.
 * Mounted with the application's bindings (RootBindings.tsx), after the first frame.
 */
export function ProjectBindings() {
  useEffect(() => {
    provideHubSlots({ recovery: RecoveryCard });
    return startProjectShell();
  }, []);
  useEffect(() => startLibrary(), []);
  useEffect(() => void resumeAfterRestart(), []);
  useAction('file.open', () => void openWithDialog().then(showOpenedAlbum, () => undefined));
  useAction('file.recent', (argument) => {
    const index = typeof argument === 'number' ? argument : Number.NaN;
    const project = Number.isInteger(index) && index >= 0 ? useProjectStore.getState().recentProjects[index] : undefined;
    if (project) void openByPath(project.path).then(showOpenedAlbum, () => undefined);
  });
  useCloseGuard(exportCloseHost(t));
  useAction('file.save', () => void saveDocument());
  useAction('file.collectOriginals', () => appActions().command('file.collectOriginals'));
  return null;
}

/**
 * What the project frame holds beside the studios: the autosave, the project's dialogs and the
 * project menu (put into the top bar's slot, which the first render only makes).
 */
export function ProjectBehind() {
  return (
    <>
      <AutosaveRecovery />
      <ProjectDialogWindows />
      <ProjectMenuSlot />
    </>
  );
}

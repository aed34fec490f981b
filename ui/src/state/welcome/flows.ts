// Flows shared by the home page and the menu commands.
import { t } from '../../i18n';
import { showAlert } from '../dialogs/store';
import { appActions, getFacts } from '../world/appWorld';
import { useStudioStore, useZenStore } from '../studio/studioStore';
import { useWelcomeStore } from './welcomeStore';
import { useTourStore } from './tourStore';

function noDocumentOpen(): boolean {
  const facts = getFacts();
  return !facts.projectPath && facts.album.untouchedDefault;
}

/** Picks a folder, opens it as a culling session and shows the culling studio. */
export async function newCullingFlow(): Promise<boolean> {
  const folder = await appActions().pickFolder(t('cullWindow.pickFolder'));
  if (!folder) return false;
  appActions().closeGalleries();
  try {
    await appActions().openCullingSession(folder);
  } catch {
    // The shoots home stays in front and says why nothing opened.
    useStudioStore.getState().showCullHome(true);
    await showAlert({
      title: t('cullWindow.error'),
      message: t('cullWindow.openFailed'),
      confirmLabel: t('common.close'),
      tone: 'warning',
    });
    return false;
  }
  useStudioStore.getState().showCullHome(false);
  return true;
}

/** A project opened from the menus or the recent list: the album workspace comes to the front,
 *  not left behind the home page or the galleries. */
export function showOpenedAlbum(opened: boolean): boolean {
  if (!opened) return false;
  appActions().closeGalleries();
  useStudioStore.getState().setStudio('album');
  const hub = useWelcomeStore.getState();
  if (hub.isOpen) hub.close();
  return true;
}

export async function newAlbumFlow(): Promise<boolean> {
  appActions().closeGalleries();
  useStudioStore.getState().setStudio('album');
  if (!(await appActions().confirmDiscardOrSave())) return false;
  appActions().openNewAlbumDialog();
  return true;
}

export async function openSampleFromMenu(): Promise<boolean> {
  appActions().closeGalleries();
  useStudioStore.getState().setStudio('album');
  return appActions().openSample();
}

/** Opens the sample first when nothing is open, then starts the tour on its first step. */
export async function startTourFlow(): Promise<boolean> {
  if (noDocumentOpen()) {
    let opened: boolean;
    try {
      opened = await appActions().openSample();
    } catch {
      await showAlert({
        title: t('tour.sampleFailedTitle'),
        message: t('tour.sampleFailedBody'),
        confirmLabel: t('common.close'),
        tone: 'warning',
      });
      return false;
    }
    if (!opened) return false;
  }
  appActions().closeGalleries();
  useStudioStore.getState().setStudio('album');
  const hub = useWelcomeStore.getState();
  if (hub.isOpen) hub.close();
  appActions().closeSettings();
  useTourStore.getState().open();
  return true;
}

/** The print step: opens the most recent project (or the sample) first when nothing is open. */
export async function openPrintStepFlow(): Promise<boolean> {
  useStudioStore.getState().setStudio('album');
  if (noDocumentOpen()) {
    const first = getFacts().recentProjects[0];
    const opened = first ? await appActions().openProject(first.path) : await appActions().openSample();
    if (!opened) return false;
  }
  appActions().openPrintExport();
  return true;
}

/** The export that fits the current studio. */
export function openExportForStudio(): void {
  const { studio } = useStudioStore.getState();
  if (studio === 'cull') {
    if (getFacts().cull.sessionOpen) appActions().openCullOutput();
    return;
  }
  appActions().openPrintExport();
}

/** Brings the getting-started list back and scrolls to it. */
export function showGettingStarted(): void {
  appActions().closeSettings();
  useZenStore.getState().exit();
  if (getFacts().gettingStarted.hidden) appActions().setPreference('gettingStarted', { hidden: false });
  const hub = useWelcomeStore.getState();
  if (!hub.isOpen) hub.open({ fromStudio: true });
  requestAnimationFrame(() => {
    const section = document.querySelector('[data-testid="home-start"]');
    if (section && typeof (section as HTMLElement).scrollIntoView === 'function') {
      (section as HTMLElement).scrollIntoView({ block: 'start' });
    }
  });
}

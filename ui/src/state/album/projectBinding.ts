// Binds the album document store to the open project: an opened project's album becomes the
// store's album, saves write the store's album, and the project store and the window follow
// the album's unsaved-changes flag.
import { type AlbumDocument } from '../../bridge';
import { provideActions } from '../world/appWorld';
import type { Album } from '../../engine/album';
import { reportDirty, setSaveGuardHost, type ProjectWrite, type SaveGuardHost } from '../dialogs/saveGuard';
import { replaceProjectFile, saveProjectFile, saveProjectFileAs } from '../project/projectCommands';
import { refreshProjectLists } from '../project/projectFlows';
import { projectDialogs, projectStore } from '../project/projectStore';
import { recordRecentProject } from '../project/recentProjects';
import { noteLibraryWritten, watchUnsavedChanges } from '../project/unsavedChanges';
import { setAlbum, setDirty, useAlbumDocument } from './documentStore';
import { clearAllSelections } from './selection';
import { openNewAlbumDialog } from './albumDialogs';

// The album the last write sent; a save marks the document clean only while it is current.
let savedAlbum: Album | null = null;

function adoptAlbum(document: AlbumDocument): void {
  clearAllSelections();
  savedAlbum = setAlbum(document as unknown as Album);
}

async function writeProject(write: ProjectWrite): Promise<number | null> {
  const album = useAlbumDocument.getState().album;
  noteLibraryWritten();
  let generation: number | null;
  if (write.mode === 'save') generation = await saveProjectFile(write.path, album);
  else if (write.mode === 'saveAs') generation = await saveProjectFileAs(write.path, album, projectStore.get().saveGeneration);
  else generation = await replaceProjectFile(write.path, album, write.beforeLabel);
  savedAlbum = album;
  return generation;
}

const host: SaveGuardHost = {
  isDirty: () => useAlbumDocument.getState().isDirty,
  albumName: () => useAlbumDocument.getState().album.settings.name || null,
  projectTitle: () => projectStore.get().currentProjectTitle || null,
  projectPath: () => projectStore.get().currentProjectPath,
  discardChanges: () => {
    setDirty(false);
    projectStore.setDirty(false);
  },
  writeProject,
  markSaved: (path, generation) => (savedAlbum ? projectStore.markSaved(savedAlbum, path, generation) : false),
  takeRestoredRecoverySlotId: () => {
    const id = projectStore.get().restoredRecoverySlotId;
    if (id !== null) projectStore.setRestoredRecoverySlotId(null);
    return id;
  },
  setPendingRecoverySlotId: (id) => projectStore.setPendingRecoverySlotId(id),
  recordRecent: (path) => recordRecentProject(useAlbumDocument.getState().album, path),
  setLastError: (message) => projectDialogs.setError(message),
  openSaveAsDialog: () => projectDialogs.openDialog('save_as'),
  setProgressText: (text) => projectDialogs.setProgress(text),
  refreshAfterSave: (path) => refreshProjectLists(path),
  openNewAlbumDialog,
};

/** Starts the binding; returns the function that ends it. */
export function bindProject(): () => void {
  provideActions({ adoptAlbum, openNewAlbumDialog });
  const restoreHost = setSaveGuardHost(host);
  let dirty = useAlbumDocument.getState().isDirty;
  projectStore.setDirty(dirty);
  // The shell starts clean; only an album that is already dirty needs reporting here.
  if (dirty) reportDirty(dirty);
  const offUnsaved = watchUnsavedChanges();
  const off = useAlbumDocument.subscribe((state) => {
    if (state.isDirty === dirty) return;
    dirty = state.isDirty;
    projectStore.setDirty(dirty);
    reportDirty(dirty);
  });
  return () => {
    off();
    offUnsaved();
    restoreHost();
  };
}

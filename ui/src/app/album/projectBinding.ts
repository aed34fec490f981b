// Binds the album document store to the open project: an opened project's album becomes the
// store's album, saves write the store's album, and the window is marked dirty while the
// album has unsaved edits.
import { invoke, isInShell, type AlbumDocument } from '../../bridge';
import { getFacts, provideActions, provideFacts } from '../../commands/appWorld';
import type { Album } from '../../engine/album';
import { reportDirty, setSaveGuardHost, type ProjectWrite, type SaveGuardHost } from '../dialogs/saveGuard';
import { projectTitle } from '../project/projectFiles';
import { setAlbum, setDirty, useAlbumDocument } from './documentStore';
import { clearAllSelections } from './selection';

let savedAlbum: Album | null = null;
let lastError: string | null = null;

function adoptAlbum(document: AlbumDocument): void {
  clearAllSelections();
  savedAlbum = setAlbum(document as unknown as Album);
}

async function writeProject(write: ProjectWrite): Promise<number | null> {
  const album = useAlbumDocument.getState().album;
  const document = album as unknown as AlbumDocument;
  let generation: number;
  if (write.mode === 'save') generation = await invoke('save_project', { path: write.path, album: document });
  else if (write.mode === 'saveAs') generation = await invoke('save_project_as', { path: write.path, album: document });
  else generation = await invoke('replace_project', { path: write.path, album: document, beforeLabel: write.beforeLabel });
  savedAlbum = album;
  return typeof generation === 'number' ? generation : null;
}

const host: SaveGuardHost = {
  isDirty: () => useAlbumDocument.getState().isDirty,
  albumName: () => useAlbumDocument.getState().album.settings.name || null,
  projectTitle: () => {
    const path = getFacts().projectPath;
    return path ? projectTitle(path) : null;
  },
  projectPath: () => getFacts().projectPath,
  discardChanges: () => setDirty(false),
  writeProject,
  markSaved: (path) => {
    const state = useAlbumDocument.getState();
    const changed = getFacts().projectPath !== path || state.isDirty;
    provideFacts({ projectPath: path });
    // A save marks the album clean only when the saved album is still the current one.
    if (savedAlbum === state.album) setDirty(false);
    return changed;
  },
  takeRestoredRecoverySlotId: () => null,
  setPendingRecoverySlotId: () => undefined,
  recordRecent: (path) =>
    invoke('add_recent_project', { path, title: projectTitle(path), spreadCount: useAlbumDocument.getState().album.spreads.length }),
  setLastError: (message) => {
    lastError = message;
    provideFacts({ projectError: message });
  },
};

export function lastProjectError(): string | null {
  return lastError;
}

/** Starts the binding; returns the function that ends it. */
export function bindProject(): () => void {
  provideActions({ adoptAlbum });
  const restoreHost = setSaveGuardHost(host);
  let dirty = useAlbumDocument.getState().isDirty;
  const off = useAlbumDocument.subscribe((state) => {
    if (state.isDirty === dirty) return;
    dirty = state.isDirty;
    if (isInShell()) reportDirty(dirty);
  });
  return () => {
    off();
    restoreHost();
  };
}

// What the interface knows about the open document's file (the project store) and which
// project dialog is open (the project-dialog store). The album itself lives in the album
// document store; `markSaved` and `openDocument` tell it when it is clean.
import { create } from 'zustand';
import type { LockWarning, RecentProjectEntry, SnapshotMeta } from '../../bridge';
import type { Album } from '../../engine/album';
import { setDirty as setAlbumDirty, useAlbumDocument } from '../album/documentStore';

export interface ProjectState {
  currentProjectPath: string | null;
  currentProjectTitle: string;
  lastSavedAt: string | null;
  saveGeneration: number | null;
  isDirty: boolean;
  recentProjects: RecentProjectEntry[];
  missingFiles: string[];
  snapshots: SnapshotMeta[];
  lockWarning: LockWarning | null;
  pendingRecoverySlotId: string | null;
  restoredRecoverySlotId: string | null;
}

export const UNTITLED_TITLE = 'Untitled Album';

function initialProject(): ProjectState {
  return {
    currentProjectPath: null,
    currentProjectTitle: UNTITLED_TITLE,
    lastSavedAt: null,
    saveGeneration: null,
    isDirty: false,
    recentProjects: [],
    missingFiles: [],
    snapshots: [],
    lockWarning: null,
    pendingRecoverySlotId: null,
    restoredRecoverySlotId: null,
  };
}

export const useProjectStore = create<ProjectState>(() => initialProject());

const set = (patch: Partial<ProjectState>) => useProjectStore.setState(patch);
const nowIso = () => new Date().toISOString();
const markAlbumClean = () => setAlbumDirty(false);

export const projectStore = {
  get: () => useProjectStore.getState(),
  setDirty: (isDirty: boolean) => set({ isDirty }),
  /**
   * Records a finished save. The document is clean only when `album` is still the album on
   * screen: edits made while the save ran keep it dirty. Answers whether it was clean.
   */
  markSaved(album: Album, path?: string | null, generation?: unknown): boolean {
    const saved = useAlbumDocument.getState().album === album;
    if (saved) markAlbumClean();
    const state = useProjectStore.getState();
    set({
      currentProjectPath: path ?? state.currentProjectPath,
      currentProjectTitle: album.settings.name,
      lastSavedAt: nowIso(),
      saveGeneration: typeof generation === 'number' ? generation : state.saveGeneration,
      isDirty: saved ? false : state.isDirty,
    });
    return saved;
  },
  setSaveGeneration: (saveGeneration: number | null) => set({ saveGeneration }),
  /**
   * Makes `album` the open document. A document without a file was never saved; one with a
   * file was last saved at `savedAt` (the file's time), or now when that is not known.
   */
  openDocument(album: Album, path: string | null, title?: string | null, savedAt?: string | null): void {
    markAlbumClean();
    const state = useProjectStore.getState();
    set({
      currentProjectPath: path,
      currentProjectTitle: title || album.settings.name,
      lastSavedAt: path === null ? null : (savedAt ?? nowIso()),
      saveGeneration: path === null ? null : state.saveGeneration,
      isDirty: false,
      missingFiles: [],
      snapshots: [],
      lockWarning: path === null ? null : state.lockWarning,
      pendingRecoverySlotId: null,
      restoredRecoverySlotId: null,
    });
  },
  setRecentProjects: (recentProjects: RecentProjectEntry[]) => set({ recentProjects }),
  setMissingFiles: (missingFiles: string[]) => set({ missingFiles }),
  setSnapshots: (snapshots: SnapshotMeta[]) => set({ snapshots }),
  setLockWarning: (lockWarning: LockWarning | null) => set({ lockWarning }),
  setPendingRecoverySlotId: (pendingRecoverySlotId: string | null) => set({ pendingRecoverySlotId }),
  setRestoredRecoverySlotId: (restoredRecoverySlotId: string | null) => set({ restoredRecoverySlotId }),
  recordSnapshotRestore(_album: Album, _label: string): void {
    markAlbumClean();
    set({ lastSavedAt: nowIso(), isDirty: false });
  },
  /** The first state; for tests. */
  reset: () => useProjectStore.setState(initialProject(), true),
};

export type ProjectDialog = 'save_as' | 'snapshots' | 'relink' | 'recent';

export interface ProjectDialogState {
  dialog: ProjectDialog | null;
  progressMessage: string | null;
  lastError: string | null;
  lastAutosavedAt: string | null;
}

const initialDialog = (): ProjectDialogState => ({ dialog: null, progressMessage: null, lastError: null, lastAutosavedAt: null });

export const useProjectDialogStore = create<ProjectDialogState>(() => initialDialog());

export const projectDialogs = {
  get: () => useProjectDialogStore.getState(),
  openDialog: (dialog: ProjectDialog) => useProjectDialogStore.setState({ dialog, lastError: null }),
  closeDialog: () => useProjectDialogStore.setState({ dialog: null, progressMessage: null }),
  setProgress: (progressMessage: string | null) => useProjectDialogStore.setState({ progressMessage }),
  setError: (lastError: string | null) => useProjectDialogStore.setState({ lastError }),
  setLastAutosavedAt: (lastAutosavedAt: string | null) => useProjectDialogStore.setState({ lastAutosavedAt }),
  reset: () => useProjectDialogStore.setState(initialDialog(), true),
};

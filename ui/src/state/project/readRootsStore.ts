// The open document's photo folders that wait for the photographer's permission, the
// dialog that asks for them and the banner that stays while photos wait. Every new record
// marks the waiting photos in the library; `revision` counts successful grants.
import { create } from 'zustand';
import { invoke, isInShell, type PendingReadRoots, type ReadAssetRef } from '../../bridge';
import { detailOf } from '../notices/errorText';
import { markReadPermissionPending } from '../library/libraryStore';

export interface ReadRootsState {
  projectPath: string | null;
  assetRefs: ReadAssetRef[];
  pending: PendingReadRoots | null;
  isDialogOpen: boolean;
  isWorking: boolean;
  error: string | null;
  revision: number;
}

const initial = (): Omit<ReadRootsState, 'revision'> => ({
  projectPath: null,
  assetRefs: [],
  pending: null,
  isDialogOpen: false,
  isWorking: false,
  error: null,
});

export const useReadRoots = create<ReadRootsState>(() => ({ ...initial(), revision: 0 }));
const get = () => useReadRoots.getState();
const set = (patch: Partial<ReadRootsState>) => useReadRoots.setState(patch);

function take(pending: PendingReadRoots, patch: Partial<ReadRootsState>): void {
  set({ ...patch, pending, error: null });
  markReadPermissionPending(pending.photoIds);
}

async function fetchPending(projectPath: string | null, assetRefs: ReadAssetRef[]): Promise<PendingReadRoots | null> {
  if (!isInShell()) return null;
  try {
    return projectPath ? await invoke('pending_read_folders', { projectPath }) : await invoke('pending_read_assets', { assets: assetRefs });
  } catch {
    return null;
  }
}

// Counts the checks started and the resets; a check's answer is taken only while no newer check
// or reset came after it, so the answer for a project closed meanwhile changes nothing.
let latest = 0;

export const readRoots = {
  async refresh(projectPath: string, options: { openPrompt?: boolean } = {}): Promise<PendingReadRoots | null> {
    const ticket = ++latest;
    const pending = await fetchPending(projectPath, []);
    if (!pending || ticket !== latest) return null;
    take(pending, { projectPath, assetRefs: [], ...(options.openPrompt && pending.canPrompt ? { isDialogOpen: true } : {}) });
    return pending;
  },
  async promptForDocument(projectPath: string | null, photos: readonly { photoId?: string; id?: string; absolutePath: string }[]) {
    const assetRefs = photos.map((p) => ({ photoId: (p.photoId ?? p.id) as string, absolutePath: p.absolutePath }));
    const ticket = ++latest;
    const pending = await fetchPending(projectPath, assetRefs);
    if (!pending || ticket !== latest) return null;
    take(pending, { projectPath, assetRefs: projectPath ? [] : assetRefs, isDialogOpen: pending.folders.length > 0 });
    return pending;
  },
  openDialog: () => set({ isDialogOpen: true, error: null }),
  closeDialog: () => set({ isDialogOpen: false }),
  async allow(folders: readonly string[]): Promise<boolean> {
    const { projectPath, assetRefs } = get();
    if (folders.length === 0 || (!projectPath && assetRefs.length === 0)) return false;
    set({ isWorking: true, error: null });
    try {
      if (projectPath) await invoke('grant_read_roots', { projectPath, roots: [...folders], source: 'approval' });
      else await invoke('grant_session_read_roots', { roots: [...folders], assets: assetRefs });
      const pending = await fetchPending(projectPath, assetRefs);
      set({ isDialogOpen: Boolean(pending && pending.folders.length > 0), revision: get().revision + 1 });
      if (pending) take(pending, {});
      return true;
    } catch (error) {
      set({ error: detailOf(error) || String(error) });
      return false;
    } finally {
      set({ isWorking: false });
    }
  },
  async dismiss(): Promise<void> {
    const { projectPath, pending } = get();
    set({ isDialogOpen: false });
    if (projectPath && isInShell()) await invoke('dismiss_read_roots', { projectPath }).catch(() => undefined);
    if (pending) set({ pending: { ...pending, prompted: true, canPrompt: false } });
  },
  reset: () => {
    latest += 1;
    set(initial());
  },
};

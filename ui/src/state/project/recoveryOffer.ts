// The recovery offer: at start-up the newest readable recovery slot is offered on the home
// page. Restoring reopens the slot's project when it still exists and was not saved since,
// else opens the slot as an untitled document; discarding removes one slot.
import { create } from 'zustand';
import { invoke, isInShell, type RecoveryBundle, type RecoverySlotEntry } from '../../bridge';
import { provideFacts } from '../world/appWorld';
import { normaliseAlbum, type Album } from '../../engine/album';
import { t } from '../../i18n';
import { setAlbum, setDirty } from '../album/documentStore';
import { failureMessage } from '../notices/errorText';
import { recordNotice } from '../notices/noticeLog';
import { culling, type MarkEntry } from '../library/cullingStore';
import { addScannedAssets, loadCollection } from '../library/libraryStore';
import { photoFromRecord } from '../library/photos';
import { beginNewDocument, releaseProjectLock, syncLibrary } from './projectCommands';
import { openProjectAt } from './projectFlows';
import { projectDialogs, projectStore } from './projectStore';
import { readRoots } from './readRootsStore';

export interface RecoveryOfferState {
  recoveryAlbum: Album | null;
  slots: RecoverySlotEntry[];
  selectedSlotId: string | null;
  isChecking: boolean;
  error: string | null;
}

const initial = (): RecoveryOfferState => ({ recoveryAlbum: null, slots: [], selectedSlotId: null, isChecking: true, error: null });
export const useRecoveryOffer = create<RecoveryOfferState>(() => initial());
const get = () => useRecoveryOffer.getState();
const set = (patch: Partial<RecoveryOfferState>) => {
  useRecoveryOffer.setState(patch);
  const { recoveryAlbum, slots } = get();
  provideFacts({ recoverySlots: recoveryAlbum ? slots.length : 0 });
};

function fail(error: unknown): void {
  const message = failureMessage(error);
  set({ error: message });
  projectDialogs.setError(message);
}

async function listedSlots(): Promise<RecoverySlotEntry[]> {
  try {
    const listed = await invoke('list_recovery_slots');
    return Array.isArray(listed) ? listed : [];
  } catch {
    return [];
  }
}

const pickSelected = (slots: RecoverySlotEntry[]) => (slots.find((s) => s.isLatest) ?? slots[0])?.id ?? null;

export const recoveryOffer = {
  /** The start-up check; no offer outside the desktop shell. */
  async check(): Promise<void> {
    try {
      if (!isInShell() || !(await invoke('is_recovery_available'))) return;
      const slots = await listedSlots();
      const album = await invoke('read_recovery');
      if (!album) return;
      set({ slots, selectedSlotId: pickSelected(slots), recoveryAlbum: normaliseAlbum(album as unknown as Album) });
    } catch (error) {
      fail(error);
    } finally {
      set({ isChecking: false });
    }
  },

  /** Restores a slot (the selected one by default); true when a document was restored. */
  async restore(slotId?: string): Promise<boolean> {
    const state = get();
    const id = slotId ?? state.selectedSlotId;
    try {
      // The project banner may offer a slot the start-up check did not keep: look it up.
      const slot = state.slots.find((s) => s.id === id) ?? (id ? (await listedSlots()).find((s) => s.id === id) : undefined);
      let album = id === state.selectedSlotId || !id ? state.recoveryAlbum : null;
      let bundle: RecoveryBundle | null = null;
      if (id) {
        bundle = await invoke('read_recovery_slot_bundle', { slotId: id });
        if (bundle?.album) album = normaliseAlbum(bundle.album as unknown as Album);
        if (!album) {
          const read = await invoke('read_recovery_slot', { slotId: id });
          album = read ? normaliseAlbum(read as unknown as Album) : null;
        }
      }
      if (!album) return false;
      const photos = (bundle?.photoAssets ?? []).map(photoFromRecord);
      const reopen = slot?.projectPath && slot.projectExists !== false && !slot.projectSavedSinceSlot ? slot.projectPath : null;
      if (reopen) {
        const opened = await openProjectAt(reopen);
        if (!opened) return false;
        const current = setAlbum(album);
        projectStore.openDocument(current, opened.path, slot?.projectName || current.settings.name, opened.savedAt ?? null);
        if (addScannedAssets(photos).added > 0) {
          await syncLibrary(opened.path);
          await readRoots.refresh(opened.path, { openPrompt: true });
        }
        setDirty(true);
        projectStore.setDirty(true);
        recordNotice({ kind: 'info', message: t('project.recovery.restoredNotice') });
      } else {
        void releaseProjectLock().catch(() => undefined);
        void beginNewDocument([]).catch(() => undefined);
        loadCollection(photos);
        culling.load((bundle?.culling ?? []) as unknown as MarkEntry[]);
        const current = setAlbum(album);
        projectStore.openDocument(current, null, t('project.recovery.recoveredName', { name: current.settings.name }));
        setDirty(true);
        projectStore.setDirty(true);
        if (photos.length > 0) await readRoots.promptForDocument(null, photos);
      }
      projectStore.setRestoredRecoverySlotId(id ?? null);
      set({ recoveryAlbum: null, slots: state.slots.filter((s) => s.id !== id), selectedSlotId: null, error: null });
      return true;
    } catch (error) {
      fail(error);
      return false;
    }
  },

  async discard(slotId?: string): Promise<void> {
    const state = get();
    const id = slotId ?? state.selectedSlotId;
    try {
      if (id) await invoke('clear_recovery_slot', { slotId: id });
      const slots = state.slots.filter((s) => s.id !== id);
      if (!slotId || slots.length === 0) set({ slots, recoveryAlbum: null, selectedSlotId: null });
      else set({ slots, selectedSlotId: state.selectedSlotId === id ? pickSelected(slots) : state.selectedSlotId });
    } catch (error) {
      fail(error);
    }
  },

  reset: () => set(initial()),
};

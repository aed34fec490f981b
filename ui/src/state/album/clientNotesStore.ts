// The client notes of the open project, loaded from its database and ticked off one by one.
import { create } from 'zustand';
import { invoke } from '../../bridge';
import type { ClientNoteRow } from '../../bridge';

interface ClientNotesState {
  projectPath: string | null;
  notes: ClientNoteRow[];
  load(path: string | null): Promise<void>;
  setResolved(id: string, resolved: boolean): Promise<void>;
}

export const useClientNotes = create<ClientNotesState>((set, get) => ({
  projectPath: null,
  notes: [],
  async load(path) {
    set({ projectPath: path });
    if (path === null) {
      set({ notes: [] });
      return;
    }
    let notes: ClientNoteRow[];
    try {
      notes = await invoke('list_client_notes', { path });
    } catch {
      notes = [];
    }
    if (get().projectPath === path) set({ notes });
  },
  async setResolved(id, resolved) {
    const path = get().projectPath;
    if (path === null) return;
    try {
      await invoke('set_client_note_resolved', { path, id, resolved });
    } catch {
      return;
    }
    await get().load(path);
  },
}));

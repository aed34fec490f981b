// Connects the culling studio to the rest of the application: the app actions it provides
// (opening a shoot, the recent shoots, saving marks), the facts the menus and actions read,
// and the culling commands of the menu bar.
import { create } from 'zustand';
import { invoke, type CullRecentSession } from '../../bridge';
import { useStudioStore } from '../studio/studioStore';
import { provideActions, provideCommands, provideFacts } from '../world/appWorld';
import { cullModel, useCullStudioStore } from './cullStudioStore';
import { decide, keepSeries } from './decisions';

interface RecentState {
  list: CullRecentSession[];
  loaded: boolean;
  load(): Promise<void>;
}

/** The recent culling sessions as the native side lists them; a failure reads as none. */
export const useCullRecentStore = create<RecentState>((set) => ({
  list: [],
  loaded: false,
  load: async () => {
    let list: CullRecentSession[];
    try {
      list = await invoke('cull_recent');
    } catch {
      list = [];
    }
    set({ list, loaded: true });
    provideFacts({
      recentShoots: list.map((s) => ({
        folderPath: s.key,
        folderName: s.folderName,
        frames: s.frames,
        reviewed: s.reviewed,
        picked: s.picked,
        available: s.available,
        ...(s.cover ? { coverUrl: s.cover } : {}),
      })),
    });
  },
}));

async function openAndShow(open: () => Promise<void>): Promise<void> {
  await open();
  useStudioStore.getState().showCullHome(false);
}

/** Starts the binding; returns the function that ends it. */
export function bindCullStudio(): () => void {
  const store = useCullStudioStore;
  provideActions({
    openCullingSession: (path) => openAndShow(() => store.getState().open(path)),
    // The hub's shoot rows carry the session key in place of a folder path.
    openRecentShoot: (key) => openAndShow(() => store.getState().openRecent(key)),
    forgetRecentShoot: async (key) => {
      await invoke('cull_forget_recent', { key }).catch(() => undefined);
      await useCullRecentStore.getState().load();
    },
    refreshRecentShoots: () => useCullRecentStore.getState().load(),
    saveCullMarks: () => store.getState().flushMarks(),
  });
  const offCommands = provideCommands({
    'cull.undo': () => store.getState().undo(),
    'cull.redo': () => store.getState().redo(),
    'cull.pick': () => decide({ level: 'keep' }, false),
    'cull.reject': () => decide({ level: 'reject' }, false),
    'cull.acceptSuggestion': () => keepSeries('suggested'),
  });
  const publish = () => {
    const s = store.getState();
    const model = cullModel(s);
    const active = s.activeInspectorId ? model.byId.get(s.activeInspectorId) : undefined;
    provideFacts({
      cull: {
        sessionOpen: s.session !== null,
        opening: s.opening,
        view: s.session ? s.view : null,
        currentHasSuggestion: Boolean(active?.result && active.result.seriesSize > 1),
        error: s.error,
        remeasuring: s.session?.remeasuring ?? false,
      },
    });
  };
  publish();
  const off = store.subscribe((s, previous) => {
    if (
      s.session !== previous.session ||
      s.opening !== previous.opening ||
      s.view !== previous.view ||
      s.error !== previous.error ||
      s.activeInspectorId !== previous.activeInspectorId ||
      s.results !== previous.results
    ) {
      publish();
    }
    if (s.session?.key !== previous.session?.key) void useCullRecentStore.getState().load();
  });
  return () => {
    off();
    offCommands();
  };
}

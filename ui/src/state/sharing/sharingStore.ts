// Culling-data sharing in the interface: the latest sharing view answered by the native side,
// the question on screen and whether it was already offered in this run, and the hook in the
// root that runs the upload and the status check at the right moments.
import { useEffect } from 'react';
import { create } from 'zustand';
import { invoke, isInShell, type T1View } from '../../bridge';
import { useCullOutputStore } from '../culling/cullOutputStore';
import { useCullStudioStore } from '../culling/cullStudioStore';
import { useStudioStore } from '../studio/studioStore';

export type SharingAsk = NonNullable<T1View['ask']>;

export const OFF_VIEW: T1View = {
  visible: false,
  enabled: false,
  sharing: false,
  ask: null,
  profile: null,
  line: null,
  sentShoots: 0,
};

interface SharingState {
  view: T1View;
  asking: SharingAsk | null;
  byUser: boolean;
  offered: boolean;
  previewOpen: boolean;
  busy: boolean;
  refresh(): Promise<void>;
  status(): Promise<void>;
  tick(): Promise<void>;
  offer(): void;
  open(): void;
  dismiss(): void;
  answer(share: boolean): Promise<void>;
  setSharing(on: boolean): Promise<void>;
  remove(alsoOff: boolean): Promise<void>;
  setPreviewOpen(open: boolean): void;
}

type ViewCommand = 't1_view' | 't1_status' | 't1_tick' | 't1_answer' | 't1_set_sharing' | 't1_delete';

export const useSharingStore = create<SharingState>((set, get) => {
  // Errors are dropped without a message: the view stays as it was.
  const run = async (command: ViewCommand, args?: Record<string, boolean>): Promise<void> => {
    if (!isInShell()) return;
    set({ busy: true });
    try {
      const view = await (invoke as (c: string, a?: Record<string, boolean>) => Promise<T1View>)(command, args);
      if (view && typeof view === 'object') set({ view });
    } catch {
      // the switch simply stays where the unchanged view puts it
    } finally {
      set({ busy: false });
    }
  };
  return {
    view: OFF_VIEW,
    asking: null,
    byUser: false,
    offered: false,
    previewOpen: false,
    busy: false,
    refresh: () => run('t1_view'),
    status: () => run('t1_status'),
    tick: () => run('t1_tick'),
    offer: () => {
      const s = get();
      if (s.view.ask && !s.offered && !s.asking) set({ asking: s.view.ask, offered: true, byUser: false });
    },
    open: () => {
      const ask = get().view.ask;
      if (ask) set({ asking: ask, byUser: true });
    },
    dismiss: () => set({ asking: null }),
    answer: async (share) => {
      set({ asking: null });
      await run('t1_answer', { share });
    },
    setSharing: (on) => run('t1_set_sharing', { on }),
    remove: (alsoOff) => run('t1_delete', { alsoOff }),
    setPreviewOpen: (open) => set({ previewOpen: open }),
  };
});

/** Whether the sharing question is on screen (the culling studio's keys then do nothing). */
export function sharingAsking(): boolean {
  return useSharingStore.getState().asking !== null;
}

/**
 * Mounted once in the root: the upload at start and whenever an open culling session closes or
 * is replaced, the status check whenever the culling studio is shown, and the question offered
 * after the photographer's first mark change or first finished culling output.
 */
export function useSharingRoot(): void {
  useEffect(() => {
    const sharing = useSharingStore.getState();
    void sharing.tick();
    if (useStudioStore.getState().studio === 'cull') void sharing.status();
    const offStudio = useStudioStore.subscribe((s, before) => {
      if (s.studio === 'cull' && before.studio !== 'cull') void useSharingStore.getState().status();
    });
    const offCull = useCullStudioStore.subscribe((s, before) => {
      const was = before.session;
      const now = s.session;
      if (was && now?.generation !== was.generation) void useSharingStore.getState().tick();
      else if (now && was && now.generation === was.generation && s.marks !== before.marks) useSharingStore.getState().offer();
    });
    // A culling output that ran to its end (not stopped, not out of disk space).
    const offOutput = useCullOutputStore.subscribe((s, before) => {
      if (before.running && !s.running && s.source === 'output' && s.report && !s.report.stopped && !s.report.diskFull)
        useSharingStore.getState().offer();
    });
    return () => {
      offStudio();
      offCull();
      offOutput();
    };
  }, []);
}

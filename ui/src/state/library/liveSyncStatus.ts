// The live-sync and external-editor status of the window: the notice the album editor's
// canvas footer shows, the photos being written in another application, the latest
// degraded watch, the external editor's guide card and the copy being prepared.
import { create } from 'zustand';

export type NoticeKind = 'updated' | 'info' | 'error';
export type DegradedReason = 'network_volume' | 'watch_failed' | 'cloud_placeholder';

export interface LiveSyncStatusState {
  hud: { id: number; editorName: string } | null;
  preparingCopy: boolean;
  notice: { id: number; kind: NoticeKind; text: string } | null;
  pendingIds: string[];
  degraded: { root: string; reason: DegradedReason } | null;
}

export const NOTICE_CLEAR_MS = 6000;

const initial = (): LiveSyncStatusState => ({ hud: null, preparingCopy: false, notice: null, pendingIds: [], degraded: null });

export const useLiveSyncStatus = create<LiveSyncStatusState>(initial);

// One counter for cards and notices, so each is a new value even with the same text.
let nextId = 1;

const set = (patch: Partial<LiveSyncStatusState>) => useLiveSyncStatus.setState(patch);

export const liveSyncStatus = {
  showHud(editorName: string): void {
    set({ hud: { id: nextId++, editorName } });
  },
  hideHud(): void {
    set({ hud: null });
  },
  setPreparingCopy(flag: boolean): void {
    set({ preparingCopy: flag });
  },
  showNotice(kind: NoticeKind, text: string): void {
    set({ notice: { id: nextId++, kind, text } });
  },
  clearNotice(): void {
    set({ notice: null });
  },
  markPending(photoId: string): void {
    const { pendingIds } = useLiveSyncStatus.getState();
    if (!pendingIds.includes(photoId)) set({ pendingIds: [...pendingIds, photoId] });
  },
  clearPending(ids: readonly string[]): void {
    const { pendingIds } = useLiveSyncStatus.getState();
    const kept = pendingIds.filter((id) => !ids.includes(id));
    if (kept.length !== pendingIds.length) set({ pendingIds: kept });
  },
  setDegraded(value: LiveSyncStatusState['degraded']): void {
    set({ degraded: value });
  },
  reset(): void {
    set({ notice: null, degraded: null, hud: null, pendingIds: [], preparingCopy: false });
  },
};

// The live-sync session's commands and the watched record of a library photo, shared by the
// session (liveSync.ts) and the revisions it applies (liveSyncRevisions.ts).
import { Channel, invoke, isInShell } from '../../bridge';
import type { AssetRevision, LiveSyncEvent, WatchedAsset } from '../../bridge';
import type { LibraryPhoto } from './photos';
import { useAlbumDocument } from '../album/documentStore';

export function toWatchedAsset(photo: LibraryPhoto): WatchedAsset {
  return {
    photoId: photo.id,
    absolutePath: photo.absolutePath,
    fastFingerprint: photo.fastFingerprint,
    fileSizeBytes: photo.fileSizeBytes,
    modifiedAtUnix: photo.modifiedAtUnix,
  };
}

export const liveSyncCommands = {
  async start(assets: WatchedAsset[], onEvent: (event: LiveSyncEvent) => void): Promise<number | null> {
    if (!isInShell()) return null;
    const reply = await invoke('start_live_sync', { assets, onEvent: new Channel<LiveSyncEvent>(onEvent) });
    return reply.sessionId;
  },
  async update(sessionId: number, assets: WatchedAsset[]): Promise<void> {
    await invoke('update_live_sync_assets', { sessionId, assets });
  },
  async stop(sessionId: number): Promise<void> {
    await invoke('stop_live_sync', { sessionId });
  },
  async reconcile(assets: WatchedAsset[]): Promise<AssetRevision[]> {
    if (!isInShell() || assets.length === 0) return [];
    return invoke('reconcile_assets', { assets });
  },
};

/** Calls `refit` after each undo and each redo of the album; returns the function that stops it. */
export function followAlbumUndoRedo(refit: () => void): () => void {
  return useAlbumDocument.subscribe((state, previous) => {
    const undid = state.undoStack.length === previous.undoStack.length - 1 && state.redoStack.length === previous.redoStack.length + 1;
    const redid = state.undoStack.length === previous.undoStack.length + 1 && state.redoStack.length === previous.redoStack.length - 1;
    if (undid || redid) refit();
  });
}

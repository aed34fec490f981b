// Live sync in the interface: one session while the library holds photos and live sync is on
// (inside the native shell), fed with the library's photos, its events turned into status
// texts, and revisions applied to the library and the open album, so that a photo saved in
// another application updates in place and keeps its crop. Every focus of the window checks
// all photos once. Applying revisions and opening the external editor load on first use
// (liveSyncRevisions.ts); the session itself starts with the library.
import { useEffect } from 'react';
import { isInShell } from '../../bridge';
import { t } from '../../i18n';
import { albumAssetAddress, registerPhotoSource } from '../album/photoSource';
import { usePreferences } from '../settings/preferencesStore';
import { provideDefaultActions } from '../world/appWorld';
import { lazyPart } from '../world/lazyPart';
import { usePhotoLibrary } from './libraryStore';
import { liveSyncStatus, NOTICE_CLEAR_MS, useLiveSyncStatus } from './liveSyncStatus';
import { followAlbumUndoRedo, liveSyncCommands, toWatchedAsset } from './liveSyncSession';

export { liveSyncCommands, toWatchedAsset };

export const UPDATE_DEBOUNCE_MS = 500;

// The running session's id, once its start has replied.
let currentSession: number | null = null;

const revisions = lazyPart(
  'live-sync',
  () => import('./liveSyncRevisions'),
  () => liveSyncStatus.showNotice('error', t('errorBoundary.body')),
);

/** A library photo keeps its id when its file changes; its pictures are served by the current fingerprint. */
export function currentFingerprint(photoId: string): string {
  return usePhotoLibrary.getState().assets.find((p) => p.id === photoId)?.fastFingerprint ?? photoId;
}

/** The current fingerprint of a placed photo, so that a frame draws again when its file changed. */
export function usePhotoRevision(photoId: string | null | undefined): string | null {
  return usePhotoLibrary((s) => (photoId ? (s.assets.find((p) => p.id === photoId)?.fastFingerprint ?? photoId) : null));
}

/** Mounted once by the application root. */
export function useLiveSync(): void {
  useEffect(() => followAlbumUndoRedo(() => revisions.call((part) => part.refitToLibrary())), []);
  useEffect(() => provideDefaultActions({ openExternalEditor: () => revisions.call((part) => part.openExternalEditor()) }), []);
  useEffect(
    () =>
      registerPhotoSource((photoId, width, height) => (isInShell() ? albumAssetAddress(currentFingerprint(photoId), width, height) : null)),
    [],
  );
  const enabled = usePreferences((s) => s.preferences.integrations?.liveSyncEnabled !== false);
  const hasPhotos = usePhotoLibrary((s) => s.assets.length > 0);
  const photos = usePhotoLibrary((s) => s.assets);
  const inShell = isInShell();

  // The session: restarted only when the three conditions change.
  useEffect(() => {
    if (!enabled || !hasPhotos || !inShell) return undefined;
    let torn = false;
    let sessionId: number | null = null;
    const assets = usePhotoLibrary.getState().assets.map(toWatchedAsset);
    liveSyncCommands
      .start(assets, (event) => revisions.call((part) => part.handleLiveSyncEvent(event)))
      .then((id) => {
        if (id === null) return;
        if (torn) void liveSyncCommands.stop(id).catch(() => undefined);
        else {
          sessionId = id;
          currentSession = id;
        }
      })
      .catch(() => undefined);
    return () => {
      torn = true;
      revisions.loaded()?.cancelRevisionBatch();
      if (sessionId !== null) void liveSyncCommands.stop(sessionId).catch(() => undefined);
      currentSession = null;
      liveSyncStatus.reset();
    };
  }, [enabled, hasPhotos, inShell]);

  // The watched list follows the library, 500 ms after its last change.
  useEffect(() => {
    const timer = setTimeout(() => {
      if (currentSession !== null) void liveSyncCommands.update(currentSession, photos.map(toWatchedAsset)).catch(() => undefined);
    }, UPDATE_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [photos]);

  // The focus check, also when the library becomes non-empty.
  useEffect(() => {
    if (!inShell) return undefined;
    const check = () => revisions.call((part) => void part.checkAllPhotos());
    if (hasPhotos) check();
    const onFocus = check;
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [hasPhotos, inShell]);

  // A notice clears itself; a newer one restarts the time.
  const notice = useLiveSyncStatus((s) => s.notice);
  useEffect(() => {
    if (!notice) return undefined;
    const timer = setTimeout(() => {
      if (useLiveSyncStatus.getState().notice?.id === notice.id) liveSyncStatus.clearNotice();
    }, NOTICE_CLEAR_MS);
    return () => clearTimeout(timer);
  }, [notice]);
}

// "Add to Spread" from the library: the selected photos become a suggestions session on the
// active spread, and their layouts are worked out ahead while the photographer chooses.
import { useEffect } from 'react';
import { tkey } from '../../../i18n';
import { usePhotoLibrary } from '../../library/libraryStore';
import { showNotice, useAlbumDocument } from '../documentStore';
import { generateAlternatives, MAX_SPREAD_PHOTOS } from './alternatives';
import { startSession, type PhotoSummary } from './suggestionsStore';

/** "Add to Spread": the selected library photos, in selection order, as a suggestions session. */
export function addSelectionToSpread(): boolean {
  const { selectedIds, assets } = usePhotoLibrary.getState();
  if (selectedIds.length === 0) {
    showNotice({ kind: 'error', key: tkey('ws.notice.selectPhotosFirst'), params: { count: MAX_SPREAD_PHOTOS } });
    return false;
  }
  const byId = new Map(assets.map((a) => [a.id, a]));
  const missing = selectedIds.filter((id) => !byId.has(id)).length;
  if (missing > 0) {
    showNotice({ kind: 'error', key: tkey('ws.notice.missingPhotos'), params: { count: missing } });
    return false;
  }
  const doc = useAlbumDocument.getState();
  const spread = doc.activeSurfaceKind === 'spread' ? doc.album.spreads[doc.activeSpreadIndex] : undefined;
  if (!spread) return false;
  const photos: PhotoSummary[] = selectedIds.map((id) => {
    const a = byId.get(id)!;
    return { id, fileName: a.fileName, widthPx: a.widthPx ?? 0, heightPx: a.heightPx ?? 0, thumbUrl: a.thumbUrl, previewUrl: a.previewUrl };
  });
  return startSession(doc.album.id, spread, photos);
}

/**
 * While the photographer chooses, the layouts of the selection on the active spread are worked
 * out in idle time, so that "Add to Spread" opens the panel without waiting for the engine.
 */
export function usePrewarmedAlternatives(): void {
  const selectedIds = usePhotoLibrary((s) => s.selectedIds);
  const assets = usePhotoLibrary((s) => s.assets);
  const spread = useAlbumDocument((s) => (s.activeSurfaceKind === 'spread' ? s.album.spreads[s.activeSpreadIndex] : undefined));
  useEffect(() => {
    if (!spread || selectedIds.length === 0 || selectedIds.length > MAX_SPREAD_PHOTOS) return;
    const byId = new Map(assets.map((a) => [a.id, a]));
    if (selectedIds.some((id) => !byId.has(id))) return;
    const photos = selectedIds.map((id) => ({ id, width: byId.get(id)!.widthPx ?? 0, height: byId.get(id)!.heightPx ?? 0 }));
    const work = () => void generateAlternatives(spread, photos);
    if (typeof requestIdleCallback === 'function') {
      const handle = requestIdleCallback(work, { timeout: 400 });
      return () => cancelIdleCallback(handle);
    }
    const timer = setTimeout(work, 60);
    return () => clearTimeout(timer);
  }, [selectedIds, assets, spread]);
}

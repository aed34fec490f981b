// What the library's cards, menus and keys do to the album and the library: add photos to
// the album (the editor picks the spreads), take them out of it, delete them from the
// library (asking first when a spread uses them) and show a photo's file.
import { invoke, isInShell } from '../../bridge';
import { t } from '../../i18n';
import { addPhotosToSpread, reportAddedPhotos } from '../album/addPhotos';
import { removePhotoPlacements } from '../album/albumOperations';
import { useAlbumDocument } from '../album/documentStore';
import { askConfirm, showAlert } from '../dialogs/store';
import { logDiagnostic } from '../notices/globalErrors';
import { useProjectStore } from '../project/projectStore';
import { alreadyInFile } from '../project/unsavedChanges';
import { culling } from './cullingStore';
import { clearSelection, libraryPhotoById, removeAssets, selectPhoto, usePhotoLibrary } from './libraryStore';
import { spreadsUsing } from './photoUsage';

/** The photos a menu or key acts on: the whole selection when the photo is part of a larger
 * one, else the photo alone (selected first). */
export function actionTargets(photoId: string, visibleIds: readonly string[]): string[] {
  const { selectedIds } = usePhotoLibrary.getState();
  if (selectedIds.length > 1 && selectedIds.includes(photoId)) return [...selectedIds];
  selectPhoto(photoId, 'single', visibleIds);
  return [photoId];
}

/** The selected photos, else the inspected one. */
export function keyTargets(): string[] {
  const { selectedIds, activeInspectorId } = usePhotoLibrary.getState();
  return selectedIds.length > 0 ? [...selectedIds] : activeInspectorId ? [activeInspectorId] : [];
}

export function addToAlbum(photoIds: readonly string[]): void {
  if (photoIds.length === 0) return;
  reportAddedPhotos(addPhotosToSpread(photoIds));
}

export function removeFromAlbum(photoIds: readonly string[]): void {
  if (photoIds.length === 0) return;
  removePhotoPlacements(photoIds);
  clearSelection();
}

/** Deletes photos from the library (never their files); false when cancelled or refused. */
export async function deleteFromLibrary(photoIds: readonly string[]): Promise<boolean> {
  if (photoIds.length === 0) return false;
  const spreads = spreadsUsing(useAlbumDocument.getState().album, photoIds);
  if (spreads > 0) {
    const confirmed = await askConfirm({
      title: t('browser.delete.confirmTitle'),
      message: t('browser.delete.usedWarning', { count: spreads }),
      confirmLabel: t('browser.delete.confirm'),
    });
    if (!confirmed) return false;
  }
  const path = useProjectStore.getState().currentProjectPath;
  if (path && isInShell()) {
    try {
      await invoke('remove_photo_asset', { projectPathArg: path, photoIds: [...photoIds] });
    } catch (error) {
      logDiagnostic('library', `remove_photo_asset failed: ${String(error)}`, 'warn');
      await showAlert({ title: t('browser.delete.failedTitle'), message: t('browser.delete.failed'), tone: 'danger' });
      return false;
    }
  }
  // A saved project lost the photos above already; for a new album it is a change to save.
  if (path && isInShell()) alreadyInFile(() => removeAssets(photoIds));
  else removeAssets(photoIds);
  culling.forget(photoIds);
  return true;
}

/** Shows the photo's file in the file manager; only inside the desktop shell. */
export async function revealPhoto(photoId: string): Promise<void> {
  const photo = libraryPhotoById(photoId);
  if (!photo || !isInShell()) return;
  try {
    await invoke('reveal_in_finder', { path: photo.absolutePath });
  } catch (error) {
    logDiagnostic('library', `reveal_in_finder failed: ${String(error)}`, 'warn');
  }
}

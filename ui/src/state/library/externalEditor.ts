// Ctrl+E: the selected photo goes to the photographer's editor, as it is or as a 16-bit
// copy that joins the library and takes the photo's place in the album. Saves made in the
// editor come back through live sync. With the strategy "ask" the copy question decides.
import { create } from 'zustand';
import { invoke, isInShell } from '../../bridge';
import type { DetectedEditor, PhotoAsset, PhotoAssetEntry } from '../../bridge';
import { t } from '../../i18n';
import { isImage } from '../../engine/album';
import type { ImageElement } from '../../engine/album/types';
import { commitAlbumEdit, useAlbumDocument } from '../album/documentStore';
import { selectedFrameIds } from '../album/selection';
import { usePreferences } from '../settings/preferencesStore';
import { addScannedAssets, libraryPhotoById } from './libraryStore';
import { photoFromRecord } from './photos';
import { culling } from './cullingStore';
import { liveSyncStatus } from './liveSyncStatus';

/** The copy question: open while the photographer chooses. */
export const useEditorQuestion = create<{ photoId: string | null }>(() => ({ photoId: null }));

function selectedPhotoId(): string | null {
  const state = useAlbumDocument.getState();
  const ids = selectedFrameIds();
  for (const spread of state.album.spreads) {
    for (const element of spread.elements) {
      const image = element as ImageElement;
      if (ids.includes(element.id) && isImage(element) && typeof image.photoId === 'string' && image.photoId) return image.photoId;
    }
  }
  return null;
}

function editorName(): string {
  const editor = usePreferences.getState().preferences.integrations?.externalEditor as { kind?: string; displayName?: string } | undefined;
  return editor?.kind === 'app' && editor.displayName ? editor.displayName : t('externalEditor.systemDefault');
}

// The installed editors, detected once per window; concurrent callers share the call.
let detected: Promise<DetectedEditor[]> | null = null;
export function detectedEditors(): Promise<DetectedEditor[]> {
  if (!isInShell()) return Promise.resolve([]);
  detected ??= invoke('detect_installed_editors').catch(() => [] as DetectedEditor[]);
  return detected;
}
export function forgetDetectedEditors(): void {
  detected = null;
}

/** The name of the editor Ctrl+E opens: the chosen one, or for "auto" GIMP, then Krita; none for the default app. */
export async function activeEditorName(): Promise<string> {
  const editor = usePreferences.getState().preferences.integrations?.externalEditor as { kind?: string; displayName?: string } | undefined;
  const kind = editor?.kind ?? 'auto';
  if (kind === 'app') return editor?.displayName ?? '';
  if (kind !== 'auto') return '';
  const found = await detectedEditors();
  return (found.find((e) => e.id === 'gimp') ?? found.find((e) => e.id === 'krita'))?.displayName ?? '';
}

function errorText(error: unknown): string {
  const code = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  const known = ['external_editor.not_found', 'external_editor.invalid_path', 'external_editor.launch_failed'];
  return known.includes(code) ? t(`externalEditor.error.${code.slice('external_editor.'.length)}`) : code;
}

async function openFile(path: string): Promise<void> {
  await invoke('open_in_external_editor', { absolutePath: path });
  if (usePreferences.getState().preferences.integrations?.showExternalEditorNotice !== false) liveSyncStatus.showHud(await activeEditorName());
  liveSyncStatus.showNotice('info', t('externalEditor.opened', { name: editorName() }));
}

/** Sends the photo itself to the editor. */
export async function editOriginal(photoId: string): Promise<void> {
  const photo = libraryPhotoById(photoId);
  if (!photo) return;
  try {
    await openFile(photo.absolutePath);
  } catch (error) {
    liveSyncStatus.showNotice('error', errorText(error));
  }
}

/** Makes the 16-bit copy, puts it in the library and in the photo's frames, and opens it. */
export async function editCopy(photoId: string): Promise<void> {
  const photo = libraryPhotoById(photoId);
  if (!photo) return;
  liveSyncStatus.setPreparingCopy(true);
  let record: PhotoAsset;
  try {
    record = await invoke('create_edited_copy', { sourcePath: photo.absolutePath });
  } catch (error) {
    liveSyncStatus.setPreparingCopy(false);
    liveSyncStatus.showNotice('error', errorText(error));
    return;
  }
  liveSyncStatus.setPreparingCopy(false);
  const copy = photoFromRecord(record as unknown as PhotoAssetEntry);
  addScannedAssets([copy]);
  // The copy carries the source's rating and colour label.
  const marks = culling.entry(photoId);
  culling.apply([copy.id], { rating: marks.rating, colorLabel: marks.colorLabel });
  const document = useAlbumDocument.getState();
  const spreads = document.album.spreads.map((spread) => {
    let changed = false;
    const elements = spread.elements.map((element) => {
      const image = element as ImageElement;
      if (!isImage(element) || image.photoId !== photoId) return element;
      changed = true;
      return { ...image, photoId: copy.id, sourceWidthPx: copy.widthPx ?? image.sourceWidthPx, sourceHeightPx: copy.heightPx ?? image.sourceHeightPx };
    });
    return changed ? { ...spread, elements } : spread;
  });
  commitAlbumEdit({ ...document.album, spreads }, t('externalEditor.undoCopy'));
  try {
    await openFile(copy.absolutePath);
  } catch (error) {
    liveSyncStatus.showNotice('error', errorText(error));
  }
}

/** Sends a library photo to the editor the way the settings say (or asks). */
export function openPhotoInEditor(photoId: string): void {
  if (!isInShell()) return;
  const strategy = usePreferences.getState().preferences.integrations?.externalEditorStrategy ?? 'ask';
  if (strategy === 'copy') void editCopy(photoId);
  else if (strategy === 'original') void editOriginal(photoId);
  else useEditorQuestion.setState({ photoId });
}

/** The editExternal action: the album's selected photo. */
export function openExternalEditor(): void {
  const photoId = selectedPhotoId();
  if (photoId) openPhotoInEditor(photoId);
}

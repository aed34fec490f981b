// Ctrl+E: the selected photo goes to the photographer's editor, as it is or as a 16-bit
// copy that joins the library and takes the frame's place in the album. Saves made in the
// editor come back through live sync. With the strategy "ask" the copy question decides.
import { useEffect } from 'react';
import { create } from 'zustand';
import { invoke, isInShell, openOneDialog } from '../../bridge';
import type { DetectedEditor, PhotoAsset, PhotoAssetEntry } from '../../bridge';
import { BUNDLED_CATALOGS, loadAllCatalogs, t, tkey } from '../../i18n';
import { isImage } from '../../engine/album';
import type { Album, ImageElement, SpreadElement } from '../../engine/album/types';
import { commitAlbumEdit, useAlbumDocument } from '../album/documentStore';
import { activeSurface } from '../album/editPath';
import { usePhotoSelection, useTextSelection } from '../album/selection';
import { askExternalEditorChoice } from '../dialogs/store';
import { preferencesStore, usePreferences } from '../settings/preferencesStore';
import { addScannedAssets, libraryPhotoById, usePhotoLibrary } from './libraryStore';
import { photoFromRecord } from './photos';
import { culling, useCulling } from './cullingStore';
import { liveSyncStatus } from './liveSyncStatus';

export type EditorSetting =
  { kind: 'auto' } | { kind: 'system_default' } | { kind: 'app'; appPath: string; bundleId: string; displayName: string };
export type EditorStrategy = 'ask' | 'copy' | 'original';

/** The editor Ctrl+E uses; `id` is a detected editor's id or "custom" for one picked by hand. */
export interface ActiveEditor {
  id: string;
  displayName: string;
  appPath: string;
}

// ---- Detected editors: loaded once per window, a running detection shared by its callers.

interface DetectedEditorsState {
  detected: DetectedEditor[];
  loaded: boolean;
}
export const useDetectedEditors = create<DetectedEditorsState>(() => ({ detected: [], loaded: false }));

let running: Promise<void> | null = null;
export function loadDetectedEditors(force = false): Promise<void> {
  if (useDetectedEditors.getState().loaded && !force) return Promise.resolve();
  if (running) return running;
  const call = isInShell() ? invoke('detect_installed_editors') : Promise.resolve([] as DetectedEditor[]);
  running = call
    .then(
      (found) => useDetectedEditors.setState({ detected: Array.isArray(found) ? found : [], loaded: true }),
      () => useDetectedEditors.setState({ detected: [], loaded: true }),
    )
    .finally(() => {
      running = null;
    });
  return running;
}
/** Forgets the detection (tests, reset settings). */
export function forgetDetectedEditors(): void {
  running = null;
  useDetectedEditors.setState({ detected: [], loaded: false });
}

// ---- The active editor and the menu labels.

/** The stored setting, "auto" when absent or malformed. */
export function editorSetting(value: unknown): EditorSetting {
  const v = value as Partial<EditorSetting & { appPath: unknown }> | undefined;
  if (v?.kind === 'system_default') return { kind: 'system_default' };
  if (v?.kind === 'app' && typeof v.appPath === 'string' && v.appPath) {
    const app = v as { appPath: string; bundleId?: unknown; displayName?: unknown };
    return {
      kind: 'app',
      appPath: app.appPath,
      bundleId: typeof app.bundleId === 'string' ? app.bundleId : '',
      displayName: typeof app.displayName === 'string' ? app.displayName : '',
    };
  }
  return { kind: 'auto' };
}

/** "auto" takes the first editor found in this order. */
export const AUTO_ORDER = ['gimp', 'krita'] as const;

export function activeEditor(setting: EditorSetting, detected: readonly DetectedEditor[]): ActiveEditor | null {
  if (setting.kind === 'system_default') return null;
  if (setting.kind === 'app') {
    const found = detected.find((e) => e.appPath === setting.appPath);
    return { id: found?.id ?? 'custom', displayName: setting.displayName, appPath: setting.appPath };
  }
  for (const id of AUTO_ORDER) {
    const found = detected.find((e) => e.id === id);
    if (found) return { id: found.id, displayName: found.displayName, appPath: found.appPath };
  }
  return null;
}

export function currentActiveEditor(): ActiveEditor | null {
  return activeEditor(
    editorSetting(usePreferences.getState().preferences.integrations?.externalEditor),
    useDetectedEditors.getState().detected,
  );
}

const NAMED_LABELS: Record<string, string> = {
  photoshop: tkey('external_editor.edit_in_photoshop'),
  lightroom: tkey('external_editor.edit_in_lightroom'),
  affinity: tkey('external_editor.edit_in_affinity'),
  captureone: tkey('external_editor.edit_in_captureone'),
};

/** The primary entry's text: a known editor by name, any other by its display name, else the default app. */
export function primaryLabel(editor: ActiveEditor | null): string {
  if (!editor) return t('external_editor.edit_in_default');
  const key = NAMED_LABELS[editor.id];
  return key ? t(key) : t('external_editor.open_with', { name: editor.displayName });
}

export interface EditorMenuChoice {
  key: string;
  label: string;
  /** The Ctrl+E target among the choices. */
  active: boolean;
  appPath: string | null;
}

/** The submenu of a place that offers the action: empty unless more than one editor was found. */
export function editorMenuChoices(editor: ActiveEditor | null, detected: readonly DetectedEditor[]): EditorMenuChoice[] {
  if (detected.length < 2) return [];
  return [
    ...detected.map((e) => ({ key: e.id, label: e.displayName, active: editor?.appPath === e.appPath, appPath: e.appPath })),
    { key: 'other', label: t('external_editor.other_app'), active: false, appPath: null },
  ];
}

/** The system picker for a desktop entry, checked by the native side; null when cancelled or refused. */
export async function pickEditorApp(): Promise<{ appPath: string; bundleId: string; displayName: string } | null | 'refused'> {
  const path = await openOneDialog({
    title: t('preferences.integrations.chooseTitle'),
    defaultPath: '/usr/share/applications',
    filters: [{ name: t('preferences.integrations.appFilter'), extensions: ['desktop'] }],
  });
  if (!path) return null;
  try {
    return await invoke('inspect_app_bundle', { appPath: path });
  } catch {
    return 'refused';
  }
}

/** "Other App…": a picked editor that passes the check opens the photo; anything else does nothing. */
export async function openWithOtherApp(open: (appPath: string) => void): Promise<void> {
  const picked = await pickEditorApp();
  if (picked && picked !== 'refused') open(picked.appPath);
}

// ---- Which photo Ctrl+E sends.

export interface EditTarget {
  photoId: string;
  placementId: string | null;
  skipped: number;
}

const photoOf = (element: SpreadElement | undefined): string | null => {
  const id = element && isImage(element) ? (element as ImageElement).photoId : null;
  return typeof id === 'string' && id !== '' ? id : null;
};

/** The album's selected image frames on the surface being edited, else the library selection. */
export function editTarget(): EditTarget | null {
  const surface = activeSurface();
  const elements = surface?.album.spreads[surface.index]?.elements ?? [];
  const photoSel = usePhotoSelection.getState();
  const textSel = useTextSelection.getState();
  const selected = new Set<string>([
    ...photoSel.selectedPlacementIds,
    ...(photoSel.selectedPlacementId ? [photoSel.selectedPlacementId] : []),
  ]);
  for (const id of textSel.selectedTextIds) selected.add(id);
  if (textSel.selectedTextId) selected.add(textSel.selectedTextId);
  const images = elements.filter((e) => selected.has(e.id) && isImage(e));
  if (images.length > 0) {
    const primaryId = photoSel.selectedPlacementId ?? textSel.selectedTextId;
    const primary = primaryId && selected.has(primaryId) ? elements.find((e) => e.id === primaryId) : images[0];
    const photoId = photoOf(primary);
    if (!primary || !photoId || !libraryPhotoById(photoId)) return null;
    const photos = new Set(images.map(photoOf).filter((id): id is string => id !== null));
    return { photoId, placementId: primary.id, skipped: Math.max(0, photos.size - 1) };
  }
  const { selectedIds, activeInspectorId } = usePhotoLibrary.getState();
  if (selectedIds.length === 0) return null;
  const photoId = activeInspectorId && selectedIds.includes(activeInspectorId) ? activeInspectorId : selectedIds[0];
  return { photoId, placementId: null, skipped: selectedIds.length - 1 };
}

// ---- Opening.

const folders = (path: string) => path.replace(/\\/g, '/').split('/').slice(0, -1);

/** Whether the photo sits in an edited-copies folder of any interface language (of the catalogs loaded). */
export function isInEditedCopiesFolder(path: string): boolean {
  const patterns = Object.values(BUNDLED_CATALOGS)
    .map((catalog) => catalog?.['diskName.editedFolder'])
    .filter((text): text is string => typeof text === 'string' && text.includes('{project}'))
    .map((text) => {
      const at = text.indexOf('{project}');
      return { head: text.slice(0, at), tail: text.slice(at + '{project}'.length) };
    });
  return folders(path).some((name) =>
    patterns.some((p) => name.length >= p.head.length + p.tail.length && name.startsWith(p.head) && name.endsWith(p.tail)),
  );
}

// The failure notices of an opening, by the code after "external_editor.".
export const FAILURE_KEYS: readonly string[] = [
  tkey('error.externalEditor.invalid_path'),
  tkey('error.externalEditor.not_found'),
  tkey('error.externalEditor.launch_failed'),
];

/** The notice key of a failed opening: the editor's own codes, else the launch failure. */
export function failureKey(error: unknown): string {
  const code = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  const key = code.startsWith('external_editor.') ? `error.externalEditor.${code.slice('external_editor.'.length)}` : '';
  return FAILURE_KEYS.includes(key) ? key : 'error.externalEditor.launch_failed';
}

function lastComponentName(appPath: string): string {
  const last = appPath.replace(/\\/g, '/').split('/').pop() ?? '';
  return last.replace(/\.(app|desktop)$/, '');
}

function guideName(appPath: string | null): string {
  if (appPath) return useDetectedEditors.getState().detected.find((e) => e.appPath === appPath)?.displayName ?? lastComponentName(appPath);
  return currentActiveEditor()?.displayName ?? '';
}

async function chooseStrategy(path: string, fileName: string): Promise<'copy' | 'original' | null> {
  // A copy made under another interface language is named in that language's words.
  await loadAllCatalogs().catch(() => undefined);
  if (isInEditedCopiesFolder(path)) return 'original';
  const stored = (usePreferences.getState().preferences.integrations?.externalEditorStrategy ?? 'ask') as EditorStrategy;
  if (stored === 'copy' || stored === 'original') return stored;
  const answer = await askExternalEditorChoice({
    title: t('externalEditor.choiceTitle'),
    message: t('externalEditor.choiceMessage', { name: fileName }),
    fileName,
    copyLabel: t('externalEditor.copyOption'),
    originalLabel: t('externalEditor.originalOption'),
    dontAskAgainLabel: t('externalEditor.dontAskAgain'),
  });
  if (answer.action === 'cancel') return null;
  if (answer.dontAskAgain) preferencesStore.change((d) => void (d.integrations.externalEditorStrategy = answer.action));
  return answer.action;
}

/** Points one frame (on a spread or on the cover) at the copy, as one undo step. */
function pointPlacementAt(placementId: string, copy: { id: string; widthPx: number | null; heightPx: number | null }): void {
  const retarget = (album: Album): Album | null => {
    let hit = false;
    const spreads = album.spreads.map((spread) => {
      if (!spread.elements.some((e) => e.id === placementId && isImage(e))) return spread;
      hit = true;
      const elements = spread.elements.map((e) => {
        if (e.id !== placementId || !isImage(e)) return e;
        const image = e as ImageElement;
        return {
          ...image,
          photoId: copy.id,
          sourceWidthPx: copy.widthPx ?? image.sourceWidthPx,
          sourceHeightPx: copy.heightPx ?? image.sourceHeightPx,
        };
      });
      return { ...spread, elements };
    });
    return hit ? { ...album, spreads } : null;
  };
  const label = t('externalEditor.undoCopy');
  const inSpreads = retarget(useAlbumDocument.getState().album);
  if (inSpreads) return void commitAlbumEdit(inSpreads, label);
  const surface = useAlbumDocument.getState().activeSurfaceKind === 'cover' ? activeSurface() : null;
  const onCover = surface ? retarget(surface.album) : null;
  if (surface && onCover) commitAlbumEdit(surface.commit(onCover), label);
}

export interface OpenOptions {
  appPath?: string | null;
  placementId?: string | null;
}

/** Sends a library photo to the editor the way the settings say (or asks). */
export async function openPhotoInEditor(photoId: string, options: OpenOptions = {}): Promise<void> {
  const photo = libraryPhotoById(photoId);
  if (!photo) return;
  const how = await chooseStrategy(photo.absolutePath, photo.fileName);
  if (!how) return;
  void loadDetectedEditors();
  const appPath = options.appPath ?? null;
  const open = (path: string) =>
    invoke('open_in_external_editor', appPath ? { absolutePath: path, appPathOverride: appPath } : { absolutePath: path });
  try {
    if (how === 'copy') {
      liveSyncStatus.setPreparingCopy(true);
      let record: PhotoAsset;
      try {
        record = await invoke('create_edited_copy', { sourcePath: photo.absolutePath });
      } finally {
        liveSyncStatus.setPreparingCopy(false);
      }
      const copy = photoFromRecord(record as unknown as PhotoAssetEntry);
      addScannedAssets([copy]);
      const marks = useCulling.getState().entries.get(photoId);
      if (marks) culling.apply([copy.id], { rating: marks.rating, colorLabel: marks.colorLabel, flag: marks.flag });
      if (options.placementId) pointPlacementAt(options.placementId, copy);
      await open(copy.absolutePath);
    } else {
      await open(photo.absolutePath);
    }
  } catch (error) {
    liveSyncStatus.showNotice('error', t(failureKey(error), { name: photo.fileName }));
    return;
  }
  if (usePreferences.getState().preferences.integrations?.showExternalEditorNotice === false) return;
  // The card names the editor, so a detection still running is waited for here.
  await loadDetectedEditors();
  liveSyncStatus.showHud(guideName(appPath));
}

/** The editExternal action: the Ctrl+E target, with a notice when other photos stay behind. */
export function openExternalEditor(appPath: string | null = null): void {
  if (!isInShell()) return;
  const target = editTarget();
  if (!target) return;
  if (target.skipped > 0) {
    const name = libraryPhotoById(target.photoId)?.fileName ?? '';
    liveSyncStatus.showNotice('info', t('externalEditor.firstOnly', { name }));
  }
  void openPhotoInEditor(target.photoId, { appPath, placementId: target.placementId });
}

/** Whether Ctrl+E has a photo to send. */
export function hasEditTarget(): boolean {
  return editTarget() !== null;
}

/** The menu model of a place that offers the action: its primary label and the editor choices. */
export function useEditorMenu(): { primary: string; choices: EditorMenuChoice[] } {
  const detected = useDetectedEditors((s) => s.detected);
  const setting = usePreferences((s) => s.preferences.integrations?.externalEditor);
  useEffect(() => void loadDetectedEditors(), []);
  const editor = activeEditor(editorSetting(setting), detected);
  return { primary: primaryLabel(editor), choices: editorMenuChoices(editor, detected) };
}

/** Runs a menu choice: an editor's path, or the picker for "Other App…". */
export function runEditorChoice(choice: EditorMenuChoice, open: (appPath: string) => void): void {
  if (choice.appPath) open(choice.appPath);
  else void openWithOtherApp(open);
}

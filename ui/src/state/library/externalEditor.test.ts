// Ctrl+E's flow: which editor is active, which photo goes out, the copy question and its
// "don't ask again", edited copies opened as they are, the copy taking one frame's place
// with the source's marks, and the failure notices.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { BUNDLED_CATALOGS, loadAllCatalogs } from '../../i18n';
import type { SpreadElement } from '../../engine/album';
import { resetAlbumDocument, undo, useAlbumDocument } from '../album/documentStore';
import { photoSelection } from '../album/selection';
import { currentDialogRequest, useDialogStore, type ExternalEditorChoiceRequest } from '../dialogs/store';
import { preferencesStore, usePreferences } from '../settings/preferencesStore';
import { culling } from './cullingStore';
import { loadCollection, resetPhotoLibrary, usePhotoLibrary } from './libraryStore';
import { liveSyncStatus, useLiveSyncStatus } from './liveSyncStatus';
import { testPhoto } from './testPhotos';
import {
  activeEditor,
  editorMenuChoices,
  editTarget,
  failureKey,
  forgetDetectedEditors,
  isInEditedCopiesFolder,
  loadDetectedEditors,
  openExternalEditor,
  openPhotoInEditor,
  type EditorSetting,
} from './externalEditor';
import { openFirstSpread, testFrame } from '../../test/album';
import { gimp, krita } from '../../test/editors';

const photo = (id: string, dir = '/shoot') => testPhoto(id, { dir });

const frame = (id: string, photoId: string) => testFrame(id, photoId);

const open = (elements: SpreadElement[]) => openFirstSpread(elements);
const placedPhoto = (id: string) =>
  useAlbumDocument.getState().album.spreads[0].elements.find((e) => e.id === id) as unknown as { photoId: string; sourceWidthPx: number };

let fake: FakeBridge;
const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
};
const setIntegrations = (patch: Record<string, unknown>) => preferencesStore.change((d) => void Object.assign(d.integrations, patch));
const question = () => currentDialogRequest() as ExternalEditorChoiceRequest | null;
const answer = (value: { action: 'copy' | 'original'; dontAskAgain: boolean } | { action: 'cancel' }) => {
  const request = question();
  if (!request) throw new Error('no question is open');
  useDialogStore.setState({ request: null });
  request.answer(value);
};
const opened = () => fake.callsOf('open_in_external_editor').map((c) => c.args);

beforeEach(() => {
  preferencesStore.resetForTests();
  resetAlbumDocument();
  resetPhotoLibrary();
  culling.reset();
  liveSyncStatus.reset();
  forgetDetectedEditors();
  photoSelection.clearSelection();
  fake = installFakeBridge();
  fake.handle('set_preferences', ({ preferences }: Record<string, unknown>) => preferences);
  fake.handle('detect_installed_editors', () => [gimp]);
  fake.handle('open_in_external_editor', null);
  fake.handle('create_edited_copy', ({ sourcePath }: Record<string, unknown>) => {
    const stem = String(sourcePath)
      .split('/')
      .pop()!
      .replace(/\.\w+$/, '');
    return {
      ...photo(`${stem}-edited`, '/Live Edited'),
      absolutePath: `/Live Edited/${stem}-edited.tif`,
      fileName: `${stem}-edited.tif`,
      widthPx: 3000,
      heightPx: 2000,
    };
  });
});
afterEach(() => {
  useDialogStore.setState({ request: null });
  fake.uninstall();
});

describe('the active editor and its menu', () => {
  const app = (appPath: string, displayName = 'Mine'): EditorSetting => ({ kind: 'app', appPath, bundleId: 'x', displayName });
  it.each([
    ['automatic takes GIMP before Krita', { kind: 'auto' } as EditorSetting, [krita, gimp], 'gimp'],
    ['automatic falls back to Krita', { kind: 'auto' } as EditorSetting, [krita], 'krita'],
    ['automatic with nothing found is the default app', { kind: 'auto' } as EditorSetting, [], null],
    ['the default app is no editor', { kind: 'system_default' } as EditorSetting, [gimp], null],
    ['a chosen editor that was found keeps its id', app(krita.appPath, 'Krita'), [gimp, krita], 'krita'],
    ['a chosen editor that was not found is custom', app('/home/me/.local/share/applications/mine.desktop'), [gimp], 'custom'],
  ])('%s', (_name, setting, detected, id) => {
    expect(activeEditor(setting, detected)?.id ?? null).toBe(id);
  });

  it('offers the editor choices only when more than one editor is found, marking the Ctrl+E one', () => {
    expect(editorMenuChoices(activeEditor({ kind: 'auto' }, [gimp]), [gimp])).toEqual([]);
    const choices = editorMenuChoices(activeEditor({ kind: 'auto' }, [gimp, krita]), [gimp, krita]);
    expect(choices.map((c) => [c.key, c.active, c.appPath])).toEqual([
      ['gimp', true, gimp.appPath],
      ['krita', false, krita.appPath],
      ['other', false, null],
    ]);
    expect(choices[2].label).toBe('Other App…');
  });

  it('shares one running detection and keeps its result for the window', async () => {
    await Promise.all([loadDetectedEditors(), loadDetectedEditors()]);
    await loadDetectedEditors();
    expect(fake.callsOf('detect_installed_editors')).toHaveLength(1);
    fake.handle('detect_installed_editors', () => Promise.reject('boom'));
    await loadDetectedEditors(true);
    expect(fake.callsOf('detect_installed_editors')).toHaveLength(2);
  });
});

describe('edited-copies folders and failure texts', () => {
  beforeEach(() => loadAllCatalogs());
  const german = () => String(BUNDLED_CATALOGS.de?.['diskName.editedFolder']).replace('{project}', 'Hochzeit');
  it('knows the folder name of another language once its catalog is in', () => {
    expect(german()).not.toContain('{project}');
    expect(isInEditedCopiesFolder(`/home/me/${german()}/IMG_1.tif`)).toBe(true);
  });
  it.each([
    ['/home/me/Smith Wedding Edited/IMG_1.tif', true],
    ['C:\\Photos\\Smith Wedding Edited\\IMG_1.tif', true],
    ['/home/me/Edited photos/IMG_1.jpg', false],
    ['/home/me/shoot/IMG_1 Edited', false],
  ])('%s in an edited-copies folder: %s', (path, expected) => {
    expect(isInEditedCopiesFolder(path)).toBe(expected);
  });

  it.each([
    ['external_editor.not_found', 'error.externalEditor.not_found'],
    ['external_editor.invalid_path', 'error.externalEditor.invalid_path'],
    ['external_editor.something_new', 'error.externalEditor.launch_failed'],
    ['dialog.cancelled', 'error.externalEditor.launch_failed'],
    [new Error('path_not_allowed: /x'), 'error.externalEditor.launch_failed'],
  ])('%s shows %s', (error, key) => {
    expect(failureKey(error)).toBe(key);
  });
});

describe('sending a photo to the editor', () => {
  it('asks, and a ticked "Don’t ask again" makes the copy the rule for the next Ctrl+E', async () => {
    loadCollection([photo('IMG_1')]);
    const first = openPhotoInEditor('IMG_1');
    await settle();
    expect(question()).toMatchObject({
      kind: 'externalEditorChoice',
      title: 'Edit a copy of the photo?',
      copyLabel: 'Edit a Copy (Recommended)',
      dontAskAgainLabel: 'Don’t ask again (you can change this in settings)',
    });
    expect(question()?.message).toContain('“IMG_1.jpg”');
    answer({ action: 'copy', dontAskAgain: true });
    await first;
    expect(usePreferences.getState().preferences.integrations.externalEditorStrategy).toBe('copy');
    expect(opened()).toEqual([{ absolutePath: '/Live Edited/IMG_1-edited.tif' }]);
    expect(usePhotoLibrary.getState().assets.map((a) => a.id)).toEqual(['IMG_1', 'IMG_1-edited']);
    expect(useLiveSyncStatus.getState()).toMatchObject({ preparingCopy: false, hud: { editorName: 'GIMP' } });

    await openPhotoInEditor('IMG_1');
    expect(question()).toBeNull();
    expect(fake.callsOf('create_edited_copy')).toHaveLength(2);
  });

  it('cancelling the question opens nothing and keeps the setting', async () => {
    loadCollection([photo('IMG_1')]);
    const run = openPhotoInEditor('IMG_1');
    await settle();
    answer({ action: 'cancel' });
    await run;
    expect(opened()).toEqual([]);
    expect(usePreferences.getState().preferences.integrations.externalEditorStrategy).toBe('ask');
  });

  it('opens a photo that is already an edited copy as it is, without asking', async () => {
    loadCollection([photo('IMG_1', '/home/me/Smith Wedding Edited')]);
    await openPhotoInEditor('IMG_1');
    expect(question()).toBeNull();
    expect(fake.callsOf('create_edited_copy')).toHaveLength(0);
    expect(opened()).toEqual([{ absolutePath: '/home/me/Smith Wedding Edited/IMG_1.jpg' }]);
  });

  it('opens with another editor by its path and names the card after it', async () => {
    setIntegrations({ externalEditorStrategy: 'original' });
    loadCollection([photo('IMG_1')]);
    await loadDetectedEditors();
    await openPhotoInEditor('IMG_1', { appPath: '/opt/apps/darkroom.desktop' });
    expect(opened()).toEqual([{ absolutePath: '/shoot/IMG_1.jpg', appPathOverride: '/opt/apps/darkroom.desktop' }]);
    expect(useLiveSyncStatus.getState().hud?.editorName).toBe('darkroom');
  });

  it('turns a failed copy into the launch notice with the file name, and clears the copy flag', async () => {
    setIntegrations({ externalEditorStrategy: 'copy' });
    loadCollection([photo('IMG_1')]);
    fake.handle('create_edited_copy', () => Promise.reject('dialog.cancelled'));
    await openPhotoInEditor('IMG_1');
    const status = useLiveSyncStatus.getState();
    expect(status.preparingCopy).toBe(false);
    expect(status.hud).toBeNull();
    expect(status.notice).toMatchObject({
      kind: 'error',
      text: 'The external editor couldn’t be opened. Check that the app is installed and try again.',
    });
    fake.handle('create_edited_copy', () => ({ ...photo('c'), absolutePath: '/Live Edited/c.tif' }));
    fake.handle('open_in_external_editor', () => Promise.reject('external_editor.invalid_path'));
    await openPhotoInEditor('IMG_1');
    expect(useLiveSyncStatus.getState().notice?.text).toBe(
      'IMG_1.jpg is missing or isn’t a supported photo file. Relink it from the missing files banner.',
    );
  });
});

describe('Ctrl+E on the album', () => {
  it('sends the primary frame of several, says so, and points only that frame at the copy as one step', async () => {
    setIntegrations({ externalEditorStrategy: 'copy' });
    loadCollection([photo('IMG_1'), photo('IMG_2')]);
    culling.apply(['IMG_2'], { rating: 4, colorLabel: 'red', flag: 'pick' });
    open([frame('a', 'IMG_1'), frame('b', 'IMG_2'), frame('c', 'IMG_2')]);
    photoSelection.selectAllPlacements(['a', 'b', 'c'], 'b');
    expect(editTarget()).toEqual({ photoId: 'IMG_2', placementId: 'b', skipped: 1 });
    const steps = useAlbumDocument.getState().undoStack.length;
    openExternalEditor();
    expect(useLiveSyncStatus.getState().notice).toMatchObject({
      kind: 'info',
      text: 'Opening only IMG_2.jpg. The external editor takes one photo at a time.',
    });
    await settle();
    await settle();
    expect(placedPhoto('b')).toMatchObject({ photoId: 'IMG_2-edited', sourceWidthPx: 3000 });
    expect(placedPhoto('c').photoId).toBe('IMG_2');
    expect(placedPhoto('a').photoId).toBe('IMG_1');
    expect(useAlbumDocument.getState().undoStack.length).toBe(steps + 1);
    expect(culling.entry('IMG_2-edited')).toMatchObject({ rating: 4, colorLabel: 'red', flag: 'pick' });
    undo();
    expect(placedPhoto('b').photoId).toBe('IMG_2');
  });

  it('falls back to the library selection, and sends nothing for a frame without a library photo', () => {
    loadCollection([photo('IMG_1'), photo('IMG_2'), photo('IMG_3')]);
    usePhotoLibrary.setState({ selectedIds: ['IMG_1', 'IMG_3'], activeInspectorId: 'IMG_3' });
    expect(editTarget()).toEqual({ photoId: 'IMG_3', placementId: null, skipped: 1 });
    open([frame('a', 'gone')]);
    photoSelection.selectAllPlacements(['a'], 'a');
    expect(editTarget()).toBeNull();
    photoSelection.clearSelection();
    usePhotoLibrary.setState({ selectedIds: [] });
    expect(editTarget()).toBeNull();
  });
});

// The photo menu's external-editor entries and the copy question they lead to: the choices
// appear only with two editors or more, "Other App…" with a refused entry does nothing, and
// the question's box starts unticked each time it opens.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { DialogHost } from '../../components/dialogs/DialogHost';
import { useDialogStore } from '../../state/dialogs/store';
import { forgetDetectedEditors } from '../../state/library/externalEditor';
import { loadCollection, resetPhotoLibrary } from '../../state/library/libraryStore';
import { liveSyncStatus, useLiveSyncStatus } from '../../state/library/liveSyncStatus';
import type { LibraryPhoto } from '../../state/library/photos';
import { preferencesStore, usePreferences } from '../../state/settings/preferencesStore';
import { PhotoContextMenu } from './PhotoContextMenu';
import { gimp, krita } from '../../test/editors';

const photo = (id: string) =>
  ({
    id,
    absolutePath: `/shoot/${id}.jpg`,
    fileName: `${id}.jpg`,
    fastFingerprint: `fp-${id}`,
    widthPx: 600,
    heightPx: 400,
    thumbUrl: '',
    previewUrl: '',
  }) as unknown as LibraryPhoto;

let fake: FakeBridge;
const flush = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

function showMenu() {
  let closed = 0;
  const view = render(
    <>
      <PhotoContextMenu
        request={{ x: 10, y: 10, photoId: 'IMG_1', targets: ['IMG_1', 'IMG_2'] }}
        onClose={() => closed++}
        onInfo={() => undefined}
      />
      <DialogHost />
    </>,
  );
  return { view, closed: () => closed };
}

beforeEach(() => {
  preferencesStore.resetForTests();
  resetPhotoLibrary();
  liveSyncStatus.reset();
  forgetDetectedEditors();
  fake = installFakeBridge();
  fake.handle('set_preferences', ({ preferences }: Record<string, unknown>) => preferences);
  fake.handle('open_in_external_editor', null);
  loadCollection([photo('IMG_1'), photo('IMG_2')]);
});
afterEach(() => {
  useDialogStore.setState({ request: null });
  fake.uninstall();
});

describe('the photo menu and the external editor', () => {
  it('shows only the primary entry, named after the editor, when one editor is found', async () => {
    fake.handle('detect_installed_editors', () => [gimp]);
    showMenu();
    await flush();
    expect(screen.getByTestId('photo-menu-edit-external').textContent).toContain('Edit in GIMP');
    expect(screen.queryByTestId('photo-menu-edit-in')).toBeNull();
  });

  it('lists the editors and Other App…; a refused entry opens nothing and says nothing', async () => {
    fake.handle('detect_installed_editors', () => [gimp, krita]);
    fake.handle('plugin:dialog|open', () => '/home/me/notes.desktop');
    fake.handle('inspect_app_bundle', () => Promise.reject('external_editor.not_found'));
    showMenu();
    await flush();
    fireEvent.click(screen.getByTestId('photo-menu-edit-in'));
    expect(screen.getByTestId('photo-menu-edit-in-gimp').getAttribute('aria-checked')).toBe('true');
    expect(screen.getByTestId('photo-menu-edit-in-krita').textContent).toBe('Krita');
    fireEvent.click(screen.getByTestId('photo-menu-edit-in-other'));
    await flush();
    expect(fake.callsOf('inspect_app_bundle')).toHaveLength(1);
    expect(fake.callsOf('open_in_external_editor')).toHaveLength(0);
    expect(useDialogStore.getState().request).toBeNull();
    expect(useLiveSyncStatus.getState().notice).toBeNull();
  });

  it('asks with the copy first and an unticked box each time; the box stores the answer as the rule', async () => {
    fake.handle('detect_installed_editors', () => [gimp, krita]);
    showMenu();
    await flush();
    fireEvent.click(screen.getByTestId('photo-menu-edit-in'));
    fireEvent.click(screen.getByTestId('photo-menu-edit-in-krita'));
    await flush();
    const dialog = screen.getByTestId('external-editor-choice-dialog');
    expect(dialog.textContent).toContain('Edit a copy of the photo?');
    expect(document.activeElement).toBe(screen.getByTestId('external-editor-copy'));
    expect((screen.getByTestId('external-editor-dont-ask') as HTMLInputElement).checked).toBe(false);
    fireEvent.click(screen.getByTestId('external-editor-dont-ask'));
    fireEvent.click(screen.getByTestId('external-editor-cancel'));
    await flush();
    expect(usePreferences.getState().preferences.integrations.externalEditorStrategy).toBe('ask');

    fireEvent.click(screen.getByTestId('photo-menu-edit-external'));
    await flush();
    expect((screen.getByTestId('external-editor-dont-ask') as HTMLInputElement).checked).toBe(false);
    fireEvent.click(screen.getByTestId('external-editor-dont-ask'));
    fireEvent.click(screen.getByTestId('external-editor-original'));
    await flush();
    expect(usePreferences.getState().preferences.integrations.externalEditorStrategy).toBe('original');
    // The menu's first photo, with the setting's editor.
    expect(fake.callsOf('open_in_external_editor').map((c) => c.args)).toEqual([{ absolutePath: '/shoot/IMG_1.jpg' }]);
  });
});

// The studios' screens load after the start-up; what the menus, the shortcuts and the home page
// ask of them before then must not be lost.
import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../bridge';
import { actionManager } from '../commands/actionManager';
import { appActions, isProvided, resetAppWorld } from '../state/world/appWorld';
import { resetLayoutStores } from '../state/studio/studioStore';
import { resetWelcome } from '../state/welcome/welcomeStore';
import { useExportStore } from '../state/export/exportStore';
import { RootLayout } from './RootLayout';
import { loadDeferredScreens } from './deferred';
import { bindingsPart } from './bindingsPart';

beforeEach(() => {
  resetAppWorld();
  resetLayoutStores();
  resetWelcome();
  const fake = installFakeBridge();
  fake.handle('take_opened_paths', []);
  fake.handle('has_pending_opened_project', false);
  fake.handle('list_recent_projects', []);
});

describe('before the studios’ screens have loaded', () => {
  it('offers the album studio’s actions, runs them, and shows their windows once the screens arrive', async () => {
    // The parts that load at once (the settings, the tour) may suspend the first render.
    await act(async () => {
      render(<RootLayout />);
    });
    // The main window shows once the application's bindings are in (the launch card waits for
    // them), which is before the screens have loaded.
    await act(() => bindingsPart.load());
    expect(screen.queryByTestId('album-studio')).toBeNull();

    // Nothing that the menus and the home page reach is a stand-in waiting for a screen.
    for (const name of [
      'openNewAlbumDialog',
      'adoptAlbum',
      'openPrintExport',
      'openGalleries',
      'openDiagnostics',
      'openHelp',
      'openCullOutput',
    ] as const)
      expect(isProvided(name), name).toBe(true);
    for (const id of [
      'album.addSpread',
      'album.autoFlow',
      'album.templates',
      'view.bookPreview',
      'view.storyboard',
      'file.collectOriginals',
      'edit.selectAll',
    ] as const)
      expect(actionManager.isAvailable(id), id).toBe(true);

    act(() => {
      appActions().openNewAlbumDialog();
      appActions().command('album.templates');
      appActions().openPrintExport();
    });
    expect(useExportStore.getState().isDialogOpen).toBe(true);

    await act(() => loadDeferredScreens());
    expect(screen.getByTestId('album-studio')).toBeTruthy();
    expect(screen.getByTestId('new-album-dialog')).toBeTruthy();
    expect(screen.getByTestId('templates-dialog')).toBeTruthy();
    expect(screen.getByTestId('export-window')).toBeTruthy();
    // Loading the screens' code for the first time in a test takes a while.
  }, 30_000);
});

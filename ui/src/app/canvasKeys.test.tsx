// Delete Selection's key on the album canvas, in the studio as main.tsx composes it: Backspace
// (and Delete) removes the selected frame as one undo step, while a field that has the focus
// keeps its own Backspace.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../state/album/documentStore';
import { clearAllSelections, photoSelection } from '../state/album/selection';
import { loadCollection, resetPhotoLibrary } from '../state/library/libraryStore';
import { testPhoto } from '../state/library/testPhotos';
import { startComposedApp } from '../test/app';
import { resetWelcome, useWelcomeStore } from '../state/welcome/welcomeStore';
import { testFrame, withFirstSpread } from '../test/album';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    clearAllSelections();
    resetPhotoLibrary();
    resetAlbumDocument();
    resetWelcome();
  });
  cleanup();
  fake?.uninstall();
  fake = null;
});

const frameIds = () => useAlbumDocument.getState().album.spreads[0].elements.map((e) => e.id);

async function startWithTwoFrames() {
  fake = await startComposedApp();
  // The home hub gives way to the studio, as when a project is opened from it.
  await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(true));
  act(() => {
    useWelcomeStore.getState().close();
    loadCollection(['p1', 'p2'].map((id) => testPhoto(id)));
    const base = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 });
    setAlbum(withFirstSpread(base, [testFrame('f1', 'p1'), testFrame('f2', 'p2', { xMm: 140 })]));
  });
  const canvas = await screen.findByTestId('album-canvas');
  await waitFor(() => expect(document.querySelector('[data-element-id="f1"]')).not.toBeNull());
  act(() => photoSelection.selectPlacement('f1'));
  await screen.findByTestId('photo-inspector');
  canvas.focus();
  expect(document.activeElement).toBe(canvas);
  return canvas;
}

describe('Delete Selection’s key on the canvas', () => {
  it.each(['Backspace', 'Delete'])(
    '%s deletes the selected frame, and undo brings it back',
    async (key) => {
      const canvas = await startWithTwoFrames();
      fireEvent.keyDown(canvas, { key });
      await waitFor(() => expect(frameIds()).toEqual(['f2']));
      expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Delete elements');
      act(() => void undo());
      expect(frameIds()).toEqual(['f1', 'f2']);
    },
    30_000,
  );

  it('leaves the frames alone when the key is typed into a field, or with Ctrl held', async () => {
    const canvas = await startWithTwoFrames();
    const field = screen.getByTestId('photo-inspector').querySelector('input') as HTMLInputElement;
    expect(field).not.toBeNull();
    field.focus();
    fireEvent.keyDown(field, { key: 'Backspace' });
    fireEvent.keyDown(canvas, { key: 'Backspace', ctrlKey: true });
    // The canvas's own Backspace after them is the one step of the history.
    canvas.focus();
    fireEvent.keyDown(canvas, { key: 'Backspace' });
    await waitFor(() => expect(frameIds()).toEqual(['f2']));
    expect(useAlbumDocument.getState().undoStack).toHaveLength(1);
    expect(field.isConnected).toBe(false);
  }, 30_000);
});

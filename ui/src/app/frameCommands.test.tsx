// A frame's photo replaced from the library picker, opened from the canvas context menu and from
// the photo inspector, in the album studio as main.tsx composes it; and the tips of the
// inspector's Auto and Match Colors buttons.
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../bridge';
import { createAlbumLocally, defaultAlbumSettings, isImage } from '../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../state/album/documentStore';
import { clearAllSelections, photoSelection } from '../state/album/selection';
import { loadCollection, resetPhotoLibrary } from '../state/library/libraryStore';
import { testPhoto } from '../state/library/testPhotos';
import { closeReplacePicker } from '../screens/album/replacePhoto';
import { startComposedApp } from '../test/app';
import { testFrame, withFirstSpread } from '../test/album';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    closeReplacePicker();
    clearAllSelections();
    resetPhotoLibrary();
    resetAlbumDocument();
  });
  cleanup();
  fake?.uninstall();
  fake = null;
});

const frameOf = (id: string) => {
  const album = useAlbumDocument.getState().album;
  const e = album.spreads[0].elements.find((x) => x.id === id);
  return e && isImage(e) ? e : null;
};

async function start(locked = false) {
  fake = await startComposedApp();
  act(() => {
    loadCollection(['p1', 'p2', 'p3'].map((id) => testPhoto(id)));
    const base = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 });
    setAlbum(withFirstSpread(base, [testFrame('f1', 'p1', { locked, straightenDeg: 3, flipH: true })]));
    photoSelection.selectPlacement('f1');
  });
  await screen.findByTestId('photo-inspector');
}

describe('replacing a frame’s photo from the library', () => {
  it('opens the picker from the context menu and puts the chosen photo in, as one undo step', async () => {
    await start();
    const element = document.querySelector('[data-element-id="f1"]') as HTMLElement;
    fireEvent.contextMenu(element, { clientX: 40, clientY: 40 });
    fireEvent.click(await screen.findByTestId('menu-replace-photo'));
    const picker = await screen.findByTestId('replace-photo-dialog');
    expect(picker.textContent).toContain('Click a photo to put it into the frame.');
    fireEvent.click(within(picker).getByTestId('replace-photo-p3'));
    expect(screen.queryByTestId('replace-photo-dialog')).toBeNull();
    expect(frameOf('f1')).toMatchObject({ photoId: 'p3' });
    expect(frameOf('f1')?.flipH).toBeFalsy();
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Replace photo');
    act(() => void undo());
    expect(frameOf('f1')).toMatchObject({ photoId: 'p1', flipH: true });
  }, 30_000);

  it('opens the same picker from the inspector’s "Choose from Library…", and keeps a locked frame’s photo', async () => {
    await start();
    fireEvent.click(screen.getByTestId('inspector-choose-photo'));
    fireEvent.click(within(await screen.findByTestId('replace-photo-dialog')).getByTestId('replace-photo-p2'));
    expect(frameOf('f1')).toMatchObject({ photoId: 'p2' });
    cleanup();
    fake?.uninstall();
    await start(true);
    const choose = screen.getByTestId('inspector-choose-photo');
    expect([choose.getAttribute('aria-disabled'), choose.dataset.tip]).toEqual([
      'true',
      'A locked frame keeps its photo. Unlock it first.',
    ]);
  }, 30_000);

  it('gives Auto and Match Colors the tips that say what they do', async () => {
    await start();
    expect(screen.getByTestId('inspector-adjust-auto').dataset.tip).toBe(
      'Sets exposure, contrast, temperature and tint from the photo; the values stay on the sliders.',
    );
    act(() => {
      const base = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 });
      setAlbum(withFirstSpread(base, [testFrame('f1', 'p1'), testFrame('f2', 'p2', { xMm: 200 })]));
      clearAllSelections();
    });
    const match = await screen.findByTestId('inspector-match-colors');
    expect(match.getAttribute('aria-disabled')).toBeNull();
    expect(match.dataset.tip).toBe(
      'Matches the colors of the photos on the spread: exposure and white balance come close to the largest photo; skin tones are kept.',
    );
  }, 30_000);
});

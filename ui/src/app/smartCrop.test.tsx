// "Smart crop" and "Pin face" on a selected photo frame, from the photo inspector and the canvas
// context menu, in the album studio as main.tsx composes it: the crop follows the faces of the
// photo's stored analysis, the badge tells how the crop came about, and one undo takes each back.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge, PhotoAnalysis } from '../bridge';
import { createAlbumLocally, defaultAlbumSettings, isImage } from '../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../state/album/documentStore';
import { clearAllSelections, photoSelection } from '../state/album/selection';
import { applySmartCrop } from '../state/album/smartCropOperations';
import { clearAnalyses } from '../state/analysis/analysisStore';
import { loadCollection, resetPhotoLibrary } from '../state/library/libraryStore';
import { testPhoto } from '../state/library/testPhotos';
import { startComposedApp } from '../test/app';
import { testFrame, withFirstSpread } from '../test/album';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    clearAllSelections();
    clearAnalyses();
    resetPhotoLibrary();
    resetAlbumDocument();
  });
  cleanup();
  fake?.uninstall();
  fake = null;
});

type Rect = { x: number; y: number; width: number; height: number };
const analysisWith = (photoId: string, faces: Rect[]): PhotoAnalysis => ({
  photoId,
  analysisVersion: 3,
  faces: faces.map((rect, i) => ({ id: `face_${'ab'[i]}`, rect, confidence: 0.95 })),
  saliencyRect: null,
  featurePrint: null,
  aestheticsScore: null,
  isUtility: null,
  palette: [],
  isMonochrome: null,
  faceEmbeddings: [],
  detailedFaces: [],
  detailScanVersion: null,
});
const LEFT = { x: 0.02, y: 0.3, width: 0.1, height: 0.15 };
const RIGHT = { x: 0.86, y: 0.3, width: 0.1, height: 0.15 };

/** The studio with one 100 mm square frame showing p1 (6000 × 4000, centred crop), selected. */
async function start(faces: Rect[] | null, locked = false) {
  fake = await startComposedApp((f) =>
    f.handle('get_photo_analysis', ({ photoId }) => (faces && photoId === 'p1' ? analysisWith('p1', faces) : null)),
  );
  act(() => {
    loadCollection([testPhoto('p1')]);
    setAlbum(withFirstSpread(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 }), [testFrame('f1', 'p1', { locked })]));
    photoSelection.selectPlacement('f1');
  });
  await screen.findByTestId('photo-inspector');
}

const frame = () => {
  const e = useAlbumDocument.getState().album.spreads[0].elements.find((x) => x.id === 'f1');
  return e && isImage(e) ? e : null;
};
const badge = () => screen.getByTestId('inspector-smart-crop-badge').textContent;
const notice = () => screen.queryByTestId('album-notice')?.textContent ?? null;
const CENTRED = { x: 0.166667, y: 0, width: 0.666667, height: 1 };

describe('smart crop and pinned faces of a photo frame', () => {
  it('crops around the face from the inspector, pins and unpins it, each one undo step, with the badge', async () => {
    await start([LEFT]);
    expect(frame()?.crop).toEqual(CENTRED);
    expect(badge()).toBe('Smart crop not applied');
    fireEvent.click(screen.getByTestId('inspector-smart-crop-apply'));
    await waitFor(() => expect(badge()).toBe('Smart crop applied'));
    expect(frame()?.crop).toMatchObject({ x: 0, width: 0.666667, height: 1 });
    expect(frame()?.smartCrop).toEqual({ mode: 'auto' });
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Smart crop');
    act(() => void undo());
    expect(frame()?.crop).toEqual(CENTRED);
    expect(badge()).toBe('Smart crop not applied');

    fireEvent.click(await screen.findByTestId('inspector-pin-face-1'));
    await waitFor(() => expect(badge()).toBe('Adjusted by hand'));
    expect(frame()?.smartCrop).toEqual({ mode: 'manual', pinnedFaceIds: ['face_a'] });
    expect(frame()?.crop?.x).toBe(0);
    expect(screen.getByTestId('inspector-pin-face-1').getAttribute('aria-pressed')).toBe('true');
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Pin face');
    // Pressed again, the face is unpinned: the crop is the frame's smart crop without pins.
    fireEvent.click(screen.getByTestId('inspector-pin-face-1'));
    await waitFor(() => expect(badge()).toBe('Smart crop applied'));
    act(() => void undo());
    expect(badge()).toBe('Adjusted by hand');
    act(() => void undo());
    expect(frame()?.crop).toEqual(CENTRED);
    expect(frame()?.smartCrop).toBeUndefined();
  }, 30_000);

  it('applies smart crop and pins a face from the frame’s context menu, warning when the faces don’t all fit', async () => {
    await start([LEFT, RIGHT]);
    const menu = async () => {
      fireEvent.contextMenu(document.querySelector('[data-element-id="f1"]') as HTMLElement, { clientX: 40, clientY: 40 });
      return screen.findByTestId('album-context-menu');
    };
    fireEvent.click(within(await menu()).getByTestId('menu-smart-crop'));
    // Both faces are as large; the pair is wider than the square frame's window: the first is kept.
    await waitFor(() => expect(notice()).toBe('Smart crop applied with 1 warning.'));
    expect(screen.getByTestId('inspector-smart-crop-warnings').textContent).toBe(
      'The faces don’t all fit at this frame size; the largest face was kept.',
    );
    expect(frame()?.crop?.x).toBe(0);
    expect(frame()?.smartCrop).toEqual({ mode: 'auto' });

    const trigger = within(await menu()).getByTestId('menu-pin-face');
    await waitFor(() => expect(trigger.hasAttribute('data-disabled')).toBe(false));
    fireEvent.keyDown(trigger, { key: 'ArrowRight' });
    fireEvent.click(await screen.findByTestId('menu-pin-face-2'));
    await waitFor(() => expect(frame()?.smartCrop).toEqual({ mode: 'manual', pinnedFaceIds: ['face_b'] }));
    // The window now holds the right-hand face.
    expect(frame()?.crop?.x).toBeCloseTo(1 - 0.666667, 5);
    expect(badge()).toBe('Adjusted by hand');
    act(() => void undo());
    expect(frame()?.smartCrop).toEqual({ mode: 'auto' });
    expect(frame()?.crop?.x).toBe(0);
  }, 30_000);

  it('refuses a locked frame with the lock notice, and says so when the photo has no analysis', async () => {
    await start(null, true);
    const apply = screen.getByTestId('inspector-smart-crop-apply');
    expect([apply.getAttribute('aria-disabled'), apply.dataset.tip]).toEqual([
      'true',
      'This layer is locked. Unlock it in the “Layers” panel before editing.',
    ]);
    // The command itself refuses the locked frame with the lock notice and changes nothing.
    await act(async () => void (await applySmartCrop('f1')));
    expect(notice()).toBe('This layer is locked. Unlock it in the “Layers” panel before editing.');
    expect(frame()?.crop).toEqual(CENTRED);
    cleanup();
    fake?.uninstall();
    await start(null);
    // No analysis: no face to pin, and the crop stays centred with the "no analysis" warning.
    await waitFor(() =>
      expect(screen.getByTestId('inspector-smart-crop').textContent).toContain('Photo analysis is unavailable for this photograph.'),
    );
    expect(screen.queryByTestId('inspector-pin-face-1')).toBeNull();
    fireEvent.click(screen.getByTestId('inspector-smart-crop-apply'));
    await waitFor(() => expect(notice()).toBe('Smart crop applied with 1 warning.'));
    expect(screen.getByTestId('inspector-smart-crop-warnings').textContent).toBe('No analysis yet; the photo fills the frame, centered.');
    expect(frame()?.crop).toEqual(CENTRED);
    expect(badge()).toBe('Smart crop applied');
  }, 30_000);
});

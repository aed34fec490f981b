// Swapping the photos of two frames (X with two frames, an armed swap completed by a click,
// a frame dropped onto another) and the missing-photo state of a frame, in the album studio.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type ImageElement, type SpreadElement } from '../../engine/album';
import { Canvas } from './Canvas';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../../state/album/documentStore';
import { deleteSelectedElements, nudgePhotos } from '../../state/album/editPath';
import { addToLayout, swapFramesByDrag } from '../../state/album/frameOperations';
import { registerMissingCheck, registerPhotoAnalyses, registerPhotoSource } from '../../state/album/photoSource';
import { photoSelection, textSelection, usePhotoSelection } from '../../state/album/selection';
import { clickWhileArmed, runSwapCommand } from './swapGestures';

const state = () => useAlbumDocument.getState();
const frame = (id: string, photoId: string, extra: Partial<ImageElement> = {}): SpreadElement =>
  ({
    id,
    kind: 'image',
    xMm: id === 'a' ? 20 : id === 'b' ? 320 : 200,
    yMm: 40,
    widthMm: 120,
    heightMm: 90,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    photoId,
    crop: { x: 0, y: 0, width: 1, height: 1 },
    fitMode: 'fill',
    sourceWidthPx: photoId === 'tall' ? 4000 : 6000,
    sourceHeightPx: photoId === 'tall' ? 6000 : 4000,
    slotRole: 'free_layer',
    ...extra,
  }) as SpreadElement;
const frames = () => state().album.spreads[0].elements as ImageElement[];
const byId = (id: string) => frames().find((e) => e.id === id)!;

beforeEach(() => {
  resetAlbumDocument();
  photoSelection.reset();
  textSelection.reset();
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 6 });
  const spreads = album.spreads.slice();
  spreads[0] = {
    ...spreads[0],
    elements: [
      frame('a', 'wide', { flipH: true, straightenDeg: 3, adjust: { exposure: 0.4 } } as Partial<ImageElement>),
      frame('b', 'tall'),
      frame('c', 'wide'),
    ],
  };
  setAlbum({ ...album, spreads });
});
afterEach(cleanup);

describe('swapping photos', () => {
  it('X with two frames swaps their photos at once as one step and selects the second', () => {
    photoSelection.selectAllPlacements(['a', 'b']);
    expect(runSwapCommand()?.ok).toBe(true);
    expect([byId('a').photoId, byId('b').photoId]).toEqual(['tall', 'wide']);
    // Each frame keeps its own geometry and turns; the new photo gets its pixel size.
    expect([byId('a').xMm, byId('a').flipH, byId('a').sourceHeightPx]).toEqual([20, true, 6000]);
    expect(state().undoStack.map((s) => s.label)).toEqual(['Swap photos']);
    expect(usePhotoSelection.getState().selectedPlacementId).toBe('b');
    undo();
    expect([byId('a').photoId, byId('b').photoId]).toEqual(['wide', 'tall']);
  });

  it('X with one frame arms the swap, a click on another completes it, and a click on the source disarms it', () => {
    photoSelection.selectPlacement('a');
    expect(runSwapCommand()).toBeNull();
    expect(usePhotoSelection.getState().swapSourceId).toBe('a');
    expect(state().notice?.key).toBe('album.swap.armed');
    expect(clickWhileArmed('a')?.ok).toBe(true);
    expect(usePhotoSelection.getState().swapSourceId).toBeNull();
    expect(state().undoStack).toHaveLength(0);
    runSwapCommand();
    expect(clickWhileArmed('b')?.ok).toBe(true);
    expect([byId('a').photoId, byId('b').photoId, state().notice]).toEqual(['tall', 'wide', null]);
    expect(clickWhileArmed('c')).toBeNull();
    // With a text selected X does nothing.
    textSelection.selectText('t');
    photoSelection.selectAllPlacements(['a', 'b']);
    textSelection.selectText('t');
    expect(runSwapCommand()).toBeNull();
  });

  it('a frame dropped onto another trades photos; both lose their turns, and adjustments when the photos differ', () => {
    expect(swapFramesByDrag('a', 'a')).toEqual({ ok: false, error: 'Choose two different frames to swap.' });
    expect(swapFramesByDrag('a', 'gone')).toEqual({ ok: false, error: 'Both frames must still be on the active spread.' });
    expect(swapFramesByDrag('a', 'b').ok).toBe(true);
    const a = byId('a');
    expect([a.photoId, a.flipH, a.straightenDeg, a.adjust]).toEqual(['tall', undefined, undefined, undefined]);
    expect(usePhotoSelection.getState().selectedPlacementId).toBe('b');
    expect(state().undoStack.map((s) => s.label)).toEqual(['Swap photos']);
    // Two frames of the same photo keep their adjustments.
    act(() =>
      useAlbumDocument.setState({
        album: {
          ...state().album,
          spreads: state().album.spreads.map((s, i) =>
            i === 0
              ? { ...s, elements: [frame('a', 'wide', { adjust: { exposure: 0.4 } } as Partial<ImageElement>), frame('c', 'wide')] }
              : s,
          ),
        },
      }),
    );
    swapFramesByDrag('a', 'c');
    expect(byId('a').adjust).toEqual({ exposure: 0.4 });
  });

  it('keeps the faces of the incoming photo in view when its analysis has them, else takes the centred cover crop', () => {
    // The wide photo's face sits at its right edge; a 4:3 frame shows 0.889 of its width.
    const off = registerPhotoAnalyses((id) =>
      id === 'wide' ? { faces: [{ rect: { x: 0.86, y: 0.3, width: 0.1, height: 0.15 }, confidence: 0.99 }] } : null,
    );
    try {
      photoSelection.selectAllPlacements(['a', 'b']);
      runSwapCommand();
      const b = byId('b').crop;
      expect(b.x + b.width).toBeGreaterThanOrEqual(0.96);
      expect(b.width).toBeCloseTo(0.889, 3);
      // The tall photo has no analysis: the centred crop.
      const a = byId('a').crop;
      expect(a.y).toBeCloseTo((1 - a.height) / 2, 5);
    } finally {
      off();
    }
  });

  it('refuses to swap with a locked frame and records nothing', () => {
    act(() =>
      useAlbumDocument.setState({
        album: {
          ...state().album,
          spreads: state().album.spreads.map((s, i) =>
            i === 0 ? { ...s, elements: s.elements.map((e) => (e.id === 'b' ? { ...e, locked: true } : e)) } : s,
          ),
        },
      }),
    );
    photoSelection.selectAllPlacements(['a', 'b']);
    expect(runSwapCommand()?.ok).toBe(false);
    expect(swapFramesByDrag('a', 'b').ok).toBe(false);
    expect(byId('a').photoId).toBe('wide');
    expect(state().undoStack).toHaveLength(0);
  });
});

describe('a photo missing on disk', () => {
  it('shows the missing-photo state and the frame can still be moved and deleted', () => {
    const offSource = registerPhotoSource((id) => `album-asset://photo/${id}`);
    const offMissing = registerMissingCheck((id) => id === 'tall');
    try {
      render(<Canvas />);
      const missing = () =>
        [...document.querySelectorAll('[data-testid="frame-missing-photo"]')].map((n) =>
          n.closest('[data-element-id]')?.getAttribute('data-element-id'),
        );
      expect(missing()).toEqual(['b']);
      // A picture that cannot be served shows the same state.
      const img = document.querySelector('[data-element-id="c"] img')!;
      fireEvent.error(img);
      expect(missing().sort()).toEqual(['b', 'c']);
      expect(screen.getAllByText('Photo missing')).toHaveLength(2);
      photoSelection.selectPlacement('b');
      expect(nudgePhotos(10, 0).ok).toBe(true);
      expect(byId('b').xMm).toBe(330);
      expect(deleteSelectedElements().ok).toBe(true);
      expect(frames().map((e) => e.id)).toEqual(['a', 'c']);
    } finally {
      offSource();
      offMissing();
    }
  });
});

describe('adding a free frame to the layout', () => {
  it('makes it a template slot and lays the spread out again with its grid photos, as one step', () => {
    expect(addToLayout('a').ok).toBe(true);
    const a = byId('a');
    expect(a.slotRole).toBe('grid_slot');
    expect(a.photoId).toBe('wide');
    expect(state().undoStack.map((s) => s.label)).toEqual(['Add to layout']);
    // The laid-out frame sits inside the spread and no longer where the free layer was.
    const trim = state().album.spreads[0].geometryMm.spreadTrimRectMm;
    expect(a.xMm >= trim.xMm - 10 && a.xMm + a.widthMm <= trim.xMm + trim.widthMm + 10).toBe(true);
    expect(addToLayout('a')).toEqual({ ok: false, error: 'The free layer is no longer on this spread.' });
  });

  it('refuses a frame without a photo and a spread whose layout is full', () => {
    act(() =>
      useAlbumDocument.setState({
        album: {
          ...state().album,
          spreads: state().album.spreads.map((s, i) =>
            i === 0 ? { ...s, elements: [frame('a', '', { photoId: null } as Partial<ImageElement>)] } : s,
          ),
        },
      }),
    );
    expect(addToLayout('a')).toEqual({ ok: false, error: 'This spread cannot take another photo.' });
    const grid = Array.from({ length: 12 }, (_, i) => frame(`g${i}`, `p${i}`, { slotRole: 'grid_slot' } as Partial<ImageElement>));
    act(() =>
      useAlbumDocument.setState({
        album: {
          ...state().album,
          spreads: state().album.spreads.map((s, i) => (i === 0 ? { ...s, elements: [...grid, frame('a', 'wide')] } : s)),
        },
      }),
    );
    expect(addToLayout('a')).toEqual({ ok: false, error: 'This spread cannot take another photo.' });
    expect(state().undoStack).toHaveLength(0);
  });
});

// "Smart crop" and "Pin face" through the store: the refusals, one step each under its label,
// the record of how the crop came about, and a straightened frame keeping its stored crop.
import { beforeEach, describe, expect, it } from 'vitest';
import { straightenedCrop, type ImageElement, type SpreadElement } from '../../engine/album';
import type { PhotoAnalysis } from '../../engine/layout';
import { resetAlbumDocument, undo, useAlbumDocument } from './documentStore';
import { pinFace, smartCropFrame } from './smartCropOperations';
import { openFirstSpread, testFrame } from '../../test/album';

const state = () => useAlbumDocument.getState();
const image = (id = 'a') => state().album.spreads[0].elements.find((e) => e.id === id) as ImageElement;
const labels = () => state().undoStack.map((e) => e.label);
// A 6000 × 4000 photo in a square frame: the crop window is two thirds of its width.
const frame = (extra: Partial<ImageElement> = {}) => testFrame('a', 'p', extra);
const face = (id: string, x: number) => ({ id, rect: { x, y: 0.3, width: 0.1, height: 0.15 }, confidence: 0.9 });
const analysis: PhotoAnalysis = { faces: [face('left', 0.05), face('right', 0.85)] };

const open = (elements: SpreadElement[]) => openFirstSpread(elements);

beforeEach(() => resetAlbumDocument());

describe('smart crop commands', () => {
  it.each([
    ['a frame that is gone', () => smartCropFrame('missing', analysis), 'The photo frame is no longer on this spread.'],
    ['pinning without an analysis', () => pinFace('a', 'left', null), 'Photo analysis is unavailable for this photograph.'],
    [
      'pinning a face the photo does not have',
      () => pinFace('a', 'nobody', analysis),
      'That face is not part of this photograph analysis.',
    ],
  ])('refuses %s and records nothing', (_, run, error) => {
    open([frame()]);
    const before = state().album;
    expect(run()).toEqual({ ok: false, error });
    expect(state().album).toBe(before);
    expect(labels()).toEqual([]);
  });

  it('refuses a locked frame with the lock notice', () => {
    open([frame({ locked: true })]);
    expect(smartCropFrame('a', analysis).ok).toBe(false);
    expect(state().notice?.key).toBe('spread.lock.layerBlocked');
  });

  it('crops around the pinned faces, unpins them again, and records each change as one step', () => {
    open([frame()]);
    const pinned = pinFace('a', 'right', analysis);
    expect(pinned).toMatchObject({ ok: true, usedFaces: ['right'], pinnedFaceIds: ['right'], warnings: [] });
    expect(image().crop.x + image().crop.width).toBeGreaterThanOrEqual(0.95);
    expect(image().smartCrop).toEqual({ mode: 'manual', pinnedFaceIds: ['right'] });
    // Smart crop keeps the pinned face; unpinning it goes back to the main faces, which do
    // not fit together, so the largest (first) is kept with a warning.
    expect(smartCropFrame('a', analysis)).toMatchObject({ ok: true, usedFaces: ['right'] });
    const unpinned = pinFace('a', 'right', analysis);
    expect(unpinned).toMatchObject({ ok: true, pinnedFaceIds: [], warnings: ['face_too_large'], usedFaces: ['left'] });
    expect(image().crop.x).toBe(0);
    expect(image().smartCrop).toEqual({ mode: 'auto' });
    expect(labels()).toEqual(['Pin face', 'Pin face']);
    undo();
    expect(image().smartCrop).toEqual({ mode: 'manual', pinnedFaceIds: ['right'] });
  });

  it('keeps a pinned face the analysis no longer has, and warns', () => {
    open([frame({ smartCrop: { mode: 'manual', pinnedFaceIds: ['gone'] } })]);
    const result = smartCropFrame('a', { faces: [face('left', 0.05)] });
    expect(result).toMatchObject({ ok: true, warnings: ['pinned_face_missing'], usedFaces: ['left'] });
    expect(image().smartCrop).toEqual({ mode: 'manual', pinnedFaceIds: ['gone'] });
  });

  it('stores the unstraightened crop of a straightened frame, whose turned view holds the face', () => {
    open([frame({ straightenDeg: 5 })]);
    expect(smartCropFrame('a', { faces: [face('left', 0.1)] }).ok).toBe(true);
    const stored = image().crop;
    expect(stored.width).toBeCloseTo(0.666667, 5);
    const shown = straightenedCrop(stored, 5, 100, 100);
    expect(shown.x).toBeLessThanOrEqual(0.1);
    expect(image().layoutMeta?.effectiveDpi).toBeGreaterThan(0);
  });
});

import { describe, expect, it } from 'vitest';
import type { ImageElement } from '../album';
import {
  candidateFaces,
  cropKeepsFaces,
  faceBox,
  facesFitFrame,
  facesInsideCrop,
  recropForPhoto,
  refitFacesAfterFrameChange,
  significantFaces,
  slotSmartCrop,
  smartCropForFrame,
  type PhotoAnalysis,
} from './index';

const face = (id: string, x: number, y: number, width: number, height: number, confidence = 0.9) => ({
  id,
  rect: { x, y, width, height },
  confidence,
});

describe('face selection', () => {
  it('keeps faces at least 0.6 times as tall as the tallest', () => {
    const faces = candidateFaces({
      faces: [face('a', 0.3, 0.2, 0.15, 0.2), face('b', 0.6, 0.2, 0.08, 0.1), face('c', 0.1, 0.5, 0.1, 0.13)],
    });
    expect(significantFaces(faces).map((f) => f.id)).toEqual(['a', 'c']);
  });
  it('drops low-confidence and out-of-photo faces, names faces without ids, and includes detailed faces', () => {
    const faces = candidateFaces({
      faces: [face('', 0.3, 0.2, 0.1, 0.1), face('low', 0.5, 0.5, 0.2, 0.2, 0.4), face('out', 0.95, 0.5, 0.1, 0.1)],
      detailedFaces: [face('d', 0.1, 0.1, 0.05, 0.05)],
    });
    expect(faces.map((f) => f.id)).toEqual(['face_0', 'd']);
  });
  it('leaves out edge faces when two inner ones remain', () => {
    const box = faceBox({ faces: [face('edge', 0.01, 0.3, 0.1, 0.15), face('m1', 0.4, 0.3, 0.1, 0.15), face('m2', 0.6, 0.3, 0.1, 0.15)] });
    expect(box?.faceIds).toEqual(['m1', 'm2']);
    expect(box?.guests).toEqual([{ x: 0.01, y: 0.3, width: 0.1, height: 0.15 }]);
    expect(box?.rect.x).toBe(0.4);
    expect(box?.rect.width).toBeCloseTo(0.3, 12);
  });
  it('has no face box without faces', () => {
    expect(faceBox(null)).toBeNull();
    expect(faceBox({ faces: [] })).toBeNull();
  });
});

describe('faces against frames', () => {
  const box = faceBox({ faces: [face('a', 0.1, 0.3, 0.1, 0.15), face('b', 0.8, 0.3, 0.1, 0.15)] });
  it.each([
    ['no face box', null, 100, 100, true],
    ['a frame of height 0', box, 100, 0, false],
    ['a square frame narrower than the pair', box, 100, 100, false],
    ['a wide frame', box, 300, 100, true],
  ])('%s', (_, b, w, h, expected) => {
    expect(facesFitFrame(b, 6000, 4000, w, h)).toBe(expected);
  });
  it('raises for a source size that is not finite and positive', () => {
    expect(() => facesFitFrame(box, NaN, 4000, 100, 100)).toThrow('Source width must be finite and positive (received NaN).');
  });
  it('tells whether a crop holds the face box', () => {
    const analysis = { faces: [face('a', 0.4, 0.3, 0.1, 0.15)] };
    expect(facesInsideCrop(analysis, { x: 0.3, y: 0.2, width: 0.5, height: 0.5 })).toBe(true);
    expect(facesInsideCrop(analysis, { x: 0.45, y: 0.2, width: 0.5, height: 0.5 })).toBe(false);
    expect(facesInsideCrop(null, { x: 0.45, y: 0.2, width: 0.1, height: 0.1 })).toBe(true);
  });
});

describe('slot smart crop', () => {
  const photo = (analysis: PhotoAnalysis | null | undefined) => ({ width: 6000, height: 4000, analysis });
  it('centres the cover crop without analysis or constraints', () => {
    expect(slotSmartCrop(photo(null), 100, 100)).toMatchObject({ reason: 'no_analysis', facesFit: true, crop: { cropOffsetX: 0.166667 } });
    expect(slotSmartCrop(photo({ faces: [], saliencyRect: { x: 0.5, y: 0.5, width: 0.9, height: 0.9 } }), 100, 100)).toMatchObject({
      reason: 'no_constraint',
      crop: { cropOffsetX: 0.166667 },
    });
  });
  it('moves the window to a face near the edge, with room above it', () => {
    // Window 1 × 0.5 of a 6000 × 4000 photo in a 300 × 100 frame; face at y 0.3: the top is 0.04 above it.
    const r = slotSmartCrop(photo({ faces: [face('f', 0.05, 0.3, 0.1, 0.15)] }), 300, 100);
    expect(r).toMatchObject({ reason: 'shifted', facesFit: true, usedFaces: ['f'] });
    expect(r.crop.visibleSourceRect).toEqual({ x: 0, y: 0.26, width: 1, height: 0.5 });
    const left = slotSmartCrop(photo({ faces: [face('f', 0.05, 0.3, 0.1, 0.15)] }), 100, 100);
    expect(left.crop.visibleSourceRect.x).toBe(0);
  });
  it('includes a saliency rectangle that fits together with the faces', () => {
    const r = slotSmartCrop(
      photo({ faces: [face('f', 0.6, 0.3, 0.1, 0.15)], saliencyRect: { x: 0.55, y: 0.2, width: 0.3, height: 0.5 } }),
      100,
      100,
    );
    expect(r).toMatchObject({ reason: 'saliency_shifted', saliencyIncluded: true, facesFit: true });
    const v = r.crop.visibleSourceRect;
    expect(v.x <= 0.55 && v.x + v.width >= 0.85).toBe(true);
  });
  it('moves to the saliency rectangle alone', () => {
    const r = slotSmartCrop(photo({ saliencyRect: { x: 0.7, y: 0.2, width: 0.25, height: 0.5 } }), 100, 100);
    expect(r).toMatchObject({ reason: 'saliency_shifted', saliencyIncluded: true });
    expect(r.crop.visibleSourceRect.x).toBeCloseTo(0.333333, 6);
  });
  it('reports a face box wider than the window', () => {
    const r = slotSmartCrop(photo({ faces: [face('a', 0.1, 0.3, 0.1, 0.15), face('b', 0.8, 0.3, 0.1, 0.15)] }), 100, 100);
    expect(r).toMatchObject({ reason: 'face_too_large', facesFit: false, usedFaces: ['a', 'b'] });
  });
  it('keeps a group of faces about a third down the window', () => {
    const r = slotSmartCrop(photo({ faces: [face('a', 0.3, 0.5, 0.1, 0.1), face('b', 0.5, 0.5, 0.1, 0.1)] }), 100, 150);
    // A 2:3 frame on a 3:2 photo leaves a window 0.444444 wide and the full height, centred on the pair.
    expect(r.crop.visibleSourceRect.height).toBe(1);
    expect(r.crop.visibleSourceRect.x).toBeCloseTo(0.45 - 0.444444 / 2, 5);
  });
});

describe('smart crop of an image element', () => {
  const base = { sourceWidthPx: 6000, sourceHeightPx: 4000, frameWidthMm: 100, frameHeightMm: 100 };
  const f = (id: string, x: number, y: number, width: number, height: number) => ({ id, rect: { x, y, width, height }, confidence: 0.9 });
  it('centres without analysis, warning only when the analysis is null', () => {
    expect(smartCropForFrame({ ...base, analysis: null })).toEqual({
      crop: { x: 0.166667, y: 0, width: 0.666667, height: 1 },
      zoomLevel: 1.5,
      usedFaces: [],
      warnings: ['no_analysis'],
    });
    expect(smartCropForFrame(base)).toEqual({
      crop: { x: 0.166667, y: 0, width: 0.666667, height: 1 },
      zoomLevel: 1.5,
      usedFaces: [],
      warnings: [],
    });
  });
  it('shows the whole photo in fit mode whatever the faces', () => {
    expect(smartCropForFrame({ ...base, fitMode: 'fit', analysis: { faces: [f('a', 0, 0, 0.1, 0.1)] } })).toEqual({
      crop: { x: 0, y: 0, width: 1, height: 1 },
      zoomLevel: 1,
      usedFaces: [],
      warnings: [],
    });
  });
  it('puts the window top 8 % of its height above a face', () => {
    const r = smartCropForFrame({ ...base, frameWidthMm: 300, analysis: { faces: [f('a', 0.05, 0.3, 0.1, 0.15)] } });
    expect(r.crop).toEqual({ x: 0, y: 0.26, width: 1, height: 0.5 });
    expect(r.usedFaces).toEqual(['a']);
  });
  it('leaves the room below the faces in the photo when it is shown upside down', () => {
    const face = { faces: [f('a', 0.05, 0.4, 0.1, 0.15)] };
    expect(smartCropForFrame({ ...base, frameWidthMm: 300, analysis: face }).crop.y).toBe(0.36);
    expect(smartCropForFrame({ ...base, frameWidthMm: 300, flipV: true, analysis: face }).crop.y).toBe(0.09);
  });
  it('falls back to the significant faces when the pinned face is gone', () => {
    const r = smartCropForFrame({ ...base, pinnedFaceIds: ['gone'], analysis: { faces: [f('a', 0.6, 0.3, 0.1, 0.15)] } });
    expect(r.warnings).toEqual(['pinned_face_missing']);
    expect(r.usedFaces).toEqual(['a']);
  });
  it('builds the crop around the largest face when the group is wider than the window', () => {
    const r = smartCropForFrame({ ...base, analysis: { faces: [f('small', 0.05, 0.3, 0.09, 0.14), f('big', 0.8, 0.3, 0.1, 0.15)] } });
    expect(r.warnings).toEqual(['face_too_large']);
    expect(r.usedFaces).toEqual(['big']);
    expect(r.crop.x + r.crop.width).toBeGreaterThanOrEqual(0.9);
  });
  it('shrinks a straightened crop and warns when a face at the edge no longer fits', () => {
    const straight = smartCropForFrame({ ...base, straightenDeg: 5, analysis: { faces: [f('edge', 0, 0.45, 0.05, 0.08)] } });
    expect(straight.crop.width).toBeLessThan(0.666667);
    expect(straight.warnings).toEqual(['straightened_face_cut']);
    expect(smartCropForFrame({ ...base, straightenDeg: 5, analysis: { faces: [f('mid', 0.45, 0.4, 0.08, 0.1)] } }).warnings).toEqual([]);
  });
  it('keeps the faces an elliptical frame can hold inside its ellipse', () => {
    const r = smartCropForFrame({ ...base, frameShape: 'ellipse', analysis: { faces: [f('a', 0.2, 0.1, 0.1, 0.15)] } });
    const cx = r.crop.x + r.crop.width / 2;
    const cy = r.crop.y + r.crop.height / 2;
    const corner = Math.hypot(((0.2 - cx) * 6000) / ((r.crop.width * 6000) / 2), ((0.1 - cy) * 4000) / ((r.crop.height * 4000) / 2));
    expect(corner).toBeLessThanOrEqual(1.0001);
    expect(r.warnings).toEqual([]);
  });
});

// Analyses arrive from outside the page; a broken record leaves the photo centred in its
// frame, never a crop with NaN or an exception in the middle of a layout.
describe('unusable analysis records', () => {
  const centred = { x: 0.166667, y: 0, width: 0.666667, height: 1 };
  it.each<[string, unknown]>([
    ['faces that are not a list', { faces: 'none', detailedFaces: { length: 2 } }],
    ['entries that are not faces', { faces: [null, 7, { rect: null, confidence: 0.9 }] }],
    ['a face with NaN coordinates', { faces: [{ id: 'f', rect: { x: NaN, y: 0.2, width: 0.1, height: 0.1 }, confidence: 0.9 }] }],
    ['a saliency rectangle with NaN', { faces: [], saliencyRect: { x: NaN, y: 0.2, width: 0.2, height: 0.2 } }],
    ['a saliency rectangle without a width', { faces: [], saliencyRect: { x: 0.6, y: 0.2, height: 0.2 } }],
    ['a saliency rectangle of negative size', { faces: [], saliencyRect: { x: 0.6, y: 0.2, width: -0.2, height: 0.2 } }],
  ])('%s', (_, analysis) => {
    const a = analysis as PhotoAnalysis;
    expect(
      smartCropForFrame({ sourceWidthPx: 6000, sourceHeightPx: 4000, frameWidthMm: 100, frameHeightMm: 100, analysis: a }).crop,
    ).toEqual(centred);
    const turned = smartCropForFrame({
      sourceWidthPx: 6000,
      sourceHeightPx: 4000,
      frameWidthMm: 100,
      frameHeightMm: 100,
      straightenDeg: 5,
      analysis: a,
    }).crop;
    expect(Object.values(turned).every(Number.isFinite)).toBe(true);
    expect(turned.x + turned.width / 2).toBeCloseTo(0.5, 5);
    const slot = slotSmartCrop({ width: 6000, height: 4000, analysis: a }, 100, 100);
    expect([slot.crop.visibleSourceRect, slot.facesFit]).toEqual([centred, true]);
  });
});

describe('face-aware re-crops of an image', () => {
  const image = (over: Partial<ImageElement> = {}): ImageElement => ({
    id: 'i',
    kind: 'image',
    xMm: 0,
    yMm: 0,
    widthMm: 100,
    heightMm: 100,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    photoId: 'p',
    sourceWidthPx: 6000,
    sourceHeightPx: 4000,
    crop: { x: 0, y: 0, width: 1, height: 1 },
    ...over,
  });
  const leftFace: PhotoAnalysis = { faces: [face('f', 0.05, 0.3, 0.1, 0.15)] };
  const centred = { x: 0.166667, y: 0, width: 0.666667, height: 1 };
  const atLeft = { x: 0, y: 0, width: 0.666667, height: 1 };

  it('gives a new photo the cover crop, moved to its faces when it has them, with the resolution of the crop', () => {
    expect(recropForPhoto(image(), null)).toMatchObject({ crop: centred, layoutMeta: { effectiveDpi: 1016 } });
    expect(recropForPhoto(image(), leftFace)).toMatchObject({ crop: atLeft, layoutMeta: { effectiveDpi: 1016 } });
    expect(recropForPhoto(image({ sourceWidthPx: 0 }), leftFace)).toMatchObject({
      crop: { x: 0, y: 0, width: 1, height: 1 },
      layoutMeta: { effectiveDpi: 0 },
    });
  });

  it('moves the crop of an elliptical frame until the faces lie inside its ellipse', () => {
    // A 3:1 frame: the window spans the photo's width and half its height; the face sits high
    // at the left, where the rectangle holds it and its ellipse does not.
    const wide = image({ widthMm: 150, heightMm: 50 });
    const faces: PhotoAnalysis = { faces: [face('f', 0.15, 0.15, 0.1, 0.1)] };
    const rect = recropForPhoto(wide, faces).crop;
    const oval = recropForPhoto(wide, faces, 'ellipse').crop;
    expect(cropKeepsFaces(faces, rect, 'rect', 6000, 4000)).toBe(true);
    expect(cropKeepsFaces(faces, rect, 'ellipse', 6000, 4000)).toBe(false);
    expect(cropKeepsFaces(faces, oval, 'ellipse', 6000, 4000)).toBe(true);
    expect([oval.width, oval.height]).toEqual([rect.width, rect.height]);
    expect(oval.y).toBeLessThan(rect.y);
    // After a frame change that left the face outside the ellipse, the crop only moves.
    const refit = refitFacesAfterFrameChange({ ...wide, crop: rect }, faces, oval, 'ellipse').crop;
    expect(cropKeepsFaces(faces, refit, 'ellipse', 6000, 4000)).toBe(true);
    expect([refit.x, refit.width, refit.height]).toEqual([rect.x, rect.width, rect.height]);
  });

  it.each<[string, Partial<ImageElement>, { x: number; y: number; width: number; height: number }, object]>([
    ['crops again when the new crop cuts the faces the old one kept', { crop: centred }, atLeft, { crop: atLeft }],
    ['leaves a crop that already cut the faces', { crop: centred }, centred, { crop: centred }],
    ['leaves a new crop that still keeps them', { crop: atLeft }, atLeft, { crop: atLeft }],
    ['leaves a photo without a pixel size', { crop: centred, sourceWidthPx: undefined }, atLeft, { crop: centred }],
  ])('%s', (_, over, previous, expected) => {
    expect(refitFacesAfterFrameChange(image(over), leftFace, previous)).toMatchObject(expected);
  });
});

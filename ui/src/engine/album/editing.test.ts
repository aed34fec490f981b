// Crop arithmetic, frame geometry, frame checks and the viewport rules.
import { describe, expect, it } from 'vitest';
import {
  coverCrop,
  cropState,
  isValidCrop,
  preserveCropOnResize,
  resetCrop,
  setStraighten,
  straightenedCrop,
  zoomCrop,
  panCrop,
} from './crop';
import {
  clampFrameToBounds,
  handleCursor,
  moveFrameWithin,
  normalizeAngle,
  resizeFrameWithin,
  resizeFromHandle,
  rotatedRectsOverlap,
  snapAngle,
  snapRotation,
} from './frame';
import { spreadGeometryFromSettings, spreadSurface } from './geometry';
import { clampShadowSoftness, clampTextStyle, frameIssues, printZoneWarnings, editRejectedText, validatePlacementEdit } from './limits';
import { defaultAlbumSettings } from './settings';
import type { ImageElement } from './types';
import { applyWheelToViewport, clampViewportPan, fitViewport, panViewportBy, resizeContainer, stepZoom, zoomViewportAt } from './viewport';
import { testFrame } from '../../test/album';

const frame = (xMm: number, yMm: number, widthMm: number, heightMm: number) => ({ xMm, yMm, widthMm, heightMm });
const photoFrame = (extra: Partial<ImageElement> = {}): ImageElement =>
  testFrame('p', 'photo', { xMm: 10, yMm: 10, ...extra }) as ImageElement;

describe('crops', () => {
  it('centres the cover crop of a 3:2 photo in a square frame and uses the whole photo for a 3:2 frame', () => {
    expect(coverCrop(6000, 4000, 100, 100)).toEqual({ x: 0.166667, y: 0, width: 0.666667, height: 1 });
    expect(coverCrop(6000, 4000, 150, 100)).toEqual({ x: 0, y: 0, width: 1, height: 1 });
    expect(() => coverCrop(0, 4000, 1, 1)).toThrow('Source width must be finite and positive (received 0).');
  });

  it.each([
    ['the cover crop', { x: 0.166667, y: 0, width: 0.666667, height: 1 }, true],
    ['1 % larger than the cover crop (zoom below 100 %)', { x: 0.16, y: 0, width: 0.673334, height: 1.01 }, false],
    ['leaving the photo on the right', { x: 0.34, y: 0, width: 0.666667, height: 1 }, false],
    ['the wrong proportions', { x: 0, y: 0, width: 0.5, height: 1 }, false],
    ['zoomed in', { x: 0.3, y: 0.3, width: 0.333333, height: 0.5 }, true],
  ])('%s is valid: %s', (_name, crop, valid) => {
    expect(isValidCrop(crop, 6000, 4000, 100, 100)).toBe(valid);
  });

  it('zooms about the centre, clamping the zoom to 1..8', () => {
    const cover = photoFrame().crop;
    const z2 = zoomCrop(photoFrame(), 2).crop;
    expect(z2.width).toBeCloseTo(cover.width / 2, 5);
    expect(z2.height).toBe(0.5);
    expect(z2.x + z2.width / 2).toBeCloseTo(0.5, 5);
    expect(z2.y + z2.height / 2).toBe(0.5);
    expect(cropState(zoomCrop(photoFrame(), 20)).zoom).toBeCloseTo(8, 4);
    expect(zoomCrop(photoFrame(), 0.5).crop).toEqual(photoFrame().crop);
  });

  it('does not move a crop that already spans the photo width horizontally', () => {
    const wide = photoFrame({ widthMm: 150, crop: { x: 0, y: 0, width: 1, height: 1 } });
    expect(panCrop(wide, 0.3, 0).crop.x).toBe(0);
  });

  it.each([
    [20, 15],
    [0.04, undefined],
    [7.26, 7.3],
  ])('setStraighten(%d) stores %j', (deg, stored) => {
    expect(setStraighten(photoFrame({ straightenDeg: 3 }), deg).straightenDeg).toBe(stored);
  });

  it('shows a smaller crop inside the photo when straightened', () => {
    const crop = photoFrame().crop;
    const turned = straightenedCrop(crop, 5, 100, 100);
    expect(turned.width).toBeLessThan(crop.width);
    expect(turned.x).toBeGreaterThanOrEqual(0);
    expect(turned.x + turned.width).toBeLessThanOrEqual(1);
    expect(straightenedCrop(crop, 0, 100, 100)).toBe(crop);
  });

  it('keeps the crop for a tiny change of proportions, else keeps zoom and centre', () => {
    const crop = { x: 0.2, y: 0.1, width: 0.5, height: 0.75 };
    const source = { widthPx: 6000, heightPx: 4000 };
    expect(preserveCropOnResize(crop, frame(0, 0, 100, 100), frame(0, 0, 100.4, 100), source)).toBe(crop);
    const wider = preserveCropOnResize(crop, frame(0, 0, 100, 100), frame(0, 0, 150, 100), source);
    expect(wider.x + wider.width / 2).toBeCloseTo(0.45, 5);
    expect(wider.width / wider.height).toBeCloseTo(1, 5);
  });

  it('resets a photo without source size to the whole photo at 0 dpi', () => {
    const reset = resetCrop(photoFrame({ sourceWidthPx: 0, crop: { x: 0.2, y: 0.2, width: 0.5, height: 0.5 } }));
    expect(reset.crop).toEqual({ x: 0, y: 0, width: 1, height: 1 });
    expect(reset.layoutMeta?.effectiveDpi).toBe(0);
  });
});

describe('frame geometry', () => {
  it.each([
    [540, 180],
    [-180, 180],
    [181, -179],
    [Number.NaN, 0],
  ])('normalizeAngle(%d) = %d', (deg, expected) => {
    expect(normalizeAngle(deg)).toBe(expected);
  });

  it('snaps angles and rotations', () => {
    expect(snapAngle(22.4)).toBe(15);
    expect(snapAngle(22.5)).toBe(30);
    expect(snapRotation(10, 16)).toBe(15);
    expect(snapRotation(10, 12)).toBe(10);
  });

  it.each([
    ['se free', 'se', false, frame(0, 0, 10, 10)],
    ['se locked', 'se', true, frame(0, 0, 20, 10)],
  ] as const)('drags %s by (-95, -45) from 100 x 50', (_name, handle, aspectLocked, expected) => {
    expect(resizeFromHandle(frame(0, 0, 100, 50), handle, -95, -45, { aspectLocked })).toEqual(expected);
  });

  it('keeps the bottom edge for "n" and the top edge for a locked "e"', () => {
    expect(resizeFromHandle(frame(0, 0, 100, 50), 'n', 0, -20)).toEqual(frame(0, -20, 100, 70));
    expect(resizeFromHandle(frame(0, 0, 100, 50), 'e', 100, 0, { aspectLocked: true })).toEqual(frame(0, -25, 200, 100));
  });

  it('turns handle cursors with the frame', () => {
    expect(handleCursor('e', 0)).toBe('ew-resize');
    expect(handleCursor('e', 90)).toBe('ns-resize');
    expect(handleCursor('e', 45)).toBe('nwse-resize');
  });

  it('stops a frame moved past the right edge of the bounds on the edge, turned or not', () => {
    const bounds = frame(-3, -3, 606, 306);
    expect(moveFrameWithin(frame(0, 0, 100, 50), 700, 0, bounds)).toEqual(frame(503, 0, 100, 50));
    const turned = moveFrameWithin(frame(0, 0, 100, 50), 700, 100, bounds, 90);
    // Turned by 90 degrees the box is 50 wide, centred on the frame's centre.
    expect(turned.xMm + 50 + 25).toBeCloseTo(603, 3);
  });

  it('centres a frame larger than the bounds and stops a resize at the bounds', () => {
    expect(clampFrameToBounds(frame(0, 0, 700, 50), frame(0, 0, 600, 300))).toEqual(frame(0, 0, 600, 50));
    expect(resizeFrameWithin(frame(500, 0, 50, 50), 'e', 200, 0, false, frame(0, 0, 600, 300))).toEqual(frame(500, 0, 100, 50));
    expect(resizeFrameWithin(frame(500, 0, 50, 50), 'w', 500, 0, false, frame(0, 0, 600, 300))).toEqual(frame(540, 0, 10, 50));
  });

  it('counts frames that share only an edge as not overlapping', () => {
    expect(rotatedRectsOverlap(frame(0, 0, 10, 10), 0, frame(10, 0, 10, 10), 0)).toBe(false);
    expect(rotatedRectsOverlap(frame(0, 0, 10, 10), 0, frame(9, 0, 10, 10), 45)).toBe(true);
  });
});

describe('frame checks and limits', () => {
  const bounds = frame(-3, -3, 606, 306);
  it.each([
    ['NaN width: only the geometry issue', frame(0, 0, Number.NaN, 10), ['NON_FINITE_GEOMETRY']],
    ['0 wide and outside: only the size issue', frame(-900, 0, 0, 10), ['NON_POSITIVE_FRAME']],
    ['9.9995 wide passes', frame(0, 0, 9.9995, 20), []],
    ['9.998 wide fails', frame(0, 0, 9.998, 20), ['BELOW_MIN_FRAME_SIZE']],
    ['outside the bleed', frame(600, 0, 20, 20), ['OUTSIDE_PRINTABLE_BOUNDS']],
  ])('%s', (_name, f, codes) => {
    expect(frameIssues(f, bounds).map((i) => i.code)).toEqual(codes);
  });

  it('refuses a crop 1 % larger than the cover crop with the edit-rejected text', () => {
    const surface = spreadSurface({ geometryMm: spreadGeometryFromSettings(defaultAlbumSettings), rightPage: null });
    const result = validatePlacementEdit(photoFrame({ crop: { x: 0.16, y: 0, width: 0.673334, height: 1.01 } }), surface);
    expect(result.valid).toBe(false);
    expect(editRejectedText(result.issues)).toBe(
      'Edit rejected: Crop rectangle must stay inside the source image, match the frame aspect ratio, and fill the frame (zoom >= 100%).',
    );
    expect(validatePlacementEdit(photoFrame({ photoId: '', sourceWidthPx: 0, sourceHeightPx: 0 }), surface).valid).toBe(true);
  });

  it('warns about the fold and the gutter depth', () => {
    const settings = { ...defaultAlbumSettings, pageDimensions: { widthMm: 150, heightMm: 150 } };
    const surface = spreadSurface({ geometryMm: spreadGeometryFromSettings(settings), rightPage: {} as never });
    expect(printZoneWarnings(frame(140, 20, 30, 30), surface).map((w) => w.message)).toEqual([
      'Frame crosses the center fold.',
      'Frame intrudes 10 mm into the center gutter.',
    ]);
    expect(printZoneWarnings(frame(146, 20, 3, 30), surface).map((w) => w.code)).toEqual(['GUTTER']);
    expect(printZoneWarnings(frame(-2, 20, 30, 30), surface).map((w) => w.code)).toEqual(['SAFE_AREA', 'BLEED']);
  });

  it('clamps text and shadow values', () => {
    expect(clampTextStyle({ fontSizePt: 500, letterSpacingEm: Number.NaN, lineHeight: 0.1 })).toEqual({ fontSizePt: 300, lineHeight: 0.5 });
    expect(clampShadowSoftness(35)).toBe(20);
    expect(clampShadowSoftness('x')).toBe(0);
  });
});

describe('the viewport', () => {
  const canvas = frame(-3, -3, 606, 306);
  const fit = fitViewport(canvas, 872, 600);

  it('fits the default canvas at 35 % and a tiny container at 10 %', () => {
    expect(fit.pxPerMm).toBeCloseTo(800 / 606, 10);
    expect(fit.zoomPercent).toBe(35);
    const tiny = fitViewport(canvas, 200, 100);
    expect(tiny.pxPerMm).toBeCloseTo(128 / 606, 10);
    expect(tiny.zoomPercent).toBe(10);
  });

  it('snaps a ctrl-wheel out at the fit zoom to the scale of the rounded percent', () => {
    const v = applyWheelToViewport({ ctrlKey: true, metaKey: false, deltaX: 0, deltaY: 10 }, fit, 35, canvas);
    expect(v.pxPerMm).toBeCloseTo((35 / 100) * (96 / 25.4), 10);
    expect(v.fitMode).toBe('fit');
  });

  it('zooms in under the cursor, then centres a canvas smaller than the container', () => {
    const zoomed = zoomViewportAt(fit, 38, 100, 50);
    expect([zoomed.panX, zoomed.panY]).toEqual([-8.79, -4.4]);
    const v = applyWheelToViewport({ ctrlKey: true, metaKey: false, deltaX: 0, deltaY: -10 }, fit, 35, canvas, 100, 50);
    expect([v.zoomPercent, v.panX, v.panY]).toEqual([38, 0, 0]);
  });

  it('clamps the pan at 200 %', () => {
    const at200 = zoomViewportAt(fit, 200, 0, 0);
    expect(clampViewportPan({ ...at200, panX: 5000, panY: -5000 }, canvas)).toMatchObject({ panX: 1902.39, panY: -904.54 });
  });

  it('steps 40 → 50 → 65 and back, fitting when zooming out reaches the fit zoom', () => {
    const at40 = zoomViewportAt(fit, 40, 0, 0);
    expect(stepZoom(at40, canvas, 'in').zoomPercent).toBe(50);
    expect(stepZoom(zoomViewportAt(fit, 50, 0, 0), canvas, 'in').zoomPercent).toBe(65);
    expect(stepZoom(zoomViewportAt(fit, 65, 0, 0), canvas, 'out').zoomPercent).toBe(50);
    expect(stepZoom(zoomViewportAt(fit, 45, 0, 0), canvas, 'out')).toEqual(fit);
  });

  it('keeps the pan at 0 at the fit zoom and ignores a container of width 0', () => {
    expect(panViewportBy(fit, canvas, 50, 50)).toBe(fit);
    expect(resizeContainer(fit, canvas, 0, 600)).toBe(fit);
    const custom = zoomViewportAt(fit, 100, 0, 0);
    const bigger = resizeContainer(custom, canvas, 1200, 900);
    expect([bigger.pxPerMm, bigger.panX, bigger.containerWidthPx]).toEqual([custom.pxPerMm, custom.panX, 1200]);
  });
});

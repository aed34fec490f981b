// Placements and layouts, spread order, album information applied to bound texts, and the
// remaining crop and frame helpers.
import { describe, expect, it } from 'vitest';
import { chapterPhotoIds } from './chapters';
import { centerCrop, coverCrop, cropFitReport, fitInside } from './crop';
import { fitRectInside, scaleGroupRects } from './frame';
import { applyAlbumInfo, infoRoleText } from './info';
import { applyLayoutPlacements, imageFromPlacement, placementFromImage, textElementFrom, type PhotoPlacement } from './placements';
import { createAlbumLocally, defaultAlbumSettings } from './settings';
import { moveSpread, swapSpreads } from './spreadOrder';
import type { Album, ImageElement, SpreadElement } from './types';

const album = (pageCount = 10): Album => createAlbumLocally({ ...defaultAlbumSettings, pageCount });
const placement = (id: string, photoId: string, extra: Partial<PhotoPlacement> = {}): PhotoPlacement => ({
  id,
  photoId,
  slotIndex: 0,
  xMm: 10,
  yMm: 10,
  widthMm: 150,
  heightMm: 100,
  zIndex: 0,
  rotation: 0,
  crop: { x: 0, y: 0, width: 1, height: 1 },
  sourceWidthPx: 6000,
  sourceHeightPx: 4000,
  effectiveDpi: 300,
  anchorZone: 'left',
  ...extra,
});

describe('placements and layouts', () => {
  it('gives an image without photo or layout data an empty photo id, slot 0 and the canvas zone', () => {
    const image = { ...imageFromPlacement(placement('a', 'p')), photoId: null, layoutMeta: null } as unknown as ImageElement;
    expect(placementFromImage(image)).toMatchObject({ photoId: '', slotIndex: 0, anchorZone: 'canvas' });
  });

  it('keeps opacity and fit mode but drops adjustments, flips and straightening when a slot gets another photo', () => {
    const spread = album().spreads[0];
    const old = {
      ...imageFromPlacement(placement('a', 'p1')),
      opacity: 0.5,
      fitMode: 'fit',
      adjust: { exposure: 1 },
      flipH: true,
      straightenDeg: 3,
    } as ImageElement;
    const text = {
      id: 't',
      kind: 'text',
      xMm: 0,
      yMm: 0,
      widthMm: 10,
      heightMm: 10,
      rotationDeg: 0,
      zIndex: 5,
      locked: false,
      opacity: 1,
    } as SpreadElement;
    const stale = imageFromPlacement(placement('gone', 'p9'));
    const next = applyLayoutPlacements({ ...spread, elements: [old, text, stale] }, [
      placement('a', 'p2', { flipV: true }),
      placement('b', 'p3'),
    ]);
    expect(next.elements.map((e) => e.id)).toEqual(['a', 't', 'b']);
    const a = next.elements[0] as ImageElement;
    expect([a.photoId, a.opacity, a.fitMode, a.flipH, a.flipV, a.straightenDeg, 'adjust' in a]).toEqual([
      'p2',
      0.5,
      'fit',
      undefined,
      true,
      undefined,
      false,
    ]);
    expect(a.layoutMeta).toEqual({ slotIndex: 0, anchorZone: 'left', effectiveDpi: 300 });
  });

  it('rounds a new text frame and completes its style', () => {
    const text = textElementFrom({
      id: 't',
      xMm: 10.00049,
      yMm: 1.0005,
      widthMm: 50,
      heightMm: 20,
      content: 'Hi',
      style: { fontSizePt: 12 },
    });
    expect([text.xMm, text.yMm]).toEqual([10, 1.001]);
    expect(text.style).toMatchObject({ weight: 400, italic: false, underline: false, stroke: null, autoFit: false });
    expect('infoRole' in text).toBe(false);
  });
});

describe('spread order', () => {
  it('renumbers the first three spreads after moving spread 0 to position 2', () => {
    const a = album();
    const moved = moveSpread(a, 0, 2);
    expect(moved.spreads.map((s) => s.id).slice(0, 3)).toEqual(['spread_2', 'spread_3', 'spread_1']);
    expect(moved.spreads.slice(0, 3).map((s) => s.leftPage?.pageNumber)).toEqual([1, 3, 5]);
    expect(moved.spreads[3]).toBe(a.spreads[3]);
    expect(moveSpread(a, 0, 0)).toBe(a);
  });

  it('keeps chapter starts at their positions when swapping, and does nothing with a locked spread', () => {
    const a = {
      ...album(),
      chapters: [
        { id: 'c1', title: 'One', firstSpreadId: 'spread_1' },
        { id: 'c2', title: 'Two', firstSpreadId: 'spread_3' },
      ],
    };
    const swapped = swapSpreads(a, 2, 4);
    expect(swapped.spreads[2].id).toBe('spread_5');
    expect(swapped.chapters?.map((c) => c.firstSpreadId)).toEqual(['spread_1', 'spread_5']);
    const locked = { ...a, spreads: a.spreads.map((s, i) => (i === 4 ? { ...s, locked: true } : s)) };
    expect(swapSpreads(locked, 2, 4)).toBe(locked);
  });

  it('collects the photos of the chapter holding a spread', () => {
    const a = album();
    const spreads = a.spreads.slice();
    spreads[3] = { ...spreads[3], elements: [imageFromPlacement(placement('x', 'p7'))] };
    const b = {
      ...a,
      spreads,
      chapters: [
        { id: 'c1', title: 'One', firstSpreadId: 'spread_1' },
        { id: 'c2', title: 'Two', firstSpreadId: 'spread_3' },
      ],
    };
    expect([...(chapterPhotoIds(b, 4) ?? [])]).toEqual(['p7']);
    expect([...(chapterPhotoIds(b, 1) ?? [])]).toEqual([]);
    expect(chapterPhotoIds(a, 1)).toBeNull();
  });
});

describe('album information in bound texts', () => {
  const sample = (key: string) => `sample:${key}`;
  const bound = (id: string, infoRole: string, extra: Partial<SpreadElement> = {}) =>
    ({
      id,
      kind: 'text',
      infoRole,
      content: 'old',
      xMm: 0,
      yMm: 0,
      widthMm: 10,
      heightMm: 10,
      rotationDeg: 0,
      zIndex: 0,
      locked: false,
      opacity: 1,
      style: {},
      ...extra,
    }) as SpreadElement;

  it('rewrites bound unlocked texts, leaves locked texts and locked spreads, and removing the information brings the samples back', () => {
    const a = album();
    const spreads = a.spreads.slice();
    spreads[0] = { ...spreads[0], elements: [bound('n', 'names'), bound('d', 'date'), bound('l', 'place', { locked: true })] };
    spreads[1] = { ...spreads[1], locked: true, elements: [bound('m', 'monogram')] };
    const b = applyAlbumInfo({ ...a, spreads }, { names: ' Ana & Luis ', dateIso: '2024-02-29', place: 'Porto' }, sample);
    expect(b.spreads[0].elements.map((e) => e.content)).toEqual(['Ana & Luis', '29 · 02 · 2024', 'old']);
    expect(b.spreads[1]).toBe(spreads[1]);
    expect(b.spreads[2]).toBe(a.spreads[2]);
    expect(b.info).toEqual({ names: 'Ana & Luis', dateIso: '2024-02-29', place: 'Porto' });
    expect(applyAlbumInfo(b, { names: 'Ana & Luis', dateIso: '2024-02-29', place: 'Porto' }, sample)).toBe(b);
    const cleared = applyAlbumInfo(b, null, sample);
    expect(cleared.spreads[0].elements[0].content).toBe('sample:lockup.sample.names');
    expect('info' in cleared).toBe(false);
  });

  it('gives each role its text, or the sample', () => {
    const info = { names: 'Ana & Luis', dateIso: '2024-05-01', place: '' };
    expect(infoRoleText(info, 'monogram', sample)).toBe('A & L');
    expect(infoRoleText(info, 'dateYear', sample)).toBe('2024');
    expect(infoRoleText(info, 'place', sample)).toBe('sample:lockup.sample.place');
    expect(infoRoleText(undefined, 'date', sample)).toBe('sample:lockup.sample.date');
  });
});

describe('more crop and frame helpers', () => {
  it('centres a zoomed crop, keeping its size', () => {
    const image = {
      ...imageFromPlacement(placement('a', 'p', { widthMm: 100, heightMm: 100 })),
      crop: { x: 0, y: 0, width: 0.333333, height: 0.5 },
    } as ImageElement;
    expect(centerCrop(image).crop).toEqual({ x: 0.333334, y: 0.25, width: 0.333333, height: 0.5 });
  });

  it('fits an aspect inside a container and reports the cover crop', () => {
    expect(fitInside({ xMm: 0, yMm: 0, widthMm: 200, heightMm: 100 }, 1)).toEqual({ xMm: 50, yMm: 0, widthMm: 100, heightMm: 100 });
    expect(() => fitInside({ xMm: 0, yMm: 0, widthMm: 0, heightMm: 100 }, 1)).toThrow(
      /^Intrinsic fit container must have finite positive dimensions/,
    );
    const report = cropFitReport(6000, 4000, 100, 100);
    expect(report.visibleSourceRect).toEqual(coverCrop(6000, 4000, 100, 100));
    expect(report.visiblePixelRect).toMatchObject({ xPx: 1000, widthPx: 4000, heightPx: 4000 });
    expect(report.croppedAreaRatio).toBe(0.333333);
  });

  it('scales a frame down into bounds and maps group members', () => {
    expect(fitRectInside({ xMm: 500, yMm: 0, widthMm: 800, heightMm: 100 }, { xMm: 0, yMm: 0, widthMm: 600, heightMm: 300 }, true)).toEqual(
      {
        xMm: 0,
        yMm: 0,
        widthMm: 600,
        heightMm: 75,
      },
    );
    const [m] = scaleGroupRects({ xMm: 0, yMm: 0, widthMm: 100, heightMm: 100 }, { xMm: 0, yMm: 0, widthMm: 200, heightMm: 100 }, [
      { xMm: 50, yMm: 0, widthMm: 50, heightMm: 50 },
    ]);
    expect(m).toEqual({ xMm: 100, yMm: 0, widthMm: 100, heightMm: 50 });
  });
});

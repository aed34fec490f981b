import { describe, expect, it } from 'vitest';
import { buildCoverGeometry, type CoverSpec } from './cover';
import { resizeAlbum, resizeElements } from './resize';
import { createAlbumLocally, defaultAlbumSettings } from './settings';
import type { Album, SpreadElement } from './types';
import { testShape } from '../../test/album';

const el = (x: number, y: number, w: number, h: number, extra: Partial<SpreadElement> = {}) => testShape('e', x, y, w, h, extra);

function album300(): Album {
  return createAlbumLocally({
    ...defaultAlbumSettings,
    pageDimensions: { widthMm: 300, heightMm: 300 },
    bleed: { topMm: 3, bottomMm: 3, outerMm: 3 },
    safeArea: { topMm: 12, bottomMm: 12, outerMm: 12 },
    gutter: { widthMm: 10 },
  });
}

const big = { xMm: -1000, yMm: -1000, widthMm: 5000, heightMm: 5000 };
const frameOf = (e: SpreadElement) => [e.xMm, e.yMm, e.widthMm, e.heightMm];

describe('resizing an album', () => {
  it('returns the same album at the same size and refuses a target outside 50 to 1000 mm', () => {
    const a = album300();
    expect(resizeAlbum(a, [300, 300])).toBe(a);
    expect(() => resizeAlbum(a, [49, 300])).toThrow('Target page dimensions must be between 50 mm and 1000 mm.');
    expect(() => resizeAlbum(a, [300, Number.NaN])).toThrow('Target page dimensions must be between 50 mm and 1000 mm.');
  });

  it('scales the safe area and gutter, keeps the bleed, and re-lays the spreads', () => {
    // An album saved earlier, so the new modification time cannot fall in the same millisecond.
    const a = { ...album300(), updatedAtIso: '2020-01-01T00:00:00.000Z' };
    const r = resizeAlbum(a, [200, 200]);
    expect(r.settings.safeArea).toEqual({ topMm: 8, bottomMm: 8, outerMm: 8 });
    expect(r.settings.gutter.widthMm).toBe(6.667);
    expect(r.settings.bleed).toEqual(a.settings.bleed);
    expect(r.spreads[0].geometryMm.singlePageWidthMm).toBe(200);
    expect(r.updatedAtIso).not.toBe(a.updatedAtIso);
  });

  it.each([
    ['a frame across the fold', el(150, 30, 300, 60), [300, 300], [200, 200], [100, 20, 200, 40]],
    ['a full-bleed frame keeps reaching into both bleeds', el(-3, -3, 606, 306), [300, 300], [200, 200], [-3, -3, 406, 206]],
    ['an unchanged height keeps y and height', el(30, 30, 60, 60), [300, 300], [400, 300], [40, 30, 80, 60]],
    [
      'a quarter-turned frame keeps its visual extent',
      el(50, 80, 60, 20, { rotationDeg: 90 }),
      [300, 200],
      [200, 300],
      [8.333, 128.333, 90, 13.333],
    ],
  ])('%s', (_name, e, from, to, frame) => {
    const [ow, oh] = from as number[];
    const [nw, nh] = to as number[];
    const out = resizeElements(
      [e],
      { widthMm: ow, heightMm: oh },
      { widthMm: nw, heightMm: nh },
      { xMm: -3, yMm: -3, widthMm: 2 * nw + 6, heightMm: nh + 6 },
    )[0];
    expect(frameOf(out)).toEqual(frame);
  });

  it('scales effects by the page factors with their caps', () => {
    const shadow = { colorHex: '#000000', opacity: 0.3, offsetXMm: 2, offsetYMm: 3, blurMm: 15, spreadMm: 1 };
    const text = el(10, 10, 50, 20, {
      kind: 'text',
      content: 'x',
      style: { fontSizePt: 200, stroke: { widthPt: 0.5, colorHex: '#FFFFFF' } },
      shadow,
    });
    const image = el(10, 10, 50, 20, {
      kind: 'image',
      crop: { x: 0, y: 0, width: 1, height: 1 },
      cornerRadiusMm: 3,
      border: { widthMm: 2, colorHex: '#FFFFFF' },
    });
    const [t, i] = resizeElements([text, image], { widthMm: 100, heightMm: 100 }, { widthMm: 200, heightMm: 200 }, big);
    expect(t.shadow).toMatchObject({ offsetXMm: 4, offsetYMm: 6, blurMm: 20, spreadMm: 2 });
    expect(t.style).toMatchObject({ fontSizePt: 300, stroke: { widthPt: 1 } });
    expect([i.cornerRadiusMm, (i.border as { widthMm: number }).widthMm]).toEqual([6, 4]);
    expect(() => resizeElements([text], { widthMm: 0, heightMm: 100 }, { widthMm: 200, heightMm: 200 }, big)).toThrow(
      'Page dimensions must be positive finite millimetres.',
    );
  });

  it('takes the cover along: boards follow the page and an auto spine takes the given width', () => {
    const a = album300();
    const cover: CoverSpec = {
      type: 'hardcover_wrap',
      mode: 'wrap',
      panelMm: null,
      spineWidthMm: 10,
      wrapMm: 15,
      hingeMm: 8,
      spineMode: 'auto',
      bleedMm: 0,
      safeMm: 0,
      window: null,
      previewMaterialHex: null,
      background: null,
      templateOverlay: null,
      geometryMm: buildCoverGeometry('wrap', [300, 300], 10, 15, 0, null),
      elements: [],
    };
    const r = resizeAlbum({ ...a, cover }, [200, 250], { spineWidthMm: 7 });
    const c = r.cover as CoverSpec;
    expect(c.geometryMm.backRect).toEqual({ xMm: 15, yMm: 15, widthMm: 200, heightMm: 250 });
    expect(c.spineWidthMm).toBe(7);
  });
});

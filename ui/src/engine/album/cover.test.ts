import { describe, expect, it } from 'vitest';
import {
  allowedCoverModes,
  applyCoverSpreadEdit,
  buildCoverGeometry,
  commitCoverEditingAlbum,
  coverAsSpread,
  coverCanvasRect,
  coverEditingAlbum,
  coverFaces,
  coverFrontRegion,
  coverModeForLabCover,
  coverOptionsForMode,
  coverSpineThickness,
  coverSurface,
  newCover,
  normaliseCover,
  sanitiseCover,
  type CoverSpec,
} from './cover';
import {
  applyAutoSpine,
  coverElementZone,
  reflowCoverElements,
  reflowCoverForMeasurements,
  resizeCover,
  spineFromCatalogRule,
  spineOrNone,
  spineTitleFontSize,
  spineTitleMaxSize,
  spineTitleRect,
  spineTitleThickness,
  SpineOutOfRangeError,
} from './coverSpine';
import { spineFromProfileTable } from './cover';
import type { Album } from './types';
import { testShape } from '../../test/album';

const r = (xMm: number, yMm: number, widthMm: number, heightMm: number) => ({ xMm, yMm, widthMm, heightMm });
const page = { widthMm: 300, heightMm: 300 };
const album = (over: Partial<Album['settings']> = {}): Album =>
  ({
    id: 'a',
    schemaVersion: 2,
    createdAtIso: '',
    updatedAtIso: 'before',
    settings: { pageCount: 40, pageDimensions: page, backgroundColor: '#FAFAF8', ...over },
    spreads: [],
    cover: null,
    labProfileId: null,
    styleKitId: null,
  }) as unknown as Album;

function wrapCover(over: Partial<CoverSpec> = {}): CoverSpec {
  const base: CoverSpec = {
    type: 'hardcover_wrap',
    mode: 'wrap',
    panelMm: [300, 300],
    spineWidthMm: 12.4,
    wrapMm: 15,
    hingeMm: 8,
    spineMode: 'manual',
    bleedMm: 0,
    safeMm: 0,
    window: null,
    previewMaterialHex: null,
    background: null,
    templateOverlay: null,
    geometryMm: buildCoverGeometry('wrap', [300, 300], 12.4, 15, 0, null),
    elements: [],
    ...over,
  };
  return base;
}

const el = testShape;

describe('cover geometry and canvas', () => {
  it('builds the wrap rectangles, canvas and fold lines from the measurements', () => {
    const cover = wrapCover();
    expect(cover.geometryMm).toEqual({
      backRect: r(15, 15, 300, 300),
      spineRect: r(315, 15, 12.4, 300),
      frontRect: r(327.4, 15, 300, 300),
      trimRectMm: r(15, 15, 612.4, 300),
    });
    expect(coverCanvasRect(cover)).toEqual(r(0, 0, 642.4, 330));
    const surface = coverSurface(cover);
    expect(surface.foldLines.map((l) => [l.axis, l.atMm, l.kind])).toEqual([
      ['x', 321.2, 'spine'],
      ['x', 307, 'hinge'],
      ['x', 335.4, 'hinge'],
      ['x', 15, 'wrap'],
      ['x', 627.4, 'wrap'],
      ['y', 15, 'wrap'],
      ['y', 315, 'wrap'],
    ]);
    expect(coverSurface({ ...cover, hingeMm: 0 }).foldLines).toHaveLength(5);
    expect(surface.pageSizeMm).toEqual({ widthMm: 300, heightMm: 300 });
    expect(surface.safeRectsMm).toHaveLength(2);
    expect(coverFrontRegion(cover)).toEqual(r(327.4, 0, 315, 330));
  });

  it.each([
    ['front_panel', null, r(5, 5, 250, 200), r(0, 0, 260, 210)],
    ['window', { sizeMm: [100, 80] as [number, number], offsetMm: [10, 10] as [number, number] }, r(5, 5, 100, 80), r(0, 0, 110, 90)],
  ] as const)('builds %s from the board or window with bleed', (mode, window, front, canvas) => {
    const geometryMm = buildCoverGeometry(mode, [250, 200], 0, 0, 5, window);
    expect(geometryMm.frontRect).toEqual(front);
    expect(geometryMm.trimRectMm).toEqual(front);
    expect([geometryMm.backRect, geometryMm.spineRect]).toEqual([r(0, 0, 0, 0), r(0, 0, 0, 0)]);
    const cover = wrapCover({ mode, window, panelMm: null, wrapMm: 0, hingeMm: 0, bleedMm: 5, safeMm: 10, geometryMm });
    expect(coverCanvasRect(cover)).toEqual(canvas);
    const surface = coverSurface(cover);
    expect(surface.foldLines).toEqual([]);
    expect(surface.safeRectsMm).toEqual([r(15, 15, front.widthMm - 20, front.heightMm - 20)]);
  });

  it('caches the surface and the cover spread per cover object and colour', () => {
    const cover = wrapCover();
    expect(coverSurface(cover)).toBe(coverSurface(cover));
    expect(coverSurface({ ...cover })).not.toBe(coverSurface(cover));
    expect(coverAsSpread(cover, '#FFFFFF')).toBe(coverAsSpread(cover, '#FFFFFF'));
    expect(coverAsSpread(cover, '#000000').background).toEqual({ kind: 'solid', colorHex: '#000000' });
  });
});

describe('cover as a spread', () => {
  it('presents the boards as pages and the spine as the gutter', () => {
    const spread = coverAsSpread(wrapCover(), '#FAFAF8');
    expect(spread).toMatchObject({ id: 'cover', spreadIndex: 0, kind: 'cover_spread', leftPage: null, rightPage: null });
    expect(spread.trimDimensions).toEqual({ widthMm: 612.4, heightMm: 300 });
    expect(spread.bleedDimensions).toEqual({ widthMm: 642.4, heightMm: 330 });
    expect(spread.geometryMm.leftPageTrimRectMm).toEqual(r(15, 15, 300, 300));
    expect(spread.geometryMm.gutterZoneRectMm).toEqual(r(315, 15, 12.4, 300));
    expect(spread.geometryMm.centerFoldXMm).toBeCloseTo(321.2, 9);
  });

  it('folds an edit back, and keeps the cover when nothing changed', () => {
    const cover = wrapCover();
    expect(applyCoverSpreadEdit(cover, { elements: cover.elements, background: undefined })).toBe(cover);
    const edited = applyCoverSpreadEdit(cover, { elements: [el('s', 0, 0, 1, 1)], background: undefined });
    expect(edited.elements).toHaveLength(1);
    expect(edited.background).toBeNull();
    const a = { ...album(), cover };
    const editing = coverEditingAlbum(a, cover);
    expect(commitCoverEditingAlbum(a, cover, editing)).toBe(a);
    expect(commitCoverEditingAlbum(a, cover, { ...editing, spreads: [] })).toBe(a);
    const changed = { ...editing, updatedAtIso: 'after', spreads: [{ ...editing.spreads[0], elements: [el('s', 0, 0, 1, 1)] }] };
    const committed = commitCoverEditingAlbum(a, cover, changed);
    expect((committed.cover as CoverSpec).elements).toHaveLength(1);
    expect(committed.updatedAtIso).toBe('after');
  });
});

describe('normalising and limits', () => {
  it('returns a complete cover as the same object and rebuilds an unusable trim', () => {
    const cover = wrapCover();
    expect(normaliseCover(cover, album())).toBe(cover);
    const broken = wrapCover({ geometryMm: { ...cover.geometryMm, trimRectMm: r(15, 15, 0, 300) } });
    expect(normaliseCover(broken, album())!.geometryMm.trimRectMm).toEqual(r(15, 15, 612.4, 300));
    expect(normaliseCover(null, album())).toBeNull();
  });

  it('fills missing keys, the background from the album colour, and turns free layers into slots', () => {
    const {
      mode: _m,
      background: _b,
      spineMode: _s,
      ...partial
    } = wrapCover({
      elements: [el('i', 0, 0, 10, 10, { kind: 'image', slotRole: 'free_layer', crop: { x: 0, y: 0, width: 1, height: 1 } })],
    });
    const n = normaliseCover(partial, album())!;
    expect([n.mode, n.spineMode, n.background]).toEqual(['wrap', 'manual', { kind: 'solid', colorHex: '#FAFAF8' }]);
    expect(n.elements[0].slotRole).toBe('grid_slot');
  });

  it.each([
    ['spine of 250', { spineWidthMm: 250 }, (c: CoverSpec) => c.spineWidthMm, 100],
    ['a wrap that is not a number', { wrapMm: Number.NaN }, (c: CoverSpec) => c.wrapMm, 0],
    ['a hinge of 31', { hingeMm: 31 }, (c: CoverSpec) => c.hingeMm, 30],
    ['a bleed of 12.3456', { bleedMm: 12.3456 }, (c: CoverSpec) => c.bleedMm, 10],
    ['a safe inset of 7.12345', { safeMm: 7.12345 }, (c: CoverSpec) => c.safeMm, 7.123],
    ['a panel of 5 x 2000', { panelMm: [5, 2000] as [number, number] }, (c: CoverSpec) => c.panelMm, [20, 1000]],
    [
      'front panel drops the window',
      { mode: 'front_panel' as const, window: { sizeMm: [50, 50] as [number, number], offsetMm: [0, 0] as [number, number] } },
      (c: CoverSpec) => c.window,
      null,
    ],
    [
      'a 5 x 5 window',
      { mode: 'window' as const, window: { sizeMm: [5, 5] as [number, number], offsetMm: [0, 0] as [number, number] } },
      (c: CoverSpec) => c.window,
      { sizeMm: [10, 10], offsetMm: [0, 0] },
    ],
    [
      'a window pushed off the board',
      { mode: 'window' as const, window: { sizeMm: [100, 80] as [number, number], offsetMm: [290, 250] as [number, number] } },
      (c: CoverSpec) => c.window,
      { sizeMm: [100, 80], offsetMm: [200, 220] },
    ],
    [
      'window mode without a window',
      { mode: 'window' as const, window: null },
      (c: CoverSpec) => c.window,
      { sizeMm: [100, 100], offsetMm: [0, 0] },
    ],
  ])('sanitises %s', (_name, over, read, expected) => {
    expect(read(sanitiseCover(wrapCover(over as Partial<CoverSpec>), page))).toEqual(expected);
  });
});

describe('lab defaults', () => {
  it.each([
    ['photo_wrap', true, 'wrap'],
    ['photo_wrap', false, 'wrap'],
    ['material_with_window', true, 'window'],
    ['material_with_window', false, null],
    ['printed_panel', true, 'front_panel'],
  ] as const)('maps %s (printable %s) to %s', (kind, printable, mode) => {
    expect(coverModeForLabCover(kind, printable)).toBe(mode);
    expect(allowedCoverModes({ kind, printable })).toEqual(mode ? [mode] : []);
  });

  it('allows every mode without a lab cover option', () => {
    expect(allowedCoverModes(null)).toEqual(['wrap', 'front_panel', 'window']);
  });

  it('takes catalog measurements only for the mode the lab makes', () => {
    const spec = {
      cover: {
        kind: 'photo_wrap',
        printable: true,
        coverType: 'layflat_photo' as const,
        wrapMm: 18,
        panelMm: [305, 305] as [number, number],
      },
    };
    const profile = {
      spineTableMm: [
        [20, 8],
        [40, 12],
      ] as Array<[number, number]>,
    };
    const wrap = coverOptionsForMode(album(), 'wrap', { profile, spec });
    expect(wrap).toMatchObject({
      type: 'layflat_photo',
      panelMm: [305, 305],
      wrapMm: 18,
      hingeMm: 8,
      spineWidthMm: 12,
      bleedMm: 0,
      safeMm: 0,
      fromCatalog: true,
    });
    const window = coverOptionsForMode(album({ pageDimensions: { widthMm: 300, heightMm: 240 } }), 'window', { spec });
    expect(window).toMatchObject({ type: 'hardcover_wrap', panelMm: null, wrapMm: 0, bleedMm: 5, safeMm: 10, fromCatalog: false });
    expect(window.window).toEqual({ sizeMm: [100, 80], offsetMm: [100, 80] });
    const fresh = newCover(album(), wrap);
    expect(fresh.geometryMm.trimRectMm).toEqual(r(18, 18, 622, 305));
  });
});

describe('faces for the book preview', () => {
  it('shows a window cover as its whole board and a wrap cover as two faces', () => {
    const window = wrapCover({ mode: 'window', panelMm: null, wrapMm: 0, bleedMm: 5, window: { sizeMm: [100, 80], offsetMm: [20, 30] } });
    const wg = buildCoverGeometry('window', [300, 300], 0, 0, 5, window.window);
    expect(coverFaces({ ...window, geometryMm: wg })).toEqual({ front: r(-15, -25, 140, 140), back: null, materialHex: '#2B2118' });
    const faces = coverFaces(wrapCover());
    expect([faces.front, faces.back]).toEqual([r(327.4, 15, 300, 300), r(15, 15, 300, 300)]);
    expect([coverSpineThickness(wrapCover()), coverSpineThickness(window), coverSpineThickness(null)]).toEqual([12.4, null, null]);
  });
});

describe('spine width', () => {
  const profile = {
    spineTableMm: [
      [20, 8],
      [40, 12],
      [60, 16],
    ] as Array<[number, number]>,
  };
  it.each([
    [30, 10],
    [20, 8],
    [10, 8],
    [70, 16],
    [33, 10.6],
  ])('a profile table gives %i pages a spine of %f', (pages, spine) => {
    expect(spineFromProfileTable(profile, pages)).toBe(spine);
  });

  it('has no profile spine without a table', () => {
    expect(spineFromProfileTable({ spineTableMm: [] }, 30)).toBeNull();
    expect(spineFromProfileTable(null, 30)).toBeNull();
  });

  const formula = { kind: 'formula' as const, boardMm: 4, allowanceMm: 1, roundToMm: 0.5 };
  it.each([
    ['formula, 41 pages', formula, 0.3, 41, 11.5],
    ['formula exactly on a step', { ...formula, allowanceMm: 1.2 }, 0.3, 41, 11.5],
    [
      'step in sheets, 24 pages',
      {
        unit: 'sheets',
        mode: 'step',
        clamp: false,
        entries: [
          [10, 6],
          [20, 9],
        ] as Array<[number, number]>,
      },
      0,
      24,
      9,
    ],
    [
      'step clamped, 50 pages',
      {
        unit: 'sheets',
        mode: 'step',
        clamp: true,
        entries: [
          [10, 6],
          [20, 9],
        ] as Array<[number, number]>,
      },
      0,
      50,
      9,
    ],
    [
      'interpolated in pages',
      {
        unit: 'pages',
        mode: 'linear',
        clamp: false,
        entries: [
          [20, 8],
          [40, 12],
        ] as Array<[number, number]>,
      },
      0,
      33,
      10.6,
    ],
    [
      'interpolated clamped below',
      {
        unit: 'pages',
        mode: 'linear',
        clamp: true,
        entries: [
          [20, 8.04],
          [40, 12],
        ] as Array<[number, number]>,
      },
      0,
      10,
      8,
    ],
  ])('%s', (_name, rule, caliper, pages, spine) => {
    expect(spineFromCatalogRule(rule, caliper, pages)).toBe(spine);
  });

  it('reports a page count outside a rule without clamp', () => {
    const rule = {
      unit: 'sheets',
      mode: 'step',
      clamp: false,
      entries: [
        [10, 6],
        [20, 9],
      ] as Array<[number, number]>,
    };
    expect(() => spineFromCatalogRule(rule, 0, 50)).toThrow(new SpineOutOfRangeError(50));
    expect(() => spineFromCatalogRule(rule, 0, 50)).toThrow('50 pages is outside the spine rule');
    expect(spineOrNone(rule, 0, 50)).toBeNull();
    expect(spineOrNone({ entries: [] }, 0, 50)).toBeNull();
  });

  it('updates an auto wrap spine from the lab and moves the front, keeping an equal spine as the same album', () => {
    const text = el('t', 400, 100, 100, 40, { kind: 'text' });
    const cover = wrapCover({
      spineMode: 'auto',
      spineWidthMm: 12,
      geometryMm: buildCoverGeometry('wrap', [300, 300], 12, 15, 0, null),
      elements: [text],
    });
    const spec = { spine: { kind: 'formula' as const, boardMm: 4, allowanceMm: 1, roundToMm: 0.5 }, sheetCaliperMm: 0.3 };
    const a = { ...album({ pageCount: 41 }), cover };
    const next = applyAutoSpine(a, null, spec);
    expect((next.cover as CoverSpec).spineWidthMm).toBe(11.5);
    expect((next.cover as CoverSpec).elements[0].xMm).toBe(399.5);
    expect(next.updatedAtIso).toBe('before');
    const same = { ...a, cover: { ...cover, spineWidthMm: 11.5004 } };
    expect(applyAutoSpine(same, null, spec)).toBe(same);
    const manual = { ...a, cover: { ...cover, spineMode: 'manual' as const } };
    expect(applyAutoSpine(manual, null, spec)).toBe(manual);
    expect((applyAutoSpine(manual, null, spec, true).cover as CoverSpec).spineMode).toBe('manual');
  });
});

describe('cover re-flow', () => {
  const old = wrapCover({ spineWidthMm: 10, hingeMm: 0, geometryMm: buildCoverGeometry('wrap', [300, 300], 10, 15, 0, null) });
  const wider = buildCoverGeometry('wrap', [300, 300], 20, 15, 0, null);

  it.each([
    ['back', el('b', 50, 50, 100, 40), 'back'],
    ['front', el('f', 400, 50, 100, 40), 'front'],
    ['spine', el('s', 316, 50, 8, 200), 'spine'],
    ['spanning', el('x', 200, 50, 300, 40), 'spanning'],
    ['quarter-turned text on the spine', el('t', 220, 100, 200, 8, { kind: 'text', rotationDeg: 90 }), 'spine'],
    ['quarter-turned text centred off the spine', el('t', 100, 100, 200, 8, { kind: 'text', rotationDeg: 90 }), 'back'],
  ])('zones an element on the %s', (_name, e, zone) => {
    expect(coverElementZone(e, old.geometryMm.spineRect)).toBe(zone);
  });

  it('keeps the back, moves the front by the spine change and widens a spanning box by the canvas change', () => {
    const cover = { ...old, elements: [el('b', 50, 50, 100, 40), el('f', 400, 50, 100, 40), el('x', 200, 50, 300, 40)] };
    const next = reflowCoverElements(cover, wider, 10);
    expect(next.elements.map((e) => [e.xMm, e.widthMm])).toEqual([
      [50, 100],
      [410, 100],
      [200, 310],
    ]);
    expect(next.elements[0]).toBe(cover.elements[0]);
    expect(next.spineWidthMm).toBe(20);
    expect(reflowCoverElements(old, old.geometryMm, 0)).toBe(old);
  });

  it('re-fits an ungrouped spine title to the new thickness and shrinks its auto-fitted font', () => {
    const title = el('t', 215, 100, 210, 8, { kind: 'text', rotationDeg: 90, style: { autoFit: true, lineHeight: 1.2, fontSizePt: 18 } });
    const cover = {
      ...wrapCover({ spineWidthMm: 10, geometryMm: buildCoverGeometry('wrap', [300, 300], 10, 15, 0, null) }),
      elements: [title],
    };
    const thinner = buildCoverGeometry('wrap', [300, 300], 6, 15, 0, null);
    const out = reflowCoverElements(cover, thinner, -4, { spineSafeMm: 1 })!.elements[0];
    expect(out).toMatchObject({ widthMm: 210, heightMm: 4, xMm: roundMm3(315 + 3 - 105), yMm: 102 });
    expect((out.style as { fontSizePt: number }).fontSizePt).toBe(spineTitleFontSize(4, 1.2, 18));
    expect((out.style as { fontSizePt: number }).fontSizePt).toBeLessThan(18);
  });

  it('moves a group with its largest member even when a small member lies on the spine', () => {
    const cover = { ...old, elements: [el('big', 400, 50, 100, 100, { groupId: 'g' }), el('tiny', 318, 50, 4, 4, { groupId: 'g' })] };
    const next = reflowCoverElements(cover, wider, 10);
    expect(next.elements.map((e) => e.xMm)).toEqual([410, 328]);
  });

  it('makes a full-bleed photo fill the new front board with its wrap on switching from front panel to wrap', () => {
    const fg = buildCoverGeometry('front_panel', [300, 300], 0, 0, 5, null);
    const panel = wrapCover({
      mode: 'front_panel',
      wrapMm: 0,
      hingeMm: 0,
      bleedMm: 5,
      geometryMm: fg,
      elements: [el('p', 0, 0, 310, 310, { kind: 'image' })],
    });
    const wrap = wrapCover();
    const next = reflowCoverForMeasurements(panel, wrap);
    expect(next.elements[0]).toMatchObject(r(327.4, 0, 315, 330));
  });

  it('follows a page resize with the boards and takes the lab spine of an auto cover', () => {
    const photo = el('p', 327.4, 0, 315, 330, { kind: 'image' });
    const text = el('t', 50, 50, 100, 40);
    const cover = wrapCover({ panelMm: null, spineMode: 'auto', elements: [photo, text] });
    const next = resizeCover(cover, page, { widthMm: 200, heightMm: 200 }, { spineWidthMm: 8 })!;
    expect(next.geometryMm.backRect).toEqual(r(15, 15, 200, 200));
    expect(next.spineWidthMm).toBe(8);
    expect(next.elements[0]).toMatchObject(r(223, 0, 215, 230));
    expect(next.elements[1]).toMatchObject({ xMm: roundMm3(15 + 35 * (200 / 300)), widthMm: roundMm3(100 * (200 / 300)) });
    expect(resizeCover(cover, page, { ...page })).toBe(cover);
    expect(resizeCover(null, page, page)).toBeNull();
  });
});

describe('spine title sizes', () => {
  it.each([
    [10, 1, 8],
    [0.1, 2, 0.1],
    [3, 1, 1],
  ])('a %f mm spine with %f mm safe inset gives a %f mm thick title', (spine, safe, thickness) => {
    expect(spineTitleThickness(spine, safe)).toBe(thickness);
  });

  it.each([
    [8, 1.2, 40, 15.1],
    [8, 1.2, 12, 12],
    [0.1, 1.2, 40, 1],
  ])('a %f mm title with line height %f and cap %f pt takes %f pt', (t, lh, cap, pt) => {
    expect(spineTitleFontSize(t, lh, cap)).toBe(pt);
  });

  it('caps the title size by the page width and places the box on the spine', () => {
    expect([spineTitleMaxSize(100), spineTitleMaxSize(300)]).toEqual([10, 18]);
    expect(spineTitleRect(r(315, 15, 10, 300), 1, 'bottom_to_top')).toEqual({
      xMm: 200,
      yMm: 161,
      widthMm: 240,
      heightMm: 8,
      rotationDeg: 270,
    });
    expect(spineTitleRect(r(315, 15, 10, 300), 1, null).rotationDeg).toBe(90);
  });
});

function roundMm3(v: number) {
  return Math.round(v * 1000) / 1000;
}

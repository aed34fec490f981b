import { describe, expect, it } from 'vitest';
import { builtInAlbumSizes, defaultAlbumSettings, spreadGeometryFromSettings, type AlbumSettings } from '../album';
import {
  allTemplates,
  extendedTemplates,
  pageGroupTemplates,
  standardTemplates,
  centredCoverCrop,
  classifySpreadStyle,
  computeEffectiveDpi,
  crossesFold,
  isSinglePageTemplate,
  resolveRegionFrame,
  resolveConstraints,
  templateById,
  templatesForPage,
  validateLayout,
  type LayoutPhoto,
  type LayoutTemplate,
  type PlacementSlot,
  type TemplateRegion,
} from './index';

const square = spreadGeometryFromSettings({
  pageDimensions: { widthMm: 100, heightMm: 100 },
  bleed: { topMm: 3, bottomMm: 3, outerMm: 3 },
  safeArea: { topMm: 0, bottomMm: 0, outerMm: 0 },
  gutter: { widthMm: 0 },
});
const region = (over: Partial<TemplateRegion>): TemplateRegion => ({
  slotIndex: 0,
  anchorZone: 'left_safe',
  normRect: { x: 0, y: 0, width: 1, height: 1 },
  role: 'equal',
  ...over,
});

describe('template catalogue', () => {
  it('has 97 standard, 117 extended and 129 templates in all, with unique ids that name their photo count', () => {
    expect(standardTemplates()).toHaveLength(97);
    expect(extendedTemplates()).toHaveLength(117);
    expect(pageGroupTemplates()).toHaveLength(12);
    expect(new Set(allTemplates().map((t) => t.id)).size).toBe(129);
    for (const t of allTemplates()) {
      expect(t.id).toMatch(new RegExp(`^(tpl|ed|tpl_page)_${t.photoCount}_`));
      expect(t.regions.map((r) => r.slotIndex)).toEqual(t.regions.map((_, i) => i));
      if (t.heroSlotIndex !== undefined) expect(t.heroSlotIndex).toBeLessThan(t.photoCount);
      if (t.family === 'panoramic') expect(t.supportedOrientations).toEqual(['horizontal', 'square']);
    }
  });

  it('has the flags the catalogue table gives', () => {
    const fullBleed = [
      'tpl_1_left_full_bleed',
      'tpl_1_panoramic_full_spread_bleed',
      'tpl_2_hero_bleed_and_accent',
      'tpl_3_two_left_plus_hero_bleed_right',
      'ed_1_offset_magazine_hero',
      'ed_2_bleed_hero_detail',
      'ed_2_full_bleed_diptych',
      'ed_3_hero_left_pair_right',
      'ed_4_hero_accent_triptych',
      'ed_3_hero_left_columns_right',
      'ed_3_hero_left_mixed_right',
      'ed_3_mixed_left_hero_right',
    ];
    const gutter = [
      'tpl_1_panoramic_full_spread_safe',
      'tpl_1_panoramic_full_spread_bleed',
      'tpl_8_panoramic_header_plus_seven',
      'tpl_11_panoramic_banner_plus_ten',
      'ed_1_cinematic_band',
      'ed_1_fine_art_centered',
      'ed_1_offset_magazine_hero',
      'ed_3_triptych_band',
    ];
    const noRight = [
      'tpl_1_safe_centered_intrinsic',
      'tpl_1_safe_centered_fill',
      'tpl_1_left_full_bleed',
      'tpl_1_editorial_whitespace',
      'tpl_1_panoramic_single_page',
      'tpl_2_equal_vertical_columns',
      'tpl_2_equal_horizontal_split',
      'tpl_2_asymmetric_split',
      'tpl_3_equal_columns',
      'tpl_3_horizontal_rows',
      'tpl_4_grid_2x2_single_page',
      ...pageGroupTemplates().map((t) => t.id),
    ];
    const heroAspect: Record<string, number> = {
      tpl_1_panoramic_single_page: 1.6,
      tpl_1_panoramic_full_spread_safe: 1.7,
      tpl_1_panoramic_full_spread_bleed: 1.6,
      tpl_2_panoramic_plus_supporting: 1.6,
      tpl_3_panoramic_plus_two_supporting: 1.6,
      tpl_4_panoramic_plus_three_supporting: 1.6,
      tpl_8_panoramic_header_plus_seven: 1.8,
      tpl_11_panoramic_banner_plus_ten: 1.8,
      ed_1_cinematic_band: 1.6,
    };
    for (const t of allTemplates()) {
      expect([t.id, t.usesFullBleed]).toEqual([t.id, fullBleed.includes(t.id)]);
      expect([t.id, t.crossesGutter]).toEqual([t.id, gutter.includes(t.id)]);
      expect([t.id, t.requiresRightPage]).toEqual([t.id, !noRight.includes(t.id)]);
      expect([t.id, t.minHeroAspectRatio]).toEqual([t.id, heroAspect[t.id]]);
    }
  });

  it('keeps the telling rows exactly', () => {
    const t = (id: string) => templateById(id) ?? (pageGroupTemplates().find((x) => x.id === id) as LayoutTemplate);
    expect(t('tpl_1_editorial_whitespace').regions).toEqual([
      {
        slotIndex: 0,
        anchorZone: 'left_safe',
        normRect: { x: 0.14, y: 0.14, width: 0.72, height: 0.72 },
        role: 'hero',
        fitIntrinsicAspectRatio: true,
      },
    ]);
    expect(t('tpl_2_hero_safe_and_accent').regions[1].normRect).toEqual({ x: 0.18, y: 0.18, width: 0.64, height: 0.64 });
    const header = t('tpl_8_panoramic_header_plus_seven');
    expect(header.regions[0]).toMatchObject({
      anchorZone: 'spread_safe',
      normRect: { x: 0, y: 0, width: 1, height: 0.4 },
      insetEdges: { bottom: true },
      role: 'hero',
      preferredOrientation: 'panorama',
      preferredAspectRatio: 2.6,
    });
    expect(header.regions.slice(1, 5).map((r) => [r.anchorZone, r.gridTrack, r.insetEdges])).toEqual([
      ['left_safe', { colIndex: 0, colCount: 2, rowIndex: 0, rowCount: 2 }, { top: true }],
      ['left_safe', { colIndex: 1, colCount: 2, rowIndex: 0, rowCount: 2 }, { top: true }],
      ['left_safe', { colIndex: 0, colCount: 2, rowIndex: 1, rowCount: 2 }, { top: true }],
      ['left_safe', { colIndex: 1, colCount: 2, rowIndex: 1, rowCount: 2 }, { top: true }],
    ]);
    expect(header.regions.slice(5).map((r) => r.gridTrack)).toEqual([0, 1, 2].map((colIndex) => ({ colIndex, colCount: 3 })));
    expect(header).toMatchObject({ heroSlotIndex: 0, minFrameSizeMm: 50, intentionalAsymmetry: true });
    expect(t('tpl_page_3_hero_left_pair').regions.map((r) => [r.normRect, r.insetEdges, r.role])).toEqual([
      [{ x: 0, y: 0, width: 0.6, height: 1 }, { right: true }, 'hero'],
      [{ x: 0.6, y: 0, width: 0.4, height: 1 }, { left: true }, 'supporting'],
      [{ x: 0.6, y: 0, width: 0.4, height: 1 }, { left: true }, 'supporting'],
    ]);
    expect(t('tpl_5_grid_two_by_two_plus_page_hero')).toMatchObject({
      heroSlotIndex: 4,
      minFrameSizeMm: 90,
      tags: ['balanced', 'structured', 'layered'],
    });
    expect(t('ed_1_cinematic_band').regions[0].normRect).toEqual({ x: 0, y: 0.17, width: 1, height: 0.66 });
    expect(t('ed_2_gallery_pair').regions.map((r) => r.fitIntrinsicAspectRatio)).toEqual([true, true]);
    expect(t('tpl_1_safe_centered_intrinsic')).toMatchObject({
      minFrameSizeMm: 35,
      heroSlotIndex: 0,
      tags: ['minimal', 'classic', 'crop-free'],
    });
  });

  it('follows the ids of the designed templates', () => {
    const cols = (id: string, zone: string) =>
      new Set(
        templateById(id)
          ?.regions.filter((r) => r.anchorZone === zone)
          .map((r) => r.gridTrack?.colCount),
      );
    expect(cols('tpl_6_grid_three_columns_per_page', 'left_safe')).toEqual(new Set([3]));
    expect(cols('tpl_6_grid_three_columns_per_page', 'right_safe')).toEqual(new Set([3]));
    const perPage = (id: string) =>
      ['left_safe', 'right_safe'].map((z) => templateById(id)?.regions.filter((r) => r.anchorZone === z).length);
    expect(perPage('tpl_8_grid_two_by_two_per_page')).toEqual([4, 4]);
    expect(perPage('tpl_10_grid_five_per_page')).toEqual([5, 5]);
    expect(perPage('tpl_12_grid_three_by_two_per_page')).toEqual([6, 6]);
    expect(perPage('tpl_9_grid_four_plus_five')).toEqual([4, 5]);
    expect(perPage('tpl_11_grid_four_plus_seven')).toEqual([4, 7]);
    expect(perPage('tpl_7_grid_four_plus_three')).toEqual([4, 3]);
  });
});

describe('region frames', () => {
  it.each([
    [
      '2×2 grid cell 0',
      region({ gridTrack: { colIndex: 0, colCount: 2, rowIndex: 0, rowCount: 2 } }),
      undefined,
      { xMm: 0, yMm: 0, widthMm: 47, heightMm: 47 },
    ],
    [
      '2×2 grid cell 3',
      region({ gridTrack: { colIndex: 1, colCount: 2, rowIndex: 1, rowCount: 2 } }),
      undefined,
      { xMm: 53, yMm: 53, widthMm: 47, heightMm: 47 },
    ],
    [
      'top and bottom insets',
      region({ insetEdges: { top: true, bottom: true } }),
      undefined,
      { xMm: 0, yMm: 3, widthMm: 100, heightMm: 94 },
    ],
    [
      'intrinsic fit of a 3:2 photo',
      region({ fitIntrinsicAspectRatio: true }),
      1.5,
      { xMm: 0, yMm: 16.667, widthMm: 100, heightMm: 66.667 },
    ],
    [
      'intrinsic fit without a photo',
      region({ fitIntrinsicAspectRatio: true }),
      undefined,
      { xMm: 0, yMm: 0, widthMm: 100, heightMm: 100 },
    ],
    ['spread bleed', region({ anchorZone: 'spread_bleed' }), undefined, { xMm: -3, yMm: -3, widthMm: 206, heightMm: 106 }],
    ['right bleed', region({ anchorZone: 'right_bleed' }), undefined, { xMm: 100, yMm: -3, widthMm: 103, heightMm: 106 }],
  ])('%s', (_, r, aspect, expected) => {
    expect(resolveRegionFrame(r, square, 6, aspect)).toEqual(expected);
  });

  it('classifies coverage 0.9 and above, or any bleed region, as tight', () => {
    const band = { regions: [region({ anchorZone: 'spread_safe', normRect: { x: 0, y: 0.17, width: 1, height: 0.66 } })] };
    expect(classifySpreadStyle(band)).toBe('airy');
    expect(
      classifySpreadStyle({ regions: [region({ anchorZone: 'left_bleed', normRect: { x: 0.4, y: 0.4, width: 0.1, height: 0.1 } })] }),
    ).toBe('tight');
    expect(templateById('tpl_2_side_by_side_pages')?.spreadStyle).toBe('tight');
    expect(templateById('tpl_1_safe_centered_fill')?.spreadStyle).toBe('airy');
  });

  it('brings the page set to either page', () => {
    const left = templatesForPage('left');
    const right = templatesForPage('right');
    expect(left.length).toBe(extendedTemplates().filter(isSinglePageTemplate).length + 12);
    expect(left.every((t) => t.regions.every((r) => r.anchorZone.startsWith('left')))).toBe(true);
    expect(right.every((t) => t.requiresRightPage && t.regions.every((r) => r.anchorZone.startsWith('right')))).toBe(true);
    const pair = right.find((t) => t.id === 'tpl_page_3_hero_left_pair') as LayoutTemplate;
    expect(pair.regions.map((r) => [r.normRect.x, r.insetEdges])).toEqual([
      [0.4, { left: true }],
      [0, { right: true }],
      [0, { right: true }],
    ]);
  });
});

// Every template, laid out in its own order with 3:2 photos, passes the placement check on
// several album shapes, with and without a right page where it needs none.
const albums: [string, AlbumSettings][] = [
  ['default', defaultAlbumSettings],
  ...builtInAlbumSizes
    .filter((s) => ['25x25_cm_square', '20x30_cm_vertical', '30x20_cm_horizontal'].includes(s.id))
    .map((s): [string, AlbumSettings] => [
      s.id,
      {
        ...defaultAlbumSettings,
        pageDimensions: { widthMm: s.widthMm, heightMm: s.heightMm },
        bleed: { topMm: s.bleedMm, bottomMm: s.bleedMm, outerMm: s.bleedMm },
        safeArea: { topMm: s.safeMm, bottomMm: s.safeMm, outerMm: s.safeMm },
        gutter: { widthMm: s.gutterMm },
      },
    ]),
];

function naturalSlots(t: LayoutTemplate, g: ReturnType<typeof spreadGeometryFromSettings>, photos: LayoutPhoto[]): PlacementSlot[] {
  return t.regions.map((r, i) => {
    const p = photos[i];
    const f = resolveRegionFrame(r, g, 6, p.aspectRatio);
    const crop = centredCoverCrop(p, f.widthMm, f.heightMm);
    return {
      photoId: p.id,
      slotIndex: i,
      x: f.xMm,
      y: f.yMm,
      width: f.widthMm,
      height: f.heightMm,
      crop,
      rotation: 0,
      zIndex: i,
      anchorZone: r.anchorZone,
      crossesGutter: crossesFold(f, g),
      effectiveDpi: computeEffectiveDpi(crop.visiblePixelRect.widthPx, crop.visiblePixelRect.heightPx, f.widthMm, f.heightMm),
      fitMode: 'fill',
    };
  });
}

describe.each(albums)('every template on the %s album', (_, settings) => {
  const g = spreadGeometryFromSettings(settings);
  const photos: LayoutPhoto[] = Array.from({ length: 12 }, (_, i) => ({
    id: `p${i}`,
    width: i % 3 === 2 ? 4000 : 6000,
    height: i % 3 === 2 ? 6000 : 4000,
    aspectRatio: i % 3 === 2 ? 0.666667 : 1.5,
    orientation: 'landscape',
    minEffectiveDpi: 250,
  }));
  const byId = new Map(photos.map((p) => [p.id, p]));
  it.each(allTemplates().map((t) => [t.id, t] as const))('%s validates', (_, t) => {
    const slots = naturalSlots(t, g, photos);
    const check = validateLayout(slots, t.usesFullBleed, byId, g, resolveConstraints({ hasRightPage: true }));
    expect(check.issues).toEqual([]);
    if (!t.requiresRightPage) {
      expect(validateLayout(slots, t.usesFullBleed, byId, g, resolveConstraints({ hasRightPage: false })).issues).toEqual([]);
    }
  });
  it.each(['left', 'right'] as const)('every template of the %s page set validates', (side) => {
    const failing = templatesForPage(side).filter(
      (t) => !validateLayout(naturalSlots(t, g, photos), t.usesFullBleed, byId, g, resolveConstraints({ hasRightPage: true })).valid,
    );
    expect(failing.map((t) => t.id)).toEqual([]);
  });
});

// The designed frames keep to what their templates promise on the default square album: the
// hero frame is the largest, and a frame meant for a portrait, landscape or panorama photo has
// that shape (a frame filling its whole zone takes the page's shape and is left out).
describe('frame shapes on the default album', () => {
  const g = spreadGeometryFromSettings(defaultAlbumSettings);
  const templates = [...allTemplates(), ...templatesForPage('right')];
  const shapeOk = { portrait: (a: number) => a < 0.92, landscape: (a: number) => a > 1.08, panorama: (a: number) => a >= 2 };
  it('gives the hero the largest frame', () => {
    const wrong = templates.filter((t) => {
      if (t.heroSlotIndex === undefined) return false;
      const areas = t.regions.map((r) => resolveRegionFrame(r, g, 6, 1.5)).map((f) => f.widthMm * f.heightMm);
      return areas.some((a) => a > areas[t.heroSlotIndex as number] + 1);
    });
    expect(wrong.map((t) => t.id)).toEqual([]);
  });
  it('shapes each frame for the photo it is meant for', () => {
    const wrong: string[] = [];
    for (const t of templates) {
      t.regions.forEach((r, i) => {
        const n = r.normRect;
        const wholeZone = !r.gridTrack && n.x === 0 && n.y === 0 && n.width === 1 && n.height === 1;
        if (!r.preferredOrientation || wholeZone || r.fitIntrinsicAspectRatio) return;
        const f = resolveRegionFrame(r, g, 6);
        if (!shapeOk[r.preferredOrientation](f.widthMm / f.heightMm))
          wrong.push(`${t.id} slot ${i}: ${r.preferredOrientation} in ${(f.widthMm / f.heightMm).toFixed(2)}`);
      });
    }
    expect(wrong).toEqual([]);
  });
});

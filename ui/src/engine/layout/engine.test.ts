import { describe, expect, it } from 'vitest';
import { defaultAlbumSettings, spreadGeometryFromSettings } from '../album';
import {
  centredCoverCrop,
  computeEffectiveDpi,
  extendedTemplates,
  crossesFold,
  generateLayoutCandidates,
  resolveConstraints,
  scoreLayout,
  templateById,
  templatesForPage,
  validateLayout,
  validatePlacementSlot,
  type LayoutPhoto,
  type LayoutPhotoInput,
  type LayoutTemplate,
  type PlacementSlot,
} from './index';

const g = spreadGeometryFromSettings(defaultAlbumSettings); // 300 × 300 pages, safe 12, gutter 10, bleed 3
const c = resolveConstraints({});
const photo = (id: string, width = 6000, height = 4000): LayoutPhoto => ({
  id,
  width,
  height,
  aspectRatio: width / height,
  orientation: 'landscape',
  minEffectiveDpi: 250,
});

/** A well-formed slot for a frame, filled with a centred cover crop. */
function slot(x: number, y: number, width: number, height: number, over: Partial<PlacementSlot> = {}, p = photo('a')): PlacementSlot {
  const crop = centredCoverCrop(p, width, height);
  const frame = { xMm: x, yMm: y, widthMm: width, heightMm: height };
  return {
    photoId: p.id,
    slotIndex: 0,
    x,
    y,
    width,
    height,
    crop,
    rotation: 0,
    zIndex: 0,
    anchorZone: 'left_safe',
    crossesGutter: crossesFold(frame, g),
    effectiveDpi: computeEffectiveDpi(crop.visiblePixelRect.widthPx, crop.visiblePixelRect.heightPx, width, height),
    fitMode: 'fill',
    ...over,
  };
}
const issues = (s: PlacementSlot, constraints = c, bleed = false) => validatePlacementSlot(s, photo(s.photoId), g, constraints, bleed);

describe('centred cover crop and resolution', () => {
  it('crops a 6000 × 4000 photo into a square frame', () => {
    const crop = centredCoverCrop({ width: 6000, height: 4000 }, 100, 100);
    expect(crop).toMatchObject({
      scale: 1.5,
      cropOffsetX: 0.166667,
      cropOffsetY: 0,
      croppedAreaRatio: 0.333333,
      visibleSourceRect: { x: 0.166667, y: 0, width: 0.666667, height: 1 },
    });
    expect(computeEffectiveDpi(crop.visiblePixelRect.widthPx, crop.visiblePixelRect.heightPx, 100, 100)).toBe(1016);
  });
  it('shows the whole photo when the proportions agree, and refuses sizes that are not finite and positive', () => {
    expect(centredCoverCrop({ width: 3000, height: 2000 }, 150, 100)).toMatchObject({
      scale: 1,
      croppedAreaRatio: 0,
      visibleSourceRect: { x: 0, y: 0, width: 1, height: 1 },
    });
    expect(() => centredCoverCrop({ width: NaN, height: 2000 }, 150, 100)).toThrow(RangeError);
    expect(() => centredCoverCrop({ width: 3000, height: 2000 }, 0, 100)).toThrow(RangeError);
    expect(computeEffectiveDpi(100, 100, 0, 10)).toBe(0);
  });
});

describe('placement slot issues', () => {
  const ok = slot(20, 20, 100, 80);
  const badCrop = { ...ok.crop, scale: 0.5 };
  it.each<[string, PlacementSlot, object, string]>([
    ['NON_FINITE_COORDINATE', { ...ok, x: NaN }, {}, 'Placement slot 0 ("a") has non-finite coordinates.'],
    ['NON_POSITIVE_DIMENSION', { ...ok, width: 0 }, {}, 'Placement slot 0 ("a") has non-positive physical dimensions (0x80 mm).'],
    [
      'BELOW_MIN_PHOTO_SIZE',
      slot(20, 20, 34.97, 80),
      {},
      'Placement slot 0 (34.97x80 mm) is smaller than minimum allowed size (35x35 mm).',
    ],
    ['OUTSIDE_ANCHOR_ZONE', slot(5, 20, 100, 80), {}, 'Placement slot 0 exceeds its left_safe anchor zone (12,12 283x276 mm).'],
    [
      'OUTSIDE_ALLOWED_BOUNDS',
      slot(320, 20, 100, 80, { anchorZone: 'right_safe' }),
      { hasRightPage: false },
      'Placement slot 0 uses right_safe but the spread has no right page.',
    ],
    [
      'BLEED_NOT_ALLOWED',
      slot(-3, -3, 100, 80, { anchorZone: 'left_bleed' }),
      {},
      'Placement slot 0 uses left_bleed while full bleed is disabled or not declared by the template.',
    ],
    [
      'SAFE_AREA_VIOLATION',
      slot(12, 250, 100, 80, { anchorZone: 'spread_safe' }),
      {},
      'Non-bleed placement slot 0 violates Safe Area margins.',
    ],
    ['SAFE_AREA_VIOLATION', slot(195.5, 20, 100, 80), {}, 'Single-page placement slot 0 intrudes 0.5 mm into the center binding gutter.'],
    [
      'UNALLOWED_GUTTER_INTRUSION',
      slot(250, 20, 100, 80, { anchorZone: 'spread_safe' }),
      { allowGutterCross: false },
      'Placement slot 0 crosses the center fold while allowGutterCross is false.',
    ],
    ['INVALID_CROP_BOUNDS', { ...ok, crop: badCrop }, {}, 'Placement slot 0 has invalid normalized crop parameters.'],
    [
      'ASPECT_RATIO_STRETCH_DISTORTION',
      { ...ok, crop: centredCoverCrop(photo('a'), 100, 100) },
      {},
      'Placement slot 0 stretches photo aspect ratio (visiblePixelAspect=1.0000 vs slotAspect=1.2500).',
    ],
    [
      'OUTSIDE_ALLOWED_BOUNDS',
      slot(12, -5, 100, 80, { anchorZone: 'spread_safe' }),
      {},
      'Placement slot 0 exceeds outer allowed bounds (0,0 600x300 mm).',
    ],
    [
      'ASPECT_RATIO_STRETCH_DISTORTION',
      { ...ok, crop: { ...ok.crop, targetAspectRatio: 1 } },
      {},
      'Placement slot 0 targetAspectRatio (1.0000) does not match physical slot aspect (1.2500).',
    ],
    [
      'ASPECT_RATIO_STRETCH_DISTORTION',
      { ...ok, crop: { ...ok.crop, sourceAspectRatio: 1.2 } },
      {},
      'Placement slot 0 sourceAspectRatio (1.2000) does not match photo aspect (1.5000).',
    ],
    [
      'ASPECT_RATIO_STRETCH_DISTORTION',
      { ...ok, crop: { ...ok.crop, visibleSourceRect: { ...ok.crop.visibleSourceRect, width: 0.75 } } },
      {},
      'Placement slot 0 visibleSourceRect aspect (1.1250) does not match physical slot aspect (1.2500).',
    ],
    [
      'INVALID_CROP_BOUNDS',
      { ...ok, crop: { ...ok.crop, visiblePixelRect: { ...ok.crop.visiblePixelRect, xPx: 2000 } } },
      {},
      'Placement slot 0 visible pixel rectangle exceeds source dimensions (6000x4000 px).',
    ],
    [
      'INVALID_CROP_BOUNDS',
      { ...ok, crop: { ...ok.crop, croppedAreaRatio: 0.3 } },
      {},
      'Placement slot 0 croppedAreaRatio (0.3000) does not match normalized visible area (0.1667).',
    ],
    [
      'EFFECTIVE_DPI_MISMATCH',
      { ...ok, effectiveDpi: 300 },
      {},
      `Placement slot 0 effective DPI (300) does not match crop/physical size (${ok.effectiveDpi}).`,
    ],
    ['EFFECTIVE_DPI_MISMATCH', { ...ok, effectiveDpi: -1 }, {}, 'Placement slot 0 has a non-finite or negative effective DPI.'],
  ])('%s', (code, s, constraints, message) => {
    const found = issues(s, resolveConstraints(constraints));
    expect(found).toContainEqual({ code, photoId: 'a', message });
  });

  it('passes a well-formed slot and one 34.99 mm wide against a minimum of 35 mm', () => {
    expect(issues(ok)).toEqual([]);
    expect(issues(slot(20, 20, 34.99, 80))).toEqual([]);
  });

  it('stops at a non-finite coordinate with exactly one issue', () => {
    expect(issues({ ...ok, x: NaN, crop: badCrop, effectiveDpi: NaN })).toHaveLength(1);
  });

  it('lets a spread zone cross the fold when allowed and never a page zone', () => {
    const across = slot(250, 20, 100, 80, { anchorZone: 'spread_safe' });
    expect(issues(across).map((i) => i.code)).not.toContain('UNALLOWED_GUTTER_INTRUSION');
    const fromPage = slot(250, 20, 100, 80);
    expect(issues(fromPage)).toContainEqual({
      code: 'UNALLOWED_GUTTER_INTRUSION',
      photoId: 'a',
      message: 'Placement slot 0 crosses the center fold from a non-spread anchor zone (left_safe).',
    });
    expect(issues(slot(12, 20, 100, 80, { anchorZone: 'spread_safe' }), resolveConstraints({ hasRightPage: false }))).toContainEqual({
      code: 'OUTSIDE_ALLOWED_BOUNDS',
      photoId: 'a',
      message: 'Placement slot 0 uses spread_safe but the spread has no right page.',
    });
  });

  it('finds duplicate photos and overlaps, but not frames that share an edge or touch within 0.02 mm', () => {
    const photos = new Map([
      ['a', photo('a')],
      ['b', photo('b')],
    ]);
    const b = (x: number) => ({ ...slot(x, 20, 80, 80, {}, photo('b')), slotIndex: 1 });
    const a = slot(20, 20, 80, 80);
    expect(validateLayout([a, b(100)], false, photos, g, c).valid).toBe(true);
    expect(validateLayout([a, b(99.98)], false, photos, g, c).valid).toBe(true);
    const overlapping = validateLayout([a, b(90)], false, photos, g, c);
    expect(overlapping.issues).toEqual([
      { code: 'PLACEMENT_OVERLAP', photoId: 'a<->b', message: 'Placements in slots 0 and 1 overlap by 800 mm^2.' },
    ]);
    expect(overlapping.boundingBoxMm).toEqual({ xMm: 20, yMm: 20, widthMm: 150, heightMm: 80 });
    const twice = validateLayout([a, { ...slot(120, 20, 80, 80), slotIndex: 1 }], false, photos, g, c);
    expect(twice.issues[0]).toEqual({
      code: 'DUPLICATE_PHOTO_ASSIGNMENT',
      photoId: 'a',
      message: 'Photo "a" is assigned to more than one placement slot.',
    });
    expect(validateLayout([], false, photos, g, c)).toEqual({
      valid: true,
      issues: [],
      boundingBoxMm: { xMm: 0, yMm: 0, widthMm: 0, heightMm: 0 },
    });
  });
});

describe('layout scoring', () => {
  const single = templateById('tpl_1_safe_centered_fill') as LayoutTemplate;
  const score = (t: LayoutTemplate, slots: PlacementSlot[], photos: LayoutPhoto[], constraints = c) =>
    scoreLayout(t, slots, new Map(photos.map((p) => [p.id, p])), g, constraints);

  it('gives 100 to an uncropped, well-sized frame covering 60 % of the safe area', () => {
    // 283 × 276 safe area; a 3:2 frame of 60 % of it, centred.
    const w = Math.sqrt(0.6 * 283 * 276 * 1.5);
    const h = w / 1.5;
    const p = photo('a', 9000, 6000);
    const s = slot(12 + (283 - w) / 2, 12 + (276 - h) / 2, w, h, {}, p);
    const result = score(templateById('tpl_2_equal_vertical_columns') as LayoutTemplate, [s], [p]);
    expect(result).toMatchObject({ totalScore: 100, unusedSpacePenalty: 0, cropPenalty: 0, compositionBalancePenalty: 0 });
  });

  it.each([
    ['a crop of 0.5 against 0.38', { croppedAreaRatio: 0.5 }, 'cropPenalty', 23.8],
    ['a portrait photo in a wide frame', { sourceAspectRatio: 0.667, targetAspectRatio: 1.5 }, 'aspectRatioMismatchPenalty', 19.35],
  ])('%s', (_, cropChange, key, expected) => {
    const p = { ...photo('a'), aspectRatio: (cropChange as { sourceAspectRatio?: number }).sourceAspectRatio ?? 1.5 };
    const s = slot(20, 20, 150, 100, {}, p);
    const result = score(single, [{ ...s, crop: { ...s.crop, ...cropChange } }], [p]);
    expect(result[key as 'cropPenalty']).toBeCloseTo(expected, 1);
  });

  it('warns with the crop share', () => {
    const s = slot(20, 20, 150, 100);
    expect(score(single, [{ ...s, crop: { ...s.crop, croppedAreaRatio: 0.5 } }], [photo('a')]).warnings).toContain(
      'Photo "a" in slot 0 crops 50.0% of image area (exceeds 38% threshold).',
    );
  });

  it('makes a matted slot score 0 while the raw score stays comparable', () => {
    const result = score(single, [{ ...slot(20, 20, 150, 100), matted: true }], [photo('a')]);
    expect(result.totalScore).toBe(0);
    expect(result.mattedFallbackPenalty).toBe(1000);
    expect(result.rawScore).toBeLessThan(-800);
  });

  it.each([
    [5, 2.5],
    [6.1, 0],
  ])('charges an uneven gap of %s mm with %s', (gap, penalty) => {
    const p = [photo('a'), photo('b')];
    const slots = [slot(20, 20, 100, 80, {}, p[0]), { ...slot(120 + gap, 20, 100, 80, {}, p[1]), slotIndex: 1 }];
    expect(score(single, slots, p).spacingConsistencyPenalty).toBe(penalty);
  });

  it('counts a cut face with confidence 0.5 and ignores one of 0.4', () => {
    const withFace = (confidence: number): LayoutPhoto => ({
      ...photo('a'),
      analysis: { faces: [{ id: 'f', rect: { x: 0.02, y: 0.3, width: 0.1, height: 0.15 }, confidence }] },
    });
    const s = slot(20, 20, 100, 100); // the square crop leaves the photo's outer sixths out
    expect(score(single, [s], [withFace(0.4)]).faceCutPenalty).toBe(0);
    const cut = score(single, [s], [withFace(0.5)]);
    expect(cut.faceCutPenalty).toBe(30);
    expect(cut.warnings).toContain('Face "f" in slot 0 is 100% outside the frame.');
  });
});

const photos = (n: number, extra: Partial<LayoutPhotoInput> = {}): LayoutPhotoInput[] =>
  Array.from({ length: n }, (_, i) => ({ id: `p${i}`, width: i % 3 === 2 ? 4000 : 6000, height: i % 3 === 2 ? 6000 : 4000, ...extra }));

describe('candidate generation refusals', () => {
  const run = (request: Parameters<typeof generateLayoutCandidates>[0]) => {
    const r = generateLayoutCandidates(request);
    return [r.errorCode, r.errorMessage];
  };
  it.each<[string, Parameters<typeof generateLayoutCandidates>[0], string, string]>([
    [
      'bad spacing',
      { photos: photos(1), albumSettings: defaultAlbumSettings, constraints: { spacingMm: -1 } },
      'INVALID_SPREAD_GEOMETRY',
      'Layout constraints contain invalid or non-positive physical dimensions.',
    ],
    [
      'max crop of 1',
      { photos: photos(1), albumSettings: defaultAlbumSettings, constraints: { maxCropRatio: 1 } },
      'INVALID_SPREAD_GEOMETRY',
      'Layout constraints contain invalid or non-positive physical dimensions.',
    ],
    [
      'NaN page',
      { photos: photos(1), albumSettings: { ...defaultAlbumSettings, pageDimensions: { widthMm: NaN, heightMm: 300 } } },
      'INVALID_SPREAD_GEOMETRY',
      'Album physical page dimensions must be positive and margins must be non-negative.',
    ],
    [
      'margins eat the page',
      { photos: photos(1), albumSettings: { ...defaultAlbumSettings, safeArea: { topMm: 150, bottomMm: 150, outerMm: 12 } } },
      'BLEED_SAFE_AREA_CONFLICT',
      'Safe area and gutter margins leave no usable page interior (283.0x0.0 mm).',
    ],
    [
      'nothing to lay out on',
      { photos: photos(1) },
      'INVALID_SPREAD_GEOMETRY',
      'A valid albumSettings or spreadGeometryMm must be provided.',
    ],
    [
      'inconsistent geometry',
      { photos: photos(1), spreadGeometryMm: { ...g, centerFoldXMm: 290 } },
      'INVALID_SPREAD_GEOMETRY',
      'Spread geometry contains non-finite, negative, or physically inconsistent trim/bleed/safe/gutter coordinates.',
    ],
    [
      'empty safe area',
      { photos: photos(1), spreadGeometryMm: { ...g, leftPageSafeRectMm: { ...g.leftPageSafeRectMm, widthMm: 0 } } },
      'BLEED_SAFE_AREA_CONFLICT',
      'Spread safe area rectangles have zero or negative width/height.',
    ],
    [
      'no photos',
      { photos: [], albumSettings: defaultAlbumSettings },
      'ZERO_PHOTOS',
      'At least 1 photo is required to generate layout candidates.',
    ],
    [
      'thirteen photos, the last one broken',
      { photos: [...photos(12), { id: 'x', width: NaN, height: 0 }], albumSettings: defaultAlbumSettings },
      'UNSUPPORTED_PHOTO_COUNT',
      'The layout engine supports 1 to 12 photos per request (received 13).',
    ],
    [
      'zero height',
      { photos: [{ id: 'a', width: 100, height: 0 }], albumSettings: defaultAlbumSettings },
      'INVALID_PHOTO_DIMENSIONS',
      'Photo at index 0 has invalid pixel dimensions (100x0).',
    ],
    [
      'blank id',
      { photos: [{ id: ' ', width: 100, height: 100 }], albumSettings: defaultAlbumSettings },
      'INVALID_PHOTO_DIMENSIONS',
      'Photo at index 0 has invalid pixel dimensions (100x100).',
    ],
    [
      'duplicate id',
      {
        photos: [
          { id: 'a', width: 100, height: 100 },
          { id: 'a', width: 100, height: 100 },
        ],
        albumSettings: defaultAlbumSettings,
      },
      'DUPLICATE_PHOTO_ID',
      'Photo id "a" appears more than once in the request.',
    ],
    [
      '100 × 1300 px',
      { photos: [{ id: 'a', width: 100, height: 1300 }], albumSettings: defaultAlbumSettings },
      'EXTREME_ASPECT_RATIO_UNSUPPORTED',
      'Photo "a" has an extreme aspect ratio (0.077) outside supported bounds [0.08, 12].',
    ],
    [
      'aspect 0.2 % off',
      { photos: [{ id: 'a', width: 3000, height: 2004, aspectRatio: 1.5 }], albumSettings: defaultAlbumSettings },
      'INVALID_PHOTO_DIMENSIONS',
      'Photo "a" provides an aspectRatio (1.5) inconsistent with its pixel dimensions (1.4970).',
    ],
    [
      'minimum beyond the spread',
      { photos: photos(1), albumSettings: defaultAlbumSettings, constraints: { minPhotoWidthMm: 700 } },
      'MIN_PHOTO_SIZE_UNSATISFIABLE',
      'Requested minimum photo size (700x35 mm) exceeds maximum available layout space (606x306 mm).',
    ],
    [
      'no right page, no crossing, too wide',
      {
        photos: photos(1),
        albumSettings: defaultAlbumSettings,
        constraints: { allowGutterCross: false, allowFullBleed: false, hasRightPage: false, minPhotoWidthMm: 290 },
      },
      'MIN_PHOTO_SIZE_UNSATISFIABLE',
      'Requested minimum photo size (290x35 mm) exceeds maximum available layout space (283x276 mm).',
    ],
    [
      'seven photos on a spread without a right page',
      { photos: photos(7), albumSettings: defaultAlbumSettings, constraints: { hasRightPage: false } },
      'INSUFFICIENT_USABLE_SPACE',
      'No layout template could satisfy physical minimum photo size (35x35 mm) and spacing (6 mm) for 7 photo(s).',
    ],
    [
      'twelve photos on one page',
      { photos: photos(12), albumSettings: defaultAlbumSettings, constraints: { pageScope: 'left' } },
      'INSUFFICIENT_USABLE_SPACE',
      'No layout template could satisfy physical minimum photo size (35x35 mm) and spacing (6 mm) for 12 photo(s).',
    ],
    [
      'frames too small for the minimum',
      { photos: photos(12), albumSettings: defaultAlbumSettings, constraints: { minPhotoWidthMm: 120 } },
      'INSUFFICIENT_USABLE_SPACE',
      'No layout template could satisfy physical minimum photo size (120x35 mm) and spacing (6 mm) for 12 photo(s).',
    ],
  ])('%s', (_, request, code, message) => {
    expect(run(request)).toEqual([code, message]);
  });

  it('accepts an aspect ratio 0.05 % off and never returns a frame with NaN', () => {
    const r = generateLayoutCandidates({
      photos: [{ id: 'a', width: 3000, height: 2001, aspectRatio: 1.5 }],
      albumSettings: defaultAlbumSettings,
    });
    expect(r.ok).toBe(true);
    expect(r.normalizedPhotos[0]).toMatchObject({ aspectRatio: 1.5, orientation: 'landscape', minEffectiveDpi: 250 });
    expect(r.candidates.flatMap((x) => x.slots).every((s) => [s.x, s.y, s.width, s.height].every(Number.isFinite))).toBe(true);
  });
});

describe('candidate generation', () => {
  it('offers single-page templates on a two-page spread only when asked, and only them without a right page', () => {
    const ids = (constraints = {}) =>
      generateLayoutCandidates({ photos: photos(2), albumSettings: defaultAlbumSettings, constraints }).candidates.map((x) => x.templateId);
    expect(ids()).not.toContain('tpl_2_equal_vertical_columns');
    expect(ids({ allowSinglePageTemplates: true })).toContain('tpl_2_equal_vertical_columns');
    const alone = ids({ hasRightPage: false });
    expect(alone.length).toBeGreaterThan(0);
    expect(alone.every((id) => templateById(id)?.requiresRightPage === false)).toBe(true);
  });

  it('leaves out gutter-crossing and bleed templates when they are not allowed', () => {
    const r = generateLayoutCandidates({
      photos: photos(1),
      albumSettings: defaultAlbumSettings,
      constraints: { allowGutterCross: false, allowFullBleed: false, allowSinglePageTemplates: true },
    });
    expect(r.candidates.every((x) => !x.crossesGutter && !x.usesFullBleed)).toBe(true);
  });

  it('never offers the same frames with the same photos twice', () => {
    const r = generateLayoutCandidates({ photos: photos(4), albumSettings: defaultAlbumSettings });
    const keys = r.candidates.map((x) =>
      x.slots
        .map((s) => `${s.x},${s.y},${s.width},${s.height},${s.photoId}`)
        .sort()
        .join('|'),
    );
    expect(new Set(keys).size).toBe(keys.length);
  });

  it('builds at most two photo orders per template, ranked by score then ids', () => {
    for (const n of [3, 6, 12]) {
      const r = generateLayoutCandidates({ photos: photos(n), albumSettings: defaultAlbumSettings });
      const perTemplate = new Map<string, number>();
      for (const x of r.candidates) perTemplate.set(x.templateId, (perTemplate.get(x.templateId) ?? 0) + 1);
      expect(Math.max(...perTemplate.values())).toBeLessThanOrEqual(2);
      for (let i = 1; i < r.candidates.length; i++) {
        const [a, b] = [r.candidates[i - 1].score, r.candidates[i].score];
        expect(a.rawScore > b.rawScore || (a.rawScore === b.rawScore && a.totalPenalty <= b.totalPenalty)).toBe(true);
      }
    }
  });

  it('gives the same candidates on every run and cuts to maxCandidates', () => {
    const request = {
      photos: photos(7, { analysis: { faces: [{ id: 'f', rect: { x: 0.45, y: 0.2, width: 0.1, height: 0.15 }, confidence: 0.9 }] } }),
      albumSettings: defaultAlbumSettings,
    };
    const first = generateLayoutCandidates(request);
    expect(generateLayoutCandidates(request)).toEqual(first);
    expect(generateLayoutCandidates({ ...request, maxCandidates: 2 }).candidates).toEqual(first.candidates.slice(0, 2));
    expect(generateLayoutCandidates({ ...request, maxCandidates: 0 }).candidates).toEqual(first.candidates);
  });

  it('keeps photo order when asked', () => {
    const r = generateLayoutCandidates({
      photos: photos(3),
      albumSettings: defaultAlbumSettings,
      constraints: { preservePhotoOrder: true },
    });
    for (const x of r.candidates) expect(x.slots.map((s) => s.photoId)).toEqual(['p0', 'p1', 'p2']);
  });

  it('puts the hero photo in the largest frame with assignment by fit', () => {
    const r = generateLayoutCandidates({
      photos: photos(5),
      albumSettings: defaultAlbumSettings,
      constraints: { preservePhotoOrder: true, assignByFit: true, heroPhotoId: 'p3' },
    });
    const hero = r.candidates.find((x) => x.templateId === 'tpl_5_hero_left_plus_four_grid');
    expect(hero?.slots[0].photoId).toBe('p3');
  });

  it('mats a photo whose faces no frame crop can keep, and marks the rescue', () => {
    // Two faces far apart across a wide photo: no upright frame can hold both.
    const wide: LayoutPhotoInput = {
      id: 'w',
      width: 6000,
      height: 3000,
      analysis: {
        faces: [
          { id: 'l', rect: { x: 0.1, y: 0.3, width: 0.12, height: 0.2 }, confidence: 0.9 },
          { id: 'r', rect: { x: 0.78, y: 0.3, width: 0.12, height: 0.2 }, confidence: 0.9 },
        ],
      },
    };
    const upright: LayoutPhotoInput = { id: 'u', width: 4000, height: 6000 };
    const r = generateLayoutCandidates({
      photos: [upright, wide],
      albumSettings: defaultAlbumSettings,
      constraints: { allowSinglePageTemplates: true },
    });
    expect(r.ok).toBe(true);
    const matted = r.candidates.filter((x) => x.mattedPhotoIds);
    for (const x of matted) {
      expect(x.mattedPhotoIds).toEqual(['w']);
      expect(x.score.totalScore).toBe(0);
      expect(x.slots.find((s) => s.photoId === 'w')).toMatchObject({ matted: true, crop: { croppedAreaRatio: 0 } });
    }
    for (const x of r.candidates.filter((y) => !y.mattedPhotoIds)) {
      const s = x.slots.find((y) => y.photoId === 'w') as PlacementSlot;
      const v = s.crop.visibleSourceRect;
      expect(v.x <= 0.1 + 1e-6 && v.x + v.width >= 0.9 - 1e-6).toBe(true);
    }
    const off = generateLayoutCandidates({
      photos: [upright, wide],
      albumSettings: defaultAlbumSettings,
      smartCrop: false,
      constraints: { allowSinglePageTemplates: true },
    });
    expect(off.candidates.every((x) => !x.mattedPhotoIds && Object.keys(x.faceFallbackByPhotoId).length === 0)).toBe(true);
  });
});

describe('reach of the catalogue', () => {
  it('offers every template of the extended set and of the right-page set for some photos on the default album', () => {
    const seen = new Set<string>();
    for (let n = 1; n <= 12; n++) {
      for (const [width, height] of [
        [6000, 4000],
        [4000, 6000],
        [9000, 3000],
      ]) {
        const list = Array.from({ length: n }, (_, i) => ({ id: `p${i}`, width, height }));
        const spread = generateLayoutCandidates({
          photos: list,
          albumSettings: defaultAlbumSettings,
          constraints: { allowSinglePageTemplates: true, includeManualTemplates: true },
        });
        spread.candidates.forEach((x) => seen.add(x.templateId));
        const page = generateLayoutCandidates({ photos: list, albumSettings: defaultAlbumSettings, constraints: { pageScope: 'right' } });
        page.candidates.forEach((x) => seen.add(`right:${x.templateId}`));
      }
    }
    expect(
      extendedTemplates()
        .filter((t) => !seen.has(t.id))
        .map((t) => t.id),
    ).toEqual([]);
    expect(
      templatesForPage('right')
        .filter((t) => !seen.has(`right:${t.id}`))
        .map((t) => t.id),
    ).toEqual([]);
  });
});

// Album settings, local creation, the normaliser, pages and the element model.
import { describe, expect, it } from 'vitest';
import { dissolveSingletonGroups, normalizeElement, normalizeSpread, paintOrder } from './elements';
import { normaliseAlbum } from './normalise';
import { renumberPages } from './pages';
import {
  AlbumSettingsError,
  createAlbumLocally,
  defaultAlbumSettings,
  orientationForSize,
  settingsMessages,
  sizeForOrientation,
  validateAlbumSettings,
} from './settings';
import type { Album, AlbumSettings, ImageElement, Spread, SpreadElement } from './types';

const album = (settings: Partial<AlbumSettings> = {}): Album => createAlbumLocally({ ...defaultAlbumSettings, ...settings });

function image(id: string, extra: Partial<ImageElement> = {}): ImageElement {
  return {
    id,
    kind: 'image',
    xMm: 10,
    yMm: 10,
    widthMm: 100,
    heightMm: 100,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    visible: true,
    groupId: null,
    blendMode: 'normal',
    shadow: null,
    photoId: null,
    crop: { x: 0, y: 0, width: 1, height: 1 },
    fitMode: 'fill',
    sourceWidthPx: 0,
    sourceHeightPx: 0,
    slotRole: 'grid_slot',
    cornerRadiusMm: 0,
    feather: null,
    toneFilter: null,
    clipToElementId: null,
    ...extra,
  };
}

describe('album settings', () => {
  it.each([
    [300, 299.96, 'square'],
    [300, 299.9, 'horizontal'],
    [300, 200, 'horizontal'],
    [200, 300, 'vertical'],
  ] as const)('%d x %d is %s', (w, h, orientation) => {
    expect(orientationForSize(w, h)).toBe(orientation);
  });

  it.each([
    [{ widthMm: 300, heightMm: 300 }, 'horizontal', { widthMm: 400, heightMm: 300 }],
    [{ widthMm: 300, heightMm: 300 }, 'vertical', { widthMm: 300, heightMm: 400 }],
    [{ widthMm: 300, heightMm: 200 }, 'vertical', { widthMm: 200, heightMm: 300 }],
    [{ widthMm: 300, heightMm: 200 }, 'square', { widthMm: 200, heightMm: 200 }],
  ] as const)('size %o as %s', (size, orientation, expected) => {
    expect(sizeForOrientation(size, orientation)).toEqual(expected);
  });

  it.each([
    ['blank name', { name: '  ' }, settingsMessages.name],
    ['fractional page count', { pageCount: 20.5 }, settingsMessages.pageCount],
    ['page count 1', { pageCount: 1 }, settingsMessages.pageCount],
    ['page count 201', { pageCount: 201 }, settingsMessages.pageCount],
    ['page 49.999 wide', { pageDimensions: { widthMm: 49.999, heightMm: 300 } }, settingsMessages.pageSize],
    ['bleed not a number', { bleed: { topMm: Number.NaN, bottomMm: 3, outerMm: 3 } }, settingsMessages.bleed],
    ['negative safe area', { safeArea: { topMm: -1, bottomMm: 12, outerMm: 12 } }, settingsMessages.safeArea],
    ['gutter as wide as the page', { gutter: { widthMm: 300 } }, settingsMessages.gutter],
    ['safe top and bottom fill the page', { safeArea: { topMm: 150, bottomMm: 150, outerMm: 12 } }, settingsMessages.margins],
    ['page counts 2 and 200 pass', { pageCount: 200 }, null],
    [
      'a 50 x 1000 page passes',
      { pageDimensions: { widthMm: 50, heightMm: 1000 }, gutter: { widthMm: 2 }, safeArea: { topMm: 1, bottomMm: 1, outerMm: 1 } },
      null,
    ],
  ] as const)('%s', (_name, patch, message) => {
    expect(validateAlbumSettings({ ...defaultAlbumSettings, ...patch } as AlbumSettings)).toBe(message);
  });

  it('creates the default album: ten spreads holding pages 1 to 20 with the default geometry', () => {
    const a = album();
    expect(a.schemaVersion).toBe(2);
    expect(a.spreads).toHaveLength(10);
    expect(a.spreads.flatMap((s) => [s.leftPage?.pageNumber, s.rightPage?.pageNumber])).toEqual(
      Array.from({ length: 20 }, (_, i) => i + 1),
    );
    expect(a.spreads[9].id).toBe('spread_10');
    expect(a.spreads[0].trimDimensions).toEqual({ widthMm: 600, heightMm: 300 });
    expect(a.spreads[0].bleedDimensions).toEqual({ widthMm: 606, heightMm: 306 });
    expect(a.createdAtIso).toBe(a.updatedAtIso);
    expect(a.createdAtIso).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect([a.cover, a.labProfileId, a.styleKitId]).toEqual([null, null, null]);
    expect('chapters' in a || 'info' in a).toBe(false);
  });

  it('trims the name, rounds the page and leaves the last spread of an odd count without a right page', () => {
    const a = album({
      name: '  Ana & Luis  ',
      pageCount: 11,
      pageDimensions: { widthMm: 300.0004, heightMm: 299.9996 },
      orientation: 'vertical',
    });
    expect(a.settings.name).toBe('Ana & Luis');
    expect(a.settings.pageDimensions).toEqual({ widthMm: 300, heightMm: 300 });
    expect(a.settings.orientation).toBe('square');
    expect(a.spreads).toHaveLength(6);
    expect(a.spreads[5].leftPage?.pageNumber).toBe(11);
    expect(a.spreads[5].rightPage).toBeNull();
  });

  it('refuses invalid settings with the validation text', () => {
    expect(() => album({ pageCount: 1 })).toThrow(new AlbumSettingsError(settingsMessages.pageCount));
  });
});

describe('the album normaliser', () => {
  it('returns a normal album as the very same object', () => {
    const a = album();
    expect(normaliseAlbum(a)).toBe(a);
  });

  it('raises schema 1 to 2 and fills missing cover, lab profile and style kit with null', () => {
    const a = album();
    const { cover: _c, labProfileId: _l, styleKitId: _s, ...old } = { ...a, schemaVersion: 1 };
    const n = normaliseAlbum(old as Album);
    expect(n.schemaVersion).toBe(2);
    expect([n.cover, n.labProfileId, n.styleKitId]).toEqual([null, null, null]);
    expect(n.spreads).toBe(a.spreads);
  });

  it('migrates a legacy lab profile into a lab selection and keeps the profile id', () => {
    const a = { ...album(), labProfileId: 'folioharbor-12x12-pdf' };
    const n = normaliseAlbum(a);
    expect(n.labProfileId).toBe('folioharbor-12x12-pdf');
    expect(n.settings.print?.labSelection).toEqual({
      catalogId: 'folioharbor-generic',
      catalogVersion: 1,
      labId: 'folioharbor',
      productId: 'layflat-12x12-pdf',
      sizeId: '12x12',
      paperId: 'srgb-standard',
      coverOptionId: 'hardcover-wrap',
    });
  });

  it('keeps unchanged spreads when one spread needs work', () => {
    const a = album();
    const spreads = a.spreads.slice();
    const { background: _b, ...bare } = spreads[3];
    spreads[3] = bare as Spread;
    const n = normaliseAlbum({ ...a, spreads });
    expect(n.spreads[3].background).toEqual({ kind: 'solid', colorHex: '#FFFFFF' });
    expect(n.spreads[0]).toBe(a.spreads[0]);
    expect(n.spreads[9]).toBe(a.spreads[9]);
  });

  it('turns a broken document into a usable album instead of throwing', () => {
    const broken = {
      id: 7,
      schemaVersion: 'two',
      settings: { name: 5, pageDimensions: 'big' },
      spreads: [null, { id: 'spread_1', elements: [{ id: 'e', kind: 'image', xMm: 'left', crop: 'none' }, 'junk'] }],
      chapters: [{ id: '', title: 'x', firstSpreadId: 'nope' }],
      info: { names: '  ', dateIso: '2024-02-30', place: '' },
    } as unknown as Album;
    const n = normaliseAlbum(broken);
    expect(n.settings.pageDimensions).toEqual({ widthMm: 300, heightMm: 300 });
    expect(n.spreads).toHaveLength(1);
    const element = n.spreads[0].elements[0];
    expect([element.xMm, element.yMm, element.widthMm, element.opacity]).toEqual([0, 0, 0, 1]);
    expect(n.spreads[0].geometryMm.spreadBleedRectMm.widthMm).toBe(606);
    expect(n.chapters).toEqual([]);
    // A date that is no calendar date is stored as empty text.
    expect(n.info).toEqual({ names: '', dateIso: '', place: '' });
    expect(typeof n.id).toBe('string');
  });
});

describe('the element model', () => {
  it('converts legacy placements, drops the key and takes the left page colour', () => {
    const base = album().spreads[0];
    const { background: _b, ...spread } = {
      ...base,
      leftPage: { ...base.leftPage!, backgroundColor: '#EEDDCC' },
      elements: [image('c')],
      placements: [
        {
          id: 'a',
          photoId: 'p1',
          slotIndex: 0,
          xMm: 0,
          yMm: 0,
          widthMm: 50,
          heightMm: 50,
          zIndex: 1,
          rotation: 0,
          crop: { x: 0, y: 0, width: 1, height: 1 },
          sourceWidthPx: 0,
          sourceHeightPx: 0,
          effectiveDpi: 0,
          anchorZone: 'canvas',
        },
        {
          id: 'c',
          photoId: 'p3',
          slotIndex: 1,
          xMm: 0,
          yMm: 0,
          widthMm: 50,
          heightMm: 50,
          zIndex: 1,
          rotation: 0,
          crop: { x: 0, y: 0, width: 1, height: 1 },
          sourceWidthPx: 0,
          sourceHeightPx: 0,
          effectiveDpi: 0,
          anchorZone: 'canvas',
        },
        {
          id: 'b',
          photoId: 'p2',
          slotIndex: 2,
          xMm: 0,
          yMm: 0,
          widthMm: 50,
          heightMm: 50,
          zIndex: 1,
          rotation: 0,
          crop: { x: 0, y: 0, width: 1, height: 1 },
          sourceWidthPx: 0,
          sourceHeightPx: 0,
          effectiveDpi: 0,
          anchorZone: 'canvas',
        },
      ],
    };
    const n = normalizeSpread(spread as Spread, '#FFFFFF');
    expect(n.elements.map((e) => e.id)).toEqual(['c', 'a', 'b']);
    expect('placements' in n).toBe(false);
    expect(n.background).toEqual({ kind: 'solid', colorHex: '#EEDDCC' });
  });

  it('turns a texture with an empty tint and no page colours into the album colour', () => {
    const spread = { ...album().spreads[0], leftPage: null, rightPage: null, background: { kind: 'texture', tintHex: '' } };
    expect(normalizeSpread(spread as Spread, '#123456').background).toEqual({ kind: 'solid', colorHex: '#123456' });
  });

  it.each([
    ['a texture with preset, tint and opacity is kept', { kind: 'texture', presetId: 'linen', tintHex: '#F4EFE6', opacity: 0.6 }, 'kept'],
    ['a texture with a short tint and no preset is kept', { kind: 'texture', tintHex: '#ccc' }, 'kept'],
    [
      'a texture whose tint is no colour becomes the album colour',
      { kind: 'texture', presetId: 'linen', tintHex: 'linen' },
      { kind: 'solid', colorHex: '#123456' },
    ],
    ['a texture without a tint becomes the album colour', { kind: 'texture', presetId: 'linen' }, { kind: 'solid', colorHex: '#123456' }],
    [
      'a texture with a text opacity becomes its tint',
      { kind: 'texture', presetId: 'linen', tintHex: '#F4EFE6', opacity: 'half' },
      { kind: 'solid', colorHex: '#F4EFE6' },
    ],
  ])('texture background: %s', (_name, background, expected) => {
    const spread = { ...album().spreads[0], leftPage: null, rightPage: null, background };
    const normal = normalizeSpread(spread as unknown as Spread, '#123456');
    if (expected === 'kept') {
      expect(normal).toBe(spread);
      // The album normaliser every opened album passes keeps it too.
      const opened = normaliseAlbum({ ...album(), spreads: [spread] } as unknown as Album);
      expect(opened.spreads[0].background).toEqual(background);
    } else {
      expect(normal.background).toEqual(expected);
    }
  });

  it('returns an already normal spread as the very same object', () => {
    const spread = { ...album().spreads[0], elements: [image('a')] };
    expect(normalizeSpread(spread, '#FFFFFF')).toBe(spread);
  });

  it.each([
    [
      'weight 450 without autoFit becomes 400',
      { weight: 450 },
      { weight: 400, autoFit: false, italic: false, underline: false, stroke: null },
    ],
    [
      'a style with all five keys keeps weight 450',
      { weight: 450, autoFit: true, italic: false, underline: false, stroke: null },
      { weight: 450, autoFit: true },
    ],
  ])('text style: %s', (_name, style, expected) => {
    const text = { ...image('t'), kind: 'text', content: 'x', style } as unknown as SpreadElement;
    expect((normalizeElement(text) as unknown as { style: object }).style).toMatchObject(expected);
  });

  it('forces an unusable corner radius and border width to 0 and repairs an unusable crop', () => {
    const n = normalizeElement(
      image('a', {
        cornerRadiusMm: -2,
        border: { widthMm: 'NaN' },
        sourceWidthPx: 6000,
        sourceHeightPx: 4000,
        crop: { x: 0, y: 0, width: 1, height: 1 },
      }),
    ) as ImageElement;
    expect(n.cornerRadiusMm).toBe(0);
    expect((n.border as { widthMm: number }).widthMm).toBe(0);
    expect(n.crop).toEqual({ x: 0.166667, y: 0, width: 0.666667, height: 1 });
  });

  it('leaves no group of one when a member is deleted', () => {
    const [left, other] = dissolveSingletonGroups([
      image('a', { groupId: 'g' }),
      image('c', { groupId: 'h' }),
      image('d', { groupId: 'h' }),
    ]);
    expect(left.groupId).toBeNull();
    expect(other.groupId).toBe('h');
  });

  it('paints visible elements by zIndex, list order breaking ties', () => {
    const order = paintOrder([
      image('a', { zIndex: 2 }),
      image('b', { zIndex: 1 }),
      image('hidden', { zIndex: 0, visible: false }),
      image('c', { zIndex: 1 }),
    ]);
    expect(order.map((e) => e.id)).toEqual(['b', 'c', 'a']);
  });
});

describe('renumbering pages', () => {
  it('moves later pages down by two after the first spread is deleted; ids follow the numbers', () => {
    const a = album();
    const n = renumberPages(a, a.spreads.slice(1), 18);
    expect(n.spreads[0].leftPage?.id).toBe('page_1');
    expect(n.spreads[0].id).toBe('spread_2');
    expect(n.spreads.map((s) => s.spreadIndex)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
    expect(n.settings.pageCount).toBe(18);
  });

  it('keeps every spread object of a numbered list, and drops right pages past the page count', () => {
    const a = album();
    const same = renumberPages(a, a.spreads);
    same.spreads.forEach((s, i) => expect(s).toBe(a.spreads[i]));
    const shorter = renumberPages(a, a.spreads, 19);
    expect(shorter.spreads[9].rightPage).toBeNull();
    expect(shorter.spreads[8]).toBe(a.spreads[8]);
  });

  it('gives a gained right page the kind and size of its left page, and a lone right page colour to the new left page', () => {
    const a = album({ pageCount: 3 });
    const last = {
      ...a.spreads[1],
      leftPage: { ...a.spreads[1].leftPage!, kind: 'cover_front' as const, dimensions: { widthMm: 200, heightMm: 200 } },
    };
    const n = renumberPages(a, [a.spreads[0], last], 4);
    expect(n.spreads[1].rightPage).toMatchObject({ kind: 'cover_front', dimensions: { widthMm: 200, heightMm: 200 }, pageNumber: 4 });
    const lone = { ...a.spreads[0], leftPage: null, rightPage: { ...a.spreads[0].rightPage!, backgroundColor: '#ABCDEF' } };
    expect(renumberPages(a, [lone], 2).spreads[0].leftPage?.backgroundColor).toBe('#ABCDEF');
  });
});

import { describe, expect, it } from 'vitest';
import {
  builtInAlbumSizes,
  builtInTileText,
  chooseCoverPhoto,
  coverTitleColour,
  deleteSize,
  openingValues,
  parseDpi,
  parsePageCount,
  parseSavedSizes,
  mmToPx,
  pxToMm,
  renameSize,
  savedValues,
  saveSize,
  spreadCountAdvice,
  type SavedSize,
  type SizeValues,
} from '.';

const even = (mm: number) => ({ topMm: mm, bottomMm: mm, outerMm: mm });
const entry = (id: string, name: string): SavedSize => ({
  id,
  name,
  pageWidthMm: 300,
  pageHeightMm: 300,
  pageCount: 20,
  bleed: even(3),
  safeArea: even(12),
  gutterMm: 10,
});
const values: SizeValues = {
  unit: 'mm',
  widthMm: 250,
  heightMm: 200,
  pageCount: 24,
  bleed: even(3),
  safeArea: even(10),
  gutterMm: 8,
  bleedLinked: true,
  safeLinked: true,
};

describe('saved album sizes', () => {
  it('keeps only well-formed entries of the reply', () => {
    const good = entry('user:1', 'Square');
    const { gutterMm: _gone, ...noGutter } = entry('user:2', 'No gutter');
    const textBleed = { ...entry('user:3', 'Text bleed'), bleed: { topMm: 3, bottomMm: 3, outerMm: '3' } };
    expect(parseSavedSizes([good, noGutter, textBleed, null, 'x'])).toEqual([good]);
    expect(parseSavedSizes({ presets: [good] })).toEqual([]);
  });

  it('saving under a name equal but for case replaces that entry and moves it last', () => {
    const list = [entry('user:a', 'square'), entry('user:b', 'Wide')];
    const { list: next, id } = saveSize(list, values, '  Square ', 'en-US', 1000);
    expect(id).toBe('user:a');
    expect(next.map((e) => [e.id, e.name, e.pageWidthMm])).toEqual([
      ['user:b', 'Wide', 300],
      ['user:a', 'Square', 250],
    ]);
  });

  it('a new name gets a time-and-count id, and only the last 50 are kept', () => {
    const full = Array.from({ length: 50 }, (_, i) => entry(`user:${i}`, `Size ${i}`));
    const { list, id } = saveSize(full, values, 'New', 'en-US', 36 ** 3);
    expect(id).toBe('user:100050');
    expect(list).toHaveLength(50);
    expect(list[0].id).toBe('user:1');
    expect(list.at(-1)?.id).toBe(id);
  });

  it('renaming to blanks changes nothing; deleting removes the entry', () => {
    const list = [entry('user:a', 'A'), entry('user:b', 'B')];
    expect(renameSize(list, 'user:a', '   ')).toBeNull();
    expect(renameSize(list, 'user:a', ' Album ')?.[0].name).toBe('Album');
    expect(deleteSize(list, 'user:a').map((e) => e.id)).toEqual(['user:b']);
  });

  it('a saved bleed of 3, 3, 5 opens separate edges; the unit stays the form’s', () => {
    const v = savedValues({ ...entry('user:a', 'A'), bleed: { topMm: 3, bottomMm: 3, outerMm: 5 } }, 'inch');
    expect([v.bleedLinked, v.safeLinked, v.unit]).toEqual([false, true, 'inch']);
  });
});

describe('size tiles', () => {
  it.each([
    ['12x12_in_square', '12 × 12', 'unit.inch', 'orientation.square'],
    ['25x25_cm_square', '25 × 25', 'unit.cm', 'newAlbum.sizeTile.family'],
    ['12x9_in_horizontal', '12 × 9', 'unit.inch', 'orientation.horizontal'],
    ['20x30_cm_vertical', '20 × 30', 'unit.cm', 'orientation.vertical'],
  ])('%s reads %s', (id, title, unit, subtitle) => {
    const size = builtInAlbumSizes.find((s) => s.id === id)!;
    expect(builtInTileText(size)).toEqual({ title, titleUnitKey: unit, subtitleKey: subtitle });
  });
});

describe('the form’s starting values', () => {
  it.each([
    [{ defaultPagePresetId: '12x9_in_horizontal' }, '12x9_in_horizontal', 'inch', 304.8, 228.6, 3],
    [{ defaultPagePresetId: 'a4', defaultBleedMm: 3.14159 }, '30x30_cm_square', 'mm', 300, 300, 3.1],
    [{ defaultBleedMm: 80 }, '30x30_cm_square', 'mm', 300, 300, 50],
    [{ defaultBleedMm: 'x' }, '30x30_cm_square', 'mm', 300, 300, 3],
  ])('%j starts at %s', (prefs, tile, unit, w, h, bleed) => {
    const start = openingValues(prefs);
    expect([start.tile, start.values.unit, start.values.widthMm, start.values.heightMm, start.values.pageCount]).toEqual([
      tile,
      unit,
      w,
      h,
      20,
    ]);
    expect(start.values.bleed).toEqual(even(bleed));
  });

  it('clamps typed page counts and DPI, and converts pixels at the DPI', () => {
    expect([parsePageCount('81'), parsePageCount(''), parsePageCount('abc'), parsePageCount('0')]).toEqual([80, 1, 1, 1]);
    expect([parseDpi('50'), parseDpi('2000'), parseDpi('299.6'), parseDpi('x')]).toEqual([72, 1200, 300, 300]);
    expect(mmToPx(300, 300)).toBe(3543);
    expect(pxToMm(3000, 300)).toBe(254);
  });
});

describe('spread-count advice', () => {
  it.each([
    [0, 'below_min'],
    [41, 'above_max'],
    [5, 'recommended'],
    [10, 'recommended'],
    [7, 'below_recommended'],
    [30, 'above_recommended'],
    [20, 'recommended'],
  ])('%i spreads: %s', (n, advice) => expect(spreadCountAdvice(n)).toBe(advice));
});

describe('the suggested cover', () => {
  const photo = (id: string, extra: object = {}) => ({ id, widthPx: 3000, heightPx: 2000, ...extra });

  it('skips rejects and prefers picked, then rating, then landscape, then aesthetics; the first of equals wins', () => {
    expect(chooseCoverPhoto([photo('a', { flag: 'reject', rating: 5 }), photo('b')])?.id).toBe('b');
    expect(chooseCoverPhoto([photo('a', { rating: 5 }), photo('b', { flag: 'pick', rating: 1 })])?.id).toBe('b');
    expect(chooseCoverPhoto([photo('a', { widthPx: 2000, heightPx: 3000, rating: 3 }), photo('b', { rating: 3 })])?.id).toBe('b');
    expect(chooseCoverPhoto([photo('a', { aesthetics: 0.2 }), photo('b', { aesthetics: 0.9 })])?.id).toBe('b');
    expect(chooseCoverPhoto([photo('a'), photo('b')])?.id).toBe('a');
    expect(chooseCoverPhoto([photo('a', { flag: 'reject' })])).toBeNull();
  });

  it('sets dark type on a light palette and white on a dark or missing one', () => {
    expect(coverTitleColour([{ l: 0.95, a: 0, b: 0, weight: 1 }])).toBe('#1A1A1A');
    expect(
      coverTitleColour([
        { l: 0.2, a: 0, b: 0, weight: 3 },
        { l: 0.95, a: 0, b: 0, weight: 1 },
      ]),
    ).toBe('#FFFFFF');
    expect(
      coverTitleColour([
        { l: Number.NaN, a: 0, b: 0, weight: 1 },
        { l: 0.9, a: 0, b: 0, weight: 0 },
      ]),
    ).toBe('#FFFFFF');
    expect(coverTitleColour(null)).toBe('#FFFFFF');
  });
});

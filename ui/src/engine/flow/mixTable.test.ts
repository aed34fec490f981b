import { describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings } from '../album';
import { layoutMixTable } from './mixTable';
import { mixLaysOutWell, type LayoutMixTable } from './mixFit';

describe('layout mix table', () => {
  it('answers for every mix of 2 to 6 photos and for hero spreads of 2 and 3, once per style and page size', () => {
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 });
    const table = layoutMixTable(album, 'tight');
    for (let c = 2; c <= 6; c++) expect(table.plain[c]).toHaveLength(c + 1);
    for (const c of [2, 3]) expect(table.hero[c].map((row) => row.length)).toEqual([c, c]);
    // Two lying photos always make a good spread: one to a page.
    expect(table.plain[2][0]).toBe(true);
    expect(layoutMixTable(album, 'tight')).toBe(table);
    expect(layoutMixTable(album, 'airy')).not.toBe(table);
    const wide = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10, pageDimensions: { widthMm: 355, heightMm: 240 } });
    expect(layoutMixTable(wide, 'tight')).not.toBe(table);
  });

  it.each([
    ['two uprights of three', [0.66, 0.66, 1.5], undefined, false],
    ['one upright of three', [0.66, 1.5, 1.5], undefined, true],
    ['a lying hero with one upright beside it', [1.5, 0.66], 0, false],
    ['an upright hero with a lying photo beside it', [0.66, 1.5], 0, true],
    ['seven photos, beyond the table', [1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5], undefined, true],
  ])('reads %s', (_label, aspects, hero, expected) => {
    const table: LayoutMixTable = {
      plain: { 3: [true, true, false, true] },
      hero: {
        2: [
          [true, false],
          [true, true],
        ],
      },
    };
    expect(mixLaysOutWell(table, aspects, hero)).toBe(expected);
  });
});

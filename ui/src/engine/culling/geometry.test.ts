import { describe, expect, it } from 'vitest';
import {
  cellsTouched,
  compareColumns,
  gridGeometry,
  leftStrip,
  nudgedFactor,
  placePicture,
  rectBetween,
  rectSelection,
  rowsInView,
} from './geometry';

describe('workspace geometry', () => {
  it.each([
    [1919, 1, { width: 136, columns: 1, thumbWidth: 120 }],
    [1920, 1, { width: 304, columns: 2, thumbWidth: 138 }],
    [1199, 1, { width: 108, columns: 1, thumbWidth: 92 }],
    [1440, 1.5, { width: 204, columns: 1, thumbWidth: 188 }],
  ])('left filmstrip at %i px, factor %f', (windowWidth, film, expected) => {
    expect(leftStrip(windowWidth, film)).toMatchObject(expected);
  });

  it('a grid factor of 1.5 asks for 270 px cells, then fits them to the area', () => {
    // (24 + 3 * 270 + 2 * 10) = 854: three cells of 270 fit exactly.
    expect(gridGeometry(854, 1.5)).toMatchObject({ columns: 3, cellWidth: 270, cellHeight: Math.round(270 * 0.72) + 34 });
    expect(gridGeometry(853, 1.5).columns).toBe(2);
    expect(gridGeometry(40, 1).cellWidth).toBe(56);
  });

  it('three frames compare in two columns below 1,920 px, three from it', () => {
    expect([compareColumns(3, 1440), compareColumns(3, 1920), compareColumns(4, 1440), compareColumns(2, 800)]).toEqual([2, 3, 4, 2]);
  });

  it('draws the rows meeting the view plus the spare rows, clamped to the list', () => {
    const tops = Array.from({ length: 100 }, (_v, i) => i * 100);
    const heights = tops.map(() => 100);
    expect(rowsInView(tops, heights, 1050, 300, 3)).toEqual([7, 16]);
    expect(rowsInView(tops, heights, 0, 250, 3)).toEqual([0, 5]);
    expect(rowsInView(tops, heights, 9900, 500, 3)).toEqual([96, 99]);
    expect(rowsInView([], [], 0, 100, 3)).toEqual([0, -1]);
  });

  it('a zoomed picture shows no gap on a side where it is larger than the area', () => {
    const place = placePicture({ width: 4000, height: 1000 }, { width: 1000, height: 800 }, 1, 0.01, 0.5);
    expect(place).toEqual({ x: 0, y: -100, width: 4000, height: 1000 });
    expect(placePicture({ width: 4000, height: 1000 }, { width: 1000, height: 800 }, 0.25, 0.9, 0.9)).toEqual({
      x: 0,
      y: 275,
      width: 1000,
      height: 250,
    });
  });

  it('nudges a size factor by 0.05 without float noise', () => {
    let v = 1;
    for (let i = 0; i < 7; i++) v = nudgedFactor(v, 1);
    expect(v).toBe(1.35);
    expect(nudgedFactor(1.1, -1)).toBe(1.05);
  });
});

describe('rectangle selection in the grid', () => {
  // Cells 100 wide, 106 high (100 * 0.72 + 34), padding 12, gap 10: columns start at 12, 122, 232.
  const g = { columns: 3, cellWidth: 100, cellHeight: Math.round(100 * 0.72) + 34, padding: 12, gap: 10 };
  const rows = [
    { top: 12, ids: ['a', 'b', 'c'] },
    { top: 128, ids: ['d', 'e', 'f'] },
    // A time section's head sits between the two rows, so the next row starts lower.
    { top: 278, ids: ['g'] },
  ];
  it.each([
    ['a corner of one cell', rectBetween(90, 90, 5, 5), ['a']],
    ['across two rows, dragged up and left', rectBetween(240, 140, 150, 60), ['b', 'c', 'e', 'f']],
    ['only the gap between two columns', rectBetween(113, 20, 121, 300), []],
    ['the gap between two rows and the section head', rectBetween(0, 236, 400, 276), []],
    ['a thin line down the first column', rectBetween(50, 0, 50, 400), ['a', 'd', 'g']],
    ['everything', rectBetween(0, 0, 999, 999), ['a', 'b', 'c', 'd', 'e', 'f', 'g']],
  ])('%s', (_what, rect, expected) => {
    expect(cellsTouched(rows, g, rect)).toEqual(expected);
  });

  it('replaces the selection, or adds to it with a modifier, keeping each frame once', () => {
    expect(rectSelection(['x', 'b'], ['b', 'c'], false)).toEqual(['b', 'c']);
    expect(rectSelection(['x', 'b'], ['b', 'c'], true)).toEqual(['x', 'b', 'c']);
    expect(rectSelection(['x'], [], false)).toEqual([]);
  });
});

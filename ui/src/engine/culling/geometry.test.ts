import { describe, expect, it } from 'vitest';
import { compareColumns, gridGeometry, leftStrip, placePicture, rowsInView } from './geometry';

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
    expect(placePicture({ width: 4000, height: 1000 }, { width: 1000, height: 800 }, 0.25, 0.9, 0.9)).toEqual({ x: 0, y: 275, width: 1000, height: 250 });
  });
});

// The strip's sizes and rows and the book preview's model: spine and block, leaf faces and
// stacking, the drawn leaves, turn durations under reduced motion, and released drags.
import { describe, expect, it } from 'vitest';
import {
  blockSides,
  bookCounter,
  bookScale,
  clampPosition,
  dragAngle,
  dragCompletes,
  leafFaces,
  secondRowStart,
  spineOf,
  stripMetrics,
  thumbHeight,
  turnDuration,
  visibleLeaves,
} from './bookModel';

describe('the spine and the page block', () => {
  it.each([
    ['20 spreads, no lab paper', { spreadCount: 20 }, { spineMm: 11, blockMm: 6, source: 'default' }],
    ['a wrap cover of 12 mm, whatever the pages', { spreadCount: 80, wrapSpineMm: 12 }, { spineMm: 12, blockMm: 7, source: 'cover' }],
    ['a lab paper of 0.45 mm', { spreadCount: 10, labCaliperMm: 0.45 }, { spineMm: 9.5, blockMm: 4.5, source: 'catalog' }],
    ['a wrap cover without a spine width', { spreadCount: 3, wrapSpineMm: 0 }, { spineMm: 5.9, blockMm: 0.9, source: 'default' }],
  ])('%s', (_, input, expected) => {
    expect(spineOf(input)).toMatchObject(expected);
  });

  it('splits the block by the leaves turned', () => {
    expect(blockSides(6, 20, 0)).toEqual({ left: 0, right: 6 });
    expect(blockSides(6, 20, 11)).toEqual({ left: 3, right: 3 });
    expect(blockSides(6, 20, 21)).toEqual({ left: 6, right: 0 });
  });
});

describe('the leaves of the book', () => {
  it('puts the covers and the pages on the right faces', () => {
    expect(leafFaces(0, 3)).toEqual({ front: { kind: 'frontCover' }, back: { kind: 'page', spreadIndex: 0, side: 'left' } });
    expect(leafFaces(2, 3)).toEqual({
      front: { kind: 'page', spreadIndex: 1, side: 'right' },
      back: { kind: 'page', spreadIndex: 2, side: 'left' },
    });
    expect(leafFaces(3, 3)).toEqual({ front: { kind: 'page', spreadIndex: 2, side: 'right' }, back: { kind: 'backCover' } });
  });

  it('draws leaves p − 2 to p + 1, turned below p, the opening on top, live faces only there', () => {
    const leaves = visibleLeaves(3, 10);
    expect(leaves.map((l) => [l.index, l.turned, l.zIndex])).toEqual([
      [1, true, 2],
      [2, true, 3],
      [3, false, 8],
      [4, false, 7],
    ]);
    expect(leaves.map((l) => [l.liveFront, l.liveBack])).toEqual([
      [false, true],
      [true, true],
      [true, true],
      [true, false],
    ]);
    expect(visibleLeaves(0, 10).map((l) => l.index)).toEqual([0, 1]);
    expect(visibleLeaves(11, 10).map((l) => l.index)).toEqual([9, 10]);
  });

  it('keeps the position within the covers and names it', () => {
    expect([clampPosition(-3, 5), clampPosition(9, 5), clampPosition(2, 5)]).toEqual([0, 6, 2]);
    expect(bookCounter(0, 5)).toEqual({ key: 'book.cover' });
    expect(bookCounter(6, 5)).toEqual({ key: 'book.backCover' });
    expect(bookCounter(2, 5)).toEqual({ key: 'book.spreadOf', current: 2, total: 5 });
  });
});

describe('turning', () => {
  it('takes 700 ms for a half turn, at least 120 ms, and no time with reduced motion', () => {
    expect(turnDuration(180, false)).toBe(700);
    expect(turnDuration(-90, false)).toBe(350);
    expect(turnDuration(10, false)).toBe(120);
    expect(turnDuration(180, true)).toBe(0);
  });

  it('follows the pointer and completes a drag only past the middle', () => {
    expect(dragAngle(0, 200, true)).toBeCloseTo(0);
    expect(dragAngle(-200, 200, true)).toBeCloseTo(-90);
    expect(dragAngle(-400, 200, true)).toBeCloseTo(-180);
    expect(dragAngle(0, 200, false)).toBeCloseTo(-180);
    expect(dragAngle(200, 200, false)).toBeCloseTo(-90);
    expect([dragCompletes(-100, true), dragCompletes(-80, true)]).toEqual([true, false]);
    expect([dragCompletes(-80, false), dragCompletes(-100, false)]).toEqual([true, false]);
  });

  it('fits two pages and the board margins into the area', () => {
    expect(bookScale(1000, 800, { widthMm: 300, heightMm: 300 })).toBeCloseTo(904 / 606, 6);
    expect(bookScale(10, 10, { widthMm: 300, heightMm: 300 })).toBe(0.05);
  });
});

describe('the spread strip', () => {
  it('uses the wide sizes from 1920 px and the first spread’s aspect for the thumbnail height', () => {
    expect(stripMetrics(1919).thumbWidth).toBe(72);
    expect(stripMetrics(1920).thumbWidth).toBe(104);
    expect(thumbHeight(72, { widthMm: 600, heightMm: 300 })).toBe(38);
    expect(thumbHeight(72, { widthMm: 100, heightMm: 1000 })).toBe(Math.round(68 / 0.8) + 4);
    expect(thumbHeight(104, null)).toBe(54);
  });

  it('uses two rows for 30 spreads and 3 chapters in a 1500 px strip only in a wide window', () => {
    expect(secondRowStart(2000, 1500, 30, 3)).toBe(14);
    expect(secondRowStart(1900, 1500, 30, 3)).toBeNull();
    expect(secondRowStart(2000, 4000, 30, 3)).toBeNull();
  });
});

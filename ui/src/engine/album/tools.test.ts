// The editor tools' pure rules: style patches, Quick Adjust values, flips, backgrounds and
// gradient stops, hex colours, the dial, stacking, align and distribute, hero and mirror,
// shapes and text presets.
import { describe, expect, it } from 'vitest';
import {
  addGradientStop,
  alignMoves,
  applyGeometry,
  arrangeOrder,
  arrangeUnits,
  backgroundForTab,
  coverCrop,
  defaultShapeFill,
  dialAngle,
  distributeMoves,
  flipElements,
  heroFrame,
  insertShapeBelowTexts,
  matchSizeGeometry,
  mergeStylePatch,
  mirrorBlock,
  mirroredSpread,
  newShapeFrame,
  normalizeAdjust,
  normalizeStylePatch,
  parseHexColor,
  patchedShape,
  removeGradientStop,
  renumber,
  sizePreset,
  spreadGeometryFromSettings,
  spreadSurface,
  styleSnapshot,
  switchGradientKind,
  defaultAlbumSettings,
  type ImageElement,
  type Spread,
  type SpreadElement,
} from './index';
import { testShape } from '../../test/album';

const geometry = spreadGeometryFromSettings(defaultAlbumSettings);
const surface = spreadSurface({ geometryMm: geometry, rightPage: {} as never });
const el = (id: string, extra: Partial<SpreadElement> = {}) => testShape(id, 10, 10, 50, 40, extra);
const photo = (id: string, extra: Partial<ImageElement> = {}): ImageElement =>
  ({
    ...el(id),
    kind: 'image',
    widthMm: 100,
    heightMm: 100,
    photoId: `photo-${id}`,
    sourceWidthPx: 6000,
    sourceHeightPx: 4000,
    fitMode: 'fill',
    crop: coverCrop(6000, 4000, 100, 100),
    ...extra,
  }) as ImageElement;
const spreadWith = (elements: SpreadElement[], extra: Partial<Spread> = {}): Spread =>
  ({
    id: 's',
    spreadIndex: 0,
    spreadNumber: 1,
    kind: 'inner',
    leftPage: {},
    rightPage: {},
    geometryMm: geometry,
    elements,
    ...extra,
  }) as unknown as Spread;

describe('style patches', () => {
  it.each([
    [{ cornerRadiusMm: 80 }, { cornerRadiusMm: 50 }],
    [{ cornerRadiusMm: Number('abc') }, { cornerRadiusMm: 0 }],
    [{ opacity: 1.7 }, { opacity: 1 }],
    [{ opacity: Number.NaN }, { opacity: 1 }],
    [{ border: { widthMm: 25, colorHex: '#fff' } }, { border: { widthMm: 20, colorHex: '#fff' } }],
    [
      { shadow: { colorHex: '#000000', opacity: 0.5, offsetXMm: -12, offsetYMm: 3, blurMm: 35, spreadMm: -1 } },
      { shadow: { colorHex: '#000000', opacity: 0.5, offsetXMm: -12, offsetYMm: 3, blurMm: 20, spreadMm: 0 } },
    ],
    [{ frameShape: 'hexagon' }, { frameShape: 'rect' }],
    [{ adjust: { exposure: 0, contrast: 0, temperature: 0 } }, { adjust: null }],
    [{ toneFilter: { preset: 'matte_film', intensity: 3 } }, { toneFilter: { preset: 'matte_film', intensity: 1 } }],
    [{}, {}],
  ])('cleans %j to %j', (patch, expected) => {
    expect(normalizeStylePatch(patch as never)).toEqual(expected);
  });

  it('rounds Quick Adjust halves upwards, clamps, drops a zero tint and never keeps -0', () => {
    expect(normalizeAdjust({ exposure: 2.5, contrast: -2.5, temperature: 140, tint: 0 })).toEqual({
      exposure: 3,
      contrast: -2,
      temperature: 100,
    });
    expect(Object.is(normalizeAdjust({ exposure: -0.2 }).exposure, 0)).toBe(true);
    expect(normalizeAdjust({ tint: Number.POSITIVE_INFINITY, exposure: -130 })).toEqual({ exposure: -100, contrast: 0, temperature: 0 });
  });

  it('removes keys for "rect", a null border and a null adjust, and keeps the blend mode out of a snapshot', () => {
    const styled = photo('a', {
      frameShape: 'ellipse',
      border: { widthMm: 2, colorHex: '#FFFFFF' },
      adjust: { exposure: 10 },
      blendMode: 'multiply',
    } as never);
    const plain = mergeStylePatch(styled, normalizeStylePatch({ frameShape: 'rect', border: null, adjust: null }));
    expect(plain).not.toHaveProperty('frameShape');
    expect(plain).not.toHaveProperty('border');
    expect(plain).not.toHaveProperty('adjust');
    expect(styleSnapshot(styled)).not.toHaveProperty('blendMode');
    expect(styleSnapshot(styled)).toMatchObject({
      frameShape: 'ellipse',
      adjust: { exposure: 10, contrast: 0, temperature: 0 },
      opacity: 1,
      cornerRadiusMm: 0,
    });
  });
});

describe('flips', () => {
  const a = photo('a');
  const b = photo('b', { flipH: true });
  it.each([
    ['A then B flips both', ['a', 'b'], { a: true, b: true }, 1],
    ['B then A unflips both', ['b', 'a'], { a: undefined, b: undefined }, 1],
  ])('%s', (_name, order, expected, changed) => {
    const result = flipElements([a, b], order, 'horizontal');
    expect(result.changed).toBe(changed);
    expect(result.elements.map((e) => e.flipH)).toEqual([expected.a, expected.b]);
  });
  it('skips locked frames and texts, and counts locked candidates', () => {
    const result = flipElements([photo('a', { locked: true }), el('t', { kind: 'text' })], ['a', 't'], 'vertical');
    expect(result).toMatchObject({ changed: 0, candidates: 1 });
  });
});

describe('backgrounds', () => {
  it('gives the gradient and colour defaults from the base colour', () => {
    const solid = { kind: 'solid', colorHex: '#F7F4EE' };
    const gradient = backgroundForTab('gradient', solid, '#FFFFFF');
    expect(gradient).toEqual({
      kind: 'linear_gradient',
      angleDeg: 180,
      stops: [
        { offset: 0, colorHex: '#F7F4EE' },
        { offset: 1, colorHex: '#E4DED3' },
      ],
    });
    expect(backgroundForTab('color', gradient, '#FFFFFF')).toEqual(solid);
    expect(backgroundForTab('photo', solid, '#FFFFFF', null)).toBeNull();
  });

  it('switches radial to linear and back with the centre reset and the stops kept', () => {
    const stops = [
      { offset: 0, colorHex: '#111111' },
      { offset: 1, colorHex: '#FFFFFF' },
    ];
    const radial = { kind: 'radial_gradient', centerX: 0.2, centerY: 0.8, stops };
    const back = switchGradientKind(switchGradientKind(radial, 'linear'), 'radial');
    expect(back).toEqual({ kind: 'radial_gradient', centerX: 0.5, centerY: 0.5, stops });
  });

  it.each([
    [[0, 1], [0, 0.5, 1], '#A'],
    [[0, 0.2, 1], [0, 0.2, 0.6, 1], '#B'],
  ])('adds a stop in the widest gap of %j', (offsets, expected, colour) => {
    const stops = offsets.map((offset, i) => ({ offset, colorHex: i === 0 ? '#A' : i === 1 ? '#B' : '#C' }));
    const next = addGradientStop(stops);
    expect(next.map((s) => s.offset)).toEqual(expected);
    expect(next.find((s) => !offsets.includes(s.offset))?.colorHex).toBe(colour);
  });

  it('keeps at most four stops and at least two', () => {
    const four = [0, 0.3, 0.6, 1].map((offset) => ({ offset, colorHex: '#000000' }));
    expect(addGradientStop(four)).toHaveLength(4);
    expect(removeGradientStop(four.slice(0, 2), 0)).toHaveLength(2);
    expect(removeGradientStop(four, 1).map((s) => s.offset)).toEqual([0, 0.6, 1]);
  });

  it.each([
    ['2b2a28', '#2B2A28'],
    ['  #2b2a28 ', '#2B2A28'],
    ['2b2a2', null],
    ['#fff', null],
    ['#2B2A28FF', null],
    ['zzzzzz', null],
  ])('parses the hex text %j as %j', (text, expected) => {
    expect(parseHexColor(text)).toBe(expected);
  });

  it.each([
    [0, -10, 0],
    [10, 0, 90],
    [0, 10, 180],
    [-10, 0, 270],
    [0, 0, 0],
    [-1, -1000, 0],
  ])('turns the pointer offset (%d, %d) into %d degrees', (dx, dy, deg) => {
    expect(dialAngle(dx, dy)).toBe(deg);
  });
});

describe('stacking and arrangement', () => {
  const stack = ['a', 'b', 'c', 'd'].map((id, i) => el(id, { zIndex: i }));
  const ids = (list: SpreadElement[]) => list.map((e) => e.id);

  it.each([
    ['front', ['b', 'c'], ['a', 'd', 'b', 'c']],
    ['back', ['b', 'c'], ['b', 'c', 'a', 'd']],
    ['forward', ['b', 'c'], ['a', 'd', 'b', 'c']],
    ['backward', ['b', 'c'], ['b', 'c', 'a', 'd']],
    ['forward', ['d'], ['a', 'b', 'c', 'd']],
    ['backward', ['a', 'c'], ['a', 'c', 'b', 'd']],
  ] as const)('%s of %j gives %j', (direction, moved, expected) => {
    expect(ids(arrangeOrder(stack, new Set(moved), direction))).toEqual(expected);
  });

  it('renumbers to positions and keeps elements already in place', () => {
    const list = [el('x', { zIndex: 5 }), el('y', { zIndex: 1 })];
    const next = renumber(list, arrangeOrder(list, new Set(), 'front'));
    expect(next.map((e) => e.zIndex)).toEqual([1, 0]);
  });

  it('forms one unit per group and skips locked units', () => {
    const list = [el('a', { groupId: 'g' }), el('b', { groupId: 'g', xMm: 100 }), el('c', { locked: true }), el('d')];
    const units = arrangeUnits(list, ['b', 'c', 'a', 'd']);
    expect(units.map((u) => u.ids)).toEqual([['a', 'b'], ['d']]);
    expect(units[0].box).toEqual({ xMm: 10, yMm: 10, widthMm: 140, heightMm: 40 });
  });

  it('aligns to the safe area of the page each item stands on', () => {
    const list = [el('l', { xMm: 100 }), el('r', { xMm: 400 })];
    const moves = alignMoves(arrangeUnits(list, ['l', 'r']), 'left', 'page', surface);
    const [left, right] = [...moves.values()];
    expect(100 + left.dx).toBeCloseTo(geometry.leftPageSafeRectMm.xMm);
    expect(400 + right.dx).toBeCloseTo(geometry.rightPageSafeRectMm.xMm);
  });

  it('distributes three units with equal gaps, the outer two fixed, and leaves two alone', () => {
    const list = [el('a', { xMm: 0, widthMm: 10 }), el('b', { xMm: 20, widthMm: 30 }), el('c', { xMm: 100, widthMm: 20 })];
    const moves = distributeMoves(arrangeUnits(list, ['c', 'a', 'b']), 'horizontal');
    expect(moves.size).toBe(1);
    expect([...moves.values()][0].dx).toBeCloseTo(40 - 20);
    expect(distributeMoves(arrangeUnits(list, ['a', 'b']), 'horizontal').size).toBe(0);
  });

  it('matches the first selected single element and leaves a group out', () => {
    const list = [el('a', { widthMm: 80 }), el('b', { widthMm: 20 }), el('g1', { groupId: 'g' }), el('g2', { groupId: 'g' })];
    const changes = matchSizeGeometry(list, arrangeUnits(list, ['a', 'b', 'g1', 'g2']), 'width');
    expect([...changes]).toEqual([['b', { widthMm: 80 }]]);
  });

  it.each([
    ['a photo frame below the minimum', photo('p'), { widthMm: 4 }, { widthMm: 10 }],
    ['a text below its minimum', el('t', { kind: 'text' }), { widthMm: 0.2 }, { widthMm: 1 }],
    ['a line shape', el('l', { shape: 'line' }), { heightMm: 0.1 }, { heightMm: 0.5 }],
  ])('applies inspector geometry to %s', (_name, element, change, expected) => {
    expect(applyGeometry(element, change, surface)).toMatchObject(expected);
  });
});

describe('hero and mirror', () => {
  it.each([
    [[200, 90], 0],
    [[200, 120], null],
    [[90], 0],
    [[100, 200, 100], 1],
  ])('areas %j give the hero %j', (areas, hero) => {
    const frames = areas.map((a, i) => photo(`f${i}`, { widthMm: a, heightMm: 1 }));
    expect(heroFrame(spreadWith(frames))?.id ?? null).toBe(hero === null ? null : `f${hero}`);
  });

  it('mirrors frames across the trim, swaps anchors, alignments and feathers, and twice returns the original', () => {
    const spread = spreadWith([
      photo('p', {
        xMm: 10,
        widthMm: 100,
        rotationDeg: 5,
        layoutMeta: { anchorZone: 'left_safe' },
        feather: { radiusMm: 4, edges: { top: true, right: false, bottom: true, left: true } },
      } as never),
      el('t', { kind: 'text', xMm: 33.3333, widthMm: 20, style: { align: 'left' } }),
    ]);
    const once = mirroredSpread(spread);
    const trim = geometry.spreadTrimRectMm;
    expect(once.elements[0]).toMatchObject({
      xMm: trim.xMm * 2 + trim.widthMm - 110,
      rotationDeg: -5,
      layoutMeta: { anchorZone: 'right_safe' },
      feather: { edges: { right: true, left: false } },
    });
    expect(once.elements[1].style).toEqual({ align: 'right' });
    const twice = mirroredSpread(once);
    expect(twice.elements[0]).toEqual(spread.elements[0]);
    expect(twice.elements[1].xMm).toBeCloseTo(33.3333, 3);
  });

  it.each([
    ['cover', spreadWith([]), true, 'cover'],
    ['locked spread', spreadWith([], { locked: true }), false, 'spread_locked'],
    ['single page', spreadWith([], { rightPage: null }), false, 'single_page'],
    ['locked layer', spreadWith([el('a', { locked: true })]), false, 'layer_locked'],
    ['free', spreadWith([el('a')]), false, null],
  ])('blocks mirroring: %s', (_name, spread, onCover, block) => {
    expect(mirrorBlock(spread, onCover)).toBe(block);
  });
});

describe('shapes and text', () => {
  it.each([
    ['#FFFFFF', '#F7F4EE'],
    ['#111111', '#2B2A28'],
    ['#8E8A82', '#2B2A28'],
  ])('fills a shape on %s with %s', (background, fill) => {
    expect(defaultShapeFill({ kind: 'solid', colorHex: background }, '#FFFFFF')).toBe(fill);
  });

  it('puts a new shape above the photo and below the text', () => {
    const shape = el('s', { zIndex: 0 });
    const list = insertShapeBelowTexts([photo('p', { zIndex: 0 }), el('t', { kind: 'text', zIndex: 5 })], shape);
    expect(Object.fromEntries(list.map((e) => [e.id, e.zIndex]))).toEqual({ p: 0, s: 1, t: 2 });
  });

  it('turns a line into a rectangle two thirds as high around the same centre, inside the trim', () => {
    const trim = geometry.spreadTrimRectMm;
    const line = { ...el('l', { shape: 'line' }), ...newShapeFrame('line', { xMm: 300, yMm: 0, widthMm: 300, heightMm: 300 }, trim) };
    expect(line.heightMm).toBe(1);
    const rect = patchedShape(line, { shape: 'rect' }, trim);
    expect(rect.heightMm).toBeCloseTo((100 * 2) / 3, 3);
    expect(rect.yMm + rect.heightMm / 2).toBeCloseTo(line.yMm + 0.5, 3);
    expect(patchedShape(el('s'), { stroke: { widthMm: 25, colorHex: '#abcdef' }, fillHex: '#abcdef' }, trim)).toMatchObject({
      stroke: { widthMm: 20, colorHex: '#ABCDEF' },
      fillHex: '#ABCDEF',
    });
  });

  it.each([
    ['title', 300, 60],
    ['subtitle', 300, 27],
    ['body', 300, 14],
    ['body', 150, 8],
    ['title', 2000, 120],
  ] as const)('sizes the %s preset for a %d mm page at %d pt', (role, side, size) => {
    expect(sizePreset(role, side, side)).toBe(size);
  });
});

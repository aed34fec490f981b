// "Make Hero": the refusals, a dominant frame for the chosen photo, each photo's look carried
// with it and each slot's frame style kept by rank; texts and free layers stay.
import { describe, expect, it } from 'vitest';
import { coverCrop, createAlbumLocally, defaultAlbumSettings, type Album, type SpreadElement } from '../album';
import { makeHero } from './hero';
import { facesInsideCrop } from './smartCrop';
import type { ImageElement } from '../album';
import type { PhotoAnalysis } from './types';
import { withFirstSpread } from '../../test/album';

const frame = (id: string, slotIndex: number, xMm: number, extra: Partial<SpreadElement> = {}) =>
  ({
    id,
    kind: 'image',
    photoId: `photo-${id}`,
    xMm,
    yMm: 40,
    widthMm: 120,
    heightMm: 120,
    rotationDeg: 0,
    zIndex: slotIndex,
    locked: false,
    opacity: 1,
    crop: coverCrop(6000, 4000, 120, 120),
    fitMode: 'fill',
    sourceWidthPx: 6000,
    sourceHeightPx: 4000,
    slotRole: 'grid_slot',
    layoutMeta: { slotIndex, anchorZone: 'left_safe' },
    ...extra,
  }) as SpreadElement;

const album = (elements: SpreadElement[], extra: object = {}): Album =>
  withFirstSpread(createAlbumLocally(defaultAlbumSettings), elements, extra);

describe('make hero', () => {
  const three = () => [
    frame('a', 0, 20, { border: { widthMm: 2, colorHex: '#FFFFFF' } }),
    frame('b', 1, 160, { toneFilter: { preset: 'mono_classic', intensity: 1 }, adjust: { exposure: 20 } }),
    frame('c', 2, 320),
    {
      id: 't',
      kind: 'text',
      xMm: 400,
      yMm: 250,
      widthMm: 100,
      heightMm: 20,
      rotationDeg: 0,
      zIndex: 9,
      locked: false,
      opacity: 1,
      content: 'x',
      style: {},
    } as SpreadElement,
  ];

  it('gives the photo the dominant frame, carrying its look and the slots’ styles by rank', () => {
    const result = makeHero(album(three()), 0, 'b');
    expect('album' in result).toBe(true);
    if (!('album' in result)) return;
    const elements = result.album.spreads[0].elements;
    const images = elements.filter((e) => e.kind === 'image');
    expect(images).toHaveLength(3);
    const areas = images.map((e) => e.widthMm * e.heightMm);
    const hero = images[areas.indexOf(Math.max(...areas))];
    expect(hero.photoId).toBe('photo-b');
    expect(Math.max(...areas)).toBeGreaterThanOrEqual(
      2 * areas.filter((a) => a !== Math.max(...areas)).reduce((m, a) => Math.max(m, a), 0),
    );
    expect(hero).toMatchObject({ toneFilter: { preset: 'mono_classic' }, adjust: { exposure: 20 } });
    const rankZero = images.find(
      (e) =>
        (e.layoutMeta as { slotIndex: number }).slotIndex ===
        Math.min(...images.map((i) => (i.layoutMeta as { slotIndex: number }).slotIndex)),
    );
    expect(rankZero?.border).toEqual({ widthMm: 2, colorHex: '#FFFFFF' });
    expect(elements.some((e) => e.id === 't')).toBe(true);
  });

  it('crops a photo around its faces again when its new frame would cut them, unless it is straightened', () => {
    // Upright photos with a face at the left edge: the old square frames show it, the narrower
    // frames of the new layout keep the old centre and would cut it.
    const upright = (id: string, slot: number, x: number, extra: Partial<SpreadElement> = {}) =>
      frame(id, slot, x, { crop: coverCrop(4000, 6000, 120, 120), sourceWidthPx: 4000, sourceHeightPx: 6000, ...extra });
    const faces: PhotoAnalysis = { faces: [{ id: 'f', rect: { x: 0.02, y: 0.3, width: 0.1, height: 0.12 }, confidence: 0.9 }] };
    const analysisOf = (id: string) => (id === 'photo-a' ? faces : null);
    const run = (a: SpreadElement) => {
      const result = makeHero(album([a, upright('b', 1, 160), upright('c', 2, 320)]), 0, 'b', true, analysisOf);
      if (!('album' in result)) throw new Error(result.refusal);
      return result.album.spreads[0].elements.find((e) => e.photoId === 'photo-a') as ImageElement;
    };
    const refit = run(upright('a', 0, 20));
    expect(refit.widthMm / refit.heightMm).toBeLessThan(0.667);
    expect(facesInsideCrop(faces, refit.crop)).toBe(true);
    expect(facesInsideCrop(faces, run(upright('a', 0, 20, { straightenDeg: 4 })).crop)).toBe(false);
  });

  it.each([
    ['a frame that is not a photo', 't', {}, 'notPhoto'],
    ['the hero already', 'a', { only: true }, 'alreadyHero'],
    ['a locked spread', 'b', { locked: true }, 'locked'],
    ['one photo twice', 'a', { twice: true }, 'duplicate'],
  ])('refuses %s', (_name, id, options, refusal) => {
    const o = options as { only?: boolean; locked?: boolean; twice?: boolean };
    let elements = three();
    if (o.only) elements = [frame('a', 0, 20)];
    if (o.twice) elements = [frame('a', 0, 20), frame('b', 1, 160, { photoId: 'photo-a' })];
    expect(makeHero(album(elements, o.locked ? { locked: true } : {}), 0, id)).toEqual({ refusal });
  });
});

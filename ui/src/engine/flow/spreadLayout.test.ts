import { describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages } from '../album';
import type { LayoutCandidate } from '../layout';
import {
  chooseFlowLayout,
  fnv1a,
  frameSignature,
  freshAntiRepetition,
  markHeroSpreads,
  partitionPhotos,
  rememberLayout,
  runAutoFlowLayout,
  type FlowPhoto,
  type FlowSegment,
  type PlannedSpread,
} from './index';

const rect = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

function candidate(
  id: string,
  rawScore: number,
  frames: ReturnType<typeof rect>[],
  style = 'grid',
  photoIds = frames.map((_, i) => `p${i}`),
): LayoutCandidate {
  return {
    id,
    templateId: `t_${id}`,
    templateName: id,
    style,
    slots: frames.map((f, i) => ({ ...f, photoId: photoIds[i], slotIndex: i })),
    score: { rawScore },
  } as unknown as LayoutCandidate;
}

const landscape = new Map([
  ['p0', 1.5],
  ['p1', 1.5],
  ['p2', 1.5],
]);
const choice = { seed: 1, position: 0, signatureDiversity: true, hero: false, aspect: landscape };

describe('layout choice of a flowed spread', () => {
  it('hashes texts with FNV-1a and signs layouts by frame shape and share', () => {
    expect(fnv1a('')).toBe(2166136261);
    expect(fnv1a('a')).toBe(0xe40c292c);
    expect(frameSignature([rect(0, 0, 100, 40), rect(0, 50, 40, 50), rect(60, 50, 40, 50)])).toBe('3:L4,P2,P2');
    expect(frameSignature([rect(0, 0, 50, 50)])).toBe('1:S10');
    expect(frameSignature([])).toBe('0');
  });

  it('passes over a better layout that repeats the last family and frame signature', () => {
    const two = [rect(0, 0, 90, 60), rect(100, 0, 90, 60)];
    const repeat = candidate('repeat', 10, two, 'grid');
    const other = candidate('other', 5, [rect(0, 0, 120, 60), rect(130, 0, 60, 40)], 'editorial');
    let state = rememberLayout(freshAntiRepetition(), candidate('before', 1, two, 'grid'), true);
    expect(state).toEqual({ recentFamilies: ['grid'], recentSignatures: [frameSignature(two)], lastTemplateId: 't_before' });
    expect(chooseFlowLayout([repeat, other], { ...choice, state })?.id).toBe('other');
    // Two spreads back the penalty halves (7 + 9): the better layout wins again.
    state = rememberLayout(state, candidate('between', 1, [rect(0, 0, 50, 50), rect(60, 0, 50, 50)], 'editorial'), true);
    expect(chooseFlowLayout([repeat, other], { ...choice, state })?.id).toBe('repeat');
    for (let i = 0; i < 12; i++) state = rememberLayout(state, other, true);
    expect(state.recentFamilies).toHaveLength(10);
  });

  it('keeps the layouts with the fewest orientation clashes, and a dominant frame on a hero spread', () => {
    const upright = candidate('upright', 50, [rect(0, 0, 40, 90), rect(50, 0, 40, 90)]);
    const lying = candidate('lying', 1, [rect(0, 0, 90, 60), rect(100, 0, 90, 60)]);
    expect(chooseFlowLayout([upright, lying], { ...choice, state: freshAntiRepetition() })?.id).toBe('lying');
    const even = candidate('even', 40, [rect(0, 0, 90, 60), rect(100, 0, 90, 60), rect(200, 0, 90, 60)]);
    const dominant = candidate('dominant', 2, [rect(0, 0, 180, 120), rect(200, 0, 60, 40), rect(200, 50, 60, 40)]);
    expect(chooseFlowLayout([even, dominant], { ...choice, state: freshAntiRepetition() })?.id).toBe('even');
    expect(chooseFlowLayout([even, dominant], { ...choice, hero: true, state: freshAntiRepetition() })?.id).toBe('dominant');
    expect(chooseFlowLayout([], { ...choice, state: freshAntiRepetition() })).toBeNull();
  });

  it('gives a hero spread one dominant frame for its best photo', async () => {
    const photos: FlowPhoto[] = ['a', 'b', 'c'].map((id, i) => ({
      id,
      capturedAt: null,
      aspectRatio: 1.5,
      widthPx: 6000,
      heightPx: 4000,
      rating: i === 1 ? 5 : 2,
    }));
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 });
    const partition = partitionPhotos({ photos, targetPhotosPerSpread: 3, constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 } });
    partition.spreads[0].heroSpread = true;
    const result = await runAutoFlowLayout({ partition, album, photos, seed: 1, useSmartCrop: false, dominantFrame: true });
    const frames = gridSlotImages(result.album.spreads[0]).sort((x, y) => y.widthMm * y.heightMm - x.widthMm * x.heightMm);
    expect(frames).toHaveLength(3);
    expect(frames[0].photoId).toBe('b');
    expect(frames[0].widthMm * frames[0].heightMm).toBeGreaterThanOrEqual(2 * frames[1].widthMm * frames[1].heightMm);
  });
});

describe('hero spreads of a plan', () => {
  const planned = (sizes: number[], locked: number[] = []): { spreads: PlannedSpread[]; photos: FlowPhoto[] } => {
    const photos: FlowPhoto[] = [];
    const spreads = sizes.map((n, k) => {
      const ids = Array.from({ length: n }, (_, j) => `s${k}_${j}`);
      ids.forEach((id) => photos.push({ id, capturedAt: null, aspectRatio: 1.5, rating: k % 4 === 1 ? 5 : 1 }));
      return { photoIds: ids, startIndex: 0, endIndex: 0, isLocked: locked.includes(k), segmentId: null, targetDensity: 3 };
    });
    return { spreads, photos };
  };
  const segment = (id: string, photoIds: string[], chapter: boolean): FlowSegment => ({
    id,
    photoIds,
    startIndex: 0,
    endIndex: 0,
    isChapterBoundary: chapter,
    boundaryReason: chapter ? 'chapter' : 'time_gap',
  });

  it('marks one hero per five unlocked spreads among the best moments, never next to another', () => {
    const { spreads, photos } = planned([3, 3, 3, 2, 4, 3, 2, 3, 3, 3]);
    // Each spread its own moment: the best ones are 1, 5 and 9 (rated 5); 10 spreads allow 2.
    const segments = spreads.map((s, k) => segment(`m${k}`, s.photoIds, false));
    const { spreads: out, warnings } = markHeroSpreads(spreads, photos, segments);
    expect(out.map((s, k) => (s.heroSpread ? k : -1)).filter((k) => k >= 0)).toEqual([1, 5]);
    expect(warnings).toEqual([]);
    expect(spreads.some((s) => s.heroSpread)).toBe(false);
  });

  it('gives a small album without chapters one hero, and skips locked and single-photo spreads', () => {
    const { spreads, photos } = planned([1, 3, 2], [1]);
    const { spreads: out } = markHeroSpreads(spreads, photos, [
      segment(
        'all',
        photos.map((p) => p.id),
        false,
      ),
    ]);
    expect(out.map((s) => s.heroSpread === true)).toEqual([false, false, true]);
  });

  it('passes over a spread whose photos the hero templates lay out badly', () => {
    const { spreads, photos } = planned([3, 3, 3]);
    const segments = [
      segment(
        'all',
        photos.map((p) => p.id),
        false,
      ),
    ];
    expect(markHeroSpreads(spreads, photos, segments).spreads.map((s) => s.heroSpread === true)).toEqual([false, true, false]);
    // Three lying photos with a lying hero make a poor hero spread here; a plain table changes nothing.
    const poor = {
      plain: {},
      hero: {
        3: [
          [false, true, true],
          [true, true, true],
        ] as [boolean[], boolean[]],
      },
    };
    expect(markHeroSpreads(spreads, photos, segments, poor).spreads.some((s) => s.heroSpread)).toBe(false);
    expect(markHeroSpreads(spreads, photos, segments, { plain: {}, hero: {} }).spreads.map((s) => s.heroSpread === true)).toEqual([
      false,
      true,
      false,
    ]);
  });

  it('marks the best spread of every chapter and warns for a chapter of single-photo spreads', () => {
    const { spreads, photos } = planned([2, 3, 1, 1, 3, 2]);
    const ids = (k: number[]) => k.flatMap((i) => spreads[i].photoIds);
    const segments = [
      segment('segment_0', ids([0, 1]), true),
      segment('segment_5', ids([2, 3]), true),
      segment('segment_8', ids([4, 5]), true),
    ];
    const { spreads: out, warnings } = markHeroSpreads(spreads, photos, segments);
    expect(out.map((s) => s.heroSpread === true)).toEqual([false, true, false, false, false, true]);
    expect(warnings).toEqual([
      {
        code: 'hero_spread_unavailable',
        message: 'Section segment_5 has only a single-photo spread; a dominant-frame hero needs at least two photos.',
        photoIds: ids([2, 3]),
      },
    ]);
  });
});

describe('print-safety and style filters of a flowed spread', () => {
  const geometry = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 }).spreads[0].geometryMm;
  const trim = geometry.spreadTrimRectMm;
  const fold = geometry.centerFoldXMm;
  const page = geometry.singlePageWidthMm;
  const base = { ...choice, state: freshAntiRepetition(), geometry };

  it('gives a lone photo a quarter of the spread at least, and crosses the fold only wide', () => {
    const small = candidate('small', 90, [rect(trim.xMm + 10, trim.yMm + 10, page * 0.4, trim.heightMm * 0.4)]);
    const page1 = candidate('page', 20, [rect(trim.xMm, trim.yMm, page, trim.heightMm)]);
    expect(chooseFlowLayout([small, page1], base)?.id).toBe('page');
    const across = candidate('across', 90, [rect(fold - page / 2, trim.yMm, page, trim.heightMm)]);
    const wide = candidate('wide', 10, [rect(trim.xMm, trim.yMm, trim.widthMm, trim.heightMm)]);
    expect(chooseFlowLayout([across, page1, wide], base)?.id).toBe('page');
    expect(chooseFlowLayout([across, wide], base)?.id).toBe('wide');
    // An upright photo never crosses the fold when a layout that does not exists.
    expect(chooseFlowLayout([wide, page1], { ...base, aspect: new Map([['p0', 0.67]]) })?.id).toBe('page');
    // Nothing safe: the choice falls back to all candidates.
    expect(chooseFlowLayout([small], base)?.id).toBe('small');
  });

  it('keeps the sides balanced, nothing across the fold, and fills both pages with two frames in the tight style', () => {
    const lopsided = candidate('lopsided', 90, [
      rect(trim.xMm + 5, 20, 60, 60),
      rect(trim.xMm + 70, 20, 60, 60),
      rect(trim.xMm + 5, 100, 60, 60),
    ]);
    const crossing = candidate('crossing', 80, [rect(trim.xMm + 5, 20, 60, 60), rect(fold - 30, 20, 60, 60), rect(fold + 40, 20, 60, 60)]);
    const balanced = candidate('balanced', 10, [
      rect(trim.xMm + 5, 20, 60, 60),
      rect(trim.xMm + 70, 20, 60, 60),
      rect(fold + 20, 20, 60, 60),
    ]);
    expect(chooseFlowLayout([lopsided, crossing, balanced], base)?.id).toBe('balanced');
    const left = geometry.leftPageTrimRectMm;
    const right = geometry.rightPageTrimRectMm;
    const inset = candidate('inset', 90, [
      rect(left.xMm + 20, left.yMm + 20, left.widthMm - 40, left.heightMm - 40),
      rect(right.xMm + 20, right.yMm + 20, right.widthMm - 40, right.heightMm - 40),
    ]);
    const full = candidate('full', 10, [
      rect(left.xMm, left.yMm, left.widthMm, left.heightMm),
      rect(right.xMm, right.yMm, right.widthMm, right.heightMm),
    ]);
    expect(chooseFlowLayout([inset, full], { ...base, style: 'tight' })?.id).toBe('full');
    expect(chooseFlowLayout([inset, full], { ...base, style: 'airy' })?.id).toBe('inset');
  });
});

describe('the face-safety counts of a flow', () => {
  it('count every new frame by how its faces were kept, and none without face-aware crops', async () => {
    // Three panoramas whose two faces sit at their far ends: no frame's crop can hold both.
    const photos: FlowPhoto[] = ['a', 'b', 'c'].map((id) => ({ id, capturedAt: null, aspectRatio: 3, widthPx: 9000, heightPx: 3000 }));
    const face = (x: number) => ({ id: `f${x}`, rect: { x, y: 0.3, width: 0.1, height: 0.2 }, confidence: 0.9 });
    const analyses = Object.fromEntries(photos.map((p) => [p.id, { faces: [face(0.02), face(0.88)] }]));
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 });
    const partition = partitionPhotos({ photos, targetPhotosPerSpread: 3, constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 } });
    const run = (useSmartCrop: boolean) => runAutoFlowLayout({ partition, album, photos, analyses, seed: 1, useSmartCrop });
    expect((await run(true)).faceSafety).toEqual({ frames: 3, none: 0, slot: 0, template: 0, neighbor: 0, matted: 3, fitFrames: 0 });
    expect((await run(false)).faceSafety).toEqual({ frames: 3, none: 3, slot: 0, template: 0, neighbor: 0, matted: 0, fitFrames: 0 });
  });
});

describe('the smart-crop mark of flowed frames', () => {
  it('marks the frames of analysed photos "auto" when face-aware crops are on, and no frame otherwise', async () => {
    const photos: FlowPhoto[] = ['a', 'b', 'c'].map((id) => ({ id, capturedAt: null, aspectRatio: 1.5, widthPx: 6000, heightPx: 4000 }));
    const analyses = {
      a: { faces: [{ id: 'f', rect: { x: 0.05, y: 0.3, width: 0.1, height: 0.15 }, confidence: 0.9 }] },
      b: { faces: [] },
    };
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 });
    const partition = partitionPhotos({ photos, targetPhotosPerSpread: 3, constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 } });
    const marks = async (useSmartCrop: boolean) => {
      const result = await runAutoFlowLayout({ partition, album, photos, analyses, seed: 1, useSmartCrop });
      const frames = result.album.spreads.flatMap((s) => gridSlotImages(s));
      return Object.fromEntries(frames.map((f) => [f.photoId, (f as { smartCrop?: unknown }).smartCrop ?? null]));
    };
    expect(await marks(true)).toEqual({ a: { mode: 'auto' }, b: { mode: 'auto' }, c: null });
    expect(await marks(false)).toEqual({ a: null, b: null, c: null });
  });
});

describe('the gutter counts of a flow', () => {
  it('count the faces and subjects over the gutter in the whole new album, kept spreads too', async () => {
    // A 2:1 photo alone on a spread fills the whole spread, across the fold; a second flow
    // keeps that spread locked and lays a new photo out on the next spread.
    const wide: FlowPhoto = { id: 'wide', capturedAt: null, aspectRatio: 2, widthPx: 6000, heightPx: 3000 };
    const next: FlowPhoto = { id: 'next', capturedAt: null, aspectRatio: 1.5, widthPx: 4500, heightPx: 3000 };
    const constraints = { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 };
    const first = await runAutoFlowLayout({
      partition: partitionPhotos({ photos: [wide], targetPhotosPerSpread: 1, constraints }),
      album: createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 }),
      photos: [wide],
      seed: 1,
      useSmartCrop: false,
    });
    const frame = first.album.spreads[0].elements[0];
    const fold = first.album.spreads[0].geometryMm.centerFoldXMm;
    expect(frame.xMm < fold && frame.xMm + frame.widthMm > fold).toBe(true);
    const photos = [wide, next];
    const partition = partitionPhotos({ photos, targetPhotosPerSpread: 1, constraints, lockedSpreads: { 0: { photoIds: ['wide'] } } });
    const counts = async (x: number) => {
      const region = { x, y: 0.3, width: 0.04, height: 0.2 };
      const analyses = { wide: { faces: [{ id: 'f', rect: region, confidence: 0.9 }], saliencyRect: region } };
      const result = await runAutoFlowLayout({ partition, album: first.album, photos, analyses, seed: 1, useSmartCrop: false });
      expect(result.album.spreads[0].elements).toEqual(first.album.spreads[0].elements);
      return result.gutterSafety;
    };
    expect(await counts(0.48)).toEqual({ gutterFaces: 1, gutterSubjects: 1 });
    expect(await counts(0.2)).toEqual({ gutterFaces: 0, gutterSubjects: 0 });
  });
});

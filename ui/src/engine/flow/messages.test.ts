import { describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings } from '../album';
import { generateLayoutCandidates } from '../layout';
import {
  AutoFlowError,
  partitionPhotos,
  reflowAlbum,
  runAutoFlowLayout,
  type FlowPhoto,
  type PartitionInput,
  type PlannedSpread,
} from './index';
import { createFlowWorkerHandler, WORKER_CRASH_MESSAGE, type FlowReply } from './protocol';

// Each message code of the flow and layout engines against the text the photographer reads,
// produced by the engine itself from a small input that triggers it.

const photos = (n: number, extra: (i: number) => Partial<FlowPhoto> = () => ({})): FlowPhoto[] =>
  Array.from({ length: n }, (_, i) => ({ id: `p${i}`, capturedAt: null, aspectRatio: 1.5, ...extra(i) }));
const constraints = { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 };
const partitionWarnings = (more: Partial<PartitionInput>, list = photos(12)) =>
  partitionPhotos({ photos: list, targetPhotosPerSpread: 4, constraints, ...more }).warnings.map((w) => [w.code, w.message]);
const plain = (ids: string[], more: Partial<PlannedSpread> = {}): PlannedSpread => ({
  photoIds: ids,
  startIndex: 0,
  endIndex: 0,
  isLocked: false,
  segmentId: null,
  targetDensity: 3,
  ...more,
});
const album = (spreads: number) => createAlbumLocally({ ...defaultAlbumSettings, pageCount: spreads * 2 });

async function runError(list: FlowPhoto[], spreads: PlannedSpread[]): Promise<[string, string]> {
  try {
    await runAutoFlowLayout({
      partition: { spreads, score: 0, warnings: [] },
      album: album(2),
      photos: list,
      seed: 1,
      useSmartCrop: false,
    });
  } catch (e) {
    if (e instanceof AutoFlowError) return [e.code, e.message];
    throw e;
  }
  throw new Error('the run did not fail');
}

describe('flow engine messages', () => {
  it.each<[string, () => Promise<[string, string]>, string, string]>([
    [
      'a planned photo missing from the input',
      () => runError(photos(2), [plain(['p0', 'zz'])]),
      'AUTOFLOW_PHOTO_MISSING',
      'The partition references a photograph that is missing from the flow input (zz).',
    ],
    [
      'a photo planned twice',
      () => runError(photos(2), [plain(['p0', 'p1']), plain(['p1'])]),
      'AUTOFLOW_DUPLICATE_PHOTO',
      'Photograph p1 appears more than once in the partition.',
    ],
    [
      'a photo without an aspect ratio',
      () =>
        runError(
          photos(2, (i) => (i === 1 ? { aspectRatio: 0 } : {})),
          [plain(['p0'])],
        ),
      'AUTOFLOW_INVALID_PHOTO',
      'Photograph p1 has an invalid aspect ratio (0).',
    ],
    [
      'a photo with an impossible pixel size',
      () =>
        runError(
          photos(1, () => ({ widthPx: 6000, heightPx: -4 })),
          [plain(['p0'])],
        ),
      'AUTOFLOW_INVALID_PHOTO',
      'Photograph p0 has invalid pixel dimensions (6000 × -4).',
    ],
    [
      'a lock without its album index',
      () => runError(photos(3), [plain(['p0', 'p1']), plain(['p2'], { isLocked: true })]),
      'AUTOFLOW_LOCK_INVALID',
      'A locked spread in the partition has no album index.',
    ],
    [
      'a lock beyond the album',
      () => runError(photos(2), [plain(['p0', 'p1']), plain([], { isLocked: true, lockedAlbumIndex: 3 })]),
      'AUTOFLOW_LOCK_MISSING',
      'Locked spread 3 has no album document to preserve.',
    ],
  ])('%s', async (_, run, code, message) => {
    expect(await run()).toEqual([code, message]);
  });

  // Locks the run cannot keep in place: each refused before any spread is built, in the page
  // and through the worker's intake alike.
  it.each<[string, unknown[], string, string]>([
    ['undefined', [undefined], 'AUTOFLOW_LOCK_INVALID', 'A locked spread in the partition has no album index.'],
    ['null', [null], 'AUTOFLOW_LOCK_INVALID', 'A locked spread in the partition has no album index.'],
    ['−1', [-1], 'AUTOFLOW_LOCK_INVALID', 'A locked spread in the partition has an invalid album index (-1).'],
    ['1.5', [1.5], 'AUTOFLOW_LOCK_INVALID', 'A locked spread in the partition has an invalid album index (1.5).'],
    ['the text "1"', ['1'], 'AUTOFLOW_LOCK_INVALID', 'A locked spread in the partition has an invalid album index (1).'],
    ['NaN', [NaN], 'AUTOFLOW_LOCK_INVALID', 'A locked spread in the partition has an invalid album index (NaN).'],
    ['Infinity', [Infinity], 'AUTOFLOW_LOCK_INVALID', 'A locked spread in the partition has an invalid album index (Infinity).'],
    ['one index twice', [1, 1], 'AUTOFLOW_LOCK_INVALID', 'Two locked spreads in the partition share album index 1.'],
    ['1e6', [1e6], 'AUTOFLOW_LOCK_MISSING', 'Locked spread 1000000 has no album document to preserve.'],
    ['a valid lock beside one past the album', [1, 2], 'AUTOFLOW_LOCK_MISSING', 'Locked spread 2 has no album document to preserve.'],
  ])('refuses a lock at %s before building anything', async (_, indexes, code, message) => {
    const spreads = [plain(['p0', 'p1']), ...indexes.map((index) => plain([], { isLocked: true, lockedAlbumIndex: index as number }))];
    const input = { partition: { spreads, score: 0, warnings: [] }, album: album(2), photos: photos(2), seed: 1, useSmartCrop: false };
    const progress: unknown[] = [];
    const failure = await runAutoFlowLayout(input, (p) => progress.push(p)).then(
      () => null,
      (e: unknown) => (e instanceof AutoFlowError ? [e.code, e.message] : e),
    );
    expect(failure).toEqual([code, message]);
    expect(progress).toEqual([]);
    const replies: FlowReply[] = [];
    await createFlowWorkerHandler((r) => replies.push(r))({ type: 'run', runId: 'af_run_1', input });
    expect(replies).toEqual([{ type: 'error', runId: 'af_run_1', code, message }]);
  });

  it('keeps a locked spread whose photos differ from the partition, and says so', async () => {
    const base = album(3);
    const spreads = [plain(['p0', 'p1']), plain(['p2'], { isLocked: true, lockedAlbumIndex: 1 })];
    const result = await runAutoFlowLayout({
      partition: { spreads, score: 0, warnings: [] },
      album: base,
      photos: photos(3),
      seed: 1,
      useSmartCrop: false,
    });
    expect(result.album.spreads[1].elements).toEqual(base.spreads[1].elements);
    expect(result.warnings).toContainEqual({
      code: 'locked_spread_altered',
      message: 'Locked spread 1 no longer matches its partition photo list; the album document wins and is preserved as-is.',
      spreadIndex: 1,
      photoIds: ['p2'],
    });
  });

  it('names the index of an empty spread kept free for a lock', async () => {
    const list = photos(2);
    const spreads = [plain(['p0', 'p1']), plain([], { isLocked: true, lockedAlbumIndex: 2 })];
    const result = await runAutoFlowLayout({
      partition: { spreads, score: 0, warnings: [] },
      album: album(3),
      photos: list,
      seed: 1,
      useSmartCrop: false,
    });
    expect(result.warnings).toContainEqual({
      code: 'locked_spread_reordered',
      message: "An empty spread was inserted at index 1 to preserve a locked spread's album position.",
      spreadIndex: 1,
    });
  });

  it.each<[string, () => string[][], string, string]>([
    ['no photos', () => partitionWarnings({}, []), 'empty_photo_list', 'No photographs were provided to auto-flow.'],
    [
      'a density above the maximum',
      () => partitionWarnings({ targetPhotosPerSpread: 8 }),
      'density_adjusted',
      'Target density 8 was clamped to 6 photos per spread.',
    ],
    [
      'a maximum spread count below the photos',
      () => partitionWarnings({ constraints: { ...constraints, maxSpreadCount: 2 } }),
      'density_adjusted',
      'Density raised to 6 photos per spread to stay within 2 spreads.',
    ],
    [
      'a fixed size the maximum spread count cannot hold',
      () => partitionWarnings({ fixedPhotosPerSpread: 2, constraints: { ...constraints, maxSpreadCount: 2 } }),
      'max_spread_count_exceeded',
      'Fixed photos per spread cannot be honored with the requested maximum spread count.',
    ],
    [
      'a fixed size that leaves a short last spread',
      () => partitionWarnings({ fixedPhotosPerSpread: 5 }),
      'fixed_last_spread_short',
      'Fixed mode keeps exactly 5 photos per spread; the final spread is shorter because the photos ran out.',
    ],
    [
      'a lock whose photos are all gone',
      () => partitionWarnings({ lockedSpreads: { 3: { photoIds: ['gone'] } } }),
      'locked_spread_missing_photos',
      'Locked spread 3 has no photos present in the flow sequence; it stays untouched at its album index.',
    ],
    [
      'a lock with one photo gone',
      () => partitionWarnings({ lockedSpreads: { 1: { photoIds: ['p4', 'gone'] } } }),
      'locked_spread_missing_photos',
      'Locked spread 1 contains missing or duplicate photos; only the 1 resolvable photo(s) are reserved.',
    ],
    [
      'a lock out of album order',
      () => partitionWarnings({ lockedSpreads: { 1: { photoIds: ['p5', 'p4'] } } }),
      'locked_spread_reordered',
      'Photos on locked spread 1 are not in album order; the lock is preserved as-is.',
    ],
    [
      'a lock with a gap',
      () => partitionWarnings({ lockedSpreads: { 1: { photoIds: ['p4', 'p6'] } } }),
      'locked_spread_not_contiguous',
      'Photos on locked spread 1 are not contiguous in the album sequence; the lock is still skipped but the partition cannot preserve its neighbours exactly.',
    ],
  ])('%s', (_, warnings, code, message) => {
    expect(warnings()).toContainEqual([code, message]);
  });

  it('says why a re-flow changed nothing, and the worker crash text', async () => {
    const six = album(6);
    const warning = async (from: number) =>
      (
        await reflowAlbum({
          album: six,
          fromSpreadIndex: from,
          photos: photos(4),
          segments: [],
          targetPhotosPerSpread: 4,
          constraints,
          seed: 1,
          useSmartCrop: false,
        })
      ).warnings;
    expect(await warning(9)).toEqual([{ code: 'invalid_reflow_index', message: 'Re-flow start 9 is outside the album (0..6).' }]);
    expect(await warning(6)).toEqual([
      { code: 'invalid_reflow_index', message: 'Re-flow start is at the end of the album; nothing changed.' },
    ]);
    expect(WORKER_CRASH_MESSAGE).toBe('The auto-flow worker stopped unexpectedly. The album was not changed.');
  });
});

describe('layout engine messages', () => {
  const geometry = album(1).spreads[0].geometryMm;
  const request = (list: { id: string; width: number; height: number; aspectRatio?: number }[]) =>
    generateLayoutCandidates({ photos: list, spreadGeometryMm: geometry });
  it.each<[string, ReturnType<typeof request>, string, string]>([
    ['no photos', request([]), 'ZERO_PHOTOS', 'At least 1 photo is required to generate layout candidates.'],
    [
      'thirteen photos',
      request(Array.from({ length: 13 }, (_, i) => ({ id: `p${i}`, width: 3000, height: 2000 }))),
      'UNSUPPORTED_PHOTO_COUNT',
      'The layout engine supports 1 to 12 photos per request (received 13).',
    ],
    [
      'a photo without a size',
      request([{ id: 'a', width: 0, height: 2000 }]),
      'INVALID_PHOTO_DIMENSIONS',
      'Photo at index 0 has invalid pixel dimensions (0x2000).',
    ],
    [
      'one id twice',
      request([
        { id: 'a', width: 3000, height: 2000 },
        { id: 'a', width: 3000, height: 2000 },
      ]),
      'DUPLICATE_PHOTO_ID',
      'Photo id "a" appears more than once in the request.',
    ],
    [
      'a panorama beyond the bounds',
      request([{ id: 'pano', width: 13000, height: 1000 }]),
      'EXTREME_ASPECT_RATIO_UNSUPPORTED',
      'Photo "pano" has an extreme aspect ratio (13.000) outside supported bounds [0.08, 12].',
    ],
    [
      'an aspect ratio against the pixels',
      request([{ id: 'a', width: 3000, height: 2000, aspectRatio: 1.6 }]),
      'INVALID_PHOTO_DIMENSIONS',
      'Photo "a" provides an aspectRatio (1.6) inconsistent with its pixel dimensions (1.5000).',
    ],
  ])('%s', (_, result, code, message) => {
    expect(result).toMatchObject({ ok: false, errorCode: code, errorMessage: message });
  });
});

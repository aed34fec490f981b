import { describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages, type Album } from '../album';
import { partitionPhotos, reflowAlbum, regenerateChapterSpreads, runAutoFlowLayout, type FlowPhoto } from './index';
import { syntheticShoot } from './testPhotos';

const constraints = { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 };

async function flowed(count: number, pageCount: number): Promise<{ album: Album; photos: FlowPhoto[] }> {
  const photos = syntheticShoot(count);
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount });
  const partition = partitionPhotos({ photos, targetPhotosPerSpread: 4, constraints, fixedPhotosPerSpread: 4 });
  return { album: (await runAutoFlowLayout({ partition, album, photos, seed: 1, useSmartCrop: false })).album, photos };
}

const photoIds = (album: Album, from = 0, to = album.spreads.length) =>
  album.spreads.slice(from, to).flatMap((s) => gridSlotImages(s).map((e) => e.photoId));
/** The photos spread by spread, each spread's in sequence order: frames are assigned by fit, so
 *  a spread's frame order need not be the sequence order, but every spread holds a run of it. */
const sequenceOf = (album: Album, order: readonly string[], from = 0) =>
  album.spreads.slice(from).flatMap((s) =>
    gridSlotImages(s)
      .map((e) => e.photoId as string)
      .sort((a, b) => order.indexOf(a) - order.indexOf(b)),
  );

describe('re-flow', () => {
  it.each([
    [-1, 'Re-flow start -1 is outside the album (0..6).'],
    [6, 'Re-flow start is at the end of the album; nothing changed.'],
  ])('refuses a start of %d with a warning and the album unchanged', async (from, message) => {
    const { album, photos } = await flowed(24, 12);
    const r = await reflowAlbum({
      album,
      fromSpreadIndex: from,
      photos,
      segments: [],
      targetPhotosPerSpread: 4,
      seed: 1,
      constraints,
      useSmartCrop: false,
    });
    expect(r).toMatchObject({ album, spreadsAdded: 0, durationMs: 0, warnings: [{ code: 'invalid_reflow_index', message }] });
  });

  it('rebuilds the spreads from the start on with their photos and keeps the ones before', async () => {
    const { album, photos } = await flowed(24, 12);
    const later = photos.filter((p) => photoIds(album, 2).includes(p.id));
    const r = await reflowAlbum({
      album,
      fromSpreadIndex: 2,
      photos: later,
      segments: [],
      targetPhotosPerSpread: 2,
      seed: 1,
      constraints,
      useSmartCrop: false,
    });
    expect(r.album.spreads.slice(0, 2)).toEqual(album.spreads.slice(0, 2));
    expect(
      sequenceOf(
        r.album,
        later.map((p) => p.id),
        2,
      ),
    ).toEqual(later.map((p) => p.id));
    expect(r.album.spreads.length).toBeGreaterThan(album.spreads.length);
    expect(r.album.settings.pageCount).toBe(2 * r.album.spreads.length);
  });

  it('changes nothing when the result would go over the spread rule', async () => {
    const { album, photos } = await flowed(24, 12);
    const r = await reflowAlbum({
      album,
      fromSpreadIndex: 0,
      photos,
      segments: [],
      targetPhotosPerSpread: 1,
      seed: 1,
      constraints,
      useSmartCrop: false,
      spreadRule: { min: 1, max: 10 },
    });
    expect(r.album).toBe(album);
    expect(r.warnings).toEqual([
      {
        code: 'page_limit_reached',
        limit: 'max',
        message: 'Re-flow would make 24 spreads, above the 10-spread album rule; nothing changed.',
      },
    ]);
  });
});

describe('chapter regeneration', () => {
  it('gives a new spread whose id is taken outside the chapter a suffixed id, its elements following', async () => {
    const { album } = await flowed(24, 12);
    const chaptered = {
      ...album,
      chapters: [
        { id: 'c0', title: 'Start', firstSpreadId: album.spreads[0].id },
        { id: 'c1', title: 'Middle', firstSpreadId: album.spreads[2].id },
        { id: 'c2', title: 'End', firstSpreadId: album.spreads[4].id },
      ],
    };
    const ids = photoIds(chaptered, 2, 4);
    const photos = syntheticShoot(24).filter((p) => ids.includes(p.id));
    const r = await regenerateChapterSpreads({
      album: chaptered,
      chapterId: 'c1',
      photos,
      segments: [],
      targetPhotosPerSpread: 3,
      seed: 1,
      constraints,
      useSmartCrop: false,
      targetSpreadCount: 3,
    });
    expect(r.album.spreads.map((s) => s.id)).toEqual([
      'spread_1',
      'spread_2',
      'spread_3',
      'spread_4',
      'spread_5_r2',
      'spread_5',
      'spread_6',
    ]);
    const renamed = r.album.spreads[4];
    expect(gridSlotImages(renamed).length).toBeGreaterThan(0);
    for (const e of gridSlotImages(renamed)) expect(e.id.startsWith('spread_5_r2__')).toBe(true);
    expect(new Set(photoIds(r.album, 2, 5))).toEqual(new Set(ids));
    expect(r.album.spreads.slice(5)).toEqual(
      chaptered.spreads.slice(4).map((s, i) => ({
        ...s,
        spreadIndex: 5 + i,
        spreadNumber: 6 + i,
        leftPage: r.album.spreads[5 + i].leftPage,
        rightPage: r.album.spreads[5 + i].rightPage,
      })),
    );
    expect(r.spreadsAdded).toBe(3);
  });

  it('answers a cancellation before the start with a warning and a missing chapter likewise', async () => {
    const { album, photos } = await flowed(8, 4);
    const chaptered = { ...album, chapters: [{ id: 'c0', title: 'All', firstSpreadId: album.spreads[0].id }] };
    const base = { album: chaptered, photos, segments: [], targetPhotosPerSpread: 4, seed: 1, constraints, useSmartCrop: false };
    const cancelled = await regenerateChapterSpreads({ ...base, chapterId: 'c0' }, undefined, { aborted: true });
    expect(cancelled.warnings).toEqual([{ code: 'invalid_reflow_index', message: 'Chapter regeneration was cancelled.' }]);
    expect(cancelled.album).toBe(chaptered);
    const missing = await regenerateChapterSpreads({ ...base, chapterId: 'nope' });
    expect(missing.warnings[0].message).toBe('The chapter no longer exists.');
  });

  it('stops a run cancelled while it lays spreads out with the cancellation error', async () => {
    const { album, photos } = await flowed(24, 12);
    const chaptered = { ...album, chapters: [{ id: 'c0', title: 'All', firstSpreadId: album.spreads[0].id }] };
    const signal = { aborted: false };
    const run = regenerateChapterSpreads(
      { album: chaptered, chapterId: 'c0', photos, segments: [], targetPhotosPerSpread: 4, seed: 1, constraints, useSmartCrop: false },
      (p) => {
        if (p.completed === 1) signal.aborted = true;
      },
      signal,
    );
    await expect(run).rejects.toMatchObject({ code: 'AUTOFLOW_CANCELLED' });
  });
});

describe('closing figures of a flow', () => {
  it('warns above 40 spreads but not at an average of 6, counts every built spread, and names photos without analysis', async () => {
    const photos = syntheticShoot(246);
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 });
    const partition = partitionPhotos({ photos, targetPhotosPerSpread: 6, constraints, fixedPhotosPerSpread: 6 });
    expect(partition.spreads).toHaveLength(41);
    const analysed = Object.fromEntries(photos.slice(6).map((p) => [p.id, { faces: [] }])) as never;
    const r = await runAutoFlowLayout({ partition, album, photos, seed: 1, useSmartCrop: true, analyses: analysed });
    expect(r.album.spreads).toHaveLength(41);
    expect(r.spreadsAdded).toBe(41);
    expect(r.warnings.filter((w) => w.code === 'page_limit_reached').map((w) => w.message)).toEqual([
      'Auto-flow produced 41 spreads, above the 40-spread album rule; the spread limit still applies at export.',
    ]);
    expect(r.warnings.some((w) => w.code === 'photo_density_high')).toBe(false);
    expect(r.warnings.find((w) => w.code === 'analysis_missing')?.photoIds).toEqual(photos.slice(0, 6).map((p) => p.id));
    const plain = await runAutoFlowLayout({ partition, album, photos, seed: 1, useSmartCrop: false });
    expect(plain.warnings.some((w) => w.code === 'analysis_missing')).toBe(false);
  });
});

describe('progress of a flow', () => {
  it('reports before the first spread, after each one with its index and photos, and when complete', async () => {
    const photos = syntheticShoot(10);
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 });
    const partition = partitionPhotos({ photos, targetPhotosPerSpread: 4, constraints, fixedPhotosPerSpread: 4 });
    const seen: Record<string, unknown>[] = [];
    await runAutoFlowLayout({ partition, album, photos, seed: 1, useSmartCrop: true }, (p) => seen.push({ ...p }));
    expect(seen.map((p) => [p.completed, p.total, p.stage, p.spreadIndex, p.photoCount])).toEqual([
      [0, 3, 'layout', -1, 0],
      [1, 3, 'smart_crop', 0, 4],
      [2, 3, 'smart_crop', 1, 4],
      [3, 3, 'smart_crop', 2, 2],
      [3, 3, 'complete', 2, 10],
    ]);
    expect(seen.every((p) => typeof p.elapsedMs === 'number' && typeof p.estimatedRemainingMs === 'number')).toBe(true);
    expect(seen[seen.length - 1].estimatedRemainingMs).toBe(0);
  });
});

describe('spread budget of a flow', () => {
  it('holds a flow with a rule but no wanted count to the standard 10 spreads, a wanted count to the rule, and none without either', async () => {
    const photos = syntheticShoot(60);
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 });
    const partition = partitionPhotos({ photos, targetPhotosPerSpread: 3, constraints, fixedPhotosPerSpread: 3 });
    expect(partition.spreads).toHaveLength(20);
    const ruled = await runAutoFlowLayout({
      partition,
      album,
      photos,
      seed: 1,
      useSmartCrop: false,
      spreadRule: { min: 1, max: 40 },
      maxPhotosPerSpread: 3,
    });
    expect(ruled.album.spreads).toHaveLength(10);
    expect(ruled.warnings.find((w) => w.code === 'spread_limit_reached')?.message).toBe(
      '30 selected photograph(s) do not fit the 10-spread album rule and stay outside the album.',
    );
    expect(ruled.unusedPhotoIds).toHaveLength(30);
    const wanted = await runAutoFlowLayout({
      partition,
      album,
      photos,
      seed: 1,
      useSmartCrop: false,
      spreadRule: { min: 1, max: 12 },
      targetSpreadCount: 30,
      maxPhotosPerSpread: 3,
    });
    expect(wanted.album.spreads).toHaveLength(12);
    expect(wanted.unusedPhotoIds).toHaveLength(24);
    // Up to 6 photos a spread, the 60 photos fit 10 spreads by merging: nothing stays out.
    const merged = await runAutoFlowLayout({ partition, album, photos, seed: 1, useSmartCrop: false, spreadRule: { min: 1, max: 40 } });
    expect([merged.album.spreads.length, merged.unusedPhotoIds.length]).toEqual([10, 0]);
    const free = await runAutoFlowLayout({ partition, album, photos, seed: 1, useSmartCrop: false });
    expect(free.album.spreads).toHaveLength(20);
    expect(free.unusedPhotoIds).toEqual([]);
  });
});

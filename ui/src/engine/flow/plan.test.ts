import { describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages } from '../album';
import { DEFAULT_AUTO_FLOW_SETTINGS, partitionPhotos, photoUtility, planAutoFlow, runAutoFlowLayout, type FlowPhoto } from './index';
import { syntheticShoot } from './testPhotos';

const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 });
const rule = { min: 1, max: 40 };

describe('auto-flow planning', () => {
  it('brings a kept photo that lost to a near-duplicate back in, the weakest photo of its moment leaving', () => {
    const photos: FlowPhoto[] = Array.from({ length: 8 }, (_, i) => ({
      id: `p${i}`,
      capturedAt: null,
      aspectRatio: 1.5,
      rating: i === 1 ? 1 : i === 5 ? 2 : 3,
      // One moment: a shared direction keeps neighbours 0.2 apart; p1 repeats p0.
      featurePrint: [2, ...Array.from({ length: 8 }, (_, k) => (k === (i === 1 ? 0 : i) ? 1 : 0))],
    }));
    const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, photoCountMode: 'topN' as const, topPhotoCount: 6 };
    const without = planAutoFlow({ album, photos, settings, spreadRule: rule });
    expect(without.photos.map((p) => p.id)).not.toContain('p1');
    const plan = planAutoFlow({ album, photos, settings, spreadRule: rule, keptPhotoIds: ['p1'] });
    expect(plan.photos.map((p) => p.id)).toContain('p1');
    expect(plan.photos.length).toBe(without.photos.length);
    expect(plan.unusedPhotoIds).toContain('p5');
    expect(plan.partition.spreads.flatMap((s) => s.photoIds).sort()).toEqual(plan.photos.map((p) => p.id).sort());
  });

  it('keeps fixed mode at its count and all photos in "all" mode', () => {
    const photos: FlowPhoto[] = Array.from({ length: 10 }, (_, i) => ({ id: `p${i}`, capturedAt: null, aspectRatio: 1.5 }));
    const plan = planAutoFlow({
      album,
      photos,
      settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, spreadMode: 'fixed', fixedPhotosPerSpread: 3 },
      spreadRule: rule,
    });
    expect(plan.partition.spreads.map((s) => s.photoIds.length)).toEqual([3, 3, 3, 1]);
    expect(plan.unusedPhotoIds).toEqual([]);
  });

  it.each([
    [400, 40, 40, 227],
    [60, 10, 10, 57],
    [400, null, 10, 57],
    [24, null, 10, 24],
  ])('plans %d photos with a requested count of %s as %d spreads holding %d photos', (count, target, spreads, placed) => {
    const photos = syntheticShoot(count);
    const plan = planAutoFlow({ album, photos, settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: target }, spreadRule: rule });
    const planned = plan.partition.spreads.flatMap((s) => s.photoIds);
    expect(plan.partition.spreads.length).toBe(spreads);
    expect(planned.length).toBe(placed);
    expect(new Set(planned).size).toBe(placed);
    expect(plan.partition.spreads.every((s) => s.photoIds.length >= 1 && s.photoIds.length <= 6)).toBe(true);
    // Only photos beyond the capacity stay out, and they are the weakest ones, whole moments never.
    expect(plan.capacityPhotoIds.length).toBe(count - placed);
    expect(plan.unusedPhotoIds.sort()).toEqual([...plan.capacityPhotoIds].sort());
    const score = new Map(photos.map((p) => [p.id, photoUtility(p)]));
    const weakestIn = Math.min(...planned.map((id) => score.get(id) as number));
    expect(plan.capacityPhotoIds.every((id) => (score.get(id) as number) <= weakestIn)).toBe(true);
  });

  it('keeps a kept photo over stronger ones when the spreads cannot hold every photo', () => {
    const photos = syntheticShoot(80).map((p, i) => (i === 3 ? { ...p, rating: 0, aestheticsScore: -1, faceCount: 0 } : p));
    const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: 5 };
    expect(planAutoFlow({ album, photos, settings, spreadRule: rule }).capacityPhotoIds).toContain('shot_0003');
    const plan = planAutoFlow({ album, photos, settings, spreadRule: rule, keptPhotoIds: ['shot_0003'] });
    expect(plan.partition.spreads.flatMap((s) => s.photoIds)).toContain('shot_0003');
    expect(plan.partition.spreads.length).toBe(5);
  });

  it('never flows a photo that a free layer of the album shows', () => {
    const photos = syntheticShoot(12);
    const withLayer = structuredClone(album);
    const layer = {
      ...structuredClone(withLayer.spreads[0].elements[0] ?? {}),
      id: 'free',
      kind: 'image',
      slotRole: 'free_layer',
      photoId: 'shot_0002',
    };
    withLayer.spreads[0].elements = [layer as (typeof withLayer.spreads)[0]['elements'][0]];
    const plan = planAutoFlow({ album: withLayer, photos, settings: DEFAULT_AUTO_FLOW_SETTINGS, spreadRule: rule });
    expect(plan.photos.map((p) => p.id)).not.toContain('shot_0002');
    expect(plan.partition.spreads.flatMap((s) => s.photoIds)).toHaveLength(11);
  });

  it.each([
    [60, null, 15, null, 26],
    [46, null, 12, 12, 20],
    [44, null, null, null, 19],
    [200, 20, 36, null, 40],
    [400, 40, null, null, 40],
  ])(
    'offers for %d photos and %s spreads asked a raise to %s, a tight fit of %s, at most %d spreads',
    (count, target, raiseTo, extra, ceiling) => {
      const plan = planAutoFlow({
        album,
        photos: syntheticShoot(count),
        settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: target },
        spreadRule: rule,
      });
      expect({ raiseTo: plan.raiseTo, extra: plan.extraSpreadCount, ceiling: plan.spreadCeiling }).toEqual({ raiseTo, extra, ceiling });
    },
  );

  it('tells why each photo outside a best-N flow stays out: similar to a better one, no room, or rank', () => {
    // Every photo its own look (one-hot prints) but the second, a weaker copy of the first.
    const photos: FlowPhoto[] = Array.from({ length: 30 }, (_, i) => ({
      id: `shot_${String(i).padStart(4, '0')}`,
      capturedAt: null,
      aspectRatio: 1.5,
      rating: i === 1 ? 0 : 1 + (i % 5),
      featurePrint: Array.from({ length: 30 }, (_, k) => (k === (i === 1 ? 0 : i) ? 1 : 0)),
    }));
    const plan = planAutoFlow({
      album,
      photos,
      settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, photoCountMode: 'topN', topPhotoCount: 20, targetSpreadCount: 2 },
      spreadRule: rule,
    });
    const flow = new Set(plan.partition.spreads.flatMap((s) => s.photoIds));
    expect(flow.size).toBe(12);
    const reasons = new Map(plan.outsidePhotos.map((o) => [o.photoId, o]));
    expect(plan.outsidePhotos).toHaveLength(30 - 12);
    expect(reasons.get('shot_0001')).toEqual({ photoId: 'shot_0001', reason: 'similar', keptId: 'shot_0000' });
    const counts = plan.outsidePhotos.reduce<Record<string, number>>((c, o) => ({ ...c, [o.reason]: (c[o.reason] ?? 0) + 1 }), {});
    // 20 best wanted, one lost to its better copy, 12 fit: 7 stay out for room, the other 10 by rank.
    expect(counts).toEqual({ similar: 1, capacity: 7, rank: 10 });
    // Photos left out for room are better than those left out by rank.
    const score = new Map(photos.map((p) => [p.id, photoUtility(p)]));
    const worstRoom = Math.min(...plan.outsidePhotos.filter((o) => o.reason === 'capacity').map((o) => score.get(o.photoId) as number));
    expect(plan.outsidePhotos.filter((o) => o.reason === 'rank').every((o) => (score.get(o.photoId) as number) <= worstRoom)).toBe(true);
    expect(planAutoFlow({ album, photos, settings: DEFAULT_AUTO_FLOW_SETTINGS, spreadRule: rule }).outsidePhotos).toEqual([]);
  });
});

describe('chapters in the planning', () => {
  // Chapters of the given photo counts, each starting after a long pause, one chapter-plan entry each.
  const chaptered = (counts: number[], spreadCounts: (number | undefined)[] = []) => {
    const photos: FlowPhoto[] = [];
    const chapterPlan = counts.map((n, c) => {
      const start = photos.length;
      for (let i = 0; i < n; i++)
        photos.push({
          id: `c${c}_${i}`,
          capturedAt: new Date(Date.UTC(2024, 5, 1, 10 + c, 0, 5 * i)).toISOString(),
          aspectRatio: i % 4 === 1 ? 2 / 3 : 1.5,
          rating: 1 + ((i * 7) % 5),
        });
      return {
        id: `ch${c}`,
        title: '',
        startPhotoId: photos[start].id,
        ...(spreadCounts[c] !== undefined ? { spreadCount: spreadCounts[c] } : {}),
      };
    });
    return { photos, chapterPlan };
  };
  const chapterOf = (id: string) => Number(id.slice(1, id.indexOf('_')));
  const spreadsPerChapter = (plan: ReturnType<typeof planAutoFlow>, chapters: number) =>
    Array.from({ length: chapters }, (_, c) => plan.partition.spreads.filter((s) => chapterOf(s.photoIds[0]) === c).length);

  it('shares the spreads asked among chapters by their photos, no spread holding two chapters', () => {
    const { photos, chapterPlan } = chaptered([12, 40, 20]);
    const plan = planAutoFlow({
      album,
      photos,
      chapterPlan,
      settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: 12 },
      spreadRule: rule,
    });
    expect(plan.partition.spreads).toHaveLength(12);
    expect(plan.partition.spreads.every((s) => new Set(s.photoIds.map(chapterOf)).size === 1)).toBe(true);
    const per = spreadsPerChapter(plan, 3);
    expect(per[1]).toBeGreaterThan(per[2]);
    expect(per[2]).toBeGreaterThan(per[0]);
    expect(plan.chapterRowSpreads).toEqual(per);
    expect(plan.spreadPlan?.chapterSpreadCounts).toEqual(per);
  });

  it('honours the spreads typed for each chapter', () => {
    const { photos, chapterPlan } = chaptered([30, 30], [2, 6]);
    const plan = planAutoFlow({
      album,
      photos,
      chapterPlan,
      settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: 8 },
      spreadRule: rule,
    });
    expect(spreadsPerChapter(plan, 2)).toEqual([2, 6]);
    expect(plan.chapterRowSpreads).toEqual([2, 6]);
  });

  it('puts chapters that cannot each have a spread on a shared one and says which', () => {
    const { photos, chapterPlan } = chaptered([20, 2, 3, 20]);
    const plan = planAutoFlow({
      album,
      photos,
      chapterPlan,
      settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: 3 },
      spreadRule: rule,
    });
    expect(plan.partition.spreads).toHaveLength(3);
    expect(plan.spreadPlan?.mergedPairs).toEqual([{ leftIndex: 1, rightIndex: 2 }]);
    expect(plan.chapterRowSpreads).toEqual([1, 1, 0, 1]);
    // The shared spread shows both small chapters.
    expect(plan.partition.spreads.some((s) => new Set(s.photoIds.map(chapterOf)).size === 2)).toBe(true);
  });

  it('reports photos_scarce when two chapters cannot fill the spreads asked, and places every photo', () => {
    const { photos, chapterPlan } = chaptered([6, 8]);
    const plan = planAutoFlow({
      album,
      photos,
      chapterPlan,
      settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: 20 },
      spreadRule: rule,
    });
    expect(plan.spreadPlan?.status).toBe('photos_scarce');
    expect(plan.partition.spreads.length).toBeLessThan(20);
    expect(plan.partition.spreads.flatMap((s) => s.photoIds).sort()).toEqual(photos.map((p) => p.id).sort());
  });

  it('keeps the fixed count per chapter, a chapter’s last spread the only short one', () => {
    const { photos, chapterPlan } = chaptered([10, 7]);
    const plan = planAutoFlow({
      album,
      photos,
      chapterPlan,
      settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, spreadMode: 'fixed', fixedPhotosPerSpread: 4 },
      spreadRule: rule,
    });
    expect(plan.partition.spreads.map((s) => [chapterOf(s.photoIds[0]), s.photoIds.length])).toEqual([
      [0, 4],
      [0, 4],
      [0, 2],
      [1, 4],
      [1, 3],
    ]);
    expect(plan.partition.spreads.every((s) => new Set(s.photoIds.map(chapterOf)).size === 1)).toBe(true);
  });

  it.each([
    ['six even chapters', [3, 3, 3, 3, 3, 3], 'all'],
    ['chapters of one photo among larger ones', [1, 3, 2, 5, 1, 4], 'all'],
    ['odd chapters taking turns with single photos', [3, 1, 3, 1, 3, 1], 'all'],
    ['the best 10 of uneven chapters', [4, 1, 1, 3, 2, 5], 'topN'],
    ['nine photos for ten places', [2, 1, 2, 1, 2, 1], 'all'],
  ] as const)('fills five spreads of 2 in fixed mode from %s, only the last spread short', (_label, counts, mode) => {
    const { photos, chapterPlan } = chaptered([...counts]);
    const settings = {
      ...DEFAULT_AUTO_FLOW_SETTINGS,
      spreadMode: 'fixed' as const,
      fixedPhotosPerSpread: 2 as const,
      targetSpreadCount: 5,
      photoCountMode: mode,
      topPhotoCount: mode === 'topN' ? 10 : null,
    };
    const plan = planAutoFlow({ album, photos, chapterPlan, settings, spreadRule: rule });
    const sizes = plan.partition.spreads.map((s) => s.photoIds.length);
    const placed = Math.min(10, photos.length);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(placed);
    expect(sizes.length).toBe(Math.ceil(placed / 2));
    expect(sizes.slice(0, -1).every((n) => n === 2)).toBe(true);
    expect(plan.spreadPlan).toMatchObject({ placedPhotoCount: placed, spreadCount: sizes.length });
    expect(plan.spreadPlan?.fixedShortfall ?? null).toEqual(
      photos.length < 10 ? { spreads: 5, needed: 10, usable: photos.length, achievableSpreads: Math.ceil(photos.length / 2) } : null,
    );
    // No spread crosses a chapter start the flow kept.
    const starts = new Set(plan.segments.filter((g) => g.startIndex > 0 && g.isChapterBoundary).map((g) => g.photoIds[0]));
    for (const s of plan.partition.spreads) expect(s.photoIds.slice(1).some((id) => starts.has(id))).toBe(false);
    // Taking the best that fit, as the overflow notice offers, places them all.
    const best = planAutoFlow({
      album,
      photos,
      chapterPlan,
      settings: { ...settings, photoCountMode: 'topN', topPhotoCount: placed },
      spreadRule: rule,
    });
    expect(best.spreadPlan).toMatchObject({ placedPhotoCount: placed, overflowPhotoCount: 0 });
    expect(best.partition.spreads.flatMap((s) => s.photoIds)).toHaveLength(placed);
  });

  it.each([
    [10, 4, 17, { spreads: 10, needed: 40, usable: 17, achievableSpreads: 5 }],
    [3, 4, 17, null],
  ])('records a fixed shortfall for %d spreads of %d from %d photos: %j', (spreads, perSpread, _count, shortfall) => {
    const { photos, chapterPlan } = chaptered([10, 7]);
    const settings = {
      ...DEFAULT_AUTO_FLOW_SETTINGS,
      spreadMode: 'fixed' as const,
      fixedPhotosPerSpread: perSpread as 4,
      targetSpreadCount: spreads,
    };
    const plan = planAutoFlow({ album, photos, chapterPlan, settings, spreadRule: rule });
    expect(plan.spreadPlan?.fixedShortfall ?? null).toEqual(shortfall);
    expect(plan.partition.spreads.length).toBeLessThanOrEqual(spreads);
  });

  it.each([
    ['one region of 6 at 4', [6], 4, 10, 2],
    ['chapters of 6 and 4 at 4', [6, 4], 4, 10, 3],
    ['chapters of 10 and 7 at 4', [10, 7], 4, 10, 5],
    ['five chapters of 3 at 2', [3, 3, 3, 3, 3], 2, 20, 8],
    ['a lone photo between chapters at 6', [5, 1, 5], 6, 8, 2],
    // The photos' own count of spreads would cut a photo here: chapters stay apart one spread more.
    ['chapters of 7, 3 and 1 at 2', [7, 3, 1], 2, 13, 7],
    ['chapters of 2, 7 and 5 at 4', [2, 7, 5], 4, 9, 5],
  ] as const)('offers for a fixed shortfall (%s) a count that places every photo placed before', (_label, counts, f, asked, offered) => {
    const { photos, chapterPlan } = chaptered([...counts]);
    const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, spreadMode: 'fixed' as const, fixedPhotosPerSpread: f, targetSpreadCount: asked };
    const placed = (p: ReturnType<typeof planAutoFlow>) => p.partition.spreads.flatMap((s) => s.photoIds).length;
    const before = planAutoFlow({ album, photos, chapterPlan, settings, spreadRule: rule });
    expect(before.spreadPlan?.fixedShortfall?.achievableSpreads).toBe(offered);
    const after = planAutoFlow({ album, photos, chapterPlan, settings: { ...settings, targetSpreadCount: offered }, spreadRule: rule });
    expect(placed(after)).toBe(placed(before));
    expect(after.spreadPlan?.overflowPhotoCount).toBe(0);
    expect(after.partition.spreads.length).toBe(offered);
  });
});

describe('photo analyses in the planning', () => {
  it('ranks a photo by the faces its analysis found when its record names none', () => {
    const photos: FlowPhoto[] = Array.from({ length: 12 }, (_, i) => ({ id: `p${i}`, capturedAt: null, aspectRatio: 1.5, rating: 2 }));
    const face = { rect: { x: 0.4, y: 0.3, width: 0.2, height: 0.25 }, confidence: 0.9 };
    const analyses = { p9: { faces: [face, face] }, p10: { faces: [] } };
    const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, photoCountMode: 'topN' as const, topPhotoCount: 1 };
    const plan = planAutoFlow({ album, photos, analyses, settings, spreadRule: rule });
    expect(plan.photos.map((p) => p.id)).toEqual(['p9']);
    expect(plan.photos[0]).toMatchObject({ faceCount: 2, largestFaceArea: 0.05 });
    // Without the analysis the first of equals stays.
    expect(planAutoFlow({ album, photos, settings, spreadRule: rule }).photos.map((p) => p.id)).toEqual(['p0']);
  });
});

describe('every plan is one the layout can build', () => {
  // An album flowed from the first 24 photos, its third spread locked with the photos it shows.
  const lockedAlbum = async () => {
    const first = syntheticShoot(24);
    const partition = partitionPhotos({
      photos: first,
      targetPhotosPerSpread: 4,
      constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 },
      fixedPhotosPerSpread: 4,
    });
    const flowed = (await runAutoFlowLayout({ partition, album, photos: first, seed: 1, useSmartCrop: false })).album;
    return { ...flowed, spreads: flowed.spreads.map((s, i) => (i === 2 ? { ...s, locked: true } : s)) };
  };
  const chapterPlanOf = (photos: FlowPhoto[], every: number) =>
    photos.filter((_, i) => i % every === 0).map((p, c) => ({ id: `ch${c}`, title: '', startPhotoId: p.id }));

  it.each([
    ['all photos, chapters', 'all', 'mixed', 90, 30, 12, false],
    ['best 40, chapters', 'topN', 'mixed', 90, 30, 12, false],
    ['all photos, chapters, a locked spread', 'all', 'mixed', 90, 30, 12, true],
    ['fixed 3, chapters, a locked spread', 'all', 'fixed', 90, 30, 12, true],
    ['best 40, no chapters, a locked spread', 'topN', 'mixed', 90, 0, 12, true],
    ['more chapters than spreads', 'all', 'mixed', 60, 6, 4, false],
  ] as const)('%s', async (_label, countMode, spreadMode, count, every, spreads, withLock) => {
    const photos = syntheticShoot(count);
    const base = withLock ? await lockedAlbum() : album;
    const settings = {
      ...DEFAULT_AUTO_FLOW_SETTINGS,
      photoCountMode: countMode,
      topPhotoCount: 40,
      spreadMode,
      fixedPhotosPerSpread: 3 as const,
      targetSpreadCount: spreads,
    };
    const chapterPlan = every > 0 ? chapterPlanOf(photos, every) : null;
    const plan = planAutoFlow({ album: base, photos, chapterPlan, settings, spreadRule: rule });
    expect(plan.reason).toBe('');
    const planned = plan.partition.spreads.flatMap((s) => s.photoIds);
    expect(new Set(planned).size).toBe(planned.length);
    expect(planned.length + plan.unusedPhotoIds.length).toBe(count);
    expect(plan.partition.spreads.length).toBeLessThanOrEqual(spreads);
    const max = plan.input?.constraints.maxPhotosPerSpread ?? 6;
    expect(plan.partition.spreads.every((s) => s.isLocked || (s.photoIds.length >= 1 && s.photoIds.length <= max))).toBe(true);
    if (countMode === 'topN') expect(planned.length).toBeLessThanOrEqual(40 + (withLock ? 8 : 0));
    if (withLock) {
      const lock = plan.partition.spreads.find((s) => s.isLocked);
      expect(lock).toMatchObject({ lockedAlbumIndex: 2, photoIds: gridSlotImages(base.spreads[2]).map((e) => e.photoId) });
    }
    // No spread crosses a chapter start the flow kept.
    const starts = new Set(plan.segments.filter((g) => g.startIndex > 0 && g.isChapterBoundary).map((g) => g.photoIds[0]));
    for (const s of plan.partition.spreads) expect(s.photoIds.slice(1).some((id) => starts.has(id))).toBe(false);
    const result = await runAutoFlowLayout({
      partition: plan.partition,
      album: base,
      photos: plan.photos,
      seed: 1,
      useSmartCrop: false,
      spreadRule: rule,
      targetSpreadCount: plan.spreadPlan?.spreadCount,
      segments: plan.segments,
      unusedPhotoIds: plan.unusedPhotoIds,
    });
    expect(result.album.spreads.length).toBeLessThanOrEqual(spreads);
    expect(result.unusedPhotoIds.length).toBe(plan.unusedPhotoIds.length);
  });
});

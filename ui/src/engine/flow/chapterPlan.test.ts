import { describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type Album, type ImageElement } from '../album';
import {
  chapterPlanFromGroups,
  chapterPresetTitleKey,
  chaptersFromChapterPlan,
  chaptersOfSegments,
  DEFAULT_AUTO_FLOW_SETTINGS,
  hasChapterBoundaries,
  planAutoFlow,
  resolveChapterPlanTitles,
  segmentsFromChapterPlan,
  segmentMoments,
  type FlowPhoto,
  type FlowSegment,
} from './index';
import { syntheticShoot } from './testPhotos';

const photos = (n: number): FlowPhoto[] => Array.from({ length: n }, (_, i) => ({ id: `p${i}`, capturedAt: null, aspectRatio: 1.5 }));
const english: Record<string, string> = {
  'chapters.defaultTitle': 'Chapter',
  'chapters.ready.ceremony': 'Ceremony',
  'chapters.ready.night': 'Night',
};
const translate = (key: string) => english[key] ?? key;

/** An album of spreads showing the given photos, one list per spread. */
function albumShowing(perSpread: string[][]): Album {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: perSpread.length * 2 });
  const frame = (photoId: string, i: number) =>
    ({
      id: `f_${photoId}`,
      kind: 'image',
      photoId,
      slotRole: 'grid_slot',
      xMm: 10 + i * 50,
      yMm: 10,
      widthMm: 40,
      heightMm: 40,
    }) as unknown as ImageElement;
  return { ...album, spreads: album.spreads.map((s, k) => ({ ...s, elements: (perSpread[k] ?? []).map(frame) })) };
}

describe('chapter presets', () => {
  it.each([
    [0, 1, 'chapters.ready.preparations'],
    [1, 2, 'chapters.ready.reception'],
    [2, 4, 'chapters.ready.outdoor'],
    [0, 5, 'chapters.ready.details'],
    [3, 6, 'chapters.ready.portraits'],
    [5, 7, 'chapters.ready.cocktail'],
    [7, 8, 'chapters.ready.night'],
    [9, 10, 'chapters.ready.night'],
    [0, Number.NaN, 'chapters.ready.preparations'],
  ])('position %d of %d chapters is titled %s', (position, count, key) => {
    expect(chapterPresetTitleKey(position, count)).toBe(key);
  });

  it('titles ten detected groups from the row of eight and resolves keys, typed titles and blanks', () => {
    const plan = chapterPlanFromGroups(Array.from({ length: 10 }, (_, i) => ({ id: `c${i}`, startPhotoId: `p${i}` })));
    expect(plan.slice(7).map((e) => e.titleKey)).toEqual(['chapters.ready.night', 'chapters.ready.night', 'chapters.ready.night']);
    expect(plan.every((e) => e.title === '')).toBe(true);
    const resolved = resolveChapterPlanTitles(
      [
        { id: 'a', title: 'ignored', titleKey: 'chapters.ready.ceremony', startPhotoId: 'p0' },
        { id: 'b', title: '  First dance  ', startPhotoId: 'p1' },
        { id: 'c', title: '   ', startPhotoId: 'p2' },
      ],
      translate,
    );
    expect(resolved).toEqual([
      { id: 'a', title: 'Ceremony', startPhotoId: 'p0' },
      { id: 'b', title: 'First dance', startPhotoId: 'p1' },
      { id: 'c', title: 'Chapter', startPhotoId: 'p2' },
    ]);
    expect(resolveChapterPlanTitles([], translate)).toBeNull();
  });
});

describe('segments and chapters of a plan', () => {
  it('cuts the flow at the start photos that are in it', () => {
    const segments = segmentsFromChapterPlan(photos(6), [
      { id: 'b', title: '', startPhotoId: 'p4' },
      { id: 'gone', title: '', startPhotoId: 'elsewhere' },
      { id: 'a', title: '', startPhotoId: 'p2' },
    ]);
    expect(segments.map((s) => [s.id, s.startIndex, s.endIndex, s.isChapterBoundary, s.boundaryReason])).toEqual([
      ['segment_0', 0, 1, false, 'start'],
      ['segment_2', 2, 3, true, 'chapter'],
      ['segment_4', 4, 5, true, 'chapter'],
    ]);
    expect(segments[1].photoIds).toEqual(['p2', 'p3']);
    const fromFirst = segmentsFromChapterPlan(photos(3), [{ id: 'a', title: '', startPhotoId: 'p0' }]);
    expect(fromFirst).toHaveLength(1);
    expect(fromFirst[0]).toMatchObject({ isChapterBoundary: true, boundaryReason: 'start' });
    expect(segmentsFromChapterPlan([], [{ id: 'a', title: '', startPhotoId: 'p0' }])).toEqual([]);
  });

  it('forms chapters at boundaries, or one per segment when none is marked', () => {
    const seg = (id: string, ids: string[], boundary: boolean, reason: string): FlowSegment => ({
      id,
      photoIds: ids,
      startIndex: 0,
      endIndex: 0,
      isChapterBoundary: boundary,
      boundaryReason: reason,
    });
    const marked = [
      seg('s0', ['a'], true, 'start'),
      seg('s1', ['b'], false, 'time_gap'),
      seg('s2', ['c'], false, 'chapter'),
      seg('s3', ['d'], false, 'transition'),
    ];
    expect(hasChapterBoundaries(marked)).toBe(true);
    expect(chaptersOfSegments(marked).map((c) => [c.id, c.leadSegment.id, [...c.photoIds]])).toEqual([
      ['chapter_0', 's0', ['a', 'b']],
      ['chapter_1', 's2', ['c', 'd']],
    ]);
    const unmarked = [seg('s0', ['a'], true, 'start'), seg('s1', ['b'], false, 'time_gap')];
    expect(hasChapterBoundaries(unmarked)).toBe(false);
    expect(chaptersOfSegments(unmarked).map((c) => c.id)).toEqual(['chapter_0', 'chapter_1']);
    expect(chaptersOfSegments([])).toEqual([]);
  });

  it('makes the album chapters from the spreads that show the start photos', () => {
    const source = photos(8);
    const album = albumShowing([['p0', 'p1'], ['p2', 'p3'], ['p5', 'p6'], ['p7']]);
    const result = chaptersFromChapterPlan(
      album,
      [
        { id: 'late', title: 'Party', startPhotoId: 'p7' },
        { id: 'first', title: 'Getting ready', startPhotoId: 'p0' },
        // p4 stayed out of the album: its chapter starts where p5 is.
        { id: 'out', title: ' ', startPhotoId: 'p4' },
        { id: 'shared', title: 'Vows', startPhotoId: 'p6' },
        { id: 'unknown', title: 'Nowhere', startPhotoId: 'zz' },
      ],
      source,
    );
    expect(result.chapters).toEqual([
      { id: 'first', title: 'Getting ready', firstSpreadId: album.spreads[0].id },
      { id: 'out', title: 'out', firstSpreadId: album.spreads[2].id },
      { id: 'shared', title: 'Vows', firstSpreadId: album.spreads[2].id },
      { id: 'late', title: 'Party', firstSpreadId: album.spreads[3].id },
    ]);
    expect(chaptersFromChapterPlan(album, [], source)).toBe(album);
  });

  it('keeps the flow from crossing a chapter of the plan', () => {
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 });
    const plan = planAutoFlow({
      album,
      photos: photos(30),
      chapterPlan: [
        { id: 'a', title: '', startPhotoId: 'p0' },
        { id: 'b', title: '', startPhotoId: 'p13' },
      ],
      settings: DEFAULT_AUTO_FLOW_SETTINGS,
      spreadRule: { min: 1, max: 40 },
    });
    expect(plan.partition.spreads.length).toBe(10);
    expect(plan.partition.spreads.some((s) => s.photoIds.includes('p12') && s.photoIds.includes('p13'))).toBe(false);
    expect(plan.partition.spreads.some((s) => s.photoIds[0] === 'p13')).toBe(true);
  });

  it.each([
    [400, 40, 40],
    [400, null, 10],
    [100, 5, 5],
  ])('holds %d photos in chapters of moments to the %s spreads asked (%d), no chapter crossed', (count, target, spreads) => {
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 });
    const shoot = syntheticShoot(count);
    const moments = segmentMoments(shoot, []);
    const chapterPlan = chapterPlanFromGroups(moments.map((m) => ({ id: m.id, startPhotoId: m.photoIds[0] })));
    const plan = planAutoFlow({
      album,
      photos: shoot,
      chapterPlan,
      settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: target },
      spreadRule: { min: 1, max: 40 },
    });
    expect(plan.partition.spreads).toHaveLength(spreads);
    const planned = plan.partition.spreads.flatMap((s) => s.photoIds);
    expect(planned.length + plan.unusedPhotoIds.length).toBe(count);
    expect(new Set(plan.capacityPhotoIds)).toEqual(new Set(plan.unusedPhotoIds));
    // Every chapter start the flow keeps opens a spread.
    const starts = plan.segments.filter((g) => g.startIndex > 0 && g.isChapterBoundary).map((g) => g.photoIds[0]);
    for (const id of starts) expect(plan.partition.spreads.some((s) => s.photoIds[0] === id)).toBe(true);
    // More chapters than spreads: the kept chapter starts are as many as the spreads allow.
    expect(starts.length + 1).toBeLessThanOrEqual(spreads);
  });
});

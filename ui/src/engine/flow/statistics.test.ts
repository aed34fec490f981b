// The flow's statistics from a hand-made album of 600 × 300 mm spreads: the pagination counts
// only photo frames that hold a photo, and a single photo's area counts only what lies inside
// the trim.
import { describe, expect, it } from 'vitest';
import type { Album } from '../album';
import { flowPagination, flowSinglePhotoSafety } from './statistics';

const trim = { xMm: 3, yMm: 3, widthMm: 600, heightMm: 300 };
const frame = (id: string, x: number, y: number, w: number, h: number, photoId: string | null = `ph_${id}`) => ({
  kind: 'image',
  id,
  photoId,
  xMm: x,
  yMm: y,
  widthMm: w,
  heightMm: h,
  slotRole: 'grid_slot',
});
const album = (...spreads: unknown[][]) =>
  ({ spreads: spreads.map((elements, i) => ({ id: `s${i}`, elements, geometryMm: { spreadTrimRectMm: trim } })) }) as unknown as Album;

describe('the flow statistics', () => {
  it('paginate the placed photos, leaving empty frames and free layers out', () => {
    const built = album(
      [frame('a', 3, 3, 300, 300), frame('b', 303, 3, 300, 300), frame('c', 10, 10, 50, 50, null)],
      [frame('d', 3, 3, 600, 300), { ...frame('e', 0, 0, 20, 20), slotRole: 'free_layer' }],
      [],
    );
    expect(flowPagination(built)).toEqual({
      spreadCount: 3,
      placedPhotos: 3,
      averagePhotosPerSpread: 1.5,
      maxPhotosPerSpread: 2,
      emptySpreads: 1,
    });
  });

  it.each([
    // frame of the single photo, smallest area %, small spreads
    [[3, 3, 600, 300], 100, 0],
    [[0, 0, 606, 306], 100, 0], // the bleed does not count
    [[100, 50, 150, 120], 10, 1],
    [[-147, 3, 300, 300], 25, 0], // half of it lies outside the trim
  ] as const)('a single photo framed %j fills %d %% of its spread', ([x, y, w, h], pct, small) => {
    const safety = flowSinglePhotoSafety(album([frame('a', x, y, w, h)], [frame('b', 3, 3, 300, 300), frame('c', 303, 3, 300, 300)]));
    expect(safety).toEqual({
      spreadCount: 2,
      singlePhotoSpreads: 1,
      smallSinglePhotoSpreads: small,
      smallestSinglePhotoAreaPct: pct,
      minimumSinglePhotoAreaPct: 25,
    });
  });

  it('have no smallest area without single-photo spreads', () => {
    expect(flowSinglePhotoSafety(album([])).smallestSinglePhotoAreaPct).toBeNull();
  });
});

// The flow's statistics from a hand-made album of 600 × 300 mm spreads: the pagination counts
// only photo frames that hold a photo, a single photo's area counts only what lies inside
// the trim, and a face or subject counts in the gutter only where its frame shows it there.
import { describe, expect, it } from 'vitest';
import type { Album } from '../album';
import type { PhotoAnalysis } from '../layout';
import { flowGutterSafety, flowPagination, flowSinglePhotoSafety } from './statistics';

const trim = { xMm: 3, yMm: 3, widthMm: 600, heightMm: 300 };
// A 10 mm gutter zone on the fold at x 303.
const gutterZone = { xMm: 298, yMm: 0, widthMm: 10, heightMm: 306 };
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
  ({
    spreads: spreads.map((elements, i) => ({
      id: `s${i}`,
      elements,
      geometryMm: { spreadTrimRectMm: trim, gutterZoneRectMm: gutterZone },
    })),
  }) as unknown as Album;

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

  // A 600 × 300 frame over the whole trim shows the photo (fractions) at x = 3 + 600 × fraction:
  // the gutter zone is the fractions 0.4917 to 0.5083.
  const face = (x: number, width = 0.06) => ({ id: `f${x}`, rect: { x, y: 0.3, width, height: 0.1 }, confidence: 0.9 });
  const placed = (id: string, crop = { x: 0, y: 0, width: 1, height: 1 }, x = 3, w = 600) => ({ ...frame(id, x, 3, w, 300), crop });

  it('count the faces and subjects that the gutter covers, one per face, and leave the others out', () => {
    const analyses: Record<string, PhotoAnalysis> = {
      // Two faces over the fold, one far from it, a detailed face over it; the subject too.
      ph_over: {
        faces: [face(0.47), face(0.5), face(0.1)],
        detailedFaces: [face(0.48)],
        saliencyRect: { x: 0.4, y: 0.2, width: 0.2, height: 0.5 },
      },
      // Faces and subject left of the gutter.
      ph_clear: { faces: [face(0.2), face(0.4)], saliencyRect: { x: 0.1, y: 0.1, width: 0.3, height: 0.5 } },
      // The crop shows only the left half of the photo: the face at 0.6 is cut away, and the
      // face at 0.24 now lands on the fold.
      ph_cut: { faces: [face(0.6), face(0.24, 0.04)] },
      // A face far from the fold, in a frame on the left page only.
      ph_left: { faces: [face(0.9)] },
      // A frame ending at x 300, inside the gutter zone, showing the left half of the photo: the
      // face just right of the crop is not shown (mapped uncut it would reach x 303); the face
      // across the crop's edge shows its left part, from x 294 to 300.
      ph_edge: { faces: [face(0.505, 0.05), face(0.49, 0.05)] },
    };
    const built = album(
      [placed('over')],
      [placed('clear')],
      [placed('cut', { x: 0, y: 0, width: 0.5, height: 1 })],
      [placed('left', undefined, 3, 290), placed('noAnalysis')],
      [placed('edge', { x: 0, y: 0, width: 0.5, height: 1 }, 3, 297)],
    );
    expect(flowGutterSafety(built, analyses)).toEqual({ gutterFaces: 5, gutterSubjects: 1 });
    // Each spread alone: the photo over the gutter counts, the one beside it does not.
    expect(flowGutterSafety(album([placed('over')]), analyses)).toEqual({ gutterFaces: 3, gutterSubjects: 1 });
    expect(flowGutterSafety(album([placed('clear')]), analyses)).toEqual({ gutterFaces: 0, gutterSubjects: 0 });
    expect(flowGutterSafety(album([placed('left', undefined, 3, 290)]), analyses)).toEqual({ gutterFaces: 0, gutterSubjects: 0 });
    // Without analyses nothing can be counted.
    expect(flowGutterSafety(built, undefined)).toEqual({ gutterFaces: 0, gutterSubjects: 0 });
  });

  it('count a face in a fitted photo where the fitted photo shows it', () => {
    // A 3:2 photo fitted into a 600 × 300 frame is 450 mm wide, from x 78: the face at the
    // fractions 0.509 to 0.529 lands at 307.05 to 316.05, just inside the gutter zone, where
    // the same face filling the frame would land right of it (308.4).
    const fitted = { ...placed('fit'), fitMode: 'fit', sourceWidthPx: 3000, sourceHeightPx: 2000 };
    const count = (e: object, x: number, width?: number) =>
      flowGutterSafety(album([e]), { ph_fit: { faces: [face(x, width)] } }).gutterFaces;
    expect([count(fitted, 0.47), count(fitted, 0.1), count(fitted, 0.509, 0.02)]).toEqual([1, 0, 1]);
    expect(count(placed('fit'), 0.509, 0.02)).toBe(0);
  });
});

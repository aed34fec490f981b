import { describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings } from '../../engine/album';
import { previewMarks, previewsCover } from './exportPreview';
import { START_SELECTION, type PrintSelection } from './printPlan';

// 300 × 300 mm pages with 3 mm bleed: a 606 × 306 mm spread around a 600 × 300 mm trim.
const album = createAlbumLocally({
  ...defaultAlbumSettings,
  pageDimensions: { widthMm: 300, heightMm: 300 },
  bleed: { topMm: 3, bottomMm: 3, outerMm: 3 },
  pageCount: 4,
});
const g = album.spreads[0]!.geometryMm;
const pick = (patch: Partial<PrintSelection>) => ({ ...START_SELECTION, ...patch });

describe('export preview marks', () => {
  it.each([
    ['spread layout, JPEG', 'spread', pick({}), true, { split: false, guides: 0, trim: false, crops: 0 }],
    ['page layout splits at the fold', 'page', pick({}), true, { split: true, guides: 0, trim: false, crops: 0 }],
    [
      'PSD draws the trim and both safe areas',
      'spread',
      pick({ jpeg: false, psd: true }),
      true,
      { split: false, guides: 3, trim: false, crops: 0 },
    ],
    ['PDF with crop marks', 'spread', pick({ jpeg: false, pdf: true }), true, { split: false, guides: 0, trim: true, crops: 8 }],
    ['PDF without crop marks', 'spread', pick({ jpeg: false, pdf: true }), false, { split: false, guides: 0, trim: false, crops: 0 }],
  ] as const)('%s', (_, layout, selection, cropMarks, want) => {
    const m = previewMarks(g, { layout, selection, cropMarks });
    expect([m.split !== null, m.guides.length, m.trimOutline !== null, m.cornerMarks.length]).toEqual([
      want.split,
      want.guides,
      want.trim,
      want.crops,
    ]);
    if (m.split) expect([m.split.x1, m.split.x2, m.split.y2 - m.split.y1]).toEqual([g.centerFoldXMm, g.centerFoldXMm, 300]);
  });

  it('puts every crop mark on a trim line, outside the bleed, and inside the drawn area', () => {
    const m = previewMarks(g, { layout: 'spread', selection: pick({ pdf: true }), cropMarks: true });
    const trim = g.spreadTrimRectMm;
    const bleed = g.spreadBleedRectMm;
    const v = m.viewBox;
    const inside = (x: number, y: number) => x >= v.xMm && x <= v.xMm + v.widthMm && y >= v.yMm && y <= v.yMm + v.heightMm;
    const inBleed = (x: number, y: number) =>
      x > bleed.xMm && x < bleed.xMm + bleed.widthMm && y > bleed.yMm && y < bleed.yMm + bleed.heightMm;
    for (const l of m.cornerMarks) {
      const onTrimLine =
        l.y1 === l.y2 ? [trim.yMm, trim.yMm + trim.heightMm].includes(l.y1) : [trim.xMm, trim.xMm + trim.widthMm].includes(l.x1);
      expect(onTrimLine).toBe(true);
      expect([inside(l.x1, l.y1), inside(l.x2, l.y2), inBleed(l.x1, l.y1), inBleed(l.x2, l.y2)]).toEqual([true, true, false, false]);
    }
  });

  it.each([
    [pick({ jpeg: false, cover: true }), true, true],
    [pick({ jpeg: false, cover: true, originals: true }), true, true],
    [pick({ cover: true }), true, false],
    [pick({ jpeg: false, cover: true }), false, false],
  ])('shows the cover only when it is the one format ticked (%#)', (selection, hasCover, want) => {
    expect(previewsCover(selection, hasCover)).toBe(want);
  });
});

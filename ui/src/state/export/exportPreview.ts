// What the export window's preview draws over a spread: the page split of the page layout,
// the PSD guides, and for a PDF with crop marks the trim outline and the eight corner marks
// outside the bleed; and whether the cover is shown instead of the active spread.
import type { RectMm, SpreadGeometryMm } from '../../engine/album';
import type { PrintLayout, PrintSelection } from './printPlan';

export interface PreviewLine {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export interface PreviewMarks {
  /** The drawn area: the bleed grown so that the crop marks fit. */
  viewBox: RectMm;
  strokeMm: number;
  split: PreviewLine | null;
  guides: RectMm[];
  trimOutline: RectMm | null;
  cornerMarks: PreviewLine[];
}

/** The cover is previewed when it is the only format ticked (the originals are no format). */
export const previewsCover = (selection: PrintSelection, hasCover: boolean) =>
  hasCover && selection.cover && !selection.jpeg && !selection.pdf && !selection.psd;

export function previewMarks(
  geometry: SpreadGeometryMm,
  opts: { layout: PrintLayout; selection: PrintSelection; cropMarks: boolean },
): PreviewMarks {
  const trim = geometry.spreadTrimRectMm;
  const bleed = geometry.spreadBleedRectMm;
  const longer = Math.max(bleed.widthMm, bleed.heightMm);
  const strokeMm = longer / 320;
  const withMarks = opts.selection.pdf && opts.cropMarks;
  // The marks stand off the bleed by a gap and run for a mark length, as on the printed sheet.
  const gap = longer * 0.01;
  const mark = longer * 0.03;
  const margin = withMarks ? gap + mark + strokeMm : longer * 0.01;
  const viewBox = {
    xMm: bleed.xMm - margin,
    yMm: bleed.yMm - margin,
    widthMm: bleed.widthMm + 2 * margin,
    heightMm: bleed.heightMm + 2 * margin,
  };
  const split =
    opts.layout === 'page' ? { x1: geometry.centerFoldXMm, y1: trim.yMm, x2: geometry.centerFoldXMm, y2: trim.yMm + trim.heightMm } : null;
  const guides = opts.selection.psd ? [trim, geometry.leftPageSafeRectMm, geometry.rightPageSafeRectMm] : [];
  const cornerMarks: PreviewLine[] = [];
  if (withMarks) {
    const left = trim.xMm;
    const right = trim.xMm + trim.widthMm;
    const top = trim.yMm;
    const bottom = trim.yMm + trim.heightMm;
    const outLeft = bleed.xMm - gap;
    const outRight = bleed.xMm + bleed.widthMm + gap;
    const outTop = bleed.yMm - gap;
    const outBottom = bleed.yMm + bleed.heightMm + gap;
    for (const y of [top, bottom]) {
      cornerMarks.push({ x1: outLeft - mark, y1: y, x2: outLeft, y2: y });
      cornerMarks.push({ x1: outRight, y1: y, x2: outRight + mark, y2: y });
    }
    for (const x of [left, right]) {
      cornerMarks.push({ x1: x, y1: outTop - mark, x2: x, y2: outTop });
      cornerMarks.push({ x1: x, y1: outBottom, x2: x, y2: outBottom + mark });
    }
  }
  return { viewBox, strokeMm, split, guides, trimOutline: withMarks ? trim : null, cornerMarks };
}

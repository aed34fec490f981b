// Sizes of the culling workspace: filmstrips, grid cells, face cards, compare columns, the
// rows a virtualised list draws, the loupe's fit and zoom, and the face band of a face card.
import type { CullFaceResult } from '../../bridge/commands';

export interface StripGeometry {
  width: number;
  columns: number;
  padding: number;
  gap: number;
  thumbWidth: number;
  thumbHeight: number;
}

export function leftStrip(windowWidth: number, film: number): StripGeometry {
  const wide = windowWidth >= 1920;
  const base = wide ? 304 : windowWidth < 1200 ? 108 : 136;
  const columns = wide ? 2 : 1;
  const padding = wide ? 10 : 8;
  const gap = wide ? 8 : 6;
  const width = Math.round(base * film);
  const thumbWidth = Math.floor((width - 2 * padding - (columns - 1) * gap) / columns);
  return { width, columns, padding, gap, thumbWidth, thumbHeight: Math.round((thumbWidth * 2) / 3) };
}

export function bottomStrip(film: number): { thumbWidth: number; thumbHeight: number; gap: number; height: number } {
  const thumbWidth = Math.round(96 * film);
  const thumbHeight = Math.round(64 * film);
  return { thumbWidth, thumbHeight, gap: 6, height: thumbHeight + 36 };
}

export interface GridGeometry {
  columns: number;
  cellWidth: number;
  cellHeight: number;
  padding: number;
  gap: number;
}

export const GRID_HEAD = 34;

/** The grid's columns and cells for an area width and the grid factor. */
export function gridGeometry(areaWidth: number, factor: number): GridGeometry {
  const wanted = Math.round(180 * factor);
  const columns = Math.max(1, Math.floor((areaWidth - 24 + 10) / (wanted + 10)));
  const cellWidth = Math.max(56, Math.floor((areaWidth - 24 - (columns - 1) * 10) / columns));
  return { columns, cellWidth, cellHeight: Math.round(cellWidth * 0.72) + 34, padding: 12, gap: 10 };
}

export function faceCard(factor: number): { height: number; width: number; stripHeight: number; rowWidth: number } {
  const height = Math.round(112 * factor);
  const width = Math.round(height * 1.04);
  return { height, width, stripHeight: height + 60, rowWidth: 6 * (width + 4) + 5 * 8 };
}

export function compareColumns(count: number, windowWidth: number): number {
  if (count === 3) return windowWidth >= 1920 ? 3 : 2;
  return Math.max(1, Math.min(4, count));
}

export function seriesColumns(members: number, windowWidth: number): number {
  const most = windowWidth >= 1920 ? 9 : windowWidth >= 1200 ? 5 : 4;
  return Math.max(1, Math.min(members, most));
}

/** The first index whose top is at or after y, by binary search over ascending tops. */
export function firstAtOrAfter(tops: readonly number[], y: number): number {
  let lo = 0;
  let hi = tops.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid]! < y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The rows that meet [top, top + height], with `spare` rows more on each side. */
export function rowsInView(
  tops: readonly number[],
  heights: readonly number[],
  top: number,
  height: number,
  spare: number,
): [number, number] {
  if (tops.length === 0) return [0, -1];
  let first = Math.max(0, firstAtOrAfter(tops, top) - 1);
  while (first > 0 && tops[first]! + heights[first]! > top) first--;
  if (tops[first]! + heights[first]! <= top && first < tops.length - 1) first++;
  const last = Math.max(first, firstAtOrAfter(tops, top + height) - 1);
  return [Math.max(0, first - spare), Math.min(tops.length - 1, last + spare)];
}

// ---- Loupe ----

export interface Size {
  width: number;
  height: number;
}

/** The level at which the whole picture fits the area. */
export function fitLevel(picture: Size, area: Size): number {
  if (picture.width <= 0 || picture.height <= 0) return 1;
  return Math.min(area.width / picture.width, area.height / picture.height);
}

/** Where a picture drawn at `level` around the centre (cx, cy) lands in the area. */
export function placePicture(
  picture: Size,
  area: Size,
  level: number,
  cx: number,
  cy: number,
): { x: number; y: number; width: number; height: number } {
  const width = picture.width * level;
  const height = picture.height * level;
  const axis = (size: number, room: number, c: number) => {
    if (size <= room) return (room - size) / 2;
    const offset = room / 2 - c * size;
    return Math.min(0, Math.max(room - size, offset));
  };
  return { x: axis(width, area.width, cx), y: axis(height, area.height, cy), width, height };
}

export function clampZoomLevel(level: number, fitted: number): number {
  return Math.min(4, Math.max(fitted, level));
}

/** The band of a face card: the part of the picture (fractions) that fills the card. */
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The band of a face card (the part of the picture that fills the card) and the face picture's crop. */
export function faceBand(face: CullFaceResult, aspect: number): Rect & { crop: Rect } {
  const { x, y, width: w, height: h } = face.rect;
  const cx0 = Math.max(0, x - 0.35 * w);
  const cy0 = Math.max(0, y - 0.35 * h);
  const cx1 = Math.min(1, x + w + 0.35 * w);
  const cy1 = Math.min(1, y + h + 0.35 * h);
  const cw = cx1 - cx0;
  const ch = cy1 - cy0;
  const d = h * 1.12;
  const u = Math.max(d, (w * 1.16 * aspect) / 1.04);
  const m = Math.min(1, ch / u, cw / ((u * 1.04) / aspect));
  const bandH = u * m;
  const bandW = ((u * 1.04) / aspect) * m;
  const faceCx = x + w / 2;
  const eye = face.eyeCenter;
  const centreX = eye && Math.abs(eye[0] - faceCx) > 0.2 * w ? eye[0] : faceCx;
  const centreY = y - 0.08 * h + d / 2;
  const bx = Math.min(cx1 - bandW, Math.max(cx0, centreX - bandW / 2));
  const by = Math.min(cy1 - bandH, Math.max(cy0, centreY - bandH / 2));
  return { x: bx, y: by, width: bandW, height: bandH, crop: { x: cx0, y: cy0, width: cw, height: ch } };
}

// ---- Resizing and rectangle selection ----

/** The base sizes a resize handle's movement is measured against, in px. */
export const RESIZE_BASE = { bottomStrip: 64, faceStrip: 112 } as const;

/** A size factor dragged from `start` by `movement` px over a base size (not yet clamped). */
export function draggedFactor(start: number, movement: number, base: number): number {
  if (base <= 0) return start;
  return start + movement / base;
}

/** A size factor one arrow-key nudge (0.05) larger or smaller, free of float noise. */
export function nudgedFactor(value: number, direction: 1 | -1): number {
  return Math.round((value + 0.05 * direction) * 100) / 100;
}

/** The rectangle between two points, whichever way it was dragged. */
export function rectBetween(x0: number, y0: number, x1: number, y1: number): Rect {
  return { x: Math.min(x0, x1), y: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) };
}

/** The ids of the grid cells a rectangle touches, in list order; rows give their top and cell ids. */
export function cellsTouched(rows: ReadonlyArray<{ top: number; ids: readonly string[] }>, g: GridGeometry, rect: Rect): string[] {
  const out: string[] = [];
  const right = rect.x + rect.width;
  const bottom = rect.y + rect.height;
  for (const row of rows) {
    if (row.top > bottom || row.top + g.cellHeight < rect.y) continue;
    row.ids.forEach((id, c) => {
      const left = g.padding + c * (g.cellWidth + g.gap);
      if (left <= right && left + g.cellWidth >= rect.x) out.push(id);
    });
  }
  return out;
}

/** The selection after a drag: the touched cells, added to the earlier selection with Shift or Ctrl. */
export function rectSelection(before: readonly string[], touched: readonly string[], additive: boolean): string[] {
  if (!additive) return [...touched];
  return [...before, ...touched.filter((id) => !before.includes(id))];
}

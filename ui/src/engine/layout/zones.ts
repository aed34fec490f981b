// The named zones of a spread and how a template region becomes a frame in millimetres.
import { fitInside, roundMm, type RectMm, type SpreadGeometryMm } from '../album';
import type { AnchorZone, TemplateRegion } from './types';

export function isBleedZone(zone: string): boolean {
  return zone.endsWith('_bleed');
}

export function isSpreadZone(zone: string): boolean {
  return zone.startsWith('spread');
}

/** The page side of a zone: left, right, or the whole spread. */
export function zoneSide(zone: string): 'left' | 'right' | 'spread' {
  if (zone.startsWith('left')) return 'left';
  if (zone.startsWith('right')) return 'right';
  return 'spread';
}

export function zoneRect(zone: AnchorZone, g: SpreadGeometryMm): RectMm {
  const bx = -g.spreadBleedRectMm.xMm;
  const by = -g.spreadBleedRectMm.yMm;
  const W = g.singlePageWidthMm;
  const left = g.leftPageSafeRectMm;
  const right = g.rightPageSafeRectMm;
  switch (zone) {
    case 'left_safe':
      return left;
    case 'right_safe':
      return right;
    case 'spread_safe':
      return { xMm: left.xMm, yMm: left.yMm, widthMm: right.xMm + right.widthMm - left.xMm, heightMm: left.heightMm };
    case 'left_bleed':
      return { xMm: -bx, yMm: -by, widthMm: W + bx, heightMm: g.spreadBleedRectMm.heightMm };
    case 'right_bleed':
      return { xMm: W, yMm: -by, widthMm: W + bx, heightMm: g.spreadBleedRectMm.heightMm };
    case 'spread_bleed':
      return g.spreadBleedRectMm;
  }
}

/** The frame of a region on a spread with a frame gap; with an aspect ratio, intrinsic-fit regions shrink to it. */
export function resolveRegionFrame(region: TemplateRegion, g: SpreadGeometryMm, gapMm: number, photoAspect?: number): RectMm {
  const zone = zoneRect(region.anchorZone, g);
  const n = region.normRect;
  let x = zone.xMm + n.x * zone.widthMm;
  let y = zone.yMm + n.y * zone.heightMm;
  let width = n.width * zone.widthMm;
  let height = n.height * zone.heightMm;
  const inset = region.insetEdges;
  const half = gapMm / 2;
  if (inset?.left) {
    x += half;
    width -= half;
  }
  if (inset?.right) width -= half;
  if (inset?.top) {
    y += half;
    height -= half;
  }
  if (inset?.bottom) height -= half;
  const track = region.gridTrack;
  if (track) {
    const cols = track.colCount;
    const rows = track.rowCount ?? 1;
    if (cols > 1) {
      const cell = (width - (cols - 1) * gapMm) / cols;
      x += track.colIndex * (cell + gapMm);
      width = cell;
    }
    if (rows > 1) {
      const cell = (height - (rows - 1) * gapMm) / rows;
      y += (track.rowIndex ?? 0) * (cell + gapMm);
      height = cell;
    }
  }
  const frame = { xMm: roundMm(x), yMm: roundMm(y), widthMm: Math.max(0, roundMm(width)), heightMm: Math.max(0, roundMm(height)) };
  if (
    region.fitIntrinsicAspectRatio &&
    photoAspect !== undefined &&
    Number.isFinite(photoAspect) &&
    photoAspect > 0 &&
    frame.widthMm > 0 &&
    frame.heightMm > 0
  ) {
    return fitInside(frame, photoAspect);
  }
  return frame;
}

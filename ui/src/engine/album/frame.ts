// Frame geometry: angles, resize handles, rotated bounds and keeping photo frames inside the
// printable bounds. Frames are unrotated rectangles turned by rotationDeg about their centre.
import type { RectMm } from './types';
import { roundMm } from './units';

export const ROTATION_SNAP_DEG = 15;
export const MIN_FRAME_SIDE_MM = 10;
export const BOUNDS_TOLERANCE_MM = 0.001;
export const ROTATION_HANDLE_OFFSET_PX = 24;
const ANGLE_EPSILON = 1e-9;

export type Handle = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';
export const HANDLES: readonly Handle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
export const CORNER_HANDLES: readonly Handle[] = ['nw', 'ne', 'se', 'sw'];

export function handleDirection(handle: Handle): { dirX: -1 | 0 | 1; dirY: -1 | 0 | 1 } {
  const dirX = handle.includes('w') ? -1 : handle.includes('e') ? 1 : 0;
  const dirY = handle.includes('n') ? -1 : handle.includes('s') ? 1 : 0;
  return { dirX, dirY };
}

/** The handle's position on the frame as fractions (left, top). */
export function handlePosition(handle: Handle): { left: number; top: number } {
  const { dirX, dirY } = handleDirection(handle);
  return { left: (dirX + 1) / 2, top: (dirY + 1) / 2 };
}

export interface Point {
  x: number;
  y: number;
}

const rad = (deg: number) => (deg * Math.PI) / 180;

export function normalizeAngle(deg: number): number {
  if (!Number.isFinite(deg)) return 0;
  let a = deg % 360;
  if (a <= -180) a += 360;
  if (a > 180) a -= 360;
  return Math.abs(a) < ANGLE_EPSILON ? 0 : a;
}

export function snapAngle(deg: number, step = ROTATION_SNAP_DEG): number {
  if (!Number.isFinite(deg) || !Number.isFinite(step) || step <= 0) return normalizeAngle(deg);
  return normalizeAngle(Math.round(deg / step) * step);
}

const angularDistance = (a: number, b: number) => Math.abs(normalizeAngle(a - b));

/** With Shift held: the frame stays put until the next snap angle is nearer the pointer. */
export function snapRotation(current: number, proposed: number): number {
  const here = normalizeAngle(current);
  const snapped = snapAngle(proposed);
  return angularDistance(here, proposed) < angularDistance(snapped, proposed) ? here : snapped;
}

export function rotationFromPointer(centre: Point, start: Point, current: Point): number {
  const a0 = Math.atan2(start.y - centre.y, start.x - centre.x);
  const a1 = Math.atan2(current.y - centre.y, current.x - centre.x);
  return normalizeAngle(((a1 - a0) * 180) / Math.PI);
}

export function rotatePoint(point: Point, centre: Point, deg: number): Point {
  const c = Math.cos(rad(deg));
  const s = Math.sin(rad(deg));
  const dx = point.x - centre.x;
  const dy = point.y - centre.y;
  return { x: centre.x + dx * c - dy * s, y: centre.y + dx * s + dy * c };
}

const BASE_CURSOR: Record<Handle, string> = {
  nw: 'nwse-resize',
  se: 'nwse-resize',
  n: 'ns-resize',
  s: 'ns-resize',
  ne: 'nesw-resize',
  sw: 'nesw-resize',
  e: 'ew-resize',
  w: 'ew-resize',
};
const BASE_ANGLE: Record<Handle, number> = { e: 0, w: 0, n: 90, s: 90, nw: 45, se: 45, ne: 135, sw: 135 };

export function handleCursor(handle: Handle, angle: number): string {
  if (!Number.isFinite(angle) || angle === 0) return BASE_CURSOR[handle];
  const a = (((BASE_ANGLE[handle] + angle) % 180) + 180) % 180;
  if (a < 22.5 || a >= 157.5) return 'ew-resize';
  if (a < 67.5) return 'nwse-resize';
  if (a < 112.5) return 'ns-resize';
  return 'nesw-resize';
}

const centreOf = (f: RectMm): Point => ({ x: f.xMm + f.widthMm / 2, y: f.yMm + f.heightMm / 2 });

export function corners(frame: RectMm, angle: number): Point[] {
  const c = centreOf(frame);
  const raw = [
    { x: frame.xMm, y: frame.yMm },
    { x: frame.xMm + frame.widthMm, y: frame.yMm },
    { x: frame.xMm + frame.widthMm, y: frame.yMm + frame.heightMm },
    { x: frame.xMm, y: frame.yMm + frame.heightMm },
  ];
  return angle === 0 ? raw : raw.map((p) => rotatePoint(p, c, angle));
}

export function rotatedBounds(frame: RectMm, angle: number): RectMm {
  if (!angle) return frame;
  const points = corners(frame, angle);
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { xMm: x, yMm: y, widthMm: Math.max(...xs) - x, heightMm: Math.max(...ys) - y };
}

export function selectionBounds(frames: readonly { frame: RectMm; angle: number }[]): RectMm | null {
  if (frames.length === 0) return null;
  if (frames.length === 1) return frames[0].frame;
  const boxes = frames.map(({ frame, angle }) => rotatedBounds(frame, angle));
  const x = Math.min(...boxes.map((b) => b.xMm));
  const y = Math.min(...boxes.map((b) => b.yMm));
  const right = Math.max(...boxes.map((b) => b.xMm + b.widthMm));
  const bottom = Math.max(...boxes.map((b) => b.yMm + b.heightMm));
  return { xMm: x, yMm: y, widthMm: right - x, heightMm: bottom - y };
}

/** A pointer movement in screen px as millimetres along the frame's own axes. */
export function pointerDeltaInFrame(dxPx: number, dyPx: number, pxPerMm: number, angle: number): Point {
  if (!(pxPerMm > 0)) return { x: 0, y: 0 };
  const p = rotatePoint({ x: dxPx / pxPerMm, y: dyPx / pxPerMm }, { x: 0, y: 0 }, -angle);
  return { x: p.x, y: p.y };
}

export interface ResizeOptions {
  aspectLocked?: boolean;
  minSizeMm?: number;
}

export function resizeFromHandle(frame: RectMm, handle: Handle, dx: number, dy: number, options: ResizeOptions = {}): RectMm {
  const m = Math.max(1, options.minSizeMm ?? MIN_FRAME_SIDE_MM);
  const { dirX, dirY } = handleDirection(handle);
  let width = Math.max(0, frame.widthMm + dirX * dx);
  let height = Math.max(0, frame.heightMm + dirY * dy);
  if (options.aspectLocked) {
    const r = frame.widthMm > 0 && frame.heightMm > 0 ? frame.widthMm / frame.heightMm : 1;
    const corner = dirX !== 0 && dirY !== 0;
    const horizontalLeads = corner ? Math.abs(dx) / Math.max(frame.widthMm, 1) >= Math.abs(dy) / Math.max(frame.heightMm, 1) : dirX !== 0;
    if (horizontalLeads) height = width / r;
    else width = height * r;
    const minWidth = m * Math.max(1, r);
    if (width < minWidth || height < minWidth / r) {
      width = minWidth;
      height = minWidth / r;
    }
  } else {
    width = Math.max(m, width);
    height = Math.max(m, height);
  }
  const x = dirX === -1 ? frame.xMm + frame.widthMm - width : dirX === 1 ? frame.xMm : frame.xMm + (frame.widthMm - width) / 2;
  const y = dirY === -1 ? frame.yMm + frame.heightMm - height : dirY === 1 ? frame.yMm : frame.yMm + (frame.heightMm - height) / 2;
  return { xMm: roundMm(x), yMm: roundMm(y), widthMm: roundMm(width), heightMm: roundMm(height) };
}

function anchorPoint(frame: RectMm, handle: Handle): Point {
  const { dirX, dirY } = handleDirection(handle);
  return {
    x: frame.xMm + (frame.widthMm * (1 - dirX)) / 2,
    y: frame.yMm + (frame.heightMm * (1 - dirY)) / 2,
  };
}

/** For a turned frame: shifts the resized frame so that the point opposite the handle stays on screen. */
export function keepHandleAnchor(oldFrame: RectMm, newFrame: RectMm, handle: Handle, angle: number): RectMm {
  if (!angle) return newFrame;
  const before = rotatePoint(anchorPoint(oldFrame, handle), centreOf(oldFrame), angle);
  const after = rotatePoint(anchorPoint(newFrame, handle), centreOf(newFrame), angle);
  return { ...newFrame, xMm: roundMm(newFrame.xMm + before.x - after.x), yMm: roundMm(newFrame.yMm + before.y - after.y) };
}

export function isWithinBounds(frame: RectMm, bounds: RectMm, angle: number): boolean {
  const t = BOUNDS_TOLERANCE_MM;
  const box = rotatedBounds(frame, angle);
  const inside = (b: RectMm) =>
    b.xMm >= bounds.xMm - t &&
    b.yMm >= bounds.yMm - t &&
    b.xMm + b.widthMm <= bounds.xMm + bounds.widthMm + t &&
    b.yMm + b.heightMm <= bounds.yMm + bounds.heightMm + t;
  if (inside(box)) return true;
  if (!angle) return false;
  // A turned frame also passes when a shift of at most the tolerance per axis brings it inside.
  const fitsX = box.widthMm <= bounds.widthMm + t;
  const fitsY = box.heightMm <= bounds.heightMm + t;
  const overX = Math.max(0, bounds.xMm - box.xMm, box.xMm + box.widthMm - (bounds.xMm + bounds.widthMm));
  const overY = Math.max(0, bounds.yMm - box.yMm, box.yMm + box.heightMm - (bounds.yMm + bounds.heightMm));
  return fitsX && fitsY && overX <= t && overY <= t;
}

function shiftInto(start: number, size: number, low: number, high: number): number {
  if (size > high - low) return low + (high - low - size) / 2;
  return Math.min(high - size, Math.max(low, start));
}

export function clampFrameToBounds(frame: RectMm, bounds: RectMm, minSide = MIN_FRAME_SIDE_MM, angle = 0): RectMm {
  const width = Math.min(Math.max(frame.widthMm, minSide), Math.max(minSide, bounds.widthMm));
  const height = Math.min(Math.max(frame.heightMm, minSide), Math.max(minSide, bounds.heightMm));
  const sized = { ...frame, widthMm: width, heightMm: height };
  const box = rotatedBounds(sized, angle);
  const offsetX = sized.xMm - box.xMm;
  const offsetY = sized.yMm - box.yMm;
  const bx = shiftInto(box.xMm, box.widthMm, bounds.xMm, bounds.xMm + bounds.widthMm);
  const by = shiftInto(box.yMm, box.heightMm, bounds.yMm, bounds.yMm + bounds.heightMm);
  return { xMm: roundMm(bx + offsetX), yMm: roundMm(by + offsetY), widthMm: roundMm(width), heightMm: roundMm(height) };
}

export function moveFrameWithin(frame: RectMm, x: number, y: number, bounds: RectMm, angle = 0): RectMm {
  const moved = { ...frame, xMm: Number.isFinite(x) ? x : frame.xMm, yMm: Number.isFinite(y) ? y : frame.yMm };
  return clampFrameToBounds(moved, bounds, MIN_FRAME_SIDE_MM, angle);
}

/** Resizes an unturned photo frame from a handle, stopping at the bounds and the minimum size. */
export function resizeFrameWithin(frame: RectMm, handle: Handle, dx: number, dy: number, aspectLocked: boolean, bounds: RectMm): RectMm {
  const m = MIN_FRAME_SIDE_MM;
  const start = clampFrameToBounds(frame, bounds);
  const { dirX, dirY } = handleDirection(handle);
  const left0 = start.xMm;
  const top0 = start.yMm;
  const right0 = start.xMm + start.widthMm;
  const bottom0 = start.yMm + start.heightMm;
  const bRight = bounds.xMm + bounds.widthMm;
  const bBottom = bounds.yMm + bounds.heightMm;
  if (!aspectLocked) {
    let left = left0;
    let right = right0;
    let top = top0;
    let bottom = bottom0;
    if (dirX === -1) left = Math.min(right0 - m, Math.max(bounds.xMm, left0 + dx));
    if (dirX === 1) right = Math.max(left0 + m, Math.min(bRight, right0 + dx));
    if (dirY === -1) top = Math.min(bottom0 - m, Math.max(bounds.yMm, top0 + dy));
    if (dirY === 1) bottom = Math.max(top0 + m, Math.min(bBottom, bottom0 + dy));
    const next = { xMm: roundMm(left), yMm: roundMm(top), widthMm: roundMm(right - left), heightMm: roundMm(bottom - top) };
    return clampFrameToBounds(next, bounds);
  }
  const a = start.widthMm / start.heightMm;
  if (!Number.isFinite(a) || a <= 0) return start;
  const onlyHorizontal = dirY === 0;
  const corner = dirX !== 0 && dirY !== 0;
  const proposed =
    onlyHorizontal || (corner && Math.abs(dx) >= Math.abs(dy) * a) ? start.widthMm + dirX * dx : (start.heightMm + dirY * dy) * a;
  const anchorX = dirX === 1 ? left0 : dirX === -1 ? right0 : (left0 + right0) / 2;
  const anchorY = dirY === 1 ? top0 : dirY === -1 ? bottom0 : (top0 + bottom0) / 2;
  const roomX = dirX === 1 ? bRight - anchorX : dirX === -1 ? anchorX - bounds.xMm : 2 * Math.min(anchorX - bounds.xMm, bRight - anchorX);
  const roomY = dirY === 1 ? bBottom - anchorY : dirY === -1 ? anchorY - bounds.yMm : 2 * Math.min(anchorY - bounds.yMm, bBottom - anchorY);
  const limit = Math.min(roomX, roomY * a, bounds.widthMm);
  const lowest = Math.max(m, m * a);
  if (!Number.isFinite(limit) || limit < lowest) return start;
  const width = Math.min(limit, Math.max(lowest, Number.isFinite(proposed) ? proposed : start.widthMm));
  const height = width / a;
  const x = dirX === 1 ? anchorX : dirX === -1 ? anchorX - width : anchorX - width / 2;
  const y = dirY === 1 ? anchorY : dirY === -1 ? anchorY - height : anchorY - height / 2;
  const placed = { xMm: roundMm(x), yMm: roundMm(y), widthMm: roundMm(width), heightMm: roundMm(height) };
  return clampFrameToBounds(placed, bounds);
}

export function pointInRotatedRect(point: Point, frame: RectMm, angle: number): boolean {
  const p = angle ? rotatePoint(point, centreOf(frame), -angle) : point;
  return p.x >= frame.xMm && p.x <= frame.xMm + frame.widthMm && p.y >= frame.yMm && p.y <= frame.yMm + frame.heightMm;
}

export function rotatedRectsOverlap(a: RectMm, angleA: number, b: RectMm, angleB: number): boolean {
  const pa = corners(a, angleA);
  const pb = corners(b, angleB);
  const axes = [angleA, angleA + 90, angleB, angleB + 90].map((deg) => ({ x: Math.cos(rad(deg)), y: Math.sin(rad(deg)) }));
  for (const axis of axes) {
    const project = (ps: Point[]) => ps.map((p) => p.x * axis.x + p.y * axis.y);
    const ra = project(pa);
    const rb = project(pb);
    if (Math.max(...ra) <= Math.min(...rb) + ANGLE_EPSILON || Math.max(...rb) <= Math.min(...ra) + ANGLE_EPSILON) return false;
  }
  return true;
}

/** Optionally scales a frame down (never up) to fit, then clamps its size and position into the bounds. */
export function fitRectInside(frame: RectMm, bounds: RectMm, scaleDown: boolean): RectMm {
  let { widthMm, heightMm } = frame;
  if (scaleDown && widthMm > 0 && heightMm > 0) {
    const k = Math.min(1, bounds.widthMm / widthMm, bounds.heightMm / heightMm);
    widthMm *= k;
    heightMm *= k;
  }
  widthMm = Math.min(widthMm, bounds.widthMm);
  heightMm = Math.min(heightMm, bounds.heightMm);
  const x = Math.min(bounds.xMm + bounds.widthMm - widthMm, Math.max(bounds.xMm, frame.xMm));
  const y = Math.min(bounds.yMm + bounds.heightMm - heightMm, Math.max(bounds.yMm, frame.yMm));
  return { xMm: roundMm(x), yMm: roundMm(y), widthMm: roundMm(widthMm), heightMm: roundMm(heightMm) };
}

/** Maps each member of a group from the old group box to the new one; turned members keep their centre mapped. */
export function scaleGroupRects<T extends RectMm & { rotationDeg?: number }>(oldBox: RectMm, newBox: RectMm, members: readonly T[]): T[] {
  const sx = oldBox.widthMm > 0 ? newBox.widthMm / oldBox.widthMm : 1;
  const sy = oldBox.heightMm > 0 ? newBox.heightMm / oldBox.heightMm : 1;
  return members.map((m) => {
    const angle = m.rotationDeg || 0;
    if (!angle) {
      return {
        ...m,
        xMm: roundMm(newBox.xMm + (m.xMm - oldBox.xMm) * sx),
        yMm: roundMm(newBox.yMm + (m.yMm - oldBox.yMm) * sy),
        widthMm: roundMm(m.widthMm * sx),
        heightMm: roundMm(m.heightMm * sy),
      };
    }
    const c = Math.abs(Math.cos(rad(angle)));
    const s = Math.abs(Math.sin(rad(angle)));
    const widthMm = m.widthMm * Math.hypot(sx * c, sy * s);
    const heightMm = m.heightMm * Math.hypot(sx * s, sy * c);
    const cx = newBox.xMm + (m.xMm + m.widthMm / 2 - oldBox.xMm) * sx;
    const cy = newBox.yMm + (m.yMm + m.heightMm / 2 - oldBox.yMm) * sy;
    return {
      ...m,
      xMm: roundMm(cx - widthMm / 2),
      yMm: roundMm(cy - heightMm / 2),
      widthMm: roundMm(widthMm),
      heightMm: roundMm(heightMm),
    };
  });
}

/** The pointer's place inside a frame as fractions along the frame's own axes. */
export function pointerToFrameUv(
  pointer: Point,
  screenBox: { left: number; top: number; width: number; height: number },
  frameSize: { widthPx: number; heightPx: number },
  angle: number,
): Point {
  const centre = { x: screenBox.left + screenBox.width / 2, y: screenBox.top + screenBox.height / 2 };
  const p = angle ? rotatePoint(pointer, centre, -angle) : pointer;
  const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0.5);
  return {
    x: clamp01((p.x - centre.x) / frameSize.widthPx + 0.5),
    y: clamp01((p.y - centre.y) / frameSize.heightPx + 0.5),
  };
}

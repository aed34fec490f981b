// Pointer gestures on the canvas: each drag is one history transaction from pointer-down to
// release. The functions compute the new frames with the model's rules and store them with
// setAlbumWithoutHistory; the transaction records the step at the end.
import {
  clampFrameToBounds,
  isImage,
  keepHandleAnchor,
  normalizeAngle,
  pointerDeltaInFrame,
  printableBounds,
  resizeFrameKeepingCrop,
  resizeFrameWithin,
  resizeFromHandle,
  rotationFromPointer,
  snapRotation,
  moveFrameWithin,
  type EditingSurface,
  type Handle,
  type ImageElement,
  type Point,
  type RectMm,
  type SpreadElement,
} from '../../engine/album';
import { beginHistoryTransaction, endHistoryTransaction, setAlbumWithoutHistory, useAlbumDocument } from './documentStore';
import { activeSurface, framesOf, lockRefusal, moveFramesBy, replaceSpreadElements } from './editPath';

/** Guide lines that moving frames snap to, in mm: page edges, safe edges and the fold. */
export function snapLines(surface: EditingSurface): { xs: number[]; ys: number[] } {
  const xs = new Set<number>();
  const ys = new Set<number>();
  const add = (r: RectMm) => {
    xs.add(r.xMm).add(r.xMm + r.widthMm);
    ys.add(r.yMm).add(r.yMm + r.heightMm);
  };
  add(surface.trimRectMm);
  add(surface.canvasRectMm);
  surface.safeRectsMm.forEach(add);
  for (const fold of surface.foldLines) if (fold.axis === 'x') xs.add(fold.atMm);
  return { xs: [...xs], ys: [...ys] };
}

/** The smallest correction that puts one of the frame's edges or its centre on a guide, within the threshold. */
export function snapDelta(box: RectMm, lines: number[], axis: 'x' | 'y', thresholdMm: number): number {
  const start = axis === 'x' ? box.xMm : box.yMm;
  const size = axis === 'x' ? box.widthMm : box.heightMm;
  let best = 0;
  let bestDistance = thresholdMm;
  for (const edge of [start, start + size / 2, start + size]) {
    for (const line of lines) {
      const d = line - edge;
      if (Math.abs(d) <= bestDistance) {
        best = d;
        bestDistance = Math.abs(d);
      }
    }
  }
  return best;
}

export interface MoveDrag {
  kind: 'move';
  starts: Map<string, RectMm>;
  box: RectMm;
}

export function beginMove(ids: readonly string[]): MoveDrag | null {
  const target = activeSurface();
  if (!target) return null;
  const spread = target.album.spreads[target.index];
  if (spread?.locked) {
    lockRefusal('spread-locked');
    return null;
  }
  const movable = (spread?.elements ?? []).filter((e) => ids.includes(e.id) && !e.locked).map((e) => e.id);
  if (movable.length === 0) {
    if (ids.length) lockRefusal('layer-locked');
    return null;
  }
  const starts = framesOf(target.album, target.index, movable);
  const frames = [...starts.values()];
  const x = Math.min(...frames.map((f) => f.xMm));
  const y = Math.min(...frames.map((f) => f.yMm));
  const box = {
    xMm: x,
    yMm: y,
    widthMm: Math.max(...frames.map((f) => f.xMm + f.widthMm)) - x,
    heightMm: Math.max(...frames.map((f) => f.yMm + f.heightMm)) - y,
  };
  beginHistoryTransaction('Move elements');
  return { kind: 'move', starts, box };
}

export function updateMove(drag: MoveDrag, dxMm: number, dyMm: number, snapThresholdMm: number | null): void {
  const target = activeSurface();
  if (!target) return;
  let dx = dxMm;
  let dy = dyMm;
  if (snapThresholdMm !== null) {
    const lines = snapLines(target.surface);
    const moved = { ...drag.box, xMm: drag.box.xMm + dx, yMm: drag.box.yMm + dy };
    dx += snapDelta(moved, lines.xs, 'x', snapThresholdMm);
    dy += snapDelta(moved, lines.ys, 'y', snapThresholdMm);
  }
  setAlbumWithoutHistory(target.commit(moveFramesBy(target.album, target.index, drag.starts, dx, dy, target.surface)));
}

export function endDrag(): void {
  endHistoryTransaction();
}

function findElement(id: string): { element: SpreadElement; at: number } | null {
  const target = activeSurface();
  const elements = target?.album.spreads[target.index]?.elements ?? [];
  const at = elements.findIndex((e) => e.id === id);
  return at < 0 ? null : { element: elements[at], at };
}

function storeElement(at: number, element: SpreadElement): void {
  const target = activeSurface();
  if (!target) return;
  const elements = target.album.spreads[target.index].elements.slice();
  elements[at] = element;
  setAlbumWithoutHistory(target.commit(replaceSpreadElements(target.album, target.index, elements)));
}

export interface FrameDrag {
  kind: 'resize' | 'rotate';
  id: string;
  start: SpreadElement;
  handle?: Handle;
  pointerStart?: Point;
}

function beginFrameDrag(id: string, kind: FrameDrag['kind'], label: string): SpreadElement | null {
  const target = activeSurface();
  if (!target) return null;
  if (target.album.spreads[target.index]?.locked) {
    lockRefusal('spread-locked');
    return null;
  }
  const found = findElement(id);
  if (!found) return null;
  if (found.element.locked) {
    lockRefusal('layer-locked');
    return null;
  }
  beginHistoryTransaction(label);
  void kind;
  return found.element;
}

export function beginResize(id: string, handle: Handle): FrameDrag | null {
  const start = beginFrameDrag(id, 'resize', 'Resize frame');
  return start ? { kind: 'resize', id, start, handle } : null;
}

/** Resizes from a handle by a pointer movement in screen px. */
export function updateResize(drag: FrameDrag, dxPx: number, dyPx: number, aspectLocked: boolean): void {
  const target = activeSurface();
  const found = findElement(drag.id);
  if (!target || !found || !drag.handle) return;
  const { pxPerMm } = useAlbumDocument.getState().viewport;
  const start = drag.start;
  const angle = start.rotationDeg || 0;
  const bounds = printableBounds(target.surface);
  let frame: RectMm;
  if (isImage(start) && angle === 0) {
    frame = resizeFrameWithin(start, drag.handle, dxPx / pxPerMm, dyPx / pxPerMm, aspectLocked, bounds);
  } else {
    const d = pointerDeltaInFrame(dxPx, dyPx, pxPerMm, angle);
    const resized = resizeFromHandle(start, drag.handle, d.x, d.y, { aspectLocked });
    frame = keepHandleAnchor(start, resized, drag.handle, angle);
    frame = isImage(start) ? clampFrameToBounds(frame, bounds, 10, angle) : clampFrameToBounds(frame, target.surface.trimRectMm, 1);
  }
  const next = isImage(start)
    ? { ...resizeFrameKeepingCrop(start as ImageElement, frame.widthMm, frame.heightMm), xMm: frame.xMm, yMm: frame.yMm }
    : { ...start, ...frame };
  storeElement(found.at, next);
}

export function beginRotate(id: string, pointerMm: Point): FrameDrag | null {
  const start = beginFrameDrag(id, 'rotate', 'Rotate photo');
  return start ? { kind: 'rotate', id, start, pointerStart: pointerMm } : null;
}

export function updateRotate(drag: FrameDrag, pointerMm: Point, snap: boolean): void {
  const target = activeSurface();
  const found = findElement(drag.id);
  if (!target || !found || !drag.pointerStart) return;
  const s = drag.start;
  const centre = { x: s.xMm + s.widthMm / 2, y: s.yMm + s.heightMm / 2 };
  const proposed = normalizeAngle((s.rotationDeg || 0) + rotationFromPointer(centre, drag.pointerStart, pointerMm));
  const current = found.element.rotationDeg || 0;
  const angle = Math.round((snap ? snapRotation(current, proposed) : proposed) * 1000) / 1000;
  const frame = isImage(s) ? moveFrameWithin(s, s.xMm, s.yMm, printableBounds(target.surface), angle) : s;
  storeElement(found.at, { ...found.element, ...frame, rotationDeg: angle });
}

// Layers and arrangement: the stacking order and its commands, arrangement units built from
// the selection order, the geometry an inspector field sets, and align, distribute and match
// size. Pure functions over a surface's element list; the store records the steps.
import { resizeFrameKeepingCrop } from './crop';
import { clampFrameToBounds, rotatedBounds } from './frame';
import type { EditingSurface } from './geometry';
import { printableBounds } from './geometry';
import { isImage } from './locks';
import type { ImageElement, RectMm, SpreadElement } from './types';
import { isFiniteNumber } from './types';
import { roundMm } from './units';

export type ArrangeDirection = 'front' | 'forward' | 'backward' | 'back';

/** The elements bottom-most first: zIndex, the list order breaking ties. */
export function stackingOrder(elements: readonly SpreadElement[]): SpreadElement[] {
  return elements
    .map((element, index) => ({ element, index }))
    .sort((a, b) => a.element.zIndex - b.element.zIndex || a.index - b.index)
    .map(({ element }) => element);
}

/** Gives every element its position in the order as zIndex; elements already there stay the same objects. */
export function renumber(elements: readonly SpreadElement[], order: readonly SpreadElement[]): SpreadElement[] {
  const position = new Map(order.map((e, i) => [e.id, i]));
  return elements.map((e) => {
    const z = position.get(e.id) ?? e.zIndex;
    return e.zIndex === z ? e : { ...e, zIndex: z };
  });
}

export function arrangeOrder(elements: readonly SpreadElement[], moved: ReadonlySet<string>, direction: ArrangeDirection): SpreadElement[] {
  const order = stackingOrder(elements);
  const isMoved = (e: SpreadElement) => moved.has(e.id);
  if (direction === 'front') return [...order.filter((e) => !isMoved(e)), ...order.filter(isMoved)];
  if (direction === 'back') return [...order.filter(isMoved), ...order.filter((e) => !isMoved(e))];
  const next = order.slice();
  if (direction === 'forward') {
    for (let i = next.length - 2; i >= 0; i--) {
      if (isMoved(next[i]) && !isMoved(next[i + 1])) [next[i], next[i + 1]] = [next[i + 1], next[i]];
    }
  } else {
    for (let i = 1; i < next.length; i++) {
      if (isMoved(next[i]) && !isMoved(next[i - 1])) [next[i], next[i - 1]] = [next[i - 1], next[i]];
    }
  }
  return next;
}

export function moveInOrder(elements: readonly SpreadElement[], id: string, position: number): SpreadElement[] {
  const order = stackingOrder(elements);
  const at = order.findIndex((e) => e.id === id);
  if (at < 0) return order;
  const [element] = order.splice(at, 1);
  const to = Math.max(0, Math.min(Math.round(position), order.length));
  order.splice(to, 0, element);
  return order;
}

export interface ArrangeUnit {
  ids: string[];
  box: RectMm;
}

const boxOf = (elements: readonly SpreadElement[]): RectMm => {
  const boxes = elements.map((e) => rotatedBounds(e, e.rotationDeg || 0));
  const x = Math.min(...boxes.map((b) => b.xMm));
  const y = Math.min(...boxes.map((b) => b.yMm));
  return {
    xMm: x,
    yMm: y,
    widthMm: Math.max(...boxes.map((b) => b.xMm + b.widthMm)) - x,
    heightMm: Math.max(...boxes.map((b) => b.yMm + b.heightMm)) - y,
  };
};

/** Units in selection order: a lone element, or the selected members of a group; locked units are left out. */
export function arrangeUnits(elements: readonly SpreadElement[], orderedIds: readonly string[]): ArrangeUnit[] {
  const byId = new Map(elements.map((e) => [e.id, e]));
  const selected = new Set(orderedIds);
  const seenGroups = new Set<string>();
  const units: ArrangeUnit[] = [];
  for (const id of orderedIds) {
    const element = byId.get(id);
    if (!element) continue;
    const group = typeof element.groupId === 'string' ? element.groupId : null;
    if (!group) {
      if (!element.locked) units.push({ ids: [id], box: boxOf([element]) });
      continue;
    }
    if (seenGroups.has(group)) continue;
    seenGroups.add(group);
    if (elements.some((e) => e.groupId === group && e.locked)) continue;
    const members = elements.filter((e) => e.groupId === group && selected.has(e.id));
    units.push({ ids: members.map((e) => e.id), box: boxOf(members) });
  }
  return units;
}

export interface GeometryChange {
  xMm?: number;
  yMm?: number;
  widthMm?: number;
  heightMm?: number;
  rotationDeg?: number;
}

const round3 = (v: number) => Math.round(v * 1000) / 1000;
const clamp = (v: number, low: number, high: number) => Math.max(low, Math.min(v, high));

export function geometryIsFinite(change: GeometryChange): boolean {
  return (['xMm', 'yMm', 'widthMm', 'heightMm', 'rotationDeg'] as const).every((k) => change[k] === undefined || isFiniteNumber(change[k]));
}

function minimumSide(element: SpreadElement): number {
  if (element.kind === 'text') return 1;
  if (element.kind === 'shape' && element.shape === 'line') return 0.5;
  return 10;
}

/** An element with new geometry under the inspector's rules: frames within the printable bounds, others within the trim. */
export function applyGeometry(element: SpreadElement, change: GeometryChange, surface: EditingSurface): SpreadElement {
  const rotation = change.rotationDeg !== undefined ? round3(change.rotationDeg) : element.rotationDeg;
  if (isImage(element)) {
    const width = roundMm(Math.max(10, change.widthMm ?? element.widthMm));
    const height = roundMm(Math.max(10, change.heightMm ?? element.heightMm));
    const frame = clampFrameToBounds(
      { xMm: roundMm(change.xMm ?? element.xMm), yMm: roundMm(change.yMm ?? element.yMm), widthMm: width, heightMm: height },
      printableBounds(surface),
      10,
      rotation || 0,
    );
    let next: ImageElement = element;
    if (frame.widthMm !== element.widthMm || frame.heightMm !== element.heightMm)
      next = resizeFrameKeepingCrop(element, frame.widthMm, frame.heightMm);
    return { ...next, ...frame, rotationDeg: rotation };
  }
  const trim = surface.trimRectMm;
  const min = minimumSide(element);
  const width = change.widthMm !== undefined ? clamp(change.widthMm, min, Math.max(min, trim.widthMm)) : element.widthMm;
  const height = change.heightMm !== undefined ? clamp(change.heightMm, min, Math.max(min, trim.heightMm)) : element.heightMm;
  const place = (v: number, size: number, low: number, span: number) => Math.max(low, Math.min(v, low + span - size));
  return {
    ...element,
    xMm: roundMm(place(change.xMm ?? element.xMm, width, trim.xMm, trim.widthMm)),
    yMm: roundMm(place(change.yMm ?? element.yMm, height, trim.yMm, trim.heightMm)),
    widthMm: roundMm(width),
    heightMm: roundMm(height),
    rotationDeg: rotation,
  };
}

export type AlignEdge = 'left' | 'hcenter' | 'right' | 'top' | 'vcenter' | 'bottom';
export type AlignScope = 'selection' | 'page' | 'spread';

function nearestPageRect(box: RectMm, surface: EditingSurface): RectMm {
  const rects = surface.safeRectsMm.length ? surface.safeRectsMm : [surface.trimRectMm];
  const centre = box.xMm + box.widthMm / 2;
  const distance = (r: RectMm) => (centre < r.xMm ? r.xMm - centre : centre > r.xMm + r.widthMm ? centre - r.xMm - r.widthMm : 0);
  const overlap = (r: RectMm) => Math.max(0, Math.min(box.xMm + box.widthMm, r.xMm + r.widthMm) - Math.max(box.xMm, r.xMm));
  return rects.slice().sort((a, b) => distance(a) - distance(b) || overlap(b) - overlap(a))[0];
}

/** The move of each unit (dx, dy) that aligns its box's edge or centre with the reference rectangle. */
export function alignMoves(
  units: readonly ArrangeUnit[],
  edge: AlignEdge,
  scope: AlignScope,
  surface: EditingSurface,
): Map<ArrangeUnit, { dx: number; dy: number }> {
  const moves = new Map<ArrangeUnit, { dx: number; dy: number }>();
  if (units.length === 0) return moves;
  const all = boxOfBoxes(units.map((u) => u.box));
  for (const unit of units) {
    const ref = scope === 'selection' ? all : scope === 'spread' ? surface.trimRectMm : nearestPageRect(unit.box, surface);
    const b = unit.box;
    let dx = 0;
    let dy = 0;
    if (edge === 'left') dx = ref.xMm - b.xMm;
    else if (edge === 'right') dx = ref.xMm + ref.widthMm - (b.xMm + b.widthMm);
    else if (edge === 'hcenter') dx = ref.xMm + ref.widthMm / 2 - (b.xMm + b.widthMm / 2);
    else if (edge === 'top') dy = ref.yMm - b.yMm;
    else if (edge === 'bottom') dy = ref.yMm + ref.heightMm - (b.yMm + b.heightMm);
    else dy = ref.yMm + ref.heightMm / 2 - (b.yMm + b.heightMm / 2);
    moves.set(unit, { dx, dy });
  }
  return moves;
}

function boxOfBoxes(boxes: readonly RectMm[]): RectMm {
  const x = Math.min(...boxes.map((b) => b.xMm));
  const y = Math.min(...boxes.map((b) => b.yMm));
  return {
    xMm: x,
    yMm: y,
    widthMm: Math.max(...boxes.map((b) => b.xMm + b.widthMm)) - x,
    heightMm: Math.max(...boxes.map((b) => b.yMm + b.heightMm)) - y,
  };
}

/** Equal gaps between the units along an axis; the outermost stay. Fewer than three units: no moves. */
export function distributeMoves(
  units: readonly ArrangeUnit[],
  axis: 'horizontal' | 'vertical',
): Map<ArrangeUnit, { dx: number; dy: number }> {
  const moves = new Map<ArrangeUnit, { dx: number; dy: number }>();
  if (units.length < 3) return moves;
  const start = (b: RectMm) => (axis === 'horizontal' ? b.xMm : b.yMm);
  const size = (b: RectMm) => (axis === 'horizontal' ? b.widthMm : b.heightMm);
  const order = units.slice().sort((a, b) => start(a.box) + size(a.box) / 2 - (start(b.box) + size(b.box) / 2));
  const first = order[0].box;
  const last = order[order.length - 1].box;
  const total = order.reduce((sum, u) => sum + size(u.box), 0);
  const gap = (start(last) + size(last) - start(first) - total) / (order.length - 1);
  let cursor = start(first) + size(first) + gap;
  for (const unit of order.slice(1, -1)) {
    const delta = cursor - start(unit.box);
    moves.set(unit, axis === 'horizontal' ? { dx: delta, dy: 0 } : { dx: 0, dy: delta });
    cursor += size(unit.box) + gap;
  }
  return moves;
}

/** The geometry changes of a set of unit moves, member by member. */
export function movesToGeometry(
  elements: readonly SpreadElement[],
  moves: Map<ArrangeUnit, { dx: number; dy: number }>,
): Map<string, GeometryChange> {
  const byId = new Map(elements.map((e) => [e.id, e]));
  const out = new Map<string, GeometryChange>();
  for (const [unit, { dx, dy }] of moves) {
    if (Math.abs(dx) < 0.0005 && Math.abs(dy) < 0.0005) continue;
    for (const id of unit.ids) {
      const e = byId.get(id);
      if (e) out.set(id, { xMm: e.xMm + dx, yMm: e.yMm + dy });
    }
  }
  return out;
}

/** Single-element units take the first one's width, height or both; only those whose size changes. */
export function matchSizeGeometry(
  elements: readonly SpreadElement[],
  units: readonly ArrangeUnit[],
  dimension: 'width' | 'height' | 'both',
): Map<string, GeometryChange> {
  const byId = new Map(elements.map((e) => [e.id, e]));
  const singles = units
    .filter((u) => u.ids.length === 1)
    .map((u) => byId.get(u.ids[0]))
    .filter((e): e is SpreadElement => !!e);
  const out = new Map<string, GeometryChange>();
  const [first, ...rest] = singles;
  if (!first) return out;
  for (const e of rest) {
    const change: GeometryChange = {};
    if (dimension !== 'height' && e.widthMm !== first.widthMm) change.widthMm = first.widthMm;
    if (dimension !== 'width' && e.heightMm !== first.heightMm) change.heightMm = first.heightMm;
    if (Object.keys(change).length) out.set(e.id, change);
  }
  return out;
}

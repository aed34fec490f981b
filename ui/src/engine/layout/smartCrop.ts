// Smart crop for the layout engine: which faces count, the face box, and the crop window that
// keeps faces (and the salient region) inside a frame with some room above the heads.
import { applyCrop, clampStraighten, coverCrop, resetCrop, straightenedCrop, type ImageElement } from '../album';
import type { CropFit, DetectedFace, FaceRect, LayoutPhoto, PhotoAnalysis } from './types';
import { centredCoverCrop, cropFitOf } from './slots';

const MIN_CONFIDENCE = 0.5;
const SIGNIFICANT_HEIGHT = 0.6;
const EDGE_SHARE = 0.25;
const HEADROOM = 0.08;
const TINY = 0.000000001;
const CONTAIN = 0.000001;

export interface CandidateFace {
  id: string;
  rect: FaceRect;
  confidence: number;
}

export interface FaceBox {
  rect: FaceRect;
  faceIds: string[];
  guests: FaceRect[];
}

const area = (r: FaceRect) => r.width * r.height;

/** The usable faces of an analysis (detailed faces too when asked), largest first. */
export function candidateFaces(analysis: PhotoAnalysis | null | undefined, withDetailed = true): CandidateFace[] {
  if (!analysis) return [];
  // An analysis record comes from outside the page: lists that are not lists and entries
  // that are not faces are left out rather than trusted.
  const lists: (readonly DetectedFace[])[] = [analysis.faces, withDetailed ? analysis.detailedFaces : undefined].filter(
    (l): l is readonly DetectedFace[] => Array.isArray(l),
  );
  const out: CandidateFace[] = [];
  for (const list of lists) {
    list.forEach((face, i) => {
      if (!face || typeof face !== 'object') return;
      const r = face.rect;
      if (!(Number.isFinite(face.confidence) && face.confidence >= MIN_CONFIDENCE) || !r) return;
      if (!(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= 1.000001 && r.y + r.height <= 1.000001)) return;
      out.push({ id: face.id ? face.id : `face_${i}`, rect: r, confidence: face.confidence });
    });
  }
  return out.sort((a, b) => {
    const d = area(b.rect) - area(a.rect);
    if (Math.abs(d) > TINY) return d;
    if (Math.abs(a.rect.x - b.rect.x) > TINY) return a.rect.x - b.rect.x;
    return a.rect.y - b.rect.y;
  });
}

export function isEdgeFace(r: FaceRect): boolean {
  return Math.min(r.x, 1 - r.x - r.width) < EDGE_SHARE * r.width;
}

/** Faces at least 0.6 times as tall as the tallest; edge faces left out when two others remain. */
export function significantFaces(faces: readonly CandidateFace[]): CandidateFace[] {
  if (faces.length === 0) return [];
  const tallest = Math.max(...faces.map((f) => f.rect.height));
  const tall = faces.filter((f) => f.rect.height >= SIGNIFICANT_HEIGHT * tallest);
  const inner = tall.filter((f) => !isEdgeFace(f.rect));
  return inner.length >= 2 ? inner : tall;
}

export function unionRect(rects: readonly FaceRect[]): FaceRect {
  const x = Math.min(...rects.map((r) => r.x));
  const y = Math.min(...rects.map((r) => r.y));
  const right = Math.max(...rects.map((r) => r.x + r.width));
  const bottom = Math.max(...rects.map((r) => r.y + r.height));
  return { x, y, width: right - x, height: bottom - y };
}

/** The union of the significant faces, their ids, and the other faces as guests; null without faces. */
export function faceBox(analysis: PhotoAnalysis | null | undefined): FaceBox | null {
  if (!analysis) return null;
  const known = boxes.get(analysis);
  if (known !== undefined) return known;
  const faces = candidateFaces(analysis);
  let box: FaceBox | null = null;
  if (faces.length > 0) {
    const main = significantFaces(faces);
    const ids = new Set(main.map((f) => f.id));
    box = {
      rect: unionRect(main.map((f) => f.rect)),
      faceIds: main.map((f) => f.id),
      guests: faces.filter((f) => !ids.has(f.id)).map((f) => f.rect),
    };
  }
  boxes.set(analysis, box);
  return box;
}

// Analyses are immutable records; the engine asks for the same face box many times per request.
const boxes = new WeakMap<PhotoAnalysis, FaceBox | null>();
const significant = new WeakMap<PhotoAnalysis, CandidateFace[]>();

/** The significant faces of an analysis, detailed faces included. */
export function significantFacesOf(analysis: PhotoAnalysis): CandidateFace[] {
  let faces = significant.get(analysis);
  if (!faces) {
    faces = significantFaces(candidateFaces(analysis));
    significant.set(analysis, faces);
  }
  return faces;
}

/** The size (fractions) of the cover crop a frame leaves in a photo, unrounded. */
export function cropWindow(
  widthPx: number,
  heightPx: number,
  frameWidthMm: number,
  frameHeightMm: number,
): { width: number; height: number } {
  coverCrop(widthPx, heightPx, frameWidthMm, frameHeightMm);
  const p = widthPx / heightPx;
  const f = frameWidthMm / frameHeightMm;
  return p >= f ? { width: f / p, height: 1 } : { width: 1, height: p / f };
}

const positive = (v: number) => Number.isFinite(v) && v > 0;

/** Whether the face box fits the crop window of a frame; true without a face box. */
export function facesFitFrame(
  box: FaceBox | null,
  widthPx: number,
  heightPx: number,
  frameWidthMm: number,
  frameHeightMm: number,
): boolean {
  if (!box) return true;
  if (!positive(frameWidthMm) || !positive(frameHeightMm)) return false;
  const w = cropWindow(widthPx, heightPx, frameWidthMm, frameHeightMm);
  return box.rect.width <= w.width + TINY && box.rect.height <= w.height + TINY;
}

/** Whether the face box lies inside a crop; true without a face box. */
export function facesInsideCrop(analysis: PhotoAnalysis | null | undefined, crop: FaceRect): boolean {
  const box = faceBox(analysis);
  if (!box) return true;
  const r = box.rect;
  return (
    r.x >= crop.x - CONTAIN &&
    r.y >= crop.y - CONTAIN &&
    r.x + r.width <= crop.x + crop.width + CONTAIN &&
    r.y + r.height <= crop.y + crop.height + CONTAIN
  );
}

/** Room above a group of faces: 8 % of the window, more for a group so it sits about a third down. */
export function groupHeadroom(windowHeight: number, groupHeight: number, faceCount: number): number {
  const base = HEADROOM * windowHeight;
  return faceCount > 1 ? Math.max(base, windowHeight / 3 - groupHeight / 2) : base;
}

/** Moves the window (left x, width ww) by at most 8 % of its width to cut fewer guest faces. */
export function avoidCuttingGuests(x: number, ww: number, group: FaceRect, guests: readonly FaceRect[]): number {
  const lo = Math.max(0, x - HEADROOM * ww, group.x + group.width - ww);
  const hi = Math.min(1 - ww, x + HEADROOM * ww, group.x);
  const cut = (m: number) =>
    guests.filter((g) => {
      const shared = Math.min(m + ww, g.x + g.width) - Math.max(m, g.x);
      return shared > CONTAIN && shared < g.width - CONTAIN;
    }).length;
  const options = guests
    .flatMap((g) => [g.x, g.x + g.width, g.x - ww, g.x + g.width - ww])
    .filter((m) => m >= lo - TINY && m <= hi + TINY)
    .sort((a, b) => Math.abs(a - x) - Math.abs(b - x) || a - b);
  let choice = x;
  let best = cut(x);
  for (const m of options) {
    const n = cut(m);
    if (n < best) {
      choice = m;
      best = n;
    }
  }
  return choice;
}

/** The window placed over a target: centred, then moved just enough to hold the target where it can. */
export function placeWindow(win: { width: number; height: number }, target: FaceRect, anchorTop?: number): { x: number; y: number } {
  const across = target.width <= win.width + TINY;
  const down = target.height <= win.height + TINY;
  let x = target.x + target.width / 2 - win.width / 2;
  let y = target.y + target.height / 2 - win.height / 2;
  if (anchorTop !== undefined && down) y = anchorTop - HEADROOM * win.height;
  if (across) {
    if (target.x < x) x = target.x;
    if (target.x + target.width > x + win.width) x = target.x + target.width - win.width;
  }
  if (down) {
    if (target.y < y) y = target.y;
    if (target.y + target.height > y + win.height) y = target.y + target.height - win.height;
  }
  return { x, y };
}

const r6 = (v: number) => Math.round(v * 1e6) / 1e6 + 0;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The CropFit of a window at (x, y), clamped into the photo. */
export function windowCropReport(
  widthPx: number,
  heightPx: number,
  frameWidthMm: number,
  frameHeightMm: number,
  win: { width: number; height: number },
  x: number,
  y: number,
): CropFit {
  const width = r6(win.width);
  const height = r6(win.height);
  return cropFitOf(
    { x: r6(clamp(x, 0, 1 - width)), y: r6(clamp(y, 0, 1 - height)), width, height },
    widthPx,
    heightPx,
    frameWidthMm / frameHeightMm,
  );
}

export type SlotCropReason = 'no_analysis' | 'no_constraint' | 'saliency_shifted' | 'face_too_large' | 'shifted';

export interface SlotSmartCrop {
  crop: CropFit;
  facesFit: boolean;
  usedFaces: string[];
  saliencyIncluded: boolean;
  reason: SlotCropReason;
}

function validSaliency(r: FaceRect | null | undefined): FaceRect | null {
  if (!r || ![r.x, r.y, r.width, r.height].every(Number.isFinite)) return null;
  if (!(r.width > 0 && r.height > 0) || r.x < -TINY || r.y < -TINY || r.x + r.width > 1 + TINY || r.y + r.height > 1 + TINY) return null;
  return r;
}

/** A saliency rectangle the element crop can aim at as it is: finite, with a positive size. */
function usableSaliency(r: FaceRect | null | undefined): boolean {
  return !!r && [r.x, r.y, r.width, r.height].every(Number.isFinite) && r.width > 0 && r.height > 0;
}

const inside = (r: FaceRect, c: FaceRect) =>
  r.x >= c.x - CONTAIN && r.y >= c.y - CONTAIN && r.x + r.width <= c.x + c.width + CONTAIN && r.y + r.height <= c.y + c.height + CONTAIN;

/** The face- and saliency-aware crop of a photo for a layout frame. */
export function slotSmartCrop(
  photo: Pick<LayoutPhoto, 'width' | 'height' | 'analysis'>,
  frameWidthMm: number,
  frameHeightMm: number,
): SlotSmartCrop {
  const W = photo.width;
  const H = photo.height;
  const analysis = photo.analysis;
  if (!analysis)
    return {
      crop: centredCoverCrop(photo, frameWidthMm, frameHeightMm),
      facesFit: true,
      usedFaces: [],
      saliencyIncluded: false,
      reason: 'no_analysis',
    };
  const box = faceBox(analysis);
  const saliency = validSaliency(analysis.saliencyRect);
  if (!box && !saliency)
    return {
      crop: centredCoverCrop(photo, frameWidthMm, frameHeightMm),
      facesFit: true,
      usedFaces: [],
      saliencyIncluded: false,
      reason: 'no_constraint',
    };
  const win = cropWindow(W, H, frameWidthMm, frameHeightMm);
  const report = (p: { x: number; y: number }) => windowCropReport(W, H, frameWidthMm, frameHeightMm, win, p.x, p.y);
  if (!box) {
    const crop = report(placeWindow(win, saliency as FaceRect));
    return {
      crop,
      facesFit: true,
      usedFaces: [],
      saliencyIncluded: inside(saliency as FaceRect, crop.visibleSourceRect),
      reason: 'saliency_shifted',
    };
  }
  if (box.rect.width > win.width + TINY || box.rect.height > win.height + TINY) {
    return {
      crop: report(placeWindow(win, box.rect)),
      facesFit: false,
      usedFaces: box.faceIds,
      saliencyIncluded: false,
      reason: 'face_too_large',
    };
  }
  let target = box.rect;
  let saliencyUsed = false;
  if (saliency) {
    const both = unionRect([box.rect, saliency]);
    if (both.width <= win.width + TINY && both.height <= win.height + TINY) {
      target = both;
      saliencyUsed = true;
    }
  }
  let { x, y } = placeWindow(win, target, box.rect.y);
  if (box.faceIds.length + box.guests.length > 1) {
    x = clamp(box.rect.x + box.rect.width / 2 - win.width / 2, 0, 1 - win.width);
    x = avoidCuttingGuests(x, win.width, box.rect, box.guests);
    const headroom = Math.min(groupHeadroom(win.height, box.rect.height, box.faceIds.length), win.height - box.rect.height);
    y = clamp(box.rect.y - headroom, target.y + target.height - win.height, target.y);
  }
  const crop = report({ x, y });
  return {
    crop,
    facesFit: true,
    usedFaces: box.faceIds,
    saliencyIncluded: saliency !== null && inside(saliency, crop.visibleSourceRect),
    reason: saliencyUsed ? 'saliency_shifted' : 'shifted',
  };
}

// ---- The smart crop of an image element ---------------------------------------------------

export type SmartCropWarning = 'pinned_face_missing' | 'face_too_large' | 'no_analysis' | 'straightened_face_cut';

export interface SmartCropInput {
  sourceWidthPx: number;
  sourceHeightPx: number;
  frameWidthMm: number;
  frameHeightMm: number;
  analysis?: PhotoAnalysis | null;
  pinnedFaceIds?: readonly string[];
  fitMode?: 'fill' | 'fit';
  straightenDeg?: number;
  flipH?: boolean;
  flipV?: boolean;
  frameShape?: string;
}

export interface SmartCropResult {
  crop: FaceRect;
  zoomLevel: number;
  usedFaces: string[];
  warnings: SmartCropWarning[];
}

const ELLIPSE_HOLD = 0.9999;
const ITERATIONS = 48;

/** How far the farthest corner of the rectangles lies, as a share of the radius of the ellipse in a window. */
function ellipseReach(
  rects: readonly FaceRect[],
  cw: number,
  ch: number,
  cx: number,
  cy: number,
  angle: number,
  W: number,
  H: number,
): number {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  let reach = 0;
  for (const r of rects) {
    for (const [px, py] of [
      [r.x, r.y],
      [r.x + r.width, r.y],
      [r.x, r.y + r.height],
      [r.x + r.width, r.y + r.height],
    ]) {
      const dx = (px - cx) * W;
      const dy = (py - cy) * H;
      reach = Math.max(reach, Math.hypot((c * dx - s * dy) / ((cw * W) / 2), (s * dx + c * dy) / ((ch * H) / 2)));
    }
  }
  return reach;
}

function ternary(lo: number, hi: number, value: (v: number) => number): number {
  if (hi - lo <= TINY) return (lo + hi) / 2;
  for (let i = 0; i < ITERATIONS; i++) {
    const t = (hi - lo) / 3;
    if (value(lo + t) <= value(hi - t)) hi -= t;
    else lo += t;
  }
  return (lo + hi) / 2;
}

interface Ellipse {
  cw: number;
  ch: number;
  angle: number;
  W: number;
  H: number;
  bounds: { minX: number; maxX: number; minY: number; maxY: number };
}

function bestCentre(rects: readonly FaceRect[], e: Ellipse): { x: number; y: number; reach: number } {
  const reachAt = (x: number, y: number) => ellipseReach(rects, e.cw, e.ch, x, y, e.angle, e.W, e.H);
  const yFor = (x: number) => ternary(e.bounds.minY, e.bounds.maxY, (y) => reachAt(x, y));
  const x = ternary(e.bounds.minX, e.bounds.maxX, (v) => reachAt(v, yFor(v)));
  const y = yFor(x);
  return { x, y, reach: reachAt(x, y) };
}

/** The faces, in order, that one ellipse in the window can hold together. */
function facesInEllipse(faces: readonly CandidateFace[], e: Ellipse): CandidateFace[] {
  const taken: CandidateFace[] = [];
  for (const face of faces) {
    if (
      bestCentre(
        [...taken, face].map((f) => f.rect),
        e,
      ).reach <= ELLIPSE_HOLD
    )
      taken.push(face);
    else if (taken.length === 0) return [];
  }
  return taken;
}

/** The nearest centre towards the best one at which the ellipse holds every rectangle. */
function moveIntoEllipse(rects: readonly FaceRect[], x: number, y: number, e: Ellipse): { x: number; y: number } {
  const reachAt = (px: number, py: number) => ellipseReach(rects, e.cw, e.ch, px, py, e.angle, e.W, e.H);
  if (reachAt(x, y) <= ELLIPSE_HOLD) return { x, y };
  const best = bestCentre(rects, e);
  if (best.reach > ELLIPSE_HOLD) return { x: best.x, y: best.y };
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < ITERATIONS; i++) {
    const t = (lo + hi) / 2;
    if (reachAt(x + (best.x - x) * t, y + (best.y - y) * t) <= ELLIPSE_HOLD) hi = t;
    else lo = t;
  }
  return { x: x + (best.x - x) * hi, y: y + (best.y - y) * hi };
}

/** The first face and every further one that fits the window with it (headroom counted); too large when not all of them fit. */
function groupFacesForWindow(
  faces: readonly CandidateFace[],
  ww: number,
  wh: number,
  headroom: number,
): { group: CandidateFace[]; rect: FaceRect; tooLarge: boolean } {
  let group = [faces[0]];
  let rect = faces[0].rect;
  for (const face of faces.slice(1)) {
    const next = unionRect([rect, face.rect]);
    if (next.width <= ww + TINY && next.height + headroom <= wh + TINY) {
      group = [...group, face];
      rect = next;
    }
  }
  // Faces that could not join mean the faces do not all fit: the largest (first) is kept alone.
  if (group.length < faces.length || rect.width > ww + TINY || rect.height > wh + TINY)
    return { group: [faces[0]], rect: faces[0].rect, tooLarge: true };
  return { group, rect, tooLarge: false };
}

function windowTop(wh: number, target: FaceRect, headroom: number, flipV: boolean): number {
  if (target.height > wh + TINY) return target.y + target.height / 2 - wh / 2;
  const s = Math.min(headroom, wh - target.height);
  return flipV ? target.y + target.height + s - wh : target.y - s;
}

const zoomOf = (crop: FaceRect) => Math.round(Math.max(1 / crop.width, 1 / crop.height) * 1e4) / 1e4;

/** The crop of an image element that keeps the people whole, with pinned faces, straightening, mirroring and elliptical frames. */
export function smartCropForFrame(input: SmartCropInput): SmartCropResult {
  const W = input.sourceWidthPx;
  const H = input.sourceHeightPx;
  const win = cropWindow(W, H, input.frameWidthMm, input.frameHeightMm);
  if (input.fitMode === 'fit') return { crop: { x: 0, y: 0, width: 1, height: 1 }, zoomLevel: 1, usedFaces: [], warnings: [] };
  const warnings: SmartCropWarning[] = [];
  const warn = (w: SmartCropWarning) => {
    if (!warnings.includes(w)) warnings.push(w);
  };
  const candidates = candidateFaces(input.analysis);
  const pinnedIds = input.pinnedFaceIds ?? [];
  const pinned = pinnedIds.map((id) => candidates.find((f) => f.id === id)).filter((f): f is CandidateFace => f !== undefined);
  if (pinnedIds.length > 0 && pinned.length === 0) warn('pinned_face_missing');
  const pinnedMode = pinned.length > 0;
  const faces = pinnedMode ? pinned : significantFaces(candidates);
  const ellipse = input.frameShape === 'ellipse';
  const angle = clampStraighten(input.straightenDeg);
  if (angle !== 0) return straightenedSmartCrop(input, angle, faces, pinnedMode, warnings);
  const { width: ww, height: wh } = win;
  const e: Ellipse = { cw: ww, ch: wh, angle: 0, W, H, bounds: { minX: ww / 2, maxX: 1 - ww / 2, minY: wh / 2, maxY: 1 - wh / 2 } };
  let target: FaceRect | null = null;
  let used: CandidateFace[] = [];
  let kept: CandidateFace[] = [];
  if (faces.length > 0) {
    const grouped = groupFacesForWindow(faces, ww, wh, HEADROOM * wh);
    target = grouped.rect;
    used = grouped.group;
    let noneInEllipse = false;
    if (ellipse) {
      kept = facesInEllipse(grouped.group, e);
      if (kept.length === 0) {
        noneInEllipse = true;
        kept = [grouped.group[0]];
      }
      target = unionRect(kept.map((f) => f.rect));
      used = kept;
    }
    if (grouped.tooLarge || noneInEllipse) warn('face_too_large');
  } else if (usableSaliency(input.analysis?.saliencyRect)) {
    target = input.analysis?.saliencyRect as FaceRect;
  } else if (input.analysis === null) {
    warn('no_analysis');
  }
  let crop: FaceRect;
  if (target) {
    const headroom = groupHeadroom(wh, target.height, pinnedMode ? 1 : Math.max(1, used.length));
    const top = windowTop(wh, target, headroom, input.flipV === true);
    let left = clamp(target.x + target.width / 2 - ww / 2, 0, 1 - ww);
    if (used.length > 0 && !pinnedMode) {
      const ids = new Set(used.map((f) => f.id));
      left = avoidCuttingGuests(
        left,
        ww,
        target,
        candidates.filter((f) => !ids.has(f.id)).map((f) => f.rect),
      );
    }
    crop = { x: r6(left), y: r6(clamp(top, 0, 1 - wh)), width: r6(ww), height: r6(wh) };
    if (ellipse && kept.length > 0) {
      const moved = moveIntoEllipse(
        kept.map((f) => f.rect),
        crop.x + crop.width / 2,
        crop.y + crop.height / 2,
        e,
      );
      crop = { ...crop, x: r6(moved.x - crop.width / 2), y: r6(moved.y - crop.height / 2) };
    }
  } else {
    crop = { x: r6((1 - ww) / 2), y: r6((1 - wh) / 2), width: r6(ww), height: r6(wh) };
  }
  crop = { ...crop, x: r6(clamp(crop.x, 0, 1 - crop.width)), y: r6(clamp(crop.y, 0, 1 - crop.height)) };
  return { crop, zoomLevel: zoomOf(crop), usedFaces: used.map((f) => f.id), warnings };
}

function straightenedSmartCrop(
  input: SmartCropInput,
  d: number,
  faces: readonly CandidateFace[],
  pinnedMode: boolean,
  warnings: SmartCropWarning[],
): SmartCropResult {
  const W = input.sourceWidthPx;
  const H = input.sourceHeightPx;
  const fw = input.frameWidthMm;
  const fh = input.frameHeightMm;
  const warn = (w: SmartCropWarning) => {
    if (!warnings.includes(w)) warnings.push(w);
  };
  const win = cropWindow(W, H, fw, fh);
  const base = straightenedCrop({ x: (1 - win.width) / 2, y: (1 - win.height) / 2, width: win.width, height: win.height }, d, fw, fh);
  const cw = base.width;
  const ch = base.height;
  const flipped = (input.flipH === true) !== (input.flipV === true);
  const u = ((flipped ? -d : d) * Math.PI) / 180;
  const c = Math.cos(u);
  const s = Math.sin(u);
  const k = fh / fw;
  const hx = (cw * (Math.abs(c) + Math.abs(s) * k)) / 2;
  const hy = (ch * (Math.abs(s) / k + Math.abs(c))) / 2;
  const kw = cw * W;
  const kh = ch * H;
  const headBase = 0.08 * kh;
  const turned = (r: FaceRect) => ({
    w: r.width * W * Math.abs(c) + r.height * H * Math.abs(s),
    h: r.width * W * Math.abs(s) + r.height * H * Math.abs(c),
  });
  const fits = (r: FaceRect, room: number) => {
    const t = turned(r);
    return t.w <= kw + CONTAIN && t.h + room <= kh + CONTAIN;
  };
  const e: Ellipse = { cw, ch, angle: u, W, H, bounds: { minX: hx, maxX: 1 - hx, minY: hy, maxY: 1 - hy } };
  let target: FaceRect | null = null;
  let used: CandidateFace[] = [];
  let kept: CandidateFace[] = [];
  if (faces.length > 0) {
    used = [faces[0]];
    let rect = faces[0].rect;
    for (const face of faces.slice(1)) {
      const next = unionRect([rect, face.rect]);
      if (fits(next, headBase)) {
        used = [...used, face];
        rect = next;
      }
    }
    if (!fits(rect, 0)) warn('face_too_large');
    if (input.frameShape === 'ellipse') {
      kept = facesInEllipse(used, e);
      if (kept.length === 0) {
        warn('face_too_large');
        kept = [used[0]];
      }
      used = kept;
      rect = unionRect(kept.map((f) => f.rect));
    }
    target = rect;
  } else if (usableSaliency(input.analysis?.saliencyRect)) {
    target = input.analysis?.saliencyRect as FaceRect;
  } else if (input.analysis === null) {
    warn('no_analysis');
  }
  let cx = 0.5;
  let cy = 0.5;
  if (target) {
    const th = turned(target).h;
    const hr = groupHeadroom(kh, th, pinnedMode ? 1 : Math.max(1, used.length));
    let Y = th > kh + CONTAIN ? 0 : -kh / 2 + Math.min(hr, kh - th) + th / 2;
    if (input.flipV) Y = -Y;
    cx = ((target.x + target.width / 2) * W - s * Y) / W;
    cy = ((target.y + target.height / 2) * H - c * Y) / H;
  }
  cx = clamp(cx, hx, 1 - hx);
  cy = clamp(cy, hy, 1 - hy);
  if (input.frameShape === 'ellipse' && kept.length > 0)
    ({ x: cx, y: cy } = moveIntoEllipse(
      kept.map((f) => f.rect),
      cx,
      cy,
      e,
    ));
  const crop = { x: r6(cx - cw / 2), y: r6(cy - ch / 2), width: r6(cw), height: r6(ch) };
  const bx0 = (crop.x + crop.width / 2) * W;
  const by0 = (crop.y + crop.height / 2) * H;
  const outside = used.some((f) =>
    [
      [f.rect.x, f.rect.y],
      [f.rect.x + f.rect.width, f.rect.y],
      [f.rect.x, f.rect.y + f.rect.height],
      [f.rect.x + f.rect.width, f.rect.y + f.rect.height],
    ].some(([px, py]) => {
      const bx = px * W - bx0;
      const by = py * H - by0;
      return Math.abs(c * bx - s * by) > (crop.width * W) / 2 + 0.5 || Math.abs(s * bx + c * by) > (crop.height * H) / 2 + 0.5;
    }),
  );
  if (outside && !warnings.includes('face_too_large')) warn('straightened_face_cut');
  return { crop, zoomLevel: zoomOf(crop), usedFaces: used.map((f) => f.id), warnings };
}

// ---- Face-aware re-crops of an image element ----------------------------------------------

const ELLIPSE_KEEPS = 1.0001;

function sourceSize(image: ImageElement): { W: number; H: number } | null {
  const W = image.sourceWidthPx;
  const H = image.sourceHeightPx;
  return W !== undefined && H !== undefined && positive(W) && positive(H) ? { W, H } : null;
}

/** The ellipse inscribed in a crop of a W × H photo, its centre free as far as the crop stays in the photo. */
function cropEllipse(crop: FaceRect, W: number, H: number): Ellipse {
  return {
    cw: crop.width,
    ch: crop.height,
    angle: 0,
    W,
    H,
    bounds: { minX: crop.width / 2, maxX: 1 - crop.width / 2, minY: crop.height / 2, maxY: 1 - crop.height / 2 },
  };
}

/** The crop moved so that the significant faces (or as many as one ellipse holds, or the first) lie inside its ellipse. */
function moveCropIntoEllipse(crop: FaceRect, analysis: PhotoAnalysis, W: number, H: number): FaceRect {
  const faces = significantFacesOf(analysis);
  if (faces.length === 0) return crop;
  const e = cropEllipse(crop, W, H);
  const held = facesInEllipse(faces, e);
  const kept = held.length > 0 ? held : [faces[0]];
  const c = moveIntoEllipse(
    kept.map((f) => f.rect),
    crop.x + crop.width / 2,
    crop.y + crop.height / 2,
    e,
  );
  return { x: Math.max(0, c.x - crop.width / 2), y: Math.max(0, c.y - crop.height / 2), width: crop.width, height: crop.height };
}

/** The slot crop of the image's photo for its frame, moved into the ellipse of an elliptical frame; the effective resolution follows. */
function faceAwareCrop(image: ImageElement, analysis: PhotoAnalysis, frameShape: string | undefined, W: number, H: number): ImageElement {
  const v = slotSmartCrop({ width: W, height: H, analysis }, image.widthMm, image.heightMm).crop.visibleSourceRect;
  const crop = { x: v.x, y: v.y, width: v.width, height: v.height };
  return applyCrop(image, frameShape === 'ellipse' ? moveCropIntoEllipse(crop, analysis, W, H) : crop);
}

/** Whether a crop keeps the photo's faces: the face box inside it and, in an elliptical frame, the significant faces inside its ellipse. */
export function cropKeepsFaces(
  analysis: PhotoAnalysis | null | undefined,
  crop: FaceRect,
  frameShape: string | undefined,
  W: number,
  H: number,
): boolean {
  if (!facesInsideCrop(analysis, crop)) return false;
  if (frameShape !== 'ellipse' || !analysis) return true;
  const faces = significantFacesOf(analysis);
  if (faces.length === 0) return true;
  return (
    ellipseReach(
      faces.map((f) => f.rect),
      crop.width,
      crop.height,
      crop.x + crop.width / 2,
      crop.y + crop.height / 2,
      0,
      W,
      H,
    ) <= ELLIPSE_KEEPS
  );
}

/** An image given a new photo (or a new frame): the reset cover crop, or the face-aware crop when the photo has a size and faces. */
export function recropForPhoto(image: ImageElement, analysis: PhotoAnalysis | null | undefined, frameShape?: string): ImageElement {
  const reset = resetCrop(image);
  const size = sourceSize(reset);
  if (!size || !analysis || !faceBox(analysis) || !(positive(reset.widthMm) && positive(reset.heightMm))) return reset;
  return faceAwareCrop(reset, analysis, frameShape, size.W, size.H);
}

/**
 * After a frame change: an image whose faces its previous crop kept and its new crop cuts is
 * cropped around them again (in an elliptical frame only moved into the ellipse); any other
 * image is returned unchanged.
 */
export function refitFacesAfterFrameChange(
  image: ImageElement,
  analysis: PhotoAnalysis | null | undefined,
  previousCrop: FaceRect,
  frameShape?: string,
): ImageElement {
  const size = sourceSize(image);
  if (!size || !analysis || !faceBox(analysis) || !(positive(image.widthMm) && positive(image.heightMm))) return image;
  if (
    !cropKeepsFaces(analysis, previousCrop, frameShape, size.W, size.H) ||
    cropKeepsFaces(analysis, image.crop, frameShape, size.W, size.H)
  )
    return image;
  if (frameShape === 'ellipse') return applyCrop(image, moveCropIntoEllipse(image.crop, analysis, size.W, size.H));
  return faceAwareCrop(image, analysis, frameShape, size.W, size.H);
}

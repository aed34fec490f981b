// Smart crop for the layout engine: which faces count, the face box, and the crop window that
// keeps faces (and the salient region) inside a frame with some room above the heads.
import { coverCrop } from '../album';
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
  const lists: (readonly DetectedFace[])[] = [analysis.faces ?? []];
  if (withDetailed && analysis.detailedFaces) lists.push(analysis.detailedFaces);
  const out: CandidateFace[] = [];
  for (const list of lists) {
    list.forEach((face, i) => {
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
    box = { rect: unionRect(main.map((f) => f.rect)), faceIds: main.map((f) => f.id), guests: faces.filter((f) => !ids.has(f.id)).map((f) => f.rect) };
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
export function cropWindow(widthPx: number, heightPx: number, frameWidthMm: number, frameHeightMm: number): { width: number; height: number } {
  coverCrop(widthPx, heightPx, frameWidthMm, frameHeightMm);
  const p = widthPx / heightPx;
  const f = frameWidthMm / frameHeightMm;
  return p >= f ? { width: f / p, height: 1 } : { width: 1, height: p / f };
}

const positive = (v: number) => Number.isFinite(v) && v > 0;

/** Whether the face box fits the crop window of a frame; true without a face box. */
export function facesFitFrame(box: FaceBox | null, widthPx: number, heightPx: number, frameWidthMm: number, frameHeightMm: number): boolean {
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
  return r.x >= crop.x - CONTAIN && r.y >= crop.y - CONTAIN && r.x + r.width <= crop.x + crop.width + CONTAIN && r.y + r.height <= crop.y + crop.height + CONTAIN;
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
export function windowCropReport(widthPx: number, heightPx: number, frameWidthMm: number, frameHeightMm: number, win: { width: number; height: number }, x: number, y: number): CropFit {
  const width = r6(win.width);
  const height = r6(win.height);
  return cropFitOf({ x: r6(clamp(x, 0, 1 - width)), y: r6(clamp(y, 0, 1 - height)), width, height }, widthPx, heightPx, frameWidthMm / frameHeightMm);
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

const inside = (r: FaceRect, c: FaceRect) =>
  r.x >= c.x - CONTAIN && r.y >= c.y - CONTAIN && r.x + r.width <= c.x + c.width + CONTAIN && r.y + r.height <= c.y + c.height + CONTAIN;

/** The face- and saliency-aware crop of a photo for a layout frame. */
export function slotSmartCrop(photo: Pick<LayoutPhoto, 'width' | 'height' | 'analysis'>, frameWidthMm: number, frameHeightMm: number): SlotSmartCrop {
  const W = photo.width;
  const H = photo.height;
  const analysis = photo.analysis;
  if (!analysis) return { crop: centredCoverCrop(photo, frameWidthMm, frameHeightMm), facesFit: true, usedFaces: [], saliencyIncluded: false, reason: 'no_analysis' };
  const box = faceBox(analysis);
  const saliency = validSaliency(analysis.saliencyRect);
  if (!box && !saliency) return { crop: centredCoverCrop(photo, frameWidthMm, frameHeightMm), facesFit: true, usedFaces: [], saliencyIncluded: false, reason: 'no_constraint' };
  const win = cropWindow(W, H, frameWidthMm, frameHeightMm);
  const report = (p: { x: number; y: number }) => windowCropReport(W, H, frameWidthMm, frameHeightMm, win, p.x, p.y);
  if (!box) {
    const crop = report(placeWindow(win, saliency as FaceRect));
    return { crop, facesFit: true, usedFaces: [], saliencyIncluded: inside(saliency as FaceRect, crop.visibleSourceRect), reason: 'saliency_shifted' };
  }
  if (box.rect.width > win.width + TINY || box.rect.height > win.height + TINY) {
    return { crop: report(placeWindow(win, box.rect)), facesFit: false, usedFaces: box.faceIds, saliencyIncluded: false, reason: 'face_too_large' };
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

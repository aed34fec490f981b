// Candidate generation: for 1 to 12 photos and a spread, every template with that many frames
// gets at most two photo orders, each is cropped (face-aware when asked), checked and scored,
// and the valid layouts come back best first. The same request always gives the same list.
import {
  fitInside,
  isFiniteNumber,
  spreadGeometryFromSettings,
  validateAlbumSettings,
  type AlbumSettings,
  type RectMm,
  type SpreadGeometryMm,
} from '../album';
import { extendedTemplates, standardTemplates, isSinglePageTemplate, templatesForPage } from './catalogue';
import { scoreLayout, coverageOf } from './score';
import { centredCoverCrop, computeEffectiveDpi, crossesFold, validateLayout } from './slots';
import { faceBox, facesFitFrame, facesInsideCrop, slotSmartCrop, type FaceBox } from './smartCrop';
import type {
  FaceFallback,
  LayoutCandidate,
  LayoutConstraints,
  LayoutPhoto,
  LayoutPhotoInput,
  LayoutTemplate,
  PhotoOrientation,
  PlacementSlot,
  TemplateRegion,
} from './types';
import { resolveRegionFrame } from './zones';

export type LayoutErrorCode =
  | 'INVALID_SPREAD_GEOMETRY'
  | 'BLEED_SAFE_AREA_CONFLICT'
  | 'ZERO_PHOTOS'
  | 'UNSUPPORTED_PHOTO_COUNT'
  | 'INVALID_PHOTO_DIMENSIONS'
  | 'DUPLICATE_PHOTO_ID'
  | 'EXTREME_ASPECT_RATIO_UNSUPPORTED'
  | 'MIN_PHOTO_SIZE_UNSATISFIABLE'
  | 'INSUFFICIENT_USABLE_SPACE';

export interface LayoutRequest {
  photos: readonly LayoutPhotoInput[];
  albumSettings?: AlbumSettings;
  spreadGeometryMm?: SpreadGeometryMm;
  constraints?: Partial<LayoutConstraints>;
  smartCrop?: boolean;
  maxCandidates?: number;
}

export interface LayoutResult {
  ok: boolean;
  errorCode?: LayoutErrorCode;
  errorMessage?: string;
  candidates: LayoutCandidate[];
  normalizedPhotos: LayoutPhoto[];
  spreadGeometryMm?: SpreadGeometryMm;
  resolvedConstraints: LayoutConstraints;
  /** How many candidates were built and scored before the list was cut to `maxCandidates`. */
  candidatesScored?: number;
}

const DEFAULT_CONSTRAINTS: Omit<LayoutConstraints, 'spacingMm'> = {
  allowFullBleed: true,
  allowGutterCross: true,
  minPhotoWidthMm: 35,
  minPhotoHeightMm: 35,
  maxCropRatio: 0.38,
  preservePhotoOrder: false,
  hasRightPage: true,
  allowSinglePageTemplates: false,
};

let defaultFrameGapMm = 6;

/** Makes a finite gap of 0 mm or more the default frame gap of this page or worker. */
export function setDefaultFrameGap(value: number): void {
  if (isFiniteNumber(value) && value >= 0) defaultFrameGapMm = value;
}

export function resolveConstraints(partial: Partial<LayoutConstraints> | undefined): LayoutConstraints {
  const given = Object.fromEntries(Object.entries(partial ?? {}).filter(([, v]) => v !== undefined));
  return { ...DEFAULT_CONSTRAINTS, spacingMm: defaultFrameGapMm, ...given };
}

const r6 = (v: number) => Math.round(v * 1e6) / 1e6 + 0;
const TOL = 0.01;

export function orientationOf(aspect: number): PhotoOrientation {
  if (aspect >= 2) return 'panorama';
  if (aspect > 1.08) return 'landscape';
  if (aspect >= 0.92) return 'square';
  return 'portrait';
}

const finiteRect = (r: RectMm | undefined): r is RectMm =>
  !!r && [r.xMm, r.yMm, r.widthMm, r.heightMm].every(isFiniteNumber) && r.widthMm >= 0 && r.heightMm >= 0;
const contains = (outer: RectMm, inner: RectMm) =>
  inner.xMm >= outer.xMm - TOL &&
  inner.yMm >= outer.yMm - TOL &&
  inner.xMm + inner.widthMm <= outer.xMm + outer.widthMm + TOL &&
  inner.yMm + inner.heightMm <= outer.yMm + outer.heightMm + TOL;

function geometryIsConsistent(g: SpreadGeometryMm): boolean {
  const rects = [g.spreadTrimRectMm, g.spreadBleedRectMm, g.leftPageSafeRectMm, g.rightPageSafeRectMm, g.gutterZoneRectMm];
  if (!rects.every(finiteRect) || !isFiniteNumber(g.centerFoldXMm)) return false;
  const W = g.singlePageWidthMm;
  const t = g.spreadTrimRectMm;
  if (
    Math.abs(t.xMm) > TOL ||
    Math.abs(t.yMm) > TOL ||
    Math.abs(t.widthMm - 2 * W) > TOL ||
    Math.abs(t.heightMm - g.singlePageHeightMm) > TOL
  )
    return false;
  if (Math.abs(g.centerFoldXMm - W) > TOL || !contains(g.spreadBleedRectMm, t)) return false;
  const gz = g.gutterZoneRectMm;
  if (gz.widthMm !== 0 && Math.abs(gz.xMm + gz.widthMm / 2 - g.centerFoldXMm) > TOL) return false;
  const leftPage = { xMm: 0, yMm: 0, widthMm: W, heightMm: g.singlePageHeightMm };
  const rightPage = { ...leftPage, xMm: W };
  return contains(leftPage, g.leftPageSafeRectMm) && contains(rightPage, g.rightPageSafeRectMm);
}

/** The geometry of the request, or the refusal that its settings or geometry earn. */
function resolveGeometry(
  request: LayoutRequest,
): { geometry: SpreadGeometryMm } | { code: LayoutErrorCode; message: string; geometry?: SpreadGeometryMm } {
  let g = request.spreadGeometryMm;
  const s = request.albumSettings;
  if (!g && s) {
    const page = s.pageDimensions;
    const margins = [
      s.bleed?.topMm,
      s.bleed?.bottomMm,
      s.bleed?.outerMm,
      s.safeArea?.topMm,
      s.safeArea?.bottomMm,
      s.safeArea?.outerMm,
      s.gutter?.widthMm,
    ];
    if (
      !(isFiniteNumber(page?.widthMm) && page.widthMm > 0 && isFiniteNumber(page?.heightMm) && page.heightMm > 0) ||
      !margins.every((m) => isFiniteNumber(m) && m >= 0)
    ) {
      return {
        code: 'INVALID_SPREAD_GEOMETRY',
        message: 'Album physical page dimensions must be positive and margins must be non-negative.',
      };
    }
    const w = page.widthMm - s.safeArea.outerMm - s.gutter.widthMm / 2;
    const h = page.heightMm - s.safeArea.topMm - s.safeArea.bottomMm;
    if (w <= 0 || h <= 0)
      return {
        code: 'BLEED_SAFE_AREA_CONFLICT',
        message: `Safe area and gutter margins leave no usable page interior (${w.toFixed(1)}x${h.toFixed(1)} mm).`,
      };
    const problem = validateAlbumSettings(s);
    if (problem && (w < 10 || h < 10)) return { code: 'BLEED_SAFE_AREA_CONFLICT', message: problem };
    g = spreadGeometryFromSettings(s);
  }
  if (
    !g ||
    !(isFiniteNumber(g.singlePageWidthMm) && g.singlePageWidthMm > 0) ||
    !(isFiniteNumber(g.singlePageHeightMm) && g.singlePageHeightMm > 0)
  ) {
    return { code: 'INVALID_SPREAD_GEOMETRY', message: 'A valid albumSettings or spreadGeometryMm must be provided.' };
  }
  const safe = [g.leftPageSafeRectMm, g.rightPageSafeRectMm];
  if (safe.some((r) => !(r?.widthMm > 0) || !(r?.heightMm > 0))) {
    return { code: 'BLEED_SAFE_AREA_CONFLICT', message: 'Spread safe area rectangles have zero or negative width/height.', geometry: g };
  }
  if (!geometryIsConsistent(g)) {
    return {
      code: 'INVALID_SPREAD_GEOMETRY',
      message: 'Spread geometry contains non-finite, negative, or physically inconsistent trim/bleed/safe/gutter coordinates.',
      geometry: g,
    };
  }
  return { geometry: g };
}

function normalisePhotos(inputs: readonly LayoutPhotoInput[]): { photos: LayoutPhoto[] } | { code: LayoutErrorCode; message: string } {
  const seen = new Set<string>();
  const photos: LayoutPhoto[] = [];
  for (let i = 0; i < inputs.length; i++) {
    const p = inputs[i];
    if (
      typeof p?.id !== 'string' ||
      p.id.trim() === '' ||
      !(isFiniteNumber(p.width) && p.width > 0) ||
      !(isFiniteNumber(p.height) && p.height > 0)
    ) {
      return { code: 'INVALID_PHOTO_DIMENSIONS', message: `Photo at index ${i} has invalid pixel dimensions (${p?.width}x${p?.height}).` };
    }
    if (seen.has(p.id)) return { code: 'DUPLICATE_PHOTO_ID', message: `Photo id "${p.id}" appears more than once in the request.` };
    seen.add(p.id);
    const ratio = p.width / p.height;
    if (ratio < 0.08 || ratio > 12) {
      return {
        code: 'EXTREME_ASPECT_RATIO_UNSUPPORTED',
        message: `Photo "${p.id}" has an extreme aspect ratio (${ratio.toFixed(3)}) outside supported bounds [0.08, 12].`,
      };
    }
    if (
      p.aspectRatio !== undefined &&
      p.aspectRatio !== null &&
      (!isFiniteNumber(p.aspectRatio) || p.aspectRatio <= 0 || Math.abs(p.aspectRatio - ratio) / ratio > 0.001)
    ) {
      return {
        code: 'INVALID_PHOTO_DIMENSIONS',
        message: `Photo "${p.id}" provides an aspectRatio (${p.aspectRatio}) inconsistent with its pixel dimensions (${ratio.toFixed(4)}).`,
      };
    }
    const aspectRatio = r6(isFiniteNumber(p.aspectRatio) && p.aspectRatio > 0 ? p.aspectRatio : ratio);
    photos.push({
      id: p.id,
      width: p.width,
      height: p.height,
      aspectRatio,
      orientation: p.orientation ?? orientationOf(aspectRatio),
      minEffectiveDpi: isFiniteNumber(p.minEffectiveDpi) && p.minEffectiveDpi > 0 ? p.minEffectiveDpi : 250,
      ...(p.analysis !== undefined ? { analysis: p.analysis } : {}),
      ...(p.pinnedFaceIds ? { pinnedFaceIds: p.pinnedFaceIds } : {}),
    });
  }
  return { photos };
}

function largestSpace(g: SpreadGeometryMm, c: LayoutConstraints): { w: number; h: number } {
  const both = c.hasRightPage && c.allowGutterCross;
  const bx = -g.spreadBleedRectMm.xMm;
  const ls = g.leftPageSafeRectMm;
  const rs = g.rightPageSafeRectMm;
  const w = c.allowFullBleed
    ? both
      ? g.spreadBleedRectMm.widthMm
      : g.singlePageWidthMm + bx
    : both
      ? rs.xMm + rs.widthMm - ls.xMm
      : ls.widthMm;
  const h = c.allowFullBleed ? g.spreadBleedRectMm.heightMm : ls.heightMm;
  return { w, h };
}

// ---- Photo orders -------------------------------------------------------------------------

interface Context {
  g: SpreadGeometryMm;
  c: LayoutConstraints;
  photos: LayoutPhoto[];
  boxes: (FaceBox | null)[];
  faceSafety: boolean;
}

type Order = number[];

/** A cost matrix over regions × photos, Infinity for a forbidden pair. */
type Cost = (region: number, photo: number) => number;

/**
 * The cheapest assignment of photos to regions: dynamic programming over subsets of photos,
 * region k taking its photo when k photos are used. best[mask] is the cheapest completion
 * from that state; reading it forwards with the lowest photo index that stays optimal gives
 * the lexicographically smallest order among totals within 1e-9. Null when blocked.
 */
export function bestAssignment(n: number, cost: Cost): Order | null {
  const full = (1 << n) - 1;
  const best = new Float64Array(1 << n);
  const bits = new Uint8Array(1 << n);
  for (let m = 1; m <= full; m++) bits[m] = bits[m >> 1] + (m & 1);
  const table: number[][] = [];
  for (let r = 0; r < n; r++) {
    const row: number[] = [];
    for (let p = 0; p < n; p++) row.push(cost(r, p));
    table.push(row);
  }
  best[full] = 0;
  for (let m = full - 1; m >= 0; m--) {
    const k = bits[m];
    let v = Infinity;
    for (let p = 0; p < n; p++) {
      if (m & (1 << p)) continue;
      const total = table[k][p] + best[m | (1 << p)];
      if (total < v) v = total;
    }
    best[m] = v;
  }
  if (!Number.isFinite(best[0])) return null;
  const order: Order = [];
  let mask = 0;
  for (let k = 0; k < n; k++) {
    for (let p = 0; p < n; p++) {
      if (mask & (1 << p)) continue;
      if (table[k][p] + best[mask | (1 << p)] <= best[mask] + 1e-9) {
        order.push(p);
        mask |= 1 << p;
        break;
      }
    }
  }
  return order;
}

function permutations(n: number): Order[] {
  if (n === 0) return [[]];
  const out: Order[] = [];
  const walk = (prefix: Order, rest: Order) => {
    if (rest.length === 0) out.push(prefix);
    rest.forEach((p, i) => walk([...prefix, p], [...rest.slice(0, i), ...rest.slice(i + 1)]));
  };
  walk(
    [],
    Array.from({ length: n }, (_, i) => i),
  );
  return out;
}

const PERMUTATIONS = Array.from({ length: 5 }, (_, n) => permutations(n));
const sameOrder = (a: Order, b: Order) => a.every((v, i) => v === b[i]);
const compareOrder = (a: Order, b: Order) => {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return 0;
};

interface TemplatePlan {
  frames: RectMm[][];
  fits: boolean[][];
  orders: Order[];
  natural: Order;
}

function planTemplate(t: LayoutTemplate, ctx: Context): TemplatePlan {
  const { photos, g, c, boxes } = ctx;
  const n = photos.length;
  const frames = t.regions.map((region) => {
    const shared = region.fitIntrinsicAspectRatio ? null : resolveRegionFrame(region, g, c.spacingMm);
    return photos.map((p) => shared ?? resolveRegionFrame(region, g, c.spacingMm, p.aspectRatio));
  });
  const fits = frames.map((row) =>
    row.map((f, p) =>
      f.widthMm > 0 && f.heightMm > 0 ? facesFitFrame(boxes[p], photos[p].width, photos[p].height, f.widthMm, f.heightMm) : true,
    ),
  );
  const empty = (r: number, p: number) => !(frames[r][p].widthMm > 0 && frames[r][p].heightMm > 0);
  const natural = (r: number, p: number, withFaces: boolean) => {
    if (empty(r, p)) return 1_000_000;
    const photo = photos[p];
    const region: TemplateRegion = t.regions[r];
    const fa = frames[r][p].widthMm / frames[r][p].heightMm;
    let v = 12 * Math.abs(Math.log(photo.aspectRatio / fa));
    if (region.preferredOrientation && photo.orientation !== region.preferredOrientation) v += 4.5;
    if (region.preferredAspectRatio !== undefined && region.preferredAspectRatio > 0)
      v += 5 * Math.abs(Math.log(photo.aspectRatio / region.preferredAspectRatio));
    if (region.preferredOrientation === 'panorama') {
      if (photo.aspectRatio < 1.55) v += 14;
      else if (photo.aspectRatio >= 2) v -= 4;
    }
    if (withFaces && !fits[r][p]) v += 200;
    return v + 0.25 * Math.abs(p - r);
  };
  const allFit = (o: Order) => o.every((p, r) => fits[r][p]);
  const identity = photos.map((_, i) => i);
  const orders: Order[] = [];
  let naturalOrder = identity;
  const faces = ctx.faceSafety;
  const add = (o: Order | null) => {
    if (o && orders.length < 2 && !orders.some((x) => sameOrder(x, o))) orders.push(o);
  };
  if (n <= 1) {
    add(identity);
  } else if (c.preservePhotoOrder && c.assignByFit) {
    let largest = -1;
    let largestArea = -1;
    t.regions.forEach((region, r) => {
      const f = resolveRegionFrame(region, g, c.spacingMm);
      const a = f.widthMm * f.heightMm;
      if (a > largestArea + 0.000001) {
        largest = r;
        largestArea = a;
      }
    });
    const hero = c.heroPhotoId !== undefined ? photos.findIndex((p) => p.id === c.heroPhotoId) : -1;
    const fitCost = (penalised: boolean) => (r: number, p: number) => {
      if (empty(r, p)) return 1_000_000;
      const fa = frames[r][p].widthMm / frames[r][p].heightMm;
      const a = photos[p].aspectRatio;
      let v = 100 * (1 - Math.min(a / fa, fa / a)) + 0.05 * Math.abs(p - r);
      if (hero >= 0 && r === largest && p !== hero) v += 300;
      if (penalised && !fits[r][p]) v += 1000;
      return v;
    };
    const first = bestAssignment(n, fitCost(false)) ?? identity;
    naturalOrder = first;
    add(first);
    if (!allFit(first)) {
      const rescue = bestAssignment(n, fitCost(true));
      if (rescue && allFit(rescue)) add(rescue);
    }
  } else if (c.preservePhotoOrder) {
    add(identity);
    if (!allFit(identity)) {
      if (n > 4) {
        const b = bestAssignment(n, (r, p) => natural(r, p, faces));
        if (b && allFit(b)) add(b);
      } else {
        const ranked = PERMUTATIONS[n]
          .map((o) => ({ o, cost: o.reduce((s, p, r) => s + natural(r, p, faces), 0) }))
          .filter((x) => allFit(x.o) && !sameOrder(x.o, identity))
          .sort((x, y) => x.cost - y.cost || compareOrder(x.o, y.o));
        if (ranked.length > 0) add(ranked[0].o);
      }
    }
  } else if (n > 4) {
    const a = bestAssignment(n, (r, p) => natural(r, p, false)) ?? identity;
    naturalOrder = a;
    const b = faces ? bestAssignment(n, (r, p) => natural(r, p, true)) : a;
    if (!b) add(a);
    else {
      add(b);
      const h = t.heroSlotIndex;
      if (h !== undefined && h < n) {
        const banned = b[h];
        const alt = bestAssignment(n, (r, p) => (r === h && p === banned ? Infinity : natural(r, p, faces)));
        const costOf = (o: Order) => o.reduce((s, p, r) => s + natural(r, p, faces), 0);
        if (alt && !sameOrder(alt, b) && costOf(alt) <= costOf(b) + 3) add(alt);
      }
    }
  } else {
    const costed = (withFaces: boolean) =>
      PERMUTATIONS[n]
        .map((o) => ({ o, cost: o.reduce((s, p, r) => s + natural(r, p, withFaces), 0) }))
        .sort((x, y) => x.cost - y.cost || compareOrder(x.o, y.o));
    naturalOrder = costed(false)[0].o;
    const ranked = costed(faces);
    for (const x of ranked) {
      if (orders.length >= 2 || x.cost > ranked[0].cost + 3) break;
      add(x.o);
    }
  }
  return { frames, fits, orders, natural: naturalOrder };
}

// ---- Building layouts ---------------------------------------------------------------------

interface Built {
  slots: PlacementSlot[];
  unfit: number[];
}

function slotFor(
  region: TemplateRegion,
  photo: LayoutPhoto,
  frame: RectMm,
  ctx: Context,
  matted: boolean,
): { slot: PlacementSlot; unfit: boolean } {
  const smart = ctx.faceSafety && !matted ? slotSmartCrop(photo, frame.widthMm, frame.heightMm) : null;
  const crop = smart ? smart.crop : centredCoverCrop(photo, frame.widthMm, frame.heightMm);
  const slot: PlacementSlot = {
    photoId: photo.id,
    slotIndex: region.slotIndex,
    x: frame.xMm,
    y: frame.yMm,
    width: frame.widthMm,
    height: frame.heightMm,
    crop,
    rotation: 0,
    zIndex: region.slotIndex,
    anchorZone: region.anchorZone,
    crossesGutter: crossesFold(frame, ctx.g),
    effectiveDpi: computeEffectiveDpi(crop.visiblePixelRect.widthPx, crop.visiblePixelRect.heightPx, frame.widthMm, frame.heightMm),
    fitMode: 'fill',
    ...(matted ? { matted: true } : {}),
  };
  return { slot, unfit: smart ? !smart.facesFit : false };
}

function buildNormal(t: LayoutTemplate, plan: TemplatePlan, order: Order, ctx: Context): Built | null {
  const slots: PlacementSlot[] = [];
  const unfit: number[] = [];
  for (let r = 0; r < t.regions.length; r++) {
    const p = order[r];
    const frame = plan.frames[r][p];
    if (!(frame.widthMm > 0 && frame.heightMm > 0)) return null;
    const built = slotFor(t.regions[r], ctx.photos[p], frame, ctx, false);
    slots.push(built.slot);
    if (built.unfit) unfit.push(p);
  }
  return { slots, unfit };
}

function buildMatted(t: LayoutTemplate, plan: TemplatePlan, order: Order, unfit: readonly number[], ctx: Context): PlacementSlot[] | null {
  const slots: PlacementSlot[] = [];
  for (let r = 0; r < t.regions.length; r++) {
    const p = order[r];
    const photo = ctx.photos[p];
    const mat = unfit.includes(p);
    const frame = mat ? fitInside(plan.frames[r][p], photo.width / photo.height) : plan.frames[r][p];
    const built = slotFor(t.regions[r], photo, frame, ctx, mat);
    if (built.unfit) return null;
    if (mat && !facesInsideCrop(photo.analysis, built.slot.crop.visibleSourceRect)) return null;
    slots.push(built.slot);
  }
  return slots;
}

const frameKey = (slots: readonly PlacementSlot[]) =>
  slots
    .map((s) => `${s.width.toFixed(2)}x${s.height.toFixed(2)}@${s.x.toFixed(2)},${s.y.toFixed(2)}=${s.photoId}`)
    .sort()
    .join('|');

const byRank = (a: LayoutCandidate, b: LayoutCandidate) =>
  b.score.rawScore - a.score.rawScore ||
  a.score.totalPenalty - b.score.totalPenalty ||
  (a.templateId < b.templateId ? -1 : a.templateId > b.templateId ? 1 : 0) ||
  (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

function failure(code: LayoutErrorCode, message: string, c: LayoutConstraints, geometry?: SpreadGeometryMm): LayoutResult {
  return {
    ok: false,
    errorCode: code,
    errorMessage: message,
    candidates: [],
    normalizedPhotos: [],
    ...(geometry ? { spreadGeometryMm: geometry } : {}),
    resolvedConstraints: c,
  };
}

/** Every valid layout of the photos on the spread, best first; refusals are results, never exceptions. */
export function generateLayoutCandidates(request: LayoutRequest): LayoutResult {
  const c = resolveConstraints(request.constraints);
  if (
    !(isFiniteNumber(c.spacingMm) && c.spacingMm >= 0) ||
    !(isFiniteNumber(c.minPhotoWidthMm) && c.minPhotoWidthMm > 0) ||
    !(isFiniteNumber(c.minPhotoHeightMm) && c.minPhotoHeightMm > 0) ||
    !(isFiniteNumber(c.maxCropRatio) && c.maxCropRatio >= 0 && c.maxCropRatio < 1)
  ) {
    return failure('INVALID_SPREAD_GEOMETRY', 'Layout constraints contain invalid or non-positive physical dimensions.', c);
  }
  const resolved = resolveGeometry(request);
  if ('code' in resolved) return failure(resolved.code, resolved.message, c, resolved.geometry);
  const g = resolved.geometry;
  const inputs = Array.isArray(request.photos) ? request.photos : [];
  if (inputs.length === 0) return failure('ZERO_PHOTOS', 'At least 1 photo is required to generate layout candidates.', c, g);
  if (inputs.length > 12)
    return failure('UNSUPPORTED_PHOTO_COUNT', `The layout engine supports 1 to 12 photos per request (received ${inputs.length}).`, c, g);
  const normalised = normalisePhotos(inputs);
  if ('code' in normalised) return failure(normalised.code, normalised.message, c, g);
  const photos = normalised.photos;
  const space = largestSpace(g, c);
  if (c.minPhotoWidthMm > space.w || c.minPhotoHeightMm > space.h) {
    return failure(
      'MIN_PHOTO_SIZE_UNSATISFIABLE',
      `Requested minimum photo size (${c.minPhotoWidthMm}x${c.minPhotoHeightMm} mm) exceeds maximum available layout space (${space.w}x${space.h} mm).`,
      c,
      g,
    );
  }
  const ctx: Context = { g, c, photos, boxes: photos.map((p) => faceBox(p.analysis)), faceSafety: request.smartCrop !== false };
  const pool = c.pageScope ? templatesForPage(c.pageScope) : c.includeManualTemplates ? extendedTemplates() : standardTemplates();
  const templates = pool.filter(
    (t) =>
      t.photoCount === photos.length &&
      !(t.usesFullBleed && !c.allowFullBleed) &&
      !(t.crossesGutter && !c.allowGutterCross) &&
      !(t.requiresRightPage && !c.hasRightPage) &&
      (c.pageScope !== undefined || !c.hasRightPage || c.allowSinglePageTemplates || !isSinglePageTemplate(t)),
  );
  const byId = new Map(photos.map((p) => [p.id, p]));
  const candidates: LayoutCandidate[] = [];
  const keys = new Set<string>();
  const references = new Map<string, LayoutCandidate>();
  for (const t of templates) {
    const plan = planTemplate(t, ctx);
    plan.orders.forEach((order, k) => {
      const normal = buildNormal(t, plan, order, ctx);
      if (!normal) return;
      const check = validateLayout(normal.slots, t.usesFullBleed, byId, g, c);
      const isNatural = sameOrder(order, plan.natural);
      if (ctx.faceSafety && isNatural && check.valid) references.set(t.id, makeCandidate(t, normal.slots, k, byId, ctx));
      let slots = normal.slots;
      let mattedIds: string[] | undefined;
      if (!check.valid) return;
      if (normal.unfit.length > 0) {
        if (t.usesFullBleed) return;
        const matted = buildMatted(t, plan, order, normal.unfit, ctx);
        if (!matted || !validateLayout(matted, t.usesFullBleed, byId, g, c).valid) return;
        slots = matted;
        mattedIds = normal.unfit.map((p) => photos[p].id);
      }
      const key = frameKey(slots);
      if (keys.has(key)) return;
      keys.add(key);
      const candidate = makeCandidate(t, slots, k, byId, ctx);
      candidates.push(mattedIds ? { ...candidate, mattedPhotoIds: mattedIds } : candidate);
    });
    if (ctx.faceSafety && !references.has(t.id) && !plan.orders.some((o) => sameOrder(o, plan.natural))) {
      const normal = buildNormal(t, plan, plan.natural, ctx);
      if (normal && validateLayout(normal.slots, t.usesFullBleed, byId, g, c).valid)
        references.set(t.id, makeCandidate(t, normal.slots, 0, byId, ctx));
    }
  }
  if (candidates.length === 0) {
    return failure(
      'INSUFFICIENT_USABLE_SPACE',
      `No layout template could satisfy physical minimum photo size (${c.minPhotoWidthMm}x${c.minPhotoHeightMm} mm) and spacing (${c.spacingMm} mm) for ${photos.length} photo(s).`,
      c,
      g,
    );
  }
  const marked = ctx.faceSafety ? markFaceFallbacks(candidates, references, byId) : candidates;
  marked.sort(byRank);
  const limit = isFiniteNumber(request.maxCandidates) && request.maxCandidates > 0 ? Math.floor(request.maxCandidates) : marked.length;
  return {
    ok: true,
    candidates: marked.slice(0, limit),
    normalizedPhotos: photos,
    spreadGeometryMm: g,
    resolvedConstraints: c,
    candidatesScored: marked.length,
  };
}

function makeCandidate(
  t: LayoutTemplate,
  slots: PlacementSlot[],
  k: number,
  photos: ReadonlyMap<string, LayoutPhoto>,
  ctx: Context,
): LayoutCandidate {
  return {
    id: k === 0 ? `cand_${t.id}` : `cand_${t.id}_alt_${k}`,
    templateId: t.id,
    templateName: t.name,
    style: t.style,
    slots,
    score: scoreLayout(t, slots, photos, ctx.g, ctx.c),
    usesFullBleed: t.usesFullBleed,
    crossesGutter: slots.some((s) => s.crossesGutter),
    coverageRatio: coverageOf(slots, ctx.g),
    faceFallbackByPhotoId: {},
  };
}

/** How each candidate rescues a face that the best natural layout would cut. */
function markFaceFallbacks(
  candidates: LayoutCandidate[],
  references: ReadonlyMap<string, LayoutCandidate>,
  photos: ReadonlyMap<string, LayoutPhoto>,
): LayoutCandidate[] {
  const baseline = [...references.values()].sort(byRank)[0];
  if (!baseline) return candidates;
  const cuts = (candidate: LayoutCandidate, photoId: string) => {
    const slot = candidate.slots.find((s) => s.photoId === photoId);
    return slot !== undefined && !facesInsideCrop(photos.get(photoId)?.analysis, slot.crop.visibleSourceRect);
  };
  const cutByBaseline = baseline.slots.map((s) => s.photoId).filter((id) => cuts(baseline, id));
  if (cutByBaseline.length === 0) return candidates;
  return candidates.map((candidate) => {
    const marks: Record<string, FaceFallback> = {};
    const reference = references.get(candidate.templateId);
    for (const id of cutByBaseline) {
      if (candidate.mattedPhotoIds?.includes(id)) marks[id] = 'matted';
      else if (reference) marks[id] = cuts(reference, id) ? 'slot' : 'template';
      else marks[id] = candidate.templateId === baseline.templateId ? 'slot' : 'template';
    }
    return { ...candidate, faceFallbackByPhotoId: marks };
  });
}

// Spine width from a lab's spine rule, the auto spine of a wrap cover, the re-flow of cover
// elements when the cover's geometry changes, and the size and place of the spine title.
import {
  buildCoverGeometry,
  coverBackRegion,
  coverCanvasRect,
  coverFrontRegion,
  roundTenth,
  spineFromProfileTable,
  type CoverGeometryMm,
  type CoverLabProfile,
  type CoverSpec,
  type LabCoverOption,
} from './cover';
import { hasSource, preserveCropOnResize } from './crop';
import { scaleElementEffects } from './effects';
import type { Album, ImageElement, RectMm, SizeMm, SpreadElement, TextElement } from './types';
import { roundMm } from './units';

export const SPINE_MATCH_MM = 0.001;
export const ZONE_TOLERANCE_MM = 0.01;
export const REGION_MATCH_MM = 0.05;
export const PAGE_SIZE_MATCH_MM = 1e-9;
export const TITLE_LENGTH_SHARE = 0.8;
export const TITLE_FILL_SHARE = 0.8;
export const LEAST_TITLE_THICKNESS_MM = 0.1;
export const LEAST_TITLE_SIZE_PT = 1;
export const MM_PER_POINT = 25.4 / 72;

export type CatalogSpineRule =
  | { kind: 'formula'; boardMm: number; allowanceMm: number; roundToMm: number }
  | { kind?: string; unit?: string; mode?: string; clamp?: boolean; entries: Array<[number, number]> };

/** The spine of a resolved lab settings, with the paper it is read with. */
export interface SpineLabSpec {
  spine?: CatalogSpineRule | null;
  sheetCaliperMm?: number;
  cover?: LabCoverOption | null;
}

export class SpineOutOfRangeError extends Error {
  readonly code = 'cover.spine_out_of_range';
  constructor(readonly pageCount: number) {
    super(`${pageCount} pages is outside the spine rule`);
    this.name = 'SpineOutOfRangeError';
  }
}

const sheetsOf = (pages: number) => Math.ceil(pages / 2);

/** Spine width of a catalog rule; raises the spine-out-of-range error where the rule gives none. */
export function spineFromCatalogRule(rule: CatalogSpineRule, sheetCaliperMm: number, pageCount: number): number {
  if (rule.kind === 'formula') {
    const r = rule as Extract<CatalogSpineRule, { kind: 'formula' }>;
    const value = sheetsOf(pageCount) * sheetCaliperMm + r.boardMm + r.allowanceMm;
    const stepped = Math.ceil(value / r.roundToMm - 1e-9) * r.roundToMm;
    return Math.round(stepped * 10000) / 10000;
  }
  const table = rule as Exclude<CatalogSpineRule, { kind: 'formula' }>;
  const entries = table.entries ?? [];
  const key = table.unit === 'pages' ? pageCount : sheetsOf(pageCount);
  if (entries.length === 0) throw new SpineOutOfRangeError(pageCount);
  if (table.mode === 'step') {
    const hit = entries.find(([count]) => count >= key);
    if (hit) return hit[1];
    if (table.clamp) return entries[entries.length - 1][1];
    throw new SpineOutOfRangeError(pageCount);
  }
  const first = entries[0];
  const last = entries[entries.length - 1];
  if (key < first[0] || key > last[0]) {
    if (!table.clamp) throw new SpineOutOfRangeError(pageCount);
    return roundTenth(key < first[0] ? first[1] : last[1]);
  }
  let c = entries.findIndex(([count]) => count >= key);
  if (c < 0) c = 0;
  const prev = entries[c === 0 ? 0 : c - 1];
  const next = entries[c];
  if (c === 0 || next[0] <= prev[0]) return roundTenth(next[1]);
  return roundTenth(prev[1] + ((next[1] - prev[1]) * (key - prev[0])) / (next[0] - prev[0]));
}

/** The catalog spine, or null where the rule gives none. */
export function spineOrNone(rule: CatalogSpineRule | null | undefined, sheetCaliperMm: number, pageCount: number): number | null {
  if (!rule) return null;
  try {
    return spineFromCatalogRule(rule, sheetCaliperMm, pageCount);
  } catch (error) {
    if (error instanceof SpineOutOfRangeError) return null;
    throw error;
  }
}

/** The spine width the album's lab asks for, or null. */
export function labSpineWidth(
  album: Pick<Album, 'settings' | 'labProfileId'>,
  profiles: readonly CoverLabProfile[] | null | undefined,
  spec: SpineLabSpec | null | undefined,
): number | null {
  if (spec) return spineOrNone(spec.spine, spec.sheetCaliperMm ?? 0, album.settings.pageCount);
  if (album.labProfileId)
    return spineFromProfileTable(
      profiles?.find((p) => p.id === album.labProfileId),
      album.settings.pageCount,
    );
  return null;
}

/** The album with the spine of its wrap cover in step with the lab; the same album when nothing changes. */
export function applyAutoSpine(
  album: Album,
  profiles: readonly CoverLabProfile[] | null | undefined,
  spec: SpineLabSpec | null | undefined,
  force = false,
): Album {
  const cover = album.cover as CoverSpec | null;
  if (!cover || cover.mode !== 'wrap' || (!force && cover.spineMode !== 'auto')) return album;
  const s = labSpineWidth(album, profiles, spec);
  if (s === null || Math.abs(s - cover.spineWidthMm) < SPINE_MATCH_MM) return album;
  const back = cover.geometryMm.backRect;
  const geometry = buildCoverGeometry('wrap', [back.widthMm, back.heightMm], s, cover.wrapMm, 0, null);
  const next = reflowCoverElements(cover, geometry, roundMm(s - cover.spineWidthMm), { spineSafeMm: spec?.cover?.spineSafeMm ?? 0 });
  return { ...album, cover: next };
}

export type CoverZone = 'back' | 'front' | 'spine' | 'spanning';

const isVerticalText = (e: SpreadElement) => {
  if (e.kind !== 'text') return false;
  const r = Math.abs((e.rotationDeg ?? 0) % 180);
  return Math.abs(r - 90) <= 1;
};

/** Which part of a wrap cover an element sits on, against the spine rectangle. */
export function coverElementZone(e: SpreadElement, spine: RectMm): CoverZone {
  const t = ((e.rotationDeg ?? 0) * Math.PI) / 180;
  const w = Math.abs(e.widthMm * Math.cos(t)) + Math.abs(e.heightMm * Math.sin(t));
  const cx = e.xMm + e.widthMm / 2;
  const left = cx - w / 2;
  const right = cx + w / 2;
  const sx = spine.xMm;
  const sw = spine.widthMm;
  if (right <= sx + ZONE_TOLERANCE_MM) return 'back';
  if (left >= sx + sw - ZONE_TOLERANCE_MM) return 'front';
  if (left >= sx - ZONE_TOLERANCE_MM && right <= sx + sw + ZONE_TOLERANCE_MM) return 'spine';
  if (isVerticalText(e) && cx >= sx && cx <= sx + sw) return 'spine';
  return 'spanning';
}

export function spineTitleThickness(spineWidthMm: number, spineSafeMm: number): number {
  return Math.max(LEAST_TITLE_THICKNESS_MM, roundMm(spineWidthMm - 2 * spineSafeMm));
}

export function spineTitleFontSize(thicknessMm: number, lineHeight: number, maxPt: number): number {
  const pt = Math.floor(((thicknessMm * TITLE_FILL_SHARE) / (lineHeight * MM_PER_POINT)) * 10 + 1e-9) / 10;
  return Math.max(LEAST_TITLE_SIZE_PT, Math.min(maxPt, pt));
}

export function spineTitleMaxSize(pageWidthMm: number): number {
  return Math.max(10, Math.round(pageWidthMm * 0.06));
}

/** The spine title's box (before rotation) and rotation on a spine. */
export function spineTitleRect(spine: RectMm, spineSafeMm: number, direction?: string | null): RectMm & { rotationDeg: number } {
  const thickness = spineTitleThickness(spine.widthMm, spineSafeMm);
  const length = roundMm(spine.heightMm * TITLE_LENGTH_SHARE);
  const cx = spine.xMm + spine.widthMm / 2;
  const cy = spine.yMm + spine.heightMm / 2;
  return {
    xMm: roundMm(cx - length / 2),
    yMm: roundMm(cy - thickness / 2),
    widthMm: length,
    heightMm: thickness,
    rotationDeg: direction === 'bottom_to_top' ? 270 : 90,
  };
}

const area = (e: SpreadElement) => e.widthMm * e.heightMm;
const rectOf = (e: RectMm): RectMm => ({ xMm: e.xMm, yMm: e.yMm, widthMm: e.widthMm, heightMm: e.heightMm });

function unionBox(members: readonly RectMm[]): RectMm {
  const left = Math.min(...members.map((m) => m.xMm));
  const top = Math.min(...members.map((m) => m.yMm));
  const right = Math.max(...members.map((m) => m.xMm + m.widthMm));
  const bottom = Math.max(...members.map((m) => m.yMm + m.heightMm));
  return { xMm: left, yMm: top, widthMm: right - left, heightMm: bottom - top };
}

function mapBetween(r: RectMm, from: RectMm, to: RectMm): RectMm {
  const fx = from.widthMm === 0 ? 1 : to.widthMm / from.widthMm;
  const fy = from.heightMm === 0 ? 1 : to.heightMm / from.heightMm;
  return {
    xMm: to.xMm + (r.xMm - from.xMm) * fx,
    yMm: to.yMm + (r.yMm - from.yMm) * fy,
    widthMm: r.widthMm * fx,
    heightMm: r.heightMm * fy,
  };
}

/** A point mapped through one segment, keeping its distance to the nearest end outside it. */
function mapPoint(v: number, from0: number, from1: number, to0: number, to1: number): number {
  if (v <= from0) return to0 - (from0 - v);
  if (v >= from1) return to1 + (v - from1);
  const span = from1 - from0;
  return span === 0 ? to0 : to0 + ((v - from0) * (to1 - to0)) / span;
}

function mapX(x: number, g: CoverGeometryMm, n: CoverGeometryMm): number {
  const s = g.spineRect;
  if (x < s.xMm)
    return mapPoint(x, g.backRect.xMm, g.backRect.xMm + g.backRect.widthMm, n.backRect.xMm, n.backRect.xMm + n.backRect.widthMm);
  if (x > s.xMm + s.widthMm)
    return mapPoint(x, g.frontRect.xMm, g.frontRect.xMm + g.frontRect.widthMm, n.frontRect.xMm, n.frontRect.xMm + n.frontRect.widthMm);
  return mapPoint(x, s.xMm, s.xMm + s.widthMm, n.spineRect.xMm, n.spineRect.xMm + n.spineRect.widthMm);
}

const mapY = (y: number, g: CoverGeometryMm, n: CoverGeometryMm) =>
  mapPoint(y, g.backRect.yMm, g.backRect.yMm + g.backRect.heightMm, n.backRect.yMm, n.backRect.yMm + n.backRect.heightMm);

function roundRect(r: RectMm): RectMm {
  return { xMm: roundMm(r.xMm), yMm: roundMm(r.yMm), widthMm: roundMm(r.widthMm), heightMm: roundMm(r.heightMm) };
}

/** The element placed on a new rectangle; an image's crop follows a change of frame shape. */
function placed(e: SpreadElement, r: RectMm, extra: Partial<SpreadElement> = {}): SpreadElement {
  const frame = roundRect(r);
  const same = frame.xMm === e.xMm && frame.yMm === e.yMm && frame.widthMm === e.widthMm && frame.heightMm === e.heightMm;
  if (same && Object.keys(extra).length === 0) return e;
  const next = { ...e, ...frame, ...extra };
  if (
    e.kind === 'image' &&
    hasSource(e as ImageElement) &&
    (frame.widthMm !== e.widthMm || frame.heightMm !== e.heightMm) &&
    frame.widthMm > 0 &&
    frame.heightMm > 0
  ) {
    const image = e as ImageElement;
    return {
      ...next,
      crop: preserveCropOnResize(image.crop, e, frame, {
        widthPx: image.sourceWidthPx as number,
        heightPx: image.sourceHeightPx as number,
      }),
    };
  }
  return next;
}

function refitOnSpine(e: SpreadElement, n: CoverGeometryMm, spineSafeMm: number): SpreadElement {
  const spine = n.spineRect;
  const cx = spine.xMm + spine.widthMm / 2;
  const t = spineTitleThickness(spine.widthMm, spineSafeMm);
  if (isVerticalText(e)) {
    const text = e as TextElement;
    const length = Math.max(e.widthMm, e.heightMm);
    const cy = e.yMm + e.heightMm / 2;
    const r = { xMm: cx - length / 2, yMm: cy - t / 2, widthMm: length, heightMm: t };
    if (text.style?.autoFit) {
      const size = spineTitleFontSize(t, text.style.lineHeight ?? 1.2, spineTitleMaxSize(n.backRect.widthMm));
      return placed(e, r, { style: { ...text.style, fontSizePt: size } } as Partial<SpreadElement>);
    }
    return placed(e, r);
  }
  const w = Math.min(e.widthMm, t);
  return placed(e, { xMm: cx - w / 2, yMm: e.yMm, widthMm: w, heightMm: e.heightMm });
}

const differs = (a: number, b: number) => Math.abs(a - b) > ZONE_TOLERANCE_MM;

/** The wrap cover with a new geometry and its elements moved so each keeps its part of the cover. */
export function reflowCoverElements(
  cover: CoverSpec,
  n: CoverGeometryMm,
  canvasWidthChange: number,
  { spineSafeMm = 0 }: { spineSafeMm?: number } = {},
): CoverSpec {
  const g = cover.geometryMm;
  const d = canvasWidthChange;
  const sameGeometry = JSON.stringify(g) === JSON.stringify(n);
  if (d === 0 && sameGeometry && cover.spineWidthMm === n.spineRect.widthMm) return cover;
  const zones = new Map<SpreadElement, CoverZone>();
  const groups = new Map<string, SpreadElement[]>();
  for (const e of cover.elements) {
    zones.set(e, coverElementZone(e, g.spineRect));
    if (typeof e.groupId === 'string') groups.set(e.groupId, [...(groups.get(e.groupId) ?? []), e]);
  }
  const groupZone = new Map<string, CoverZone>();
  const groupBox = new Map<string, RectMm>();
  for (const [id, members] of groups) {
    const largest = members.reduce((best, m) => (area(m) > area(best) ? m : best), members[0]);
    groupZone.set(id, zones.get(largest) as CoverZone);
    groupBox.set(id, unionBox(members.map(rectOf)));
  }
  const boardsChanged =
    differs(g.backRect.widthMm, n.backRect.widthMm) ||
    differs(g.backRect.heightMm, n.backRect.heightMm) ||
    differs(g.frontRect.widthMm, n.frontRect.widthMm);
  const spineShift = (n.spineRect.widthMm - g.spineRect.widthMm) / 2;
  const elements = cover.elements.map((e) => {
    const group = typeof e.groupId === 'string' ? e.groupId : null;
    const zone = group ? (groupZone.get(group) as CoverZone) : (zones.get(e) as CoverZone);
    const r = rectOf(e);
    switch (zone) {
      case 'back':
        return placed(e, mapBetween(r, g.backRect, n.backRect));
      case 'front':
        return placed(e, mapBetween(r, g.frontRect, n.frontRect));
      case 'spine':
        return group ? placed(e, { ...r, xMm: r.xMm + spineShift }) : refitOnSpine(e, n, spineSafeMm);
      default: {
        if (boardsChanged) {
          const x0 = mapX(r.xMm, g, n);
          const x1 = mapX(r.xMm + r.widthMm, g, n);
          const y0 = mapY(r.yMm, g, n);
          const y1 = mapY(r.yMm + r.heightMm, g, n);
          return placed(e, { xMm: x0, yMm: y0, widthMm: x1 - x0, heightMm: y1 - y0 });
        }
        if (!group) return placed(e, { ...r, widthMm: r.widthMm + d });
        const box = groupBox.get(group) as RectMm;
        if (box.widthMm === 0) return placed(e, { ...r, widthMm: r.widthMm + d });
        const k = (box.widthMm + d) / box.widthMm;
        return placed(e, { ...r, xMm: box.xMm + (r.xMm - box.xMm) * k, widthMm: r.widthMm * k });
      }
    }
  });
  return { ...cover, spineWidthMm: n.spineRect.widthMm, geometryMm: n, elements };
}

const matches = (a: RectMm, b: RectMm) =>
  Math.abs(a.xMm - b.xMm) <= REGION_MATCH_MM &&
  Math.abs(a.yMm - b.yMm) <= REGION_MATCH_MM &&
  Math.abs(a.widthMm - b.widthMm) <= REGION_MATCH_MM &&
  Math.abs(a.heightMm - b.heightMm) <= REGION_MATCH_MM;

/** The new cover with its elements moved from their places in the old cover after a change of mode or measurements. */
export function reflowCoverForMeasurements(old: CoverSpec, next: CoverSpec, { spineSafeMm = 0 }: { spineSafeMm?: number } = {}): CoverSpec {
  if (old.mode === 'wrap' && next.mode === 'wrap') {
    const d = coverCanvasRect(next).widthMm - coverCanvasRect(old).widthMm;
    const flowed = reflowCoverElements(old, next.geometryMm, d, { spineSafeMm });
    return { ...next, spineWidthMm: flowed.spineWidthMm, elements: flowed.elements };
  }
  const oldCanvas = coverCanvasRect(old);
  const fill = next.mode === 'wrap' ? coverFrontRegion(next) : coverCanvasRect(next);
  let moved = false;
  const elements = old.elements.map((e) => {
    const target = matches(rectOf(e), oldCanvas) ? fill : mapBetween(rectOf(e), old.geometryMm.frontRect, next.geometryMm.frontRect);
    const p = placed(e, target);
    if (p !== e) moved = true;
    return p;
  });
  return { ...next, elements: moved ? elements : old.elements };
}

/** The cover following a change of the album's page size; null without a cover. */
export function resizeCover(
  cover: CoverSpec | null | undefined,
  oldPage: SizeMm,
  newPage: SizeMm,
  { spineWidthMm, spineSafeMm = 0 }: { spineWidthMm?: number | null; spineSafeMm?: number } = {},
): CoverSpec | null {
  if (!cover) return null;
  const hasSpine = spineWidthMm !== undefined && spineWidthMm !== null;
  if (
    Math.abs(oldPage.widthMm - newPage.widthMm) < PAGE_SIZE_MATCH_MM &&
    Math.abs(oldPage.heightMm - newPage.heightMm) < PAGE_SIZE_MATCH_MM &&
    !hasSpine
  )
    return cover;
  const fx = newPage.widthMm / oldPage.widthMm;
  const fy = newPage.heightMm / oldPage.heightMm;
  const panelMm: [number, number] | null = cover.panelMm ? [roundMm(cover.panelMm[0] * fx), roundMm(cover.panelMm[1] * fy)] : null;
  const board: [number, number] = panelMm ?? [newPage.widthMm, newPage.heightMm];
  const spine = cover.mode === 'wrap' && cover.spineMode === 'auto' && hasSpine ? roundMm(spineWidthMm as number) : cover.spineWidthMm;
  let window = cover.window;
  if (window) {
    const w = Math.min(roundMm(window.sizeMm[0] * fx), board[0]);
    const h = Math.min(roundMm(window.sizeMm[1] * fy), board[1]);
    const ox = roundMm(Math.min(Math.max(roundMm(window.offsetMm[0] * fx), 0), board[0] - w));
    const oy = roundMm(Math.min(Math.max(roundMm(window.offsetMm[1] * fy), 0), board[1] - h));
    window = { sizeMm: [w, h], offsetMm: [ox, oy] };
  }
  const geometry = buildCoverGeometry(cover.mode, board, spine, cover.wrapMm, cover.bleedMm, window);
  const oldBoard = cover.panelMm ?? [oldPage.widthMm, oldPage.heightMm];
  const scaled = cover.elements.map((e) => scaleElementEffects(e, board[0] / oldBoard[0], board[1] / oldBoard[1]));
  cover = { ...cover, elements: scaled };
  if (cover.mode === 'wrap') {
    const m = cover.wrapMm;
    const d = roundMm(geometry.trimRectMm.widthMm + 2 * m - (cover.geometryMm.trimRectMm.widthMm + 2 * m));
    const flowed = reflowCoverElements(cover, geometry, d, { spineSafeMm });
    const next = { ...flowed, panelMm, window, geometryMm: geometry };
    const oldFront = coverFrontRegion(cover);
    const oldBack = coverBackRegion(cover);
    const newFront = coverFrontRegion(next);
    const newBack = coverBackRegion(next);
    const elements = next.elements.map((e, i) => {
      const before = rectOf(cover.elements[i]);
      if (matches(before, oldFront)) return placed(e, newFront);
      if (matches(before, oldBack)) return placed(e, newBack);
      return e;
    });
    return { ...next, elements };
  }
  const next: CoverSpec = { ...cover, panelMm, window, geometryMm: geometry };
  return reflowCoverForMeasurements(cover, next, { spineSafeMm });
}

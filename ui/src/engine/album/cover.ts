// The cover of an album as the interface edits it: rectangles built from its measurements,
// the printed canvas and the editing surface, the cover shown to spread tools as a spread,
// normalising a cover read from a project, measurement limits and lab defaults. Pure
// functions; a cover is never changed in place, so results are cached per cover object.
import type { EditingSurface, FoldLine } from './geometry';
import { normalizeElement } from './elements';
import { isFiniteNumber, isRecord, type Album, type Background, type RectMm, type SizeMm, type Spread, type SpreadElement } from './types';
import { roundMm } from './units';

export type CoverType = 'hardcover_wrap' | 'layflat_photo' | 'soft' | 'material';
export type CoverMode = 'wrap' | 'front_panel' | 'window';
export type SpineMode = 'auto' | 'manual';
export const COVER_MODES: readonly CoverMode[] = ['wrap', 'front_panel', 'window'];

export interface CoverWindowSpec {
  sizeMm: [number, number];
  offsetMm: [number, number];
}

export interface CoverTemplateOverlay {
  assetPath: string;
  opacity: number;
  [key: string]: unknown;
}

export interface CoverGeometryMm {
  backRect: RectMm;
  spineRect: RectMm;
  frontRect: RectMm;
  trimRectMm: RectMm;
}

export interface CoverSpec {
  type: CoverType;
  mode: CoverMode;
  panelMm: [number, number] | null;
  spineWidthMm: number;
  wrapMm: number;
  hingeMm: number;
  spineMode: SpineMode;
  bleedMm: number;
  safeMm: number;
  window: CoverWindowSpec | null;
  previewMaterialHex: string | null;
  background: Background | null;
  templateOverlay: CoverTemplateOverlay | null;
  geometryMm: CoverGeometryMm;
  elements: SpreadElement[];
  [key: string]: unknown;
}

/** The chosen cover option of a resolved lab settings. */
export interface LabCoverOption {
  kind: string;
  printable: boolean;
  coverType?: CoverType;
  panelMm?: [number, number];
  wrapMm?: number;
  hingeMm?: number;
  bleedMm?: number;
  safeMm?: number;
  windowMm?: [number, number];
  windowOffsetMm?: [number, number];
  spineSafeMm?: number;
  spineTextDirection?: 'top_to_bottom' | 'bottom_to_top';
}

/** The part of a lab profile the cover reads. */
export interface CoverLabProfile {
  id?: string;
  spineTableMm?: Array<[number, number]>;
  cover?: { type?: CoverType; wrapMm?: number; hingeMm?: number } | null;
  [key: string]: unknown;
}

/** The measurements a cover takes for one mode; never stored. */
export interface CoverOptions {
  type: CoverType;
  mode: CoverMode;
  panelMm: [number, number] | null;
  spineWidthMm: number;
  wrapMm: number;
  hingeMm: number;
  bleedMm: number;
  safeMm: number;
  window: CoverWindowSpec | null;
  fromCatalog: boolean;
}

export const coverLimits = {
  panelMm: [20, 1000],
  spineWidthMm: [0, 100],
  wrapMm: [0, 40],
  hingeMm: [0, 30],
  bleedMm: [0, 10],
  safeMm: [0, 20],
  windowMm: [10, 1000],
} as const;

export const COVER_DEFAULTS = { bleedMm: 5, safeMm: 10, wrapMm: 15, hingeMm: 8, spineWidthMm: 10, type: 'hardcover_wrap' as CoverType };
export const DEFAULT_MATERIAL_HEX = '#2B2118';

const ZERO: RectMm = { xMm: 0, yMm: 0, widthMm: 0, heightMm: 0 };
const rect = (xMm: number, yMm: number, widthMm: number, heightMm: number): RectMm => ({ xMm, yMm, widthMm, heightMm });

export function buildCoverGeometry(
  mode: CoverMode,
  panelMm: readonly [number, number],
  spineWidthMm: number,
  wrapMm: number,
  bleedMm: number,
  window: CoverWindowSpec | null,
): CoverGeometryMm {
  const a = roundMm(panelMm[0]);
  const h = roundMm(panelMm[1]);
  if (mode === 'wrap') {
    const m = roundMm(wrapMm);
    const s = roundMm(spineWidthMm);
    return {
      backRect: rect(m, m, a, h),
      spineRect: rect(roundMm(m + a), m, s, h),
      frontRect: rect(roundMm(m + a + s), m, a, h),
      trimRectMm: rect(m, m, roundMm(2 * a + s), h),
    };
  }
  const b = roundMm(bleedMm);
  const [w, hh] = mode === 'window' && window ? [roundMm(window.sizeMm[0]), roundMm(window.sizeMm[1])] : [a, h];
  return { backRect: { ...ZERO }, spineRect: { ...ZERO }, frontRect: rect(b, b, w, hh), trimRectMm: rect(b, b, w, hh) };
}

export function coverBoardSize(cover: Pick<CoverSpec, 'panelMm'>, pageDimensions: SizeMm): [number, number] {
  return cover.panelMm ? [cover.panelMm[0], cover.panelMm[1]] : [pageDimensions.widthMm, pageDimensions.heightMm];
}

export function coverGeometryFor(cover: CoverSpec, pageDimensions: SizeMm): CoverGeometryMm {
  return buildCoverGeometry(
    cover.mode,
    coverBoardSize(cover, pageDimensions),
    cover.spineWidthMm,
    cover.wrapMm,
    cover.bleedMm,
    cover.window,
  );
}

export function coverCanvasRect(cover: CoverSpec): RectMm {
  const margin = roundMm(cover.mode === 'wrap' ? cover.wrapMm : cover.bleedMm);
  const trim = cover.geometryMm.trimRectMm;
  return rect(0, 0, roundMm(trim.widthMm + 2 * margin), roundMm(trim.heightMm + 2 * margin));
}

/** The front board grown by the wrap margin at its top, bottom and outer edge (the canvas outside "wrap"). */
export function coverFrontRegion(cover: CoverSpec): RectMm {
  if (cover.mode !== 'wrap') return coverCanvasRect(cover);
  const f = cover.geometryMm.frontRect;
  const m = cover.wrapMm;
  return rect(f.xMm, roundMm(f.yMm - m), roundMm(f.widthMm + m), roundMm(f.heightMm + 2 * m));
}

export function coverBackRegion(cover: CoverSpec): RectMm {
  const b = cover.geometryMm.backRect;
  const m = cover.wrapMm;
  return rect(roundMm(b.xMm - m), roundMm(b.yMm - m), roundMm(b.widthMm + m), roundMm(b.heightMm + 2 * m));
}

export function insetRect(r: RectMm, d: number): RectMm {
  const i = Math.max(0, d);
  return rect(roundMm(r.xMm + i), roundMm(r.yMm + i), Math.max(0, roundMm(r.widthMm - 2 * i)), Math.max(0, roundMm(r.heightMm - 2 * i)));
}

function coverFoldLines(cover: CoverSpec): FoldLine[] {
  if (cover.mode !== 'wrap') return [];
  const { spineRect: s, trimRectMm: t } = cover.geometryMm;
  const lines: FoldLine[] = [{ axis: 'x', atMm: roundMm(s.xMm + s.widthMm / 2), kind: 'spine', widthMm: s.widthMm }];
  if (cover.hingeMm > 0) {
    lines.push({ axis: 'x', atMm: roundMm(s.xMm - cover.hingeMm), kind: 'hinge', widthMm: 0 });
    lines.push({ axis: 'x', atMm: roundMm(s.xMm + s.widthMm + cover.hingeMm), kind: 'hinge', widthMm: 0 });
  }
  lines.push(
    { axis: 'x', atMm: t.xMm, kind: 'wrap', widthMm: 0 },
    { axis: 'x', atMm: roundMm(t.xMm + t.widthMm), kind: 'wrap', widthMm: 0 },
    { axis: 'y', atMm: t.yMm, kind: 'wrap', widthMm: 0 },
    { axis: 'y', atMm: roundMm(t.yMm + t.heightMm), kind: 'wrap', widthMm: 0 },
  );
  return lines;
}

const surfaces = new WeakMap<CoverSpec, EditingSurface>();

/** The editing surface of a cover; the same object for the same cover. */
export function coverSurface(cover: CoverSpec): EditingSurface {
  const cached = surfaces.get(cover);
  if (cached) return cached;
  const g = cover.geometryMm;
  const canvas = coverCanvasRect(cover);
  const wrap = cover.mode === 'wrap';
  const board = wrap ? g.backRect : g.frontRect;
  const surface: EditingSurface = {
    kind: 'cover',
    stageRectMm: canvas,
    canvasRectMm: canvas,
    trimRectMm: g.trimRectMm,
    safeRectsMm: wrap
      ? [insetRect(g.backRect, cover.safeMm), insetRect(g.frontRect, cover.safeMm)]
      : [insetRect(g.frontRect, cover.safeMm)],
    printableRectsMm: [canvas],
    foldLines: coverFoldLines(cover),
    pageSizeMm: { widthMm: board.widthMm, heightMm: board.heightMm },
  };
  surfaces.set(cover, surface);
  return surface;
}

export const COVER_SPREAD_ID = 'cover';
// Backgrounds shown for a cover that has none: handed back unchanged they leave it without one.
const shownBackgrounds = new WeakSet<Background>();
function shownBackground(colorHex: string): Background {
  const background = { kind: 'solid', colorHex };
  shownBackgrounds.add(background);
  return background;
}

const spreads = new WeakMap<CoverSpec, Map<string, Spread>>();

/** The cover shown to spread tools as a spread; the same object for the same cover and colour. */
export function coverAsSpread(cover: CoverSpec, albumBackgroundColour: string): Spread {
  let byColour = spreads.get(cover);
  if (!byColour) {
    byColour = new Map();
    spreads.set(cover, byColour);
  }
  const hit = byColour.get(albumBackgroundColour);
  if (hit) return hit;
  const surface = coverSurface(cover);
  const g = cover.geometryMm;
  const wrap = cover.mode === 'wrap';
  const spread: Spread = {
    id: COVER_SPREAD_ID,
    spreadIndex: 0,
    spreadNumber: 0,
    kind: 'cover_spread',
    leftPage: null,
    rightPage: null,
    trimDimensions: { widthMm: g.trimRectMm.widthMm, heightMm: g.trimRectMm.heightMm },
    bleedDimensions: { widthMm: surface.canvasRectMm.widthMm, heightMm: surface.canvasRectMm.heightMm },
    geometryMm: {
      singlePageWidthMm: surface.pageSizeMm.widthMm,
      singlePageHeightMm: surface.pageSizeMm.heightMm,
      spreadTrimRectMm: g.trimRectMm,
      spreadBleedRectMm: surface.canvasRectMm,
      leftPageTrimRectMm: wrap ? g.backRect : g.frontRect,
      rightPageTrimRectMm: g.frontRect,
      leftPageSafeRectMm: surface.safeRectsMm[0],
      rightPageSafeRectMm: surface.safeRectsMm[surface.safeRectsMm.length - 1],
      gutterZoneRectMm: wrap ? g.spineRect : { ...ZERO },
      centerFoldXMm: wrap ? g.spineRect.xMm + g.spineRect.widthMm / 2 : g.trimRectMm.xMm + g.trimRectMm.widthMm,
    },
    elements: cover.elements,
    background: cover.background ?? shownBackground(albumBackgroundColour),
  };
  byColour.set(albumBackgroundColour, spread);
  return spread;
}

/** Folds an edited cover spread back into the cover; the same cover when nothing changed. */
export function applyCoverSpreadEdit(cover: CoverSpec, edited: Pick<Spread, 'elements' | 'background'>): CoverSpec {
  const elements = edited.elements ?? [];
  const background = edited.background && !shownBackgrounds.has(edited.background) ? edited.background : cover.background;
  if (elements === cover.elements && background === cover.background) return cover;
  return { ...cover, elements, background };
}

/** The refusal an inner-spread-only action gets while the cover is the active surface. */
export const INNER_SPREADS_ONLY = 'This action is only available on inner spreads.';

/** An album whose only spread is the cover spread, for editing the cover with spread tools. */
export function coverEditingAlbum(album: Album, cover: CoverSpec): Album {
  return { ...album, spreads: [coverAsSpread(cover, album.settings.backgroundColor)] };
}

/** Commits a cover-editing album back: the album with the new cover, or the album unchanged. */
export function commitCoverEditingAlbum(album: Album, cover: CoverSpec, edited: Album): Album {
  const spread = edited.spreads[0];
  if (!spread) return album;
  const next = applyCoverSpreadEdit(cover, spread);
  if (next === cover) return album;
  return { ...album, cover: next, updatedAtIso: edited.updatedAtIso };
}

const COVER_KEYS = [
  'mode',
  'panelMm',
  'bleedMm',
  'safeMm',
  'window',
  'previewMaterialHex',
  'background',
  'templateOverlay',
  'spineMode',
] as const;

function normaliseCoverElement(element: SpreadElement): SpreadElement {
  if (element.kind === 'text') return normalizeElement(element);
  if (element.kind === 'image' && element.slotRole === 'free_layer') return { ...element, slotRole: 'grid_slot' };
  return element;
}

/** A cover read from a project, completed; the same object when nothing needed changing. */
export function normaliseCover(input: unknown, album: Pick<Album, 'settings'>): CoverSpec | null {
  if (!isRecord(input)) return null;
  const cover = input as CoverSpec;
  const rawElements: SpreadElement[] = Array.isArray(cover.elements) ? cover.elements : [];
  let elementsChanged = !Array.isArray(cover.elements);
  const elements = rawElements.map((e) => {
    const n = normaliseCoverElement(e);
    if (n !== e) elementsChanged = true;
    return n;
  });
  const g = cover.geometryMm as CoverGeometryMm | undefined;
  const trim = isRecord(g) ? g.trimRectMm : undefined;
  const usable = g === undefined || (isRecord(trim) && trim.widthMm > 0 && trim.heightMm > 0);
  if (COVER_KEYS.every((k) => k in cover) && usable && !elementsChanged) return cover;
  const fill = <K extends (typeof COVER_KEYS)[number]>(key: K, value: CoverSpec[K]): CoverSpec[K] => (cover[key] ?? value) as CoverSpec[K];
  let geometryMm = cover.geometryMm;
  if (!usable && isRecord(g)) {
    const b = g.backRect ?? ZERO;
    const f = g.frontRect ?? ZERO;
    geometryMm = { ...g, trimRectMm: rect(b.xMm, b.yMm, roundMm(f.xMm + f.widthMm - b.xMm), b.heightMm) };
  }
  return {
    ...cover,
    mode: fill('mode', 'wrap'),
    panelMm: fill('panelMm', null),
    bleedMm: fill('bleedMm', 0),
    safeMm: fill('safeMm', 0),
    window: fill('window', null),
    previewMaterialHex: fill('previewMaterialHex', null),
    background: fill('background', { kind: 'solid', colorHex: album.settings.backgroundColor }),
    templateOverlay: fill('templateOverlay', null),
    spineMode: fill('spineMode', 'manual'),
    geometryMm,
    elements,
  };
}

const clamp = (v: unknown, lo: number, hi: number): number => (isFiniteNumber(v) ? Math.min(hi, Math.max(lo, v)) : lo);

/** The cover with every measurement inside its limits and rounded. */
export function sanitiseCover(cover: CoverSpec, pageDimensions: SizeMm): CoverSpec {
  const [pLo, pHi] = coverLimits.panelMm;
  const panelMm: [number, number] | null = cover.panelMm
    ? [roundMm(clamp(cover.panelMm[0], pLo, pHi)), roundMm(clamp(cover.panelMm[1], pLo, pHi))]
    : null;
  const [bw, bh] = coverBoardSize({ panelMm }, pageDimensions);
  let window: CoverWindowSpec | null = null;
  if (cover.mode === 'window') {
    const start = cover.window ?? { sizeMm: [roundMm(bw / 3), roundMm(bh / 3)], offsetMm: [0, 0] };
    const [wLo, wHi] = coverLimits.windowMm;
    const w = clamp(start.sizeMm[0], wLo, Math.min(wHi, bw));
    const h = clamp(start.sizeMm[1], wLo, Math.min(wHi, bh));
    window = {
      sizeMm: [roundMm(w), roundMm(h)],
      offsetMm: [roundMm(clamp(start.offsetMm[0], 0, bw - w)), roundMm(clamp(start.offsetMm[1], 0, bh - h))],
    };
  }
  const lim = (key: 'spineWidthMm' | 'wrapMm' | 'hingeMm' | 'bleedMm' | 'safeMm') =>
    roundMm(clamp(cover[key], coverLimits[key][0], coverLimits[key][1]));
  return {
    ...cover,
    panelMm,
    window,
    spineWidthMm: lim('spineWidthMm'),
    wrapMm: lim('wrapMm'),
    hingeMm: lim('hingeMm'),
    bleedMm: lim('bleedMm'),
    safeMm: lim('safeMm'),
  };
}

/** The mode a lab cover option is printed in; null when it has no print surface. */
export function coverModeForLabCover(kind: string, printable: boolean): CoverMode | null {
  if (kind === 'photo_wrap') return 'wrap';
  if (!printable) return null;
  return kind === 'material_with_window' ? 'window' : 'front_panel';
}

export function allowedCoverModes(labCover: Pick<LabCoverOption, 'kind' | 'printable'> | null | undefined): CoverMode[] {
  if (!labCover) return [...COVER_MODES];
  const mode = coverModeForLabCover(labCover.kind, labCover.printable);
  return mode ? [mode] : [];
}

/** Spine width of a lab profile's spine table for a page count; null without a table. */
export function spineFromProfileTable(profile: Pick<CoverLabProfile, 'spineTableMm'> | null | undefined, pageCount: number): number | null {
  const table = profile?.spineTableMm;
  if (!table || table.length === 0) return null;
  if (pageCount <= table[0][0]) return table[0][1];
  for (let i = 1; i < table.length; i += 1) {
    const [p0, s0] = table[i - 1];
    const [p1, s1] = table[i];
    if (p0 <= pageCount && pageCount <= p1) {
      if (p1 - p0 <= 0) return s1;
      return roundTenth(s0 + ((s1 - s0) * (pageCount - p0)) / (p1 - p0));
    }
  }
  return table[table.length - 1][1];
}

export function roundTenth(value: number): number {
  return Math.floor(value * 10 + 0.5 + 1e-9) / 10;
}

export function coverDefaults(album: Pick<Album, 'settings'>, profile: CoverLabProfile | null | undefined) {
  return {
    type: profile?.cover?.type ?? COVER_DEFAULTS.type,
    spineWidthMm: spineFromProfileTable(profile, album.settings.pageCount) ?? COVER_DEFAULTS.spineWidthMm,
    wrapMm: profile?.cover?.wrapMm ?? COVER_DEFAULTS.wrapMm,
    hingeMm: profile?.cover?.hingeMm ?? COVER_DEFAULTS.hingeMm,
  };
}

/** The measurements a new cover, or a change of mode, takes from the album's lab. */
export function coverOptionsForMode(
  album: Pick<Album, 'settings'>,
  mode: CoverMode,
  lab: { profile?: CoverLabProfile | null; spec?: { cover?: LabCoverOption | null } | null },
): CoverOptions {
  const d = coverDefaults(album, lab.profile);
  const c = lab.spec?.cover ?? null;
  const fromCatalog = !!c && coverModeForLabCover(c.kind, c.printable) === mode;
  const pick = <T>(value: T | undefined, fallback: T): T => (fromCatalog && value !== undefined ? value : fallback);
  const bleed = pick(c?.bleedMm, COVER_DEFAULTS.bleedMm);
  const safe = pick(c?.safeMm, COVER_DEFAULTS.safeMm);
  const panelMm = pick<[number, number] | null>(c?.panelMm, null);
  const page = album.settings.pageDimensions;
  let window: CoverWindowSpec | null = null;
  if (mode === 'window') {
    const size = pick<[number, number]>(c?.windowMm, [roundMm(page.widthMm / 3), roundMm(page.heightMm / 3)]);
    const [bw, bh] = coverBoardSize({ panelMm }, page);
    const offset = pick<[number, number]>(c?.windowOffsetMm, [roundMm((bw - size[0]) / 2), roundMm((bh - size[1]) / 2)]);
    window = { sizeMm: size, offsetMm: offset };
  }
  const wrap = mode === 'wrap';
  return {
    type: fromCatalog ? (c?.coverType ?? d.type) : d.type,
    mode,
    panelMm,
    spineWidthMm: d.spineWidthMm,
    wrapMm: wrap ? pick(c?.wrapMm, d.wrapMm) : 0,
    hingeMm: wrap ? pick(c?.hingeMm, d.hingeMm) : 0,
    bleedMm: wrap ? 0 : bleed,
    safeMm: wrap ? 0 : safe,
    window,
    fromCatalog,
  };
}

/** A new cover for the album from the options of a mode, inside the limits. */
export function newCover(album: Pick<Album, 'settings'>, options: CoverOptions, spineMode: SpineMode = 'manual'): CoverSpec {
  const page = album.settings.pageDimensions;
  const base: CoverSpec = {
    type: options.type,
    mode: options.mode,
    panelMm: options.panelMm,
    spineWidthMm: options.spineWidthMm,
    wrapMm: options.wrapMm,
    hingeMm: options.hingeMm,
    spineMode,
    bleedMm: options.bleedMm,
    safeMm: options.safeMm,
    window: options.window,
    previewMaterialHex: null,
    background: null,
    templateOverlay: null,
    geometryMm: buildCoverGeometry('wrap', [page.widthMm, page.heightMm], 0, 0, 0, null),
    elements: [],
  };
  const clean = sanitiseCover(base, page);
  return { ...clean, geometryMm: coverGeometryFor(clean, page) };
}

export interface CoverFaces {
  front: RectMm;
  back: RectMm | null;
  materialHex: string;
}

function intersect(a: RectMm, b: RectMm): RectMm | null {
  const x = Math.max(a.xMm, b.xMm);
  const y = Math.max(a.yMm, b.yMm);
  const w = Math.min(a.xMm + a.widthMm, b.xMm + b.widthMm) - x;
  const h = Math.min(a.yMm + a.heightMm, b.yMm + b.heightMm) - y;
  return w > 0 && h > 0 ? rect(x, y, w, h) : null;
}

/** The faces the book preview shows. */
export function coverFaces(cover: CoverSpec): CoverFaces {
  const materialHex = cover.previewMaterialHex ?? DEFAULT_MATERIAL_HEX;
  const g = cover.geometryMm;
  const f = g.frontRect;
  if (cover.mode === 'window' && cover.window) {
    const [ox, oy] = cover.window.offsetMm;
    const w = cover.panelMm ? cover.panelMm[0] : f.widthMm + 2 * ox;
    const h = cover.panelMm ? cover.panelMm[1] : f.heightMm + 2 * oy;
    return { front: rect(f.xMm - ox, f.yMm - oy, w, h), back: null, materialHex };
  }
  if (cover.mode === 'wrap') {
    return { front: intersect(f, g.trimRectMm) ?? f, back: intersect(g.backRect, g.trimRectMm), materialHex };
  }
  return { front: f, back: null, materialHex };
}

export function coverSpineThickness(cover: CoverSpec | null | undefined): number | null {
  return cover && cover.mode === 'wrap' && cover.spineWidthMm > 0 ? cover.spineWidthMm : null;
}

// The new-album form as pure functions: the size tiles (built-in sizes, the photographer's
// saved sizes, an own size), the saved-size list operations, the form's starting values from
// the preferences, lengths in pixels, and the spread-count advice the resize dialog shares.
import { builtInAlbumSizes, orientationForSize, type BuiltInAlbumSize } from './settings';
import { DEFAULT_SPREAD_RULE, type SpreadCountRule } from './spreadCount';
import type { AlbumSettings, Margins } from './types';
import { isFiniteNumber, isRecord } from './types';
import { roundToStep, type MeasurementUnit } from './units';

/** A saved album size as the native preset list holds it. */
export interface SavedSize {
  id: string;
  name: string;
  pageWidthMm: number;
  pageHeightMm: number;
  pageCount: number;
  bleed: Margins;
  safeArea: Margins;
  gutterMm: number;
}

export const SAVED_SIZE_LIMIT = 50;
export const SAVED_NAME_MAX = 60;
export const CUSTOM_TILE = 'custom';
export const LAB_TILE = 'lab';

export type FormUnit = MeasurementUnit | 'px';

/** The values of the form that a tile sets. */
export interface SizeValues {
  unit: FormUnit;
  widthMm: number;
  heightMm: number;
  pageCount: number;
  bleed: Margins;
  safeArea: Margins;
  gutterMm: number;
  bleedLinked: boolean;
  safeLinked: boolean;
}

const isMargins = (v: unknown): v is Margins => isRecord(v) && ['topMm', 'bottomMm', 'outerMm'].every((k) => isFiniteNumber(v[k]));

/** The well-formed entries of a preset-list reply; anything else gives an empty list. */
export function parseSavedSizes(reply: unknown): SavedSize[] {
  if (!Array.isArray(reply)) return [];
  return reply.filter(
    (e): e is SavedSize =>
      isRecord(e) &&
      typeof e.id === 'string' &&
      typeof e.name === 'string' &&
      ['pageWidthMm', 'pageHeightMm', 'pageCount', 'gutterMm'].every((k) => isFiniteNumber(e[k])) &&
      isMargins(e.bleed) &&
      isMargins(e.safeArea),
  );
}

/** The last entries that the store keeps. */
export const keptSavedSizes = (list: readonly SavedSize[]): SavedSize[] => list.slice(-SAVED_SIZE_LIMIT);

/** A new saved-size id: the time in base 36 followed by the list's length. */
export const newSavedSizeId = (nowMs: number, count: number) => `user:${nowMs.toString(36)}${count}`;

/** Saves the values under a name; a name equal but for case reuses that entry's id and moves it last. */
export function saveSize(
  list: readonly SavedSize[],
  values: SizeValues,
  name: string,
  locale: string,
  nowMs = Date.now(),
): { list: SavedSize[]; id: string } {
  const trimmed = name.trim();
  const lower = trimmed.toLocaleLowerCase(locale);
  const id = list.find((e) => e.name.toLocaleLowerCase(locale) === lower)?.id ?? newSavedSizeId(nowMs, list.length);
  const entry: SavedSize = {
    id,
    name: trimmed,
    pageWidthMm: values.widthMm,
    pageHeightMm: values.heightMm,
    pageCount: values.pageCount,
    bleed: { ...values.bleed },
    safeArea: { ...values.safeArea },
    gutterMm: values.gutterMm,
  };
  return { list: keptSavedSizes([...list.filter((e) => e.id !== id), entry]), id };
}

/** Renames an entry; a blank name changes nothing (null: nothing to store). */
export function renameSize(list: readonly SavedSize[], id: string, name: string): SavedSize[] | null {
  const trimmed = name.trim();
  if (!trimmed) return null;
  return list.map((e) => (e.id === id ? { ...e, name: trimmed } : e));
}

export const deleteSize = (list: readonly SavedSize[], id: string): SavedSize[] => list.filter((e) => e.id !== id);

const linked = (m: Margins) => m.topMm === m.outerMm && m.bottomMm === m.outerMm;
const even = (mm: number): Margins => ({ topMm: mm, bottomMm: mm, outerMm: mm });

/** The values a built-in size gives the form. */
export function builtInValues(size: BuiltInAlbumSize): SizeValues {
  return {
    unit: size.unit,
    widthMm: size.widthMm,
    heightMm: size.heightMm,
    pageCount: size.pageCount,
    bleed: even(size.bleedMm),
    safeArea: even(size.safeMm),
    gutterMm: size.gutterMm,
    bleedLinked: true,
    safeLinked: true,
  };
}

/** The values a saved size gives the form; the unit stays the form's. */
export function savedValues(size: SavedSize, unit: FormUnit): SizeValues {
  return {
    unit,
    widthMm: size.pageWidthMm,
    heightMm: size.pageHeightMm,
    pageCount: size.pageCount,
    bleed: { ...size.bleed },
    safeArea: { ...size.safeArea },
    gutterMm: size.gutterMm,
    bleedLinked: linked(size.bleed),
    safeLinked: linked(size.safeArea),
  };
}

/** A number with at most one decimal. */
const oneDecimal = (v: number) => String(roundToStep(v, 0.1));

/** A tile's title and subtitle as catalog keys and plain parts. */
export interface TileText {
  title: string;
  titleUnitKey?: string;
  subtitleKey?: string;
  subtitle?: string;
  subtitleUnitKey?: string;
}

export function builtInTileText(size: BuiltInAlbumSize): TileText {
  const inches = size.unit === 'inch';
  const d = inches ? 25.4 : 10;
  return {
    title: `${oneDecimal(size.widthMm / d)} × ${oneDecimal(size.heightMm / d)}`,
    titleUnitKey: inches ? 'unit.inch' : 'unit.cm',
    subtitleKey:
      size.id === '25x25_cm_square' ? 'newAlbum.sizeTile.family' : `orientation.${orientationForSize(size.widthMm, size.heightMm)}`,
  };
}

export function savedTileText(size: SavedSize): TileText {
  return {
    title: size.name,
    subtitle: `${oneDecimal(size.pageWidthMm / 10)} × ${oneDecimal(size.pageHeightMm / 10)}`,
    subtitleUnitKey: 'unit.cm',
  };
}

/** The small spread drawing of a tile: two pages, the longer page side 14 px, each side at least 6. */
export function tileDrawing(widthMm: number, heightMm: number): { pageWidthPx: number; heightPx: number } {
  const scale = 14 / Math.max(widthMm, heightMm);
  return { pageWidthPx: Math.max(6, Math.round(widthMm * scale)), heightPx: Math.max(6, Math.round(heightMm * scale)) };
}

export type SpreadAdvice = 'below_min' | 'above_max' | 'recommended' | 'below_recommended' | 'above_recommended';

export function spreadCountAdvice(n: number, rule: SpreadCountRule = DEFAULT_SPREAD_RULE): SpreadAdvice {
  if (n < rule.min) return 'below_min';
  if (n > rule.max) return 'above_max';
  if (n === 5 || n === 10) return 'recommended';
  if (n < rule.recommendedMin) return 'below_recommended';
  if (n > rule.recommendedMax) return 'above_recommended';
  return 'recommended';
}

export const spreadsFromPages = (pages: number) => Math.max(1, Math.ceil(pages / 2));

/** The general preferences the form starts from. */
export interface NewAlbumPreferences {
  defaultPagePresetId?: unknown;
  defaultBleedMm?: unknown;
  defaultSafeAreaMm?: unknown;
  defaultGutterMm?: unknown;
}

const preferred = (v: unknown, max: number, fallback: number) =>
  isFiniteNumber(v) ? roundToStep(Math.min(Math.max(v, 0), max), 0.1) : fallback;

/** The form's starting size: the preferred built-in size (else 30 × 30 cm), 20 pages, margins from the preferences. */
export function openingValues(prefs: NewAlbumPreferences | null | undefined): { tile: string; values: SizeValues } {
  const size = builtInAlbumSizes.find((s) => s.id === prefs?.defaultPagePresetId) ?? builtInAlbumSizes[0];
  return {
    tile: size.id,
    values: {
      ...builtInValues(size),
      pageCount: 20,
      bleed: even(preferred(prefs?.defaultBleedMm, 50, 3)),
      safeArea: even(preferred(prefs?.defaultSafeAreaMm, 100, 12)),
      gutterMm: preferred(prefs?.defaultGutterMm, 100, 10),
    },
  };
}

export const DPI_RANGE = [72, 1200] as const;

/** A typed DPI: rounded into 72 to 1200; not a number gives 300. */
export function parseDpi(text: string): number {
  const v = Number(text);
  if (text.trim() === '' || !Number.isFinite(v)) return 300;
  return Math.min(DPI_RANGE[1], Math.max(DPI_RANGE[0], Math.round(v)));
}

/** A typed page count: clamped into 1 to 80; not a number gives 1. */
export function parsePageCount(text: string): number {
  const v = Number(text);
  if (text.trim() === '' || !Number.isFinite(v)) return 1;
  return Math.min(80, Math.max(1, Math.round(v)));
}

export const mmToPx = (mm: number, dpi: number) => Math.round((mm / 25.4) * dpi);
export const pxToMm = (px: number, dpi: number) => roundToStep((px / dpi) * 25.4, 0.01);

/** The settings the form creates an album from ("px" is sent as millimetres). */
export function newAlbumSettings(name: string, values: SizeValues, backgroundColor: string): AlbumSettings {
  return {
    name,
    unit: values.unit === 'px' ? 'mm' : values.unit,
    pageCount: values.pageCount,
    orientation: orientationForSize(values.widthMm, values.heightMm),
    pageDimensions: { widthMm: values.widthMm, heightMm: values.heightMm },
    bleed: { ...values.bleed },
    safeArea: { ...values.safeArea },
    gutter: { widthMm: values.gutterMm },
    backgroundColor,
  };
}

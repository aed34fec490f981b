// Album settings in the interface: the defaults, the built-in sizes, validation and local
// album creation (the counterpart of the native create_album, for previews and for running
// without the desktop shell).
import { spreadGeometryFromSettings } from './geometry';
import { makePage } from './pages';
import type { Album, AlbumOrientation, AlbumSettings, SizeMm, Spread } from './types';
import { isFiniteNumber, nowIso } from './types';
import { roundMm, type MeasurementUnit } from './units';

export const defaultAlbumSettings: AlbumSettings = {
  name: 'Wedding Master Album',
  unit: 'mm',
  pageCount: 20,
  orientation: 'square',
  pageDimensions: { widthMm: 300, heightMm: 300 },
  bleed: { topMm: 3, bottomMm: 3, outerMm: 3 },
  safeArea: { topMm: 12, bottomMm: 12, outerMm: 12 },
  gutter: { widthMm: 10 },
  backgroundColor: '#FFFFFF',
};

export interface BuiltInAlbumSize {
  id: string;
  unit: MeasurementUnit;
  widthMm: number;
  heightMm: number;
  pageCount: number;
  bleedMm: number;
  safeMm: number;
  gutterMm: number;
}

function size(id: string, unit: MeasurementUnit, w: number, h: number, bleed: number, safe: number, gutter: number): BuiltInAlbumSize {
  return { id, unit, widthMm: w, heightMm: h, pageCount: 20, bleedMm: bleed, safeMm: safe, gutterMm: gutter };
}

export const builtInAlbumSizes: readonly BuiltInAlbumSize[] = [
  size('30x30_cm_square', 'mm', 300, 300, 3, 12, 10),
  size('30x20_cm_horizontal', 'mm', 300, 200, 3, 12, 10),
  size('20x30_cm_vertical', 'mm', 200, 300, 3, 12, 10),
  size('25x25_cm_square', 'mm', 250, 250, 3, 10, 8),
  size('12x12_in_square', 'inch', 304.8, 304.8, 3.175, 12.7, 10.16),
  size('12x9_in_horizontal', 'inch', 304.8, 228.6, 3.175, 12.7, 10.16),
  size('10x10_in_square', 'inch', 254, 254, 3.175, 12.7, 10.16),
];

export function orientationForSize(widthMm: number, heightMm: number): AlbumOrientation {
  if (Math.abs(widthMm - heightMm) < 0.05) return 'square';
  return widthMm > heightMm ? 'horizontal' : 'vertical';
}

export function sizeForOrientation(page: SizeMm, orientation: AlbumOrientation): SizeMm {
  const L = Math.max(page.widthMm, page.heightMm);
  const S = Math.min(page.widthMm, page.heightMm);
  if (orientation === 'square') return { widthMm: S, heightMm: S };
  const square = L === S;
  if (orientation === 'horizontal') return { widthMm: square ? roundMm((L * 4) / 3) : L, heightMm: S };
  return { widthMm: S, heightMm: square ? roundMm((L * 4) / 3) : L };
}

export const settingsMessages = {
  name: 'Album name cannot be empty.',
  pageCount: 'Page count must be a whole number between 2 and 200.',
  pageSize: 'Single page dimensions must be between 50 mm (2 in) and 1000 mm (39.3 in).',
  bleed: 'Bleed must be between 0 mm and 50 mm.',
  safeArea: 'Safe area margin cannot be negative.',
  gutter: 'Gutter width must be non-negative and smaller than single page width.',
  margins: 'Safe area and gutter margins exceed single page dimensions.',
} as const;

const inRange = (v: unknown, low: number, high: number) => isFiniteNumber(v) && v >= low && v <= high;

/** The first failing rule's message, or null when the settings can build an album. */
export function validateAlbumSettings(s: AlbumSettings): string | null {
  if (typeof s.name !== 'string' || s.name.trim() === '') return settingsMessages.name;
  if (!Number.isInteger(s.pageCount) || s.pageCount < 2 || s.pageCount > 200) return settingsMessages.pageCount;
  const page = s.pageDimensions;
  if (!inRange(page?.widthMm, 50, 1000) || !inRange(page?.heightMm, 50, 1000)) return settingsMessages.pageSize;
  const bleed = s.bleed;
  if (![bleed?.topMm, bleed?.bottomMm, bleed?.outerMm].every((v) => inRange(v, 0, 50))) return settingsMessages.bleed;
  const safe = s.safeArea;
  if ([safe?.topMm, safe?.bottomMm, safe?.outerMm].some((v) => !(v >= 0))) return settingsMessages.safeArea;
  const gutter = s.gutter?.widthMm;
  if (!(gutter >= 0) || gutter >= page.widthMm) return settingsMessages.gutter;
  if (safe.outerMm + gutter / 2 >= page.widthMm || safe.topMm + safe.bottomMm >= page.heightMm) return settingsMessages.margins;
  return null;
}

export class AlbumSettingsError extends Error {}

/** A new spread at index `i` for the settings, with an id the caller chose. */
export function makeSpread(settings: AlbumSettings, i: number, id: string, withRightPage: boolean): Spread {
  const geometryMm = spreadGeometryFromSettings(settings);
  return {
    id,
    spreadIndex: i,
    spreadNumber: i + 1,
    kind: 'inner_spread',
    leftPage: makePage(settings, 2 * i + 1, 'left'),
    rightPage: withRightPage ? makePage(settings, 2 * i + 2, 'right') : null,
    trimDimensions: { widthMm: geometryMm.spreadTrimRectMm.widthMm, heightMm: geometryMm.spreadTrimRectMm.heightMm },
    bleedDimensions: { widthMm: geometryMm.spreadBleedRectMm.widthMm, heightMm: geometryMm.spreadBleedRectMm.heightMm },
    geometryMm,
    elements: [],
  };
}

/** Builds a new album from settings; throws AlbumSettingsError with the validation text. */
export function createAlbumLocally(input: AlbumSettings): Album {
  const widthMm = roundMm(input.pageDimensions.widthMm);
  const heightMm = roundMm(input.pageDimensions.heightMm);
  const settings: AlbumSettings = {
    ...input,
    name: typeof input.name === 'string' ? input.name.trim() : input.name,
    pageDimensions: { widthMm, heightMm },
    orientation: orientationForSize(widthMm, heightMm),
  };
  const problem = validateAlbumSettings(settings);
  if (problem) throw new AlbumSettingsError(problem);
  const spreads: Spread[] = [];
  const count = Math.ceil(settings.pageCount / 2);
  for (let i = 0; i < count; i++) {
    const spread = makeSpread(settings, i, `spread_${i + 1}`, 2 * i + 2 <= settings.pageCount);
    spreads.push({ ...spread, background: { kind: 'solid', colorHex: settings.backgroundColor } });
  }
  const stamp = nowIso();
  return {
    id: `album_${Date.now()}`,
    schemaVersion: 2,
    createdAtIso: stamp,
    updatedAtIso: stamp,
    settings,
    spreads,
    cover: null,
    labProfileId: null,
    styleKitId: null,
  };
}

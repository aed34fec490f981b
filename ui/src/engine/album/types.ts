// The album document as the interface holds it: plain immutable records with the document's
// keys. Fields the editor does not read are carried as they are.
import type { MeasurementUnit } from './units';

export interface RectMm {
  xMm: number;
  yMm: number;
  widthMm: number;
  heightMm: number;
}

export interface SizeMm {
  widthMm: number;
  heightMm: number;
}

export interface Margins {
  topMm: number;
  bottomMm: number;
  outerMm: number;
}

export interface SpreadGeometryMm {
  singlePageWidthMm: number;
  singlePageHeightMm: number;
  spreadTrimRectMm: RectMm;
  spreadBleedRectMm: RectMm;
  leftPageTrimRectMm: RectMm;
  rightPageTrimRectMm: RectMm;
  leftPageSafeRectMm: RectMm;
  rightPageSafeRectMm: RectMm;
  gutterZoneRectMm: RectMm;
  centerFoldXMm: number;
}

export interface LabSelection {
  catalogId: string;
  catalogVersion: number;
  labId: string;
  productId: string;
  sizeId: string;
  paperId: string;
  coverOptionId: string | null;
}

export type SharpenMedium = 'off' | 'screen' | 'matte' | 'glossy';
export type SharpenStrength = 'low' | 'standard' | 'high';
export interface OutputSharpening {
  medium: SharpenMedium;
  strength: SharpenStrength;
}

export interface AlbumPrintSettings {
  labSelection: LabSelection | null;
  outputSharpening?: OutputSharpening;
}

export type AlbumOrientation = 'horizontal' | 'vertical' | 'square';

export interface AlbumSettings {
  name: string;
  unit: MeasurementUnit;
  pageCount: number;
  orientation: AlbumOrientation;
  pageDimensions: SizeMm;
  bleed: Margins;
  safeArea: Margins;
  gutter: { widthMm: number };
  backgroundColor: string;
  spreadStyle?: 'tight' | 'airy';
  print?: AlbumPrintSettings;
}

export interface Page {
  id: string;
  pageNumber: number;
  side: 'left' | 'right';
  kind: 'inner' | 'cover_front' | 'cover_back';
  dimensions: SizeMm;
  backgroundColor: string;
}

export interface Crop {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ElementBase extends RectMm {
  id: string;
  kind: string;
  rotationDeg: number;
  zIndex: number;
  locked: boolean;
  opacity: number;
  visible?: boolean;
  groupId?: string | null;
  blendMode?: string;
  shadow?: unknown;
  [key: string]: unknown;
}

export interface ImageElement extends ElementBase {
  kind: 'image';
  photoId?: string | null;
  crop: Crop;
  fitMode?: 'fill' | 'fit';
  sourceWidthPx?: number;
  sourceHeightPx?: number;
  slotRole?: 'grid_slot' | 'free_layer';
  cornerRadiusMm?: number;
  straightenDeg?: number;
  flipH?: boolean;
  flipV?: boolean;
  layoutMeta?: { slotIndex?: number; anchorZone?: string; effectiveDpi?: number; templateId?: string } | null;
}

export interface TextStyle {
  fontSizePt?: number;
  lineHeight?: number;
  letterSpacingEm?: number;
  weight?: number;
  italic?: boolean;
  underline?: boolean;
  stroke?: unknown;
  autoFit?: boolean;
  [key: string]: unknown;
}

export interface TextElement extends ElementBase {
  kind: 'text';
  content: string;
  style: TextStyle;
  infoRole?: string;
}

export type SpreadElement = ElementBase;

export interface Background {
  kind: string;
  colorHex?: string;
  tintHex?: string;
  [key: string]: unknown;
}

export interface Spread {
  id: string;
  spreadIndex: number;
  spreadNumber: number;
  kind: string;
  leftPage: Page | null;
  rightPage: Page | null;
  trimDimensions: SizeMm;
  bleedDimensions: SizeMm;
  geometryMm: SpreadGeometryMm;
  elements: SpreadElement[];
  background?: Background;
  locked?: boolean;
  [key: string]: unknown;
}

export interface AlbumChapter {
  id: string;
  title: string;
  firstSpreadId: string;
  openingSpreadId?: string;
}

export interface AlbumInfo {
  names: string;
  dateIso: string;
  place: string;
}

export interface Album {
  id: string;
  schemaVersion: number;
  createdAtIso: string;
  updatedAtIso: string;
  settings: AlbumSettings;
  spreads: Spread[];
  cover: unknown;
  labProfileId: string | null;
  styleKitId: string | null;
  chapters?: AlbumChapter[];
  info?: AlbumInfo;
  [key: string]: unknown;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** The current time as the interface stamps documents: ISO 8601 UTC with milliseconds. */
export function nowIso(): string {
  return new Date().toISOString();
}

// Records of the automatic flow: the photographs of a sequence, its segments, the planned
// spreads of a partition and the warnings every step reports.
import type { LayoutMixTable } from './mixFit';

export interface PaletteColour {
  l: number;
  a: number;
  b: number;
  weight: number;
}

export interface FlowPhoto {
  id: string;
  capturedAt: string | null;
  aspectRatio: number;
  widthPx?: number;
  heightPx?: number;
  rating?: number;
  pick?: boolean;
  isHero?: boolean;
  featurePrint?: readonly number[] | Uint8Array | null;
  aestheticsScore?: number | null;
  palette?: readonly PaletteColour[] | null;
  isMonochrome?: boolean | null;
  faceCount?: number | null;
  largestFaceArea?: number | null;
  faceEmbedding?: readonly number[] | null;
  isUtility?: boolean;
}

export interface FlowSegment {
  id: string;
  photoIds: string[];
  startIndex: number;
  endIndex: number;
  isChapterBoundary: boolean;
  boundaryReason: string;
}

export type PacingPreset = 'airy' | 'balanced' | 'story';

export interface PartitionConstraints {
  minPhotosPerSpread: number;
  maxPhotosPerSpread: number;
  maxSpreadCount?: number;
}

export interface PartitionInput {
  photos: readonly FlowPhoto[];
  segments?: readonly FlowSegment[];
  targetPhotosPerSpread: number;
  regionalDensity?: Readonly<Record<string, number>>;
  lockedSpreads?: Readonly<Record<number, { photoIds: readonly string[] }>>;
  seed?: number;
  constraints: PartitionConstraints;
  pacing?: PacingPreset;
  fixedPhotosPerSpread?: number | null;
  targetSpreadCount?: number;
  /** Wanted spreads per chapter, in chapter order: each chapter gets exactly that many. */
  exactChapterSpreads?: readonly number[];
  /** Which upright/lying mixes the templates lay out well (read with exact chapter spreads). */
  mixFit?: LayoutMixTable;
}

export interface PlannedSpread {
  photoIds: string[];
  startIndex: number;
  endIndex: number;
  isLocked: boolean;
  segmentId: string | null;
  targetDensity: number;
  lockedAlbumIndex?: number;
  heroSpread?: boolean;
}

export interface FlowWarning {
  code: string;
  message: string;
  spreadIndex?: number;
  photoIds?: string[];
  limit?: 'max' | 'min';
}

export interface PartitionResult {
  spreads: PlannedSpread[];
  score: number;
  warnings: FlowWarning[];
}

/** Rounds to 6 decimals, the precision every cost and distance of the flow is kept at. */
export function round6(v: number): number {
  return Math.round(v * 1e6) / 1e6;
}

/** Everything a spread's cost needs, over the flow (the sequence without locked photographs). */
export interface FlowContext {
  photos: FlowPhoto[];
  seqIndex: number[];
  segmentOf: number[];
  segments: FlowSegment[];
  targets: number[];
  heroSeq: (number | null)[];
  chapterStart: boolean[];
  softPrefix: number[];
  excessPrefix: number[];
  facePrefix: number[];
  lnAspect: number[];
  nearDupBefore: number[][];
  seed: number;
  pacing?: PacingPreset;
  fixed: number | null;
  min: number;
  max: number;
}

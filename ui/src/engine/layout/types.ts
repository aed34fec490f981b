// The records of the layout engine: templates and their regions, photographs as the engine
// normalises them, placement slots with their crop, scores and candidates. Lengths are
// millimetres in spread coordinates; rectangles inside a photo are fractions of it.
import type { RectMm } from '../album';

export type AnchorZone = 'left_safe' | 'right_safe' | 'spread_safe' | 'left_bleed' | 'right_bleed' | 'spread_bleed';
export type TemplateFamily = 'hero' | 'grid' | 'mosaic' | 'asymmetric' | 'editorial' | 'panoramic';
export type RegionRole = 'hero' | 'supporting' | 'equal';
export type PhotoOrientation = 'panorama' | 'landscape' | 'square' | 'portrait';
export type SpreadStyle = 'tight' | 'airy';

export interface NormRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface GridTrack {
  colIndex: number;
  colCount: number;
  rowIndex?: number;
  rowCount?: number;
}

export interface InsetEdges {
  top?: boolean;
  bottom?: boolean;
  left?: boolean;
  right?: boolean;
}

export interface TemplateRegion {
  slotIndex: number;
  anchorZone: AnchorZone;
  normRect: NormRect;
  gridTrack?: GridTrack;
  insetEdges?: InsetEdges;
  role: RegionRole;
  preferredOrientation?: 'landscape' | 'portrait' | 'panorama';
  preferredAspectRatio?: number;
  fitIntrinsicAspectRatio?: boolean;
}

export interface LayoutTemplate {
  id: string;
  name: string;
  family: TemplateFamily;
  style: string;
  photoCount: number;
  description: string;
  tags: readonly string[];
  supportedOrientations: readonly ('horizontal' | 'vertical' | 'square')[];
  supportedSpreadAspectRange: { minAspectRatio: number; maxAspectRatio: number };
  minFrameSizeMm?: number;
  heroSlotIndex?: number;
  usesFullBleed: boolean;
  crossesGutter: boolean;
  requiresRightPage: boolean;
  minHeroAspectRatio?: number;
  intentionalAsymmetry: boolean;
  regions: readonly TemplateRegion[];
  spreadStyle: SpreadStyle;
}

export interface FaceRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DetectedFace {
  id?: string;
  rect: FaceRect;
  confidence: number;
}

/** The fields of a photo analysis that the layout engine and the smart crop read. */
export interface PhotoAnalysis {
  faces?: readonly DetectedFace[] | null;
  detailedFaces?: readonly DetectedFace[] | null;
  saliencyRect?: FaceRect | null;
}

export interface LayoutPhotoInput {
  id: string;
  width: number;
  height: number;
  aspectRatio?: number;
  orientation?: PhotoOrientation;
  minEffectiveDpi?: number;
  analysis?: PhotoAnalysis | null;
  pinnedFaceIds?: readonly string[];
}

export interface LayoutPhoto {
  id: string;
  width: number;
  height: number;
  aspectRatio: number;
  orientation: PhotoOrientation;
  minEffectiveDpi: number;
  analysis?: PhotoAnalysis | null;
  pinnedFaceIds?: readonly string[];
}

export interface CropFit {
  sourceAspectRatio: number;
  targetAspectRatio: number;
  scale: number;
  cropOffsetX: number;
  cropOffsetY: number;
  visibleSourceRect: NormRect;
  visiblePixelRect: { xPx: number; yPx: number; widthPx: number; heightPx: number };
  croppedAreaRatio: number;
}

export interface PlacementSlot {
  photoId: string;
  slotIndex: number;
  x: number;
  y: number;
  width: number;
  height: number;
  crop: CropFit;
  rotation: number;
  zIndex: number;
  anchorZone: AnchorZone;
  crossesGutter: boolean;
  effectiveDpi: number;
  fitMode: 'fill' | 'fit';
  matted?: boolean;
}

export interface LayoutConstraints {
  spacingMm: number;
  allowFullBleed: boolean;
  allowGutterCross: boolean;
  minPhotoWidthMm: number;
  minPhotoHeightMm: number;
  maxCropRatio: number;
  preservePhotoOrder: boolean;
  hasRightPage: boolean;
  allowSinglePageTemplates: boolean;
  assignByFit?: boolean;
  heroPhotoId?: string;
  pageScope?: 'left' | 'right';
  includeManualTemplates?: boolean;
}

export type SlotIssueCode =
  | 'NON_FINITE_COORDINATE'
  | 'NON_POSITIVE_DIMENSION'
  | 'BELOW_MIN_PHOTO_SIZE'
  | 'OUTSIDE_ANCHOR_ZONE'
  | 'OUTSIDE_ALLOWED_BOUNDS'
  | 'BLEED_NOT_ALLOWED'
  | 'SAFE_AREA_VIOLATION'
  | 'UNALLOWED_GUTTER_INTRUSION'
  | 'INVALID_CROP_BOUNDS'
  | 'ASPECT_RATIO_STRETCH_DISTORTION'
  | 'EFFECTIVE_DPI_MISMATCH'
  | 'DUPLICATE_PHOTO_ASSIGNMENT'
  | 'PLACEMENT_OVERLAP';

export interface ValidationIssue {
  code: SlotIssueCode;
  photoId: string;
  message: string;
}

export interface LayoutCheck {
  valid: boolean;
  issues: ValidationIssue[];
  boundingBoxMm: RectMm;
}

export interface LayoutScore {
  totalScore: number;
  rawScore: number;
  totalPenalty: number;
  cropPenalty: number;
  aspectRatioMismatchPenalty: number;
  gutterRiskPenalty: number;
  safeAreaViolationPenalty: number;
  minPhotoSizePenalty: number;
  spacingConsistencyPenalty: number;
  compositionBalancePenalty: number;
  unusedSpacePenalty: number;
  dpiPenalty: number;
  faceCutPenalty: number;
  faceInGutterPenalty: number;
  faceInBleedPenalty: number;
  mattedFallbackPenalty: number;
  warnings: string[];
}

export type FaceFallback = 'slot' | 'template' | 'matted';

export interface LayoutCandidate {
  id: string;
  templateId: string;
  templateName: string;
  style: string;
  slots: PlacementSlot[];
  score: LayoutScore;
  usesFullBleed: boolean;
  crossesGutter: boolean;
  coverageRatio: number;
  mattedPhotoIds?: string[];
  faceFallbackByPhotoId: Record<string, FaceFallback>;
}

// What every native command takes and replies. `Commands` holds exactly the names of the
// dispatcher's table, the shell's own commands included (a native test compares the two);
// `PlannedCommands` the ones the interface already calls but the native side does not have
// yet (their calls fail with "Command <name> not found" until it does).
//
// An argument object of `{}` means the command takes none. Documents whose shape the native
// side owns and the interface only carries are typed as JSON objects.

export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

/** A library photo that live sync watches, as the library last knew its file. */
export interface WatchedAsset {
  photoId: string;
  absolutePath: string;
  fastFingerprint: string;
  fileSizeBytes: number;
  modifiedAtUnix: number;
}
/** The new state of a watched photo whose file changed outside the app. */
export interface AssetRevision {
  photoId: string;
  previousFingerprint: string;
  fastFingerprint: string;
  fileSizeBytes: number;
  modifiedAtUnix: number;
  widthPx: number;
  heightPx: number;
  exifOrientation: number;
  aspectRatio: number;
  orientationClass: PhotoAsset['orientationClass'];
  colorSpace: string | null;
  thumbUrl: string;
  previewUrl: string;
  hiresUrl: string;
  xmp?: PhotoAsset['xmp'];
}
export type LiveSyncEvent =
  | { kind: 'pending'; photoId: string }
  | { kind: 'revision'; revision: AssetRevision }
  | { kind: 'missing'; photoId: string; absolutePath: string }
  | { kind: 'degraded'; root: string; reason: 'network_volume' | 'watch_failed' | 'cloud_placeholder' }
  | { kind: 'error'; photoId: string; code: 'decode_failed' | 'unstable' };
/** An installed external editor (a desktop entry). */
export interface DetectedEditor {
  id: string;
  displayName: string;
  appPath: string;
  bundleId: string;
}

/** An album document as the native side reads and writes it. */
export type AlbumDocument = JsonObject;
/** A channel handle among the arguments; the page passes a `Channel`, which travels as text. */
export interface ChannelArgument {
  toJSON(): string;
}

/** A client gallery's local record (the PIN joined from the keychain); its shape is the native side's. */
export type GalleryRecord = JsonObject & { id: string; state: GalleryRecordState; pin: string; url: string };
export type GalleryRecordState = 'uploading' | 'open' | 'incomplete' | 'expired' | 'deleted' | 'unmanaged';
export type GalleryAction =
  | { action: 'lockEdits'; locked: boolean }
  | { action: 'extend'; days: number }
  | { action: 'newPin' }
  | { action: 'unlock' }
  | { action: 'delete' };
export interface GalleryCount {
  used: number;
  limit: number;
}
export interface GalleryUsage {
  month: string;
  resetsAt: number;
  galleries: GalleryCount;
  bytes: GalleryCount;
}
/** The reply of every culling-data sharing command but t1_preview. */
export interface T1View {
  visible: boolean;
  enabled: boolean;
  sharing: boolean;
  ask: 'first' | 'firstFull' | 'wider' | null;
  profile: 'full' | 'lean' | null;
  line: 'deletionPending' | 'unreachable' | 'sent' | 'deleted' | 'none' | 'off' | null;
  sentShoots: number;
}
/** The first part of the newest pending shoot's package, as the text that would be sent. */
export interface T1Preview {
  json: string | null;
  parts: number;
  profile: 'full' | 'lean';
}
export interface GalleryConfig {
  enabled: boolean;
  staging: boolean;
  identityRequired: boolean;
}
export type GalleryShareKind = 'whatsapp' | 'email' | 'gmail';
export interface GalleryQr {
  size: number;
  path: string;
}
export interface GallerySkipped {
  name: string;
  reason: 'smallPreview' | 'noPreview' | 'unreadable';
  longEdge?: number;
}
export interface GalleryCreateRequest {
  title: string;
  studio?: string | null;
  contact?: string | null;
  note?: string | null;
  selection?: { limit?: number | null } | null;
  approval?: boolean;
  frames?: number[];
  recommended?: number[];
  names?: string | null;
  album?: AlbumDocument | null;
  projectPath?: string | null;
  assets?: (JsonObject | JsonValue[])[] | null;
  watermark?: JsonObject | null;
  logoWatermark?: JsonObject | null;
}
export type GalleryOutcome =
  | { outcome: 'created'; gallery: GalleryRecord }
  | { outcome: 'overLimit'; items: number; bytes: number; maxItems: number; maxBytes: number; skipped: GallerySkipped[] }
  | { outcome: 'monthlyQuota'; quota: 'bytes' | 'galleries'; used: number; limit: number; needed: number; resetsAt: number }
  | { outcome: 'nothingToSend'; skipped: GallerySkipped[] }
  | { outcome: 'cancelled' };
export type GalleryProgress =
  | { phase: 'copies'; done: number; total: number }
  | { phase: 'upload'; gallery: string; done: number; total: number; bytesDone: number; bytesTotal: number }
  | { phase: 'finished'; gallery: string; state: GalleryRecordState; error: string | null };

export interface GettingStartedPreferences {
  hidden: boolean;
  cullDone: boolean;
  galleryDone: boolean;
  albumDone: boolean;
  printDone: boolean;
}

/** The settings document; the interface changes the sections it knows and carries the rest. */
export interface PreferencesDocument {
  general: { language: string; units?: string; [field: string]: unknown };
  gettingStarted: GettingStartedPreferences;
  [section: string]: unknown;
}

export interface PreferencesPayload {
  preferences: PreferencesDocument;
  path: string;
  created: boolean;
  warning?: string;
}

export interface OnboardingState {
  state: { completed: boolean; completedAtIso?: string; [field: string]: unknown };
  firstLaunch: boolean;
  preferencesPath: string;
}

/** One font family for the font picker: carried (catalog id) or installed ("system:" + name). */
export interface FontInfo {
  id: string;
  displayName: string;
  family: string;
  category: string;
  weights: number[];
  licenseSpdx: string;
  fsTypeEmbeddingOk: boolean;
  cyrillic: boolean;
}

/** A text's style in millimetres and points; also accepted as an array of these values in order. */
/** The photo library's command error: `message` is absent for "scan_cancelled" and an object for "image_decode_error". */
export interface AppError {
  code:
    'invalid_directory' | 'permission_denied' | 'unsupported_format' | 'image_decode_error' | 'cache_error' | 'scan_cancelled' | 'internal';
  message?: string | { file_name: string; reason: string };
}

/** A photo's star rating and colour label found in its XMP. */
export interface PhotoXmp {
  rating: number | null;
  label: 'red' | 'yellow' | 'green' | 'blue' | 'purple' | null;
}

/** One scanned photo; `id` equals `fastFingerprint`. */
export interface PhotoAsset {
  id: string;
  fastFingerprint: string;
  absolutePath: string;
  fileName: string;
  fileExtension: string;
  format: 'jpeg' | 'png' | 'tiff' | 'heic';
  fileSizeBytes: number;
  modifiedAtUnix: number;
  widthPx: number;
  heightPx: number;
  exifOrientation: number;
  aspectRatio: number;
  orientationClass: 'portrait' | 'landscape' | 'square' | 'panorama';
  capturedAtIso: string | null;
  capturedAtSubsec: string | null;
  capturedAtOffset: string | null;
  cameraMake: string | null;
  cameraModel: string | null;
  colorSpace: string | null;
  thumbUrl: string;
  previewUrl: string;
  cacheHit: boolean;
  /** Left out when the photo carries no XMP rating or label. */
  xmp?: PhotoXmp;
}

export interface ScanFileError {
  fileName: string;
  absolutePath: string;
  reason: string;
}

export interface SkippedRawFile {
  fileName: string;
  /** Upper case: "NEF". */
  extension: string;
  fileSizeBytes: number;
}

/** The events of one scan on its `onEvent` channel: started, then batches, then completed or cancelled. */
export type ScanProgressEvent =
  | {
      event: 'started';
      scanId: number;
      folderPath: string;
      totalSupported: number;
      skippedRawFiles: SkippedRawFile[];
      append: boolean;
    }
  | {
      event: 'batchProcessed';
      scanId: number;
      processedCount: number;
      totalSupported: number;
      cacheHits: number;
      newlyGenerated: number;
      batchAssets: PhotoAsset[];
      batchErrors: ScanFileError[];
      rssMemoryMb: number;
    }
  | {
      event: 'completed';
      scanId: number;
      totalProcessed: number;
      totalCacheHits: number;
      totalNewlyGenerated: number;
      totalErrors: number;
      skippedRawCount: number;
      elapsedMs: number;
      rssMemoryMb: number;
    }
  | { event: 'cancelled'; scanId: number; processedBeforeCancel: number; totalSupported: number };

export interface RuntimeDiagnostics {
  rssMemoryMb: number;
  cacheDirectory: string;
  cachedThumbnailsCount: number;
  cachedBytes: number;
  cacheSizeMb: number;
  isScanActive: boolean;
}

/** A rectangle in fractions of the upright photo, origin top left. */
export interface NormRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DetectedFace {
  id: string;
  rect: NormRect;
  confidence: number;
}

export interface PaletteSwatch {
  l: number;
  a: number;
  b: number;
  weight: number;
}

/** A photo's analysis as the analysis cache keeps it. */
export interface PhotoAnalysis {
  photoId: string;
  analysisVersion: number;
  faces: DetectedFace[];
  saliencyRect: NormRect | null;
  /** Base64 of the feature print's bytes. */
  featurePrint: string | null;
  aestheticsScore: number | null;
  isUtility: boolean | null;
  palette: PaletteSwatch[];
  isMonochrome: boolean | null;
  faceEmbeddings: number[][];
  detailedFaces: DetectedFace[];
  detailScanVersion: number | null;
}

/** A progress record of an analysis run ("preparing", "analyzing", "complete") or of a detailed scan ("scanning", "complete", no photoId). */
export interface AnalysisProgress {
  completed: number;
  total: number;
  photoId?: string;
  stage: string;
}

export interface AnalysisSummary {
  total: number;
  analyzed: number;
  cached: number;
  failed: number;
  cancelled: boolean;
  analysisVersion: number;
  providerVersion: number;
}

export interface DetailScanSummary {
  total: number;
  scanned: number;
  alreadyScanned: number;
  failed: number;
  cancelled: boolean;
  detailVersion: number;
  providerVersion: number;
  scannedIds: string[];
}

export interface AnalysisEvictionReport {
  evicted: number;
  remainingEntries: number;
  remainingBytes: number;
  limitBytes: number;
}

export interface AnalysisRunArgs {
  photoIds: string[];
  progress: ChannelArgument;
  projectPath?: string | null;
  assets?: JsonObject[] | null;
}

/** Quick Adjust values as the native side writes them (`tint` left out when 0). */
export interface QuickAdjustValues {
  exposure?: number;
  contrast?: number;
  temperature?: number;
  tint?: number;
}

/** The pixels of a photo's tone sample: Base64 of interleaved 8-bit red, green, blue. */
export interface HistogramSample {
  width: number;
  height: number;
  rgb: string;
}

export interface QuickAdjustAutoReply {
  adjust: QuickAdjustValues;
  faces: number;
  skinLimited: boolean;
  balanced: boolean;
  millis: number;
  blank: boolean;
}

export interface MatchInput {
  photoId: string;
  adjust?: QuickAdjustValues;
}

export interface MatchDistance {
  stops: number;
  neutral: number;
}

export interface QuickAdjustMatchEntry {
  photoId: string;
  adjust: QuickAdjustValues;
  before: MatchDistance;
  after: MatchDistance;
  skinLimited: boolean;
  unchanged: boolean;
}

export type StraightenOutcome =
  | { kind: 'found'; degrees: number; confidence: number | null }
  | { kind: 'level'; confidence: number | null }
  | { kind: 'outOfRange'; degrees: number; confidence: number | null }
  | { kind: 'none'; confidence: number | null; evidence: { coverage: number } | null };

export interface PruneReport {
  removedFiles: number;
  freedBytes: number;
  remainingBytes: number;
}

/** An imported ICC profile: the SHA-256 of its bytes and its description. */
/** One progress record of an export or a collect. */
/** Options of an album proof package; every key may be left out. */
export interface ProofPackageOptions {
  title?: string;
  note?: string | null;
  pin?: string | null;
  locale?: string;
  quality?: number;
  imageFormat?: 'webp' | 'jpeg';
  longEdgePx?: number;
  watermark?: JsonObject | null;
  logoWatermark?: JsonObject | JsonValue[] | null;
  studioName?: string | null;
  studioLogoPath?: string | null;
  studioWhatsapp?: string | null;
  studioEmail?: string | null;
}

/** The format of a social image export, tagged by `kind`; every other key may be left out. */
export type SocialFormat =
  | { kind: 'carousel'; slices?: number; fit?: 'fit' | 'fill'; marginPx?: number; logoOnAllSlices?: boolean }
  | { kind: 'mockup'; background?: 'off_white' | 'light_gray' | 'graphite' | 'warm_beige'; contactSheet?: boolean }
  | { kind: 'story'; background?: 'blur' | 'solid'; title?: boolean };

/** Options of the social images and their previews; only `format` is required. */
export interface SocialOptions {
  format: SocialFormat;
  backgroundHex?: string;
  includeCover?: boolean;
  coverOnly?: boolean;
  logo?: { imagePath: string; opacity?: number; scale?: number; position?: string } | null;
  watermark?: { text: string; opacity?: number; tiled?: boolean } | null;
  metadata?: { creator?: string; copyrightNotice?: string };
}

/** The reply of a social export: the files written, in order, and the logo's warning key if any. */
export interface SocialSummary {
  files: string[];
  spreadCount: number;
  elapsedMs: number;
  cancelled: boolean;
  warnings: string[];
}

export interface ProofPackageSummary {
  path: string;
  bytes: number;
  spreadCount: number;
  watermarked: boolean;
  elapsedMs: number;
  replyLabel: string;
  registered: boolean;
}

export interface ExportProgress {
  completed: number;
  total: number;
  stage: string;
  label: string;
}

/** The reply of a finished PDF export. */
export interface PdfExportSummary {
  path: string;
  pages: number;
  bytes: number;
  dpi: number;
  mode: 'page' | 'spread';
  watermarked: boolean;
}

/** The reply of a JPEG export that writes one file. */
export interface JpegFileSummary {
  path: string;
  widthPx: number;
  heightPx: number;
  dpi: number;
  bytes: number;
  quality: number;
  watermarked: boolean;
}

/** A cover template decoded for the overlay: the picture as a PNG data address, at most 2,400 px a side. */
export interface LoadedCoverTemplate {
  dataUrl: string;
  widthPx: number;
  heightPx: number;
  sourceWidthPx: number;
  sourceHeightPx: number;
}

/** The reply of a layered PSD export of one surface. */
export interface PsdFileSummary {
  path: string;
  widthPx: number;
  heightPx: number;
  dpi: number;
  bytes: number;
  layers: number;
  watermarked: boolean;
}

/** The reply of an export that writes one file per spread. */
export interface ExportSummary {
  files: string[];
  spreadCount: number;
  elapsedMs: number;
  cancelled: boolean;
}

export interface IccProfileInfo {
  sha256: string;
  name: string;
}

/** A lab's rules for one print product, as the native side reads and writes them. */
export interface LabProfile {
  id: string;
  labName: string;
  productName: string;
  pageSizeMm: [number, number];
  bleedMm: number;
  safeMm: number;
  gutterMm: number;
  pageCount: { min: number; max: number; step: number };
  /** [page count, spine width mm] pairs, ascending by page count. */
  spineTableMm: [number, number][];
  output: {
    format: 'jpeg' | 'pdf';
    dpi: number;
    iccProfile: string;
    spreadMode: 'spread' | 'page';
    fileNaming: string;
    maxFileMb: number;
  };
  cover: { type: 'hardcover_wrap' | 'layflat_photo' | 'soft' | 'material'; wrapMm: number; hingeMm: number };
}

/** One finding of a preflight; messageArgs' keys depend on the code. */
export interface PreflightIssue {
  code: string;
  level: 'blocking' | 'warning' | 'info';
  spreadId?: string;
  elementId?: string;
  messageArgs: JsonObject;
  fixAction?: string;
}

export interface PreflightResult {
  issues: PreflightIssue[];
  canExport: boolean;
}

/** A gutter face the photographer accepted, stored in the project. */
export interface PreflightAcknowledgment {
  projectUuid: string;
  spreadId: string;
  elementId: string;
  issueCode: string;
  acknowledgedAtIso: string;
  acknowledgedBy: string;
}

export type CatalogTrust = 'bundled' | 'verified' | 'custom';

/** One entry of the catalog list, also the reply of an import. */
export interface CatalogSummary {
  catalogId: string;
  catalogVersion: number;
  publisher: string;
  trust: CatalogTrust;
  labCount: number;
  publishedAtIso: string;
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

/** One photo a collect copied. */
export interface CollectedFile {
  photoId: string;
  sourcePath: string;
  destinationPath: string;
  bytes: number;
  fingerprintOk: boolean;
}

export interface CollectSummary {
  files: CollectedFile[];
  missing: string[];
  fingerprintMismatches: string[];
  manifestPath: string;
  elapsedMs: number;
  cancelled: boolean;
}

export interface CollectResult {
  copiedFiles: number;
  totalBytes: number;
  estimatedSizeMb: number;
  files: CollectedFile[];
  missing: string[];
  fingerprintMismatches: string[];
  manifestPath: string;
  projectPath: string | null;
  elapsedMs: number;
  cancelled: boolean;
  dryRun: boolean;
}

/** A soft proof's cache key and picture size; outOfGamutRatio is null without the gamut warning. */
export interface ProofResult {
  key: string;
  widthPx: number;
  heightPx: number;
  outOfGamutRatio: number | null;
  cached: boolean;
}

export interface TextStyleMm {
  fontFamilyId: string;
  fontSizePt: number;
  lineHeight: number;
  letterSpacingEm: number;
  align: 'left' | 'center' | 'right';
  colorHex: string;
  weight?: number;
  italic?: boolean;
  underline?: boolean;
}

export interface ShapedLineMm {
  text: string;
  xMm: number;
  baselineYMm: number;
  advanceWidthMm: number;
  inkWidthMm: number;
  rtl: boolean;
}

export interface ShapedTextMm {
  lines: ShapedLineMm[];
  totalHeightMm: number;
  overflow: boolean;
  shapingVersion: number;
  fontFamilyId: string;
  fontMissing: boolean;
  substitutedChars?: string[];
  missingChars?: string[];
}

export interface RecentProjectEntry {
  path: string;
  title: string;
  lastOpenedIso: string;
  spreadCount?: number;
  coverUrl?: string;
  pageWidthMm?: number;
  pageHeightMm?: number;
}

export interface RecoverySlotEntry {
  id: string;
  path: string;
  timestampIso: string;
  spreadCount: number;
  sizeBytes: number;
  isLatest: boolean;
  readable: boolean;
  projectPath: string | null;
  projectName: string | null;
  projectSaveGeneration: number | null;
  projectExists: boolean;
  projectSavedSinceSlot: boolean;
}

export interface RecoveryBundle {
  album: AlbumDocument;
  photoAssets: PhotoAssetEntry[];
  culling: CullingEntry[];
  context: { projectPath: string | null; projectName: string | null; projectSaveGeneration: number | null };
}

export interface ReadAssetRef {
  photoId: string;
  absolutePath: string;
}

export interface PendingReadRoots {
  folders: { path: string; photoCount: number; grantable: boolean }[];
  photoIds: string[];
  /** Photos whose folder is gone: missing, not waiting for permission. */
  missingPhotoIds?: string[];
  prompted: boolean;
  canPrompt: boolean;
}

export type RootSource = 'dialog' | 'drag_drop' | 'finder_open' | 'approval' | 'relink' | 'collect';

export interface RootRecord {
  version: number;
  projectId: string;
  prompted: boolean;
  roots: { path: string; source: RootSource; grantedAtIso: string }[];
}

export interface LockWarning {
  path: string;
  reason: string;
}

export interface SnapshotMeta {
  id: string;
  label: string;
  createdAtIso: string;
}

export interface PhotoAssetEntry {
  id: string;
  sourceFolderId: string;
  absolutePath: string;
  fileName: string;
  fileExtension: string;
  fileSizeBytes: number;
  modifiedAtUnix: number;
  fastFingerprint: string;
  widthPx: number | null;
  heightPx: number | null;
  exifOrientation: number | null;
  aspectRatio: number | null;
  orientationClass: string | null;
  isMissing: boolean;
  [field: string]: unknown;
}

export interface CullingEntry {
  photoId: string;
  rating: number | null;
  flag: string | null;
  ratingSource: string | null;
  labelSource: string | null;
  updatedAtIso: string;
  [field: string]: unknown;
}

export interface AlbumPreset {
  id: string;
  name: string;
  pageWidthMm: number;
  pageHeightMm: number;
  pageCount: number;
  bleed: JsonObject;
  safeArea: JsonObject;
  gutterMm: number;
}

/** The part of the menu state that changed since the last push. */
export interface MenuStateDelta {
  enabled?: Record<string, boolean>;
  checked?: Record<string, boolean>;
  /** Items whose screen is not there yet; the shell gives them the "not yet" tooltip. */
  notYet?: Record<string, boolean>;
  textFocus?: boolean | null;
  recent?: string[] | null;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** Window operations act on the calling window unless a label names another. */
type WindowArgs = { label?: string };

type Call<Args, Reply> = { args: Args; reply: Reply };
type None = Record<string, never>;

export type CullStrictness = 'strict' | 'balanced' | 'lenient';
export type CullLevel = 'keep' | 'review' | 'reject';
export type CullColorLabel = 'red' | 'yellow' | 'green' | 'blue' | 'purple';
export type CullFaceMark = 'ok' | 'warn' | 'bad' | 'unjudged' | 'unmeasured';

export interface CullSettings {
  strictness: CullStrictness;
  seriesDist: number;
}

export interface CullMark {
  level?: CullLevel | null;
  rating?: number;
  label?: CullColorLabel | null;
  edit?: boolean | null;
  surplus?: boolean;
}

export interface CullRawFolder {
  name: string;
  raws: number;
}

export interface CullOpenedFrame {
  index: number;
  name: string;
  hasRaw: boolean;
  hasJpeg: boolean;
}

export interface CullOpened {
  generation: number;
  key: string;
  folderName: string;
  frames: CullOpenedFrame[];
  measured: number;
  settings: CullSettings;
  marks: Record<string, CullMark>;
  reviewed: string[];
  reviewSeconds: number;
  rawFolder: CullRawFolder | null;
  remeasuring: boolean;
}

export interface CullProgress {
  done: number;
  total: number;
  shown: boolean;
}

export interface CullFaceResult {
  rect: { x: number; y: number; width: number; height: number };
  eyes: CullFaceMark;
  sharpness: CullFaceMark;
  mouth: CullFaceMark;
  eyeCenter: [number, number] | null;
}

export interface CullFrameResult {
  index: number;
  level: CullLevel;
  reasons: string[];
  needsEdit: boolean;
  series: number;
  seriesSize: number;
  seriesBest: boolean;
  rank: number;
  tier: number;
  sharpnessUnread: boolean;
  cameraJpegUnreadable: boolean;
  risks: { face: number; kind: 'eyesHalf' | 'eyesSoft' | 'mouth' }[];
  hints: { face: number; kind: 'eyesDown' | 'blink' }[];
  captureTime: number | null;
  width: number;
  height: number;
  faces: CullFaceResult[];
}

export interface CullDecisionEvent {
  atMs: number;
  action: string;
  value?: number | null;
  view?: string | null;
  frames: { name: string; candidate?: boolean }[];
}

export interface CullShotInfo {
  focalMm: number | null;
  fNumber: number | null;
  exposureSeconds: number | null;
  iso: number | null;
  camera: string | null;
  lens: string | null;
  /** The frame's own size as the camera recorded it, upright; null when its files do not tell. */
  widthPx: number | null;
  heightPx: number | null;
}

export interface CullLearned {
  blur: number;
  eyes: number;
  exposure: number;
  /** Training examples kept, and the shoots they and the steps come from. */
  examples: number;
  shoots: number;
}

export interface CullRecentSession {
  key: string;
  folderName: string;
  frames: number;
  measured: number;
  reviewed: number;
  picked: number;
  rejected: number | null;
  edit: number | null;
  remaining: number | null;
  exportedMs: number | null;
  reviewSeconds: number;
  openedMs: number;
  available: boolean;
  cover: string | null;
}

/** One entry of the delivery register, with its items in position order. */
export interface DeliveryPackage {
  code: string;
  kind: 'album' | 'selection';
  formatVersion: number;
  packageId: string;
  albumId: string | null;
  shootKey: string | null;
  title: string;
  createdAtIso: string;
  items: { position: number; itemId: string; fingerprint: string | null; photoIds: string[] }[];
}

/** A client's note kept in the saved project. */
export interface ClientNoteRow {
  id: string;
  spreadId: string;
  elementId?: string | null;
  kind: 'note' | 'approved' | 'changes';
  text: string;
  photoIndex?: number | null;
  packageId: string;
  createdAtIso: string;
  resolved: boolean;
  request?: 'replace' | 'general' | 'edit' | null;
  oldVersion?: boolean;
}

/** This session's figures for the diagnostic package; a missing field counts as 0. */
export interface DiagnosticsRuntimeStats {
  rssMemoryMb?: number;
  cachedThumbnails?: number;
  thumbnailCacheMb?: number;
  analysisCacheMb?: number;
  lastScanMs?: number;
  photosPerSecond?: number;
}

export interface DiagnosticsSystemInfo {
  appVersion: string;
  osVersion: string;
  arch: string;
  cpuCores: number;
  memoryGb: number;
}

export interface DiagnosticsFile {
  name: string;
  bytes: number;
}

export interface DiagnosticsPreview {
  system: DiagnosticsSystemInfo;
  files: DiagnosticsFile[];
  logEntries: number;
}

export interface DiagnosticsExport {
  path: string;
  bytes: number;
  files: DiagnosticsFile[];
  logEntries: number;
}

/** One frame of a cull output request. */
export interface CullOutputFrame {
  index: number;
  name?: string | null;
  metadata?: boolean;
  label?: 'red' | 'yellow' | 'green' | 'blue' | 'purple' | null;
  rating?: number;
  deliver?: boolean;
  edit?: boolean;
}

export interface CullOutputQuality {
  source?: 'embedded' | 'develop' | 'raw';
  edge?: number | null;
  jpeg?: number;
}

export interface CullOutputRequest {
  frames: CullOutputFrame[];
  xmp: boolean;
  finderTags: boolean;
  selectionFolder?: string | null;
  deliveryFolder?: string | null;
  quality?: CullOutputQuality;
  editFolder?: string | null;
  editRawOnly?: boolean;
  record?: JsonValue;
  editNotes?: string | null;
  editNotesName?: string | null;
  client?: { keyword: string; notes?: Record<string, string> } | null;
  removeGps?: boolean;
  editOtherShot?: boolean;
}

/** Sent on `onProgress` while a cull output runs; steps without frames are left out. */
export interface CullOutputProgress {
  steps: string[];
  step: string;
  done: number;
  total: number;
}

export interface CullOutputReport {
  xmpWritten: number;
  xmpMerged: number;
  xmpNoRaw: number;
  tagged: number;
  delivered: number;
  deliveredFromRaw: number;
  deliveryMissing: string[];
  developed: number;
  rawCopied: number;
  selected: number;
  selectionMissing: string[];
  editCopied: number;
  editJpegOnly: string[];
  editLeftOut: string[];
  editOtherFile: string[];
  editOtherShot: string[];
  editFromRawFolder: number;
  clientXmp: number;
  skippedExisting: number;
  renamed: string[];
  jpegFromRaw: string[];
  notInShoot: string[];
  failed: string[];
  stopped: boolean;
  diskFull: boolean;
  notesWritten: boolean;
}

export interface CullEditCheck {
  raw: number;
  noRaw: string[];
  otherShot: string[];
  existing: number;
}

export interface SelectionReplyPart {
  part: number;
  names: string[];
  note?: string | null;
}

export interface OfflinePicks {
  picks: { name: string; sentAt: number; setId: string }[];
  notes: { code: string; note: string; sentAt: number }[];
}

export interface SelectionPackageInfo {
  package: DeliveryPackage;
  section: {
    code: string;
    setId: string;
    section: number;
    sections: number;
    firstNumber: number;
    lastNumber: number;
    limit: number | null;
  } | null;
  sameShoot: boolean;
  folderName: string | null;
  namesMatch: boolean;
}

export interface UpdateCheck {
  checked: boolean;
  currentVersion: string;
  version: string | null;
  notes: string | null;
}

export interface DownloadProgress {
  downloaded: number;
  total: number | null;
}

/** The arguments of a selection-file estimate or export. */
export interface SelectionRequest {
  frames: number[];
  recommended?: number[];
  options: {
    title: string;
    note: string | null;
    limit: number | null;
    pin: string | null;
    locale: string;
    longEdgePx: 800 | 1024 | 1280;
    imageFormat: 'webp' | 'jpeg';
    studioName: string | null;
    studioLogoPath: string | null;
    studioEmail: string | null;
    studioWhatsapp: string | null;
  };
  watermark?: JsonObject | null;
  logoWatermark?: { imagePath: string; opacity: number; scale: number; position: string } | null;
}

export interface SelectionEstimate {
  frames: number;
  bytesPerFrame: number;
  totalBytes: number;
  sections: number;
  onlineSuggested: boolean;
}

export interface SelectionExportFile {
  path: string;
  bytes: number;
  label: string;
  section: number;
  sections: number;
  first: number;
  last: number;
}

export interface SelectionExportSummary {
  files: SelectionExportFile[];
  frames: number;
  skipped: { name: string; why: { reason: 'smallPreview' | 'noPreview' | 'unreadable'; longEdge?: number } }[];
  elapsedMs: number;
  watermarked: boolean;
}

export interface Commands {
  log_diagnostic: Call<{ level: 'error' | 'warn' | 'info'; source: string; message: string }, null>;
  /** The installed version and whether an automatic update check is due. */
  get_updater_settings: Call<None, { currentVersion: string; checkDue: boolean; intervalSeconds: number; lastCheckAtIso: string | null }>;
  /** Asks the update feed (or, when automatic, only once a check is due). */
  check_for_update: Call<{ automatic: boolean }, UpdateCheck>;
  /** Downloads, verifies and installs the offered update; progress records over the channel. */
  install_update: Call<{ progress: ChannelArgument }, { restarting: boolean }>;
  /** Stops a running update download. */
  cancel_update_download: Call<None, null>;
  /** Builds the sample project afresh in the data folder. */
  get_sample_project: Call<None, { projectPath: string; folderPath: string; photoCount: number; created: boolean }>;
  /** The help site's base address, the support mailbox and the program's version. */
  get_help_config: Call<None, { helpBase: string; supportAddress: string; appVersion: string }>;
  open_help_page: Call<{ url: string }, null>;
  /** Opens a mail to support with the subject and body; serves translation reports and support mail. */
  report_translation: Call<{ subject: string; body: string }, null>;
  preview_diagnostics: Call<{ runtime?: DiagnosticsRuntimeStats | null }, DiagnosticsPreview>;
  export_diagnostics_bundle: Call<{ path: string; runtime?: DiagnosticsRuntimeStats | null }, DiagnosticsExport>;

  add_recent_project: Call<
    {
      path: string;
      title: string;
      spreadCount?: number | null;
      coverUrl?: string | null;
      pageWidthMm?: number | null;
      pageHeightMm?: number | null;
    },
    null
  >;
  begin_new_document: Call<{ folders: string[] }, RootRecord>;
  dismiss_read_roots: Call<{ projectPath: string }, null>;
  existing_output_names: Call<{ directory: string; names: string[] }, string[]>;
  grant_read_roots: Call<{ projectPath: string; roots: string[]; source?: RootSource }, RootRecord>;
  grant_session_read_roots: Call<{ roots: string[]; assets: ReadAssetRef[] }, RootRecord>;
  list_read_roots: Call<{ projectPath: string }, string[]>;
  list_recent_projects: Call<None, RecentProjectEntry[]>;
  pending_read_assets: Call<{ assets: ReadAssetRef[] }, PendingReadRoots>;
  pending_read_folders: Call<{ projectPath: string }, PendingReadRoots>;
  prepare_output_subfolder: Call<{ directory: string; base: string; names: string[] }, string>;
  project_file_exists: Call<{ path: string }, boolean>;
  project_lock_warning: Call<None, LockWarning | null>;
  release_project_lock: Call<None, null>;
  remove_recent_project: Call<{ path: string }, null>;
  reveal_in_finder: Call<{ path: string }, null>;

  check_missing_files: Call<{ path: string }, string[]>;
  create_snapshot: Call<{ path: string; label: string; album?: AlbumDocument }, SnapshotMeta>;
  delete_snapshot: Call<{ path: string; snapshotId: string }, null>;
  duplicate_project: Call<{ src: string; dest: string }, null>;
  list_photo_culling: Call<{ path: string }, CullingEntry[]>;
  list_project_photo_assets: Call<{ path: string }, PhotoAssetEntry[]>;
  list_snapshots: Call<{ path: string }, SnapshotMeta[]>;
  open_project: Call<{ path: string }, AlbumDocument>;
  preview_relink: Call<{ path: string; oldRoot: string; newRoot: string }, { total: number; found: number; notFound: string[] }>;
  project_photo_asset_status: Call<{ path: string }, { assetCount: number; missingCount: number }>;
  project_save_generation: Call<{ path: string }, number>;
  project_saved_at: Call<{ path: string }, string>;
  relink_folder: Call<
    { path: string; oldRoot: string; newRoot: string },
    { updated: number; missing: number; ambiguous: string[]; cancelled?: boolean }
  >;
  remove_photo_asset: Call<{ projectPathArg: string; photoIds: string[] }, number>;
  replace_project: Call<{ path: string; album: AlbumDocument; beforeLabel: string }, number>;
  restore_snapshot: Call<{ path: string; snapshotId: string; current?: AlbumDocument; beforeLabel?: string }, AlbumDocument>;
  save_project: Call<{ path: string; album: AlbumDocument }, number>;
  save_project_as: Call<{ path: string; album: AlbumDocument; sourceGeneration?: number }, number>;
  save_project_copy: Call<{ path: string; album: AlbumDocument }, number>;
  sync_photo_assets: Call<{ projectPathArg: string; assets: JsonObject[] }, { synced: number; folders: number }>;
  upsert_photo_culling: Call<{ path: string; entries: JsonObject[] }, null>;

  clear_recovery: Call<{ slotId?: string }, null>;
  clear_recovery_for_project: Call<{ projectPath: string }, number>;
  clear_recovery_slot: Call<{ slotId: string }, null>;
  is_recovery_available: Call<None, boolean>;
  list_recovery_slots: Call<None, RecoverySlotEntry[]>;
  read_recovery: Call<None, AlbumDocument | null>;
  read_recovery_slot: Call<{ slotId: string }, AlbumDocument | null>;
  read_recovery_slot_bundle: Call<{ slotId: string }, RecoveryBundle | null>;
  write_recovery: Call<
    {
      request: {
        album: AlbumDocument;
        projectPath?: string;
        projectName?: string;
        projectSaveGeneration?: number;
        photoAssets?: JsonObject[];
        culling?: JsonObject[];
      };
    },
    null
  >;

  create_album: Call<{ settings: JsonObject }, AlbumDocument>;
  get_default_album: Call<None, AlbumDocument>;
  list_album_presets: Call<None, AlbumPreset[]>;
  read_album_template: Call<{ path: string }, string>;
  save_album_presets: Call<{ presets: AlbumPreset[] }, AlbumPreset[]>;
  save_album_template: Call<{ path: string; contents: string }, null>;

  list_available_fonts: Call<None, FontInfo[]>;
  list_system_fonts: Call<None, FontInfo[]>;
  /** Replies the face's bytes in padded Base64. */
  system_font_face_data: Call<{ fontFamilyId: string; bold: boolean; preview: boolean }, string>;
  shape_text_cmd: Call<{ content: string; style: TextStyleMm; boxWidthMm: number; boxHeightMm: number; language?: string }, ShapedTextMm>;
  measure_text_cmd: Call<
    { content: string; style: TextStyleMm; language?: string },
    { lineCount: number; totalHeightMm: number; maxLineWidthMm: number }
  >;

  import_icc_profile: Call<{ path: string }, IccProfileInfo>;
  list_icc_profiles: Call<None, IccProfileInfo[]>;
  remove_icc_profile: Call<{ sha256: string }, null>;
  /** The built-in and the imported lab profiles, sorted by id. */
  list_lab_profiles: Call<None, LabProfile[]>;
  list_available_lab_profiles: Call<None, LabProfile[]>;
  /** null when the profile passes every check, else "lab_profile_invalid: ...". */
  validate_lab_profile: Call<{ profile: LabProfile }, null>;
  import_lab_profile: Call<{ path: string }, LabProfile>;
  remove_lab_profile: Call<{ id: string }, null>;
  /** The carried catalog first, then the installed ones, then the custom one. */
  list_lab_catalogs: Call<None, CatalogSummary[]>;
  /** The whole catalog document, every key present. */
  get_lab_catalog: Call<{ catalogId: string }, JsonObject>;
  remove_lab_catalog: Call<{ catalogId: string }, null>;
  resolve_lab_selection: Call<{ selection: LabSelection }, JsonObject>;
  compute_spine: Call<{ rule: JsonObject; sheetCaliperMm: number; pageCount: number }, { spineMm: number }>;
  /** A signed envelope (.albumlab) or an older lab-profile file (.json). */
  import_lab_catalog: Call<{ path: string }, CatalogSummary>;
  run_preflight: Call<
    {
      album: AlbumDocument;
      projectPath?: string | null;
      assets?: JsonObject[] | null;
      labProfile?: LabProfile | null;
      labSelection?: LabSelection | null;
    },
    PreflightResult
  >;
  acknowledge_preflight_issue: Call<
    { projectPath: string; spreadId: string; elementId: string; issueCode: string; acknowledgedBy?: string },
    PreflightAcknowledgment
  >;
  list_preflight_acknowledgments: Call<{ projectPath: string }, PreflightAcknowledgment[]>;
  /** Progress records go over `progress`; a cancel ends it with "cancelled": true. */
  collect_assets: Call<
    {
      album: AlbumDocument;
      destinationDir: string;
      progress: ChannelArgument;
      projectPath?: string | null;
      assets?: JsonObject[] | null;
    },
    CollectSummary
  >;
  collect_project: Call<
    {
      projectPath: string;
      targetDir: string;
      options: { includeAnalysis?: boolean; includeSnapshots?: boolean; dryRun?: boolean };
      progress: ChannelArgument;
    },
    CollectResult
  >;
  cancel_collect: Call<None, null>;
  /** Renders or finds the soft proof; the pictures load from album-asset://localhost/proof/<key>. */
  render_proof: Call<{ request: JsonObject | JsonValue[] }, ProofResult>;
  cancel_proof: Call<None, null>;
  /** Writes the album's print PDF; progress records arrive on the channel. */
  export_pdf: Call<
    {
      album: AlbumDocument;
      path: string;
      options: JsonObject | JsonValue[];
      scope?: JsonObject | null;
      progress: ChannelArgument;
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
      color?: JsonObject | null;
    },
    PdfExportSummary
  >;
  /** Writes one spread, bleed included, as a JPEG file. */
  export_spread_jpeg: Call<
    {
      album: AlbumDocument;
      spreadIndex: number;
      path: string;
      options: JsonObject | JsonValue[];
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
      color?: JsonObject | null;
    },
    JpegFileSummary
  >;
  /** Writes one page of a spread as a JPEG file. */
  export_page_jpeg: Call<
    {
      album: AlbumDocument;
      spreadIndex: number;
      side: 'left' | 'right';
      path: string;
      options: JsonObject | JsonValue[];
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
      color?: JsonObject | null;
    },
    JpegFileSummary
  >;
  /** Writes every spread of the scope into the folder; progress records arrive on the channel. */
  export_all_spreads_jpeg: Call<
    {
      album: AlbumDocument;
      outputDir: string;
      options: JsonObject | JsonValue[];
      scope?: JsonObject | null;
      progress: ChannelArgument;
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
      color?: JsonObject | null;
      fileNameTemplate?: string | null;
    },
    ExportSummary
  >;
  /** Writes the cover as a one-page print PDF. */
  export_cover_pdf: Call<
    {
      album: AlbumDocument;
      path: string;
      options: JsonObject | JsonValue[];
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
      color?: JsonObject | null;
    },
    PdfExportSummary
  >;
  /** A lab's cover template as a PNG data address for the cover editor's overlay (never exported). */
  load_cover_template: Call<{ path: string }, LoadedCoverTemplate>;
  /** Writes the cover as a JPEG file. */
  export_cover_jpeg: Call<
    {
      album: AlbumDocument;
      path: string;
      options: JsonObject | JsonValue[];
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
      color?: JsonObject | null;
    },
    JpegFileSummary
  >;
  /** Writes one layered PSD file per spread of the scope; progress records arrive on the channel. */
  export_psd: Call<
    {
      album: AlbumDocument;
      outputDir: string;
      options: JsonObject | JsonValue[];
      scope?: JsonObject | null;
      progress: ChannelArgument;
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
      fileNameTemplate?: string | null;
    },
    ExportSummary
  >;
  /** Writes the cover as one layered PSD file. */
  export_cover_psd: Call<
    {
      album: AlbumDocument;
      path: string;
      options: JsonObject | JsonValue[];
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
    },
    PsdFileSummary
  >;
  /** Stops every export and collect running now. */
  cancel_export: Call<None, null>;

  get_preferences: Call<None, PreferencesPayload>;
  /** Replies the document as stored. */
  set_preferences: Call<{ preferences: PreferencesDocument }, PreferencesDocument>;
  reset_preferences: Call<None, PreferencesDocument>;
  get_onboarding_state: Call<None, OnboardingState>;
  mark_onboarding_completed: Call<None, OnboardingState>;

  has_pending_opened_project: Call<None, boolean>;
  take_opened_paths: Call<None, string[]>;
  set_app_dirty: Call<{ dirty: boolean }, null>;
  splash_progress: Call<{ phase: number; percent: number }, null>;
  /** Replies the milliseconds the card has been shown. */
  splash_ready: Call<None, number>;
  complete_splash: Call<None, null>;
  sync_menu_state: Call<{ state: MenuStateDelta }, null>;
  sync_menu_language: Call<{ language: string }, null>;
  confirm_close: Call<None, null>;
  get_dropped_paths: Call<None, string[]>;

  /** Starts the one live-sync session (replacing any); its events arrive on `onEvent`. */
  start_live_sync: Call<{ assets: WatchedAsset[]; onEvent: ChannelArgument }, { sessionId: number }>;
  update_live_sync_assets: Call<{ sessionId: number; assets: WatchedAsset[] }, null>;
  /** Once it replies, the session sends nothing more. */
  stop_live_sync: Call<{ sessionId: number }, null>;
  /** The revisions of the photos whose files changed, by photo id. */
  reconcile_assets: Call<{ assets: WatchedAsset[] }, AssetRevision[]>;
  detect_installed_editors: Call<None, DetectedEditor[]>;
  /** Checks a desktop entry picked by hand; errors "path_not_allowed: ..." or "external_editor.not_found". */
  inspect_app_bundle: Call<{ appPath: string }, { appPath: string; bundleId: string; displayName: string }>;
  /** Errors: "external_editor.invalid_path", "external_editor.not_found", "external_editor.launch_failed". */
  open_in_external_editor: Call<{ absolutePath: string; appPathOverride?: string | null }, null>;
  /** Writes a 16-bit TIFF copy beside the project and replies its library record. */
  create_edited_copy: Call<{ sourcePath: string }, PhotoAsset>;

  /** Replies the scan id; the scan's events arrive on `onEvent`. Errors are `AppError` objects. */
  start_folder_scan: Call<{ folderPath: string; onEvent: ChannelArgument }, number>;
  /** Adds files and folders (not their subfolders) to the library; replies the scan id. */
  start_paths_import: Call<{ paths: string[]; onEvent: ChannelArgument }, number>;
  /** True when a scan has been started in this run (its flag is then set). */
  cancel_active_scan: Call<None, boolean>;
  get_runtime_diagnostics: Call<None, RuntimeDiagnostics>;
  /** Empties the thumbnail cache; replies the figures afterwards. */
  clear_thumbnail_cache: Call<None, RuntimeDiagnostics>;
  /** Without `limitMb` the settings' cache limit applies. */
  prune_thumbnail_cache: Call<{ pinnedFingerprints: string[]; limitMb?: number | null }, PruneReport>;

  /** Progress records go over `progress`; errors are "code: text". */
  analyze_photos: Call<AnalysisRunArgs, AnalysisSummary>;
  scan_detailed_faces: Call<AnalysisRunArgs, DetailScanSummary>;
  get_photo_analysis: Call<{ photoId: string }, PhotoAnalysis | null>;
  get_cached_analysis_ids: Call<{ photoIds: string[] }, string[]>;
  /** Stops every running analysis and the current detailed scan. */
  cancel_analysis: Call<None, null>;
  cancel_detail_scan: Call<None, null>;
  /** Without `limitMb` the settings' analysis cache limit applies. */
  prune_analysis_cache: Call<{ limitMb?: number | null }, AnalysisEvictionReport>;
  /** The analyses' total size in bytes. */
  analysis_cache_size: Call<None, number>;
  /** Replies how many analyses were removed. */
  clear_analysis_cache: Call<None, number>;

  /** Culling sessions; errors are plain texts ("no culling session", "culling session changed", ...). */
  cull_open_folder: Call<{ folder: string }, CullOpened>;
  cull_open_recent: Call<{ key: string }, CullOpened>;
  cull_close: Call<None, null>;
  cull_cancel: Call<None, null>;
  cull_focus: Call<{ generation: number; active: number | null; wanted: number[] }, null>;
  /** Progress records go over `onProgress`. */
  cull_analyze: Call<{ settings: CullSettings; onProgress: ChannelArgument }, CullFrameResult[]>;
  cull_decide: Call<{ settings: CullSettings }, CullFrameResult[]>;
  cull_save_marks: Call<
    {
      settings: CullSettings;
      marks: Record<string, CullMark>;
      reviewed?: string[] | null;
      reviewSeconds?: number | null;
      events?: CullDecisionEvent[] | null;
      generation?: number | null;
    },
    /** Null when all was saved; the warnings name what was not although the marks were. */
    null | { warnings: string[] }
  >;
  /** Replies the session indices of the suggested frames, ascending. */
  cull_suggest: Call<{ marks: Record<string, CullMark>; reviewed?: string[] | null }, number[]>;
  cull_shot_info: Call<{ generation: number; index: number }, CullShotInfo>;
  cull_set_raw_folder: Call<{ folder: string | null }, CullRawFolder | null>;
  cull_learned: Call<None, CullLearned>;
  cull_reset_learned: Call<None, null>;
  cull_recent: Call<None, CullRecentSession[]>;
  cull_forget_recent: Call<{ key: string }, null>;
  cull_reveal_recent: Call<{ key: string }, null>;
  cull_delete_record: Call<{ key: string }, null>;
  photo_histogram_sample: Call<{ photoId: string; assets?: JsonObject[] | null }, HistogramSample>;
  quick_adjust_auto: Call<{ photoId: string; assets?: JsonObject[] | null }, QuickAdjustAutoReply>;
  /** At most 500 photos; the first photo that cannot be sampled fails the call. */
  quick_adjust_match: Call<{ target: MatchInput; photos: MatchInput[]; assets?: JsonObject[] | null }, QuickAdjustMatchEntry[]>;
  straighten_auto: Call<{ photoId: string; flipH: boolean; flipV: boolean; assets?: JsonObject[] | null }, StraightenOutcome>;
  lookup_delivery_package: Call<{ path: string; code: string }, DeliveryPackage | null>;
  import_client_notes: Call<{ path: string; notes: ClientNoteRow[] }, { inserted: number; total: number }>;
  list_client_notes: Call<{ path: string }, ClientNoteRow[]>;
  set_client_note_resolved: Call<{ path: string; id: string; resolved: boolean }, boolean>;
  /** One run at a time; a second start while one runs is refused with "output-running: ...". */
  cull_write_output: Call<{ request: CullOutputRequest; onProgress: ChannelArgument }, CullOutputReport>;
  cull_stop_output: Call<None, null>;
  cull_output_options: Call<None, JsonValue>;
  cull_save_output_options: Call<{ options: JsonValue }, null>;
  cull_output_written: Call<None, JsonValue>;
  cull_output_sample: Call<{ index: number }, [number, number] | null>;
  cull_check_edit_copy: Call<{ indices: number[]; editFolder?: string | null }, CullEditCheck>;
  cull_selection_package: Call<{ code: string }, SelectionPackageInfo | null>;
  cull_store_selection_reply: Call<
    { request: { code: string; parts: number; received: SelectionReplyPart[] } },
    'new' | 'same' | 'replaced' | 'added'
  >;
  cull_adopt_selection_file: Call<{ code: string }, null>;
  cull_offline_picks: Call<{ key: string }, OfflinePicks>;
  /** Replies once the gallery exists; its copies keep going up on `onProgress` up to "finished". */
  gallery_create: Call<{ request: GalleryCreateRequest; onProgress: ChannelArgument }, GalleryOutcome>;
  gallery_cancel: Call<None, null>;
  gallery_config: Call<None, GalleryConfig>;
  gallery_share: Call<{ kind: GalleryShareKind; text: string; subject?: string | null }, string>;
  gallery_qr: Call<{ id: string }, GalleryQr>;
  gallery_list: Call<None, GalleryRecord[]>;
  gallery_get: Call<{ id: string }, GalleryRecord>;
  gallery_mark_applied: Call<
    { id: string; kind: 'selection' | 'approval'; hash: string; copied?: number | null; missing?: number | null },
    GalleryRecord
  >;
  gallery_action: Call<{ id: string; action: GalleryAction }, GalleryRecord>;
  /** The upload goes on after the reply; its records arrive on `onProgress` up to "finished". */
  gallery_resume: Call<{ id: string; onProgress: ChannelArgument }, GalleryRecord>;
  gallery_refresh: Call<{ id: string }, { record: GalleryRecord; newResult: boolean }>;
  gallery_remove: Call<{ id: string }, null>;
  gallery_cleanup: Call<None, number>;
  gallery_usage: Call<None, GalleryUsage | null>;
  /** Opens a web or mail address with the desktop's opener and waits for its verdict. */
  open_address: Call<{ address: string }, null>;
  /** Builds the album's proof package, registers its code in the saved project and writes the file. */
  export_proof_package: Call<
    {
      album: AlbumDocument;
      path: string;
      options: ProofPackageOptions;
      progress: string;
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
    },
    ProofPackageSummary
  >;
  /** Sizes of the package in both picture formats, from a few sampled spreads. */
  estimate_proof_package: Call<
    { album: AlbumDocument; options: ProofPackageOptions; projectPath?: string | null; assets?: (JsonObject | JsonValue[])[] | null },
    { webpBytes: number; jpegBytes: number }
  >;
  /** False on this system (no share picker): the interface shows the file in the file manager. */
  share_proof_package: Call<
    { path: string; anchor?: { x: number; y: number; width: number; height: number } | [number, number, number, number] | null },
    boolean
  >;
  /** The text of a client's reply file (.albumproof, or .json holding a proof reply). */
  read_proof_file: Call<{ path: string }, string>;
  /** Fingerprints of what each spread (and the cover) draws, by spread id and "cover". */
  delivery_fingerprints: Call<{ album: AlbumDocument }, Record<string, string>>;
  /** Writes the album's carousel slides, stories or mock-ups into "<album slug>_share" in the folder. */
  export_social: Call<
    {
      album: AlbumDocument;
      outputDir: string;
      options: SocialOptions;
      scope?: JsonObject | null;
      progress: ChannelArgument;
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
    },
    SocialSummary
  >;
  /** The first item's images, small, as keys of the album-asset path share/<key>. */
  render_social_preview: Call<
    {
      album: AlbumDocument;
      options: SocialOptions;
      scope?: JsonObject | null;
      projectPath?: string | null;
      assets?: (JsonObject | JsonValue[])[] | null;
    },
    { keys: string[]; warnings: string[] }
  >;
  /** A gallery made from a culling session: the pictures that can be shown and why others cannot. */
  gallery_pictures: Call<
    { id: string },
    {
      items: string[];
      missing: 'noShoot' | 'folderMissing' | 'recordGone' | 'folderUnreadable' | 'framesMissing' | null;
    }
  >;

  account_sign_in: Call<None, SignedIn>;
  /** Answered at once; stops a waiting sign-in. */
  account_sign_in_cancel: Call<None, null>;
  account_refresh: Call<None, AccountStatus>;
  account_sign_out: Call<None, AccountStatus>;
  account_status: Call<None, AccountStatus>;
  account_info: Call<None, AccountInfo>;
  /** The stored name, null when cleared. */
  account_rename: Call<{ name: string }, string | null>;
  account_delete: Call<None, AccountStatus>;
  account_accept_terms: Call<{ accepted: Acceptance[] }, null>;
  account_set_notice: Call<{ notice: AccountNotice | null }, AccountNotice | null>;
  /** Answered at once; the address is a path or address under the service's /yasal/. */
  account_open_legal: Call<{ url: string }, null>;
  account_server_check: Call<None, null>;

  t1_view: Call<None, T1View>;
  /** Asks the service at most once per UTC day. */
  t1_status: Call<None, T1View>;
  t1_answer: Call<{ share: boolean }, T1View>;
  t1_set_sharing: Call<{ on: boolean }, T1View>;
  t1_delete: Call<{ alsoOff: boolean }, T1View>;
  t1_preview: Call<None, T1Preview>;
  /** The upload run: every eligible finished shoot, part by part. */
  t1_tick: Call<None, T1View>;

  'plugin:dialog|open': Call<{ options: OpenDialogOptions }, string | string[] | null>;
  'plugin:dialog|save': Call<{ options: SaveDialogOptions }, string | null>;
  'plugin:event|listen': Call<{ event: string }, string>;
  'plugin:event|unlisten': Call<{ event: string }, null>;
  'plugin:window|is_fullscreen': Call<WindowArgs, boolean>;
  'plugin:window|start_dragging': Call<WindowArgs, null>;
  /** Size of an offline selection file from a few encoded sample frames. */
  cull_selection_estimate: Call<{ request: SelectionRequest }, SelectionEstimate>;
  /** Progress records ("encoded" per frame) go over `onProgress`; a stop replies "cancelled: ...". */
  cull_export_selection_file: Call<{ request: SelectionRequest; path: string; onProgress: ChannelArgument }, SelectionExportSummary>;
  cull_cancel_selection_file: Call<None, null>;
}

// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface PlannedCommands {}

export type AllCommands = Commands & PlannedCommands;
export type CommandName = keyof AllCommands;
export type CommandArgs<K extends CommandName> = AllCommands[K]['args'];
export type CommandReply<K extends CommandName> = AllCommands[K]['reply'];

/** The argument list of `invoke`: the arguments may be left out when the command takes none. */
export type ArgsParameter<K extends CommandName> =
  Record<string, never> extends CommandArgs<K> ? [args?: CommandArgs<K>] : [args: CommandArgs<K>];

export interface AccountStatus {
  state: 'active' | 'signed_out';
  accountName: string | null;
  notice: string | null;
}
export interface AccountRef {
  id: string;
  name: string | null;
  email: string | null;
}
export interface SignedIn {
  state: AccountStatus;
  account: AccountRef;
}
export interface TermsFile {
  lang: string;
  url: string;
  sha256: string;
}
export interface TermsDoc {
  doc: string;
  version: string;
  files: TermsFile[];
}
export type AccountNotice = { url: string } | { text: string };
export interface AccountInfo {
  id: string;
  name: string | null;
  email: string | null;
  status: string;
  usage: GalleryUsage | null;
  /** Absent when the service did not say; null when no notice is set. */
  notice?: AccountNotice | null;
  termsRequired: TermsDoc[];
}
export interface Acceptance {
  doc: string;
  version: string;
  sha256: string;
}

// The auto-flow store: the photographer's flow settings for the session, previews computed in
// the flow worker (the newest request wins, a preview is applied only while the document store
// still holds the album it started from), the commit of a whole flow as one undo step, and the
// in-album rebuilds (chapter regeneration and re-flow) that keep locked spreads in place.
import { create } from 'zustand';
import { t } from '../../i18n';
import { gridSlotImages, protectedPhotoIds, type Album } from '../../engine/album';
import type { PhotoAnalysis } from '../../engine/layout';
import { DEFAULT_SPREAD_RULE, pageStepNotice, spreadRefusalNotice, type SpreadCountRule } from '../../engine/album/spreadCount';
import { chapterRange } from '../../engine/album/chapters';
import {
  AutoFlowCancelledError,
  autoFlowViaWorker,
  chaptersFromChapterPlan,
  resolveChapterPlanTitles,
  DEFAULT_AUTO_FLOW_SETTINGS,
  planAutoFlow,
  reflowViaWorker,
  regenerateChapterViaWorker,
  segmentMoments,
  type AutoFlowProgress,
  type AutoFlowResult,
  type AutoFlowSettings,
  type FaceSafetyCounts,
  type FlowGutterSafety,
  type ChapterPlanEntry,
  type FlowPhoto,
  type FlowWarning,
  type FlowWorkerFactory,
} from '../../engine/flow';
import type { LibraryPhoto } from '../library/photos';
import type { MarkEntry } from '../library/cullingStore';
import { usePhotoLibrary } from '../library/libraryStore';
import { isInShell } from '../../bridge';
import { analyzePhotos, ensureAnalysis, useAnalyses } from '../analysis/analysisStore';
import { assetsFor } from '../analysis/quickAdjust';
import { projectStore } from '../project/projectStore';
import { applyAutoSpineCached } from './cover/coverLab';
import { photoAnalysis } from './photoSource';
import {
  beginHistoryTransaction,
  cancelHistoryTransaction,
  commitAlbumEdit,
  endHistoryTransaction,
  showNotice,
  undo,
  useAlbumDocument,
} from './documentStore';

export interface AutoFlowRequest {
  album: Album;
  photos: readonly FlowPhoto[];
  /** Faces and salient regions by photo id, where analysed: the crops of the layout follow them. */
  analyses?: Readonly<Record<string, PhotoAnalysis>>;
  chapterMarkers?: readonly string[];
  /** Chapters set in the dialog before the flow: they cut the photos, and become the album's chapters. */
  chapterPlan?: readonly ChapterPlanEntry[] | null;
  keptPhotoIds?: readonly string[];
  settings: AutoFlowSettings;
  spreadRule?: SpreadCountRule;
  workerFactory?: FlowWorkerFactory;
}

export interface FlowSummary {
  spreadCount: number;
  spreadsAdded: number;
  warnings: FlowWarning[];
  durationMs: number;
  unusedPhotoCount: number;
  placedPhotoCount: number;
  averagePhotosPerSpread: number;
  maxPhotosPerSpread: number;
  /** Of the unused photos: those that did not fit the spreads, and those outside the selection. */
  capacityPhotoCount?: number;
  unselectedPhotoCount?: number;
  eliminatedPhotoCount?: number;
  /** How the new frames keep the faces (absent in summaries of older runs). */
  faceSafety?: FaceSafetyCounts;
  /** Faces and subjects of the placed photos in the gutter (absent in summaries of older runs). */
  gutterSafety?: FlowGutterSafety;
}

export interface FlowPreview {
  album: Album;
  warnings: FlowWarning[];
  emptyIndices: number[];
  lastResult: FlowSummary;
}

type Status = 'idle' | 'completed' | 'cancelled' | 'error';

/** Fetching (loading) or computing (analyzing) the photo analyses a run needs; base = those already there. */
export interface AnalysisPrep {
  phase: 'idle' | 'loading' | 'analyzing';
  total: number;
  base: number;
}
type PreviewStatus = 'idle' | 'running' | 'ready' | 'error';
type ReflowStatus = 'idle' | 'running' | 'completed' | 'cancelled' | 'error';

export interface AutoFlowState {
  settings: AutoFlowSettings;
  isDialogOpen: boolean;
  analysisPrep: AnalysisPrep;
  status: Status;
  error: string | null;
  lastResult: FlowSummary | null;
  preview: FlowPreview | null;
  previewKey: string | null;
  previewStatus: PreviewStatus;
  previewError: string | null;
  progress: AutoFlowProgress | null;
  emptySpreadNotice: { indices: number[]; count: number } | null;
  /** The empty-spreads dialog shows its list. */
  reviewEmptySpreads: boolean;
  reflowTargetIndex: number | null;
  reflowStatus: ReflowStatus;
  lastReflow: FlowSummary | null;
}

const initial = (): AutoFlowState => ({
  settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, regionalDensity: {} },
  isDialogOpen: false,
  analysisPrep: { phase: 'idle', total: 0, base: 0 },
  status: 'idle',
  error: null,
  lastResult: null,
  preview: null,
  previewKey: null,
  previewStatus: 'idle',
  previewError: null,
  progress: null,
  emptySpreadNotice: null,
  reviewEmptySpreads: false,
  reflowTargetIndex: null,
  reflowStatus: 'idle',
  lastReflow: null,
});

export const useAutoFlow = create<AutoFlowState>(() => initial());
const get = () => useAutoFlow.getState();
const set = (partial: Partial<AutoFlowState>) => useAutoFlow.setState(partial);

// The running preview: its controller and the album object it started from.
let running: { controller: AbortController; album: Album; key: string } | null = null;
// Rebuild runs (re-flow, chapter regeneration) that `cancel` aborts.
const rebuilds = new Set<AbortController>();
let debounceTimer: ReturnType<typeof setTimeout> | null = null;

export const PREVIEW_DEBOUNCE_MS = 150;
const FIXED_COUNTS = [1, 2, 3, 4, 6] as const;

const density = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? Math.min(6, Math.max(1, Math.round(v))) : 4);

export function setTargetPhotosPerSpread(value: number): void {
  set({ settings: { ...get().settings, targetPhotosPerSpread: density(value), targetSpreadCount: null } });
}

export function setRegionalDensity(key: string, value: number): void {
  set({ settings: { ...get().settings, regionalDensity: { ...get().settings.regionalDensity, [key]: density(value) } } });
}

export function clearRegionalDensity(key: string): void {
  const next = { ...get().settings.regionalDensity };
  delete next[key];
  set({ settings: { ...get().settings, regionalDensity: next } });
}

export function setTargetSpreadCount(value: number | null): void {
  const count = value === null || !Number.isFinite(value) || value <= 0 ? null : Math.min(40, Math.max(1, Math.round(value)));
  set({ settings: { ...get().settings, targetSpreadCount: count } });
}

export function setTopPhotoCount(value: number | null): void {
  const count = value === null || !Number.isFinite(value) ? null : Math.max(1, Math.round(value));
  set({ settings: { ...get().settings, topPhotoCount: count } });
}

/** The fixed count: a value rounding to an allowed count is taken, else the nearest (the smaller on ties). */
export function setFixedPhotosPerSpread(value: number): void {
  const r = Number.isFinite(value) ? Math.round(value) : 2;
  let best: (typeof FIXED_COUNTS)[number] = FIXED_COUNTS[0];
  for (const c of FIXED_COUNTS) if (Math.abs(c - r) < Math.abs(best - r)) best = c;
  set({ settings: { ...get().settings, fixedPhotosPerSpread: best } });
}

export function updateSettings(
  partial: Partial<Pick<AutoFlowSettings, 'useSmartCrop' | 'photoCountMode' | 'spreadMode' | 'pacing' | 'seed'>>,
): void {
  set({ settings: { ...get().settings, ...partial } });
}

export function shuffleSeed(): void {
  const seed = get().settings.seed;
  set({ settings: { ...get().settings, seed: seed >= 2147483646 ? 1 : seed + 1 } });
}

export function resetSettings(): void {
  set({ settings: initial().settings });
}

/**
 * The flow photos of library records in capture order (photos without a capture time after the
 * timed ones, in arrival order): size from the pixel size, else the library's aspect ratio, else
 * 1.5; the rating (above 0 only) and the pick flag from the photographer's marks.
 */
export function libraryFlowPhotos(
  assets: readonly LibraryPhoto[],
  marks: ReadonlyMap<string, Pick<MarkEntry, 'rating' | 'flag'>> = new Map(),
): FlowPhoto[] {
  const timed = assets.map((asset, index) => ({ asset, index, at: asset.capturedAtIso ? Date.parse(asset.capturedAtIso) : NaN }));
  timed.sort(
    (a, b) => (Number.isNaN(a.at) ? 1 : 0) - (Number.isNaN(b.at) ? 1 : 0) || (Number.isNaN(a.at) ? 0 : a.at - b.at) || a.index - b.index,
  );
  return timed.map(({ asset }) => {
    const w = asset.widthPx ?? 0;
    const h = asset.heightPx ?? 0;
    const mark = marks.get(asset.id);
    const aspect = w > 0 && h > 0 ? w / h : asset.aspectRatio && asset.aspectRatio > 0 ? asset.aspectRatio : 1.5;
    return {
      id: asset.id,
      capturedAt: asset.capturedAtIso,
      aspectRatio: aspect,
      ...(w > 0 && h > 0 ? { widthPx: w, heightPx: h } : {}),
      ...(mark && mark.rating > 0 ? { rating: mark.rating } : {}),
      ...(mark?.flag === 'pick' ? { pick: true } : {}),
    };
  });
}

/** "version.detailVersion" of an analysis, empty without one: a new analysis makes a new request. */
function analysisVersion(analysis: PhotoAnalysis | undefined): string {
  if (!analysis) return '';
  const record = analysis as { analysisVersion?: unknown; detailScanVersion?: unknown };
  return `${String(record.analysisVersion ?? '')}.${String(record.detailScanVersion ?? '')}`;
}

/** The key of a request: two requests with the same key give the same result. */
export function requestKey(request: AutoFlowRequest): string {
  const { album } = request;
  return JSON.stringify([
    album.id,
    album.settings,
    album.spreads.map((s) => [s.id, s.locked === true, s.elements.length]),
    request.photos.map((p) => [
      p.id,
      p.capturedAt,
      p.rating ?? 0,
      p.isHero === true,
      p.pick === true,
      analysisVersion(request.analyses?.[p.id]),
    ]),
    request.settings,
    request.chapterMarkers ?? [],
    (request.chapterPlan ?? []).map((c) => [c.id, c.titleKey ?? c.title, c.startPhotoId, c.spreadCount ?? null]),
    request.spreadRule ?? null,
    request.keptPhotoIds ?? [],
  ]);
}

function summary(album: Album, result: AutoFlowResult, sourceIds: readonly string[]): FlowSummary {
  const counts = album.spreads.map((s) => gridSlotImages(s).filter((e) => typeof e.photoId === 'string' && e.photoId !== '').length);
  const placed = new Set(album.spreads.flatMap((s) => gridSlotImages(s).map((e) => e.photoId)));
  const placedCount = sourceIds.filter((id) => placed.has(id)).length;
  const filled = counts.filter((n) => n > 0);
  return {
    spreadCount: album.spreads.length,
    spreadsAdded: result.spreadsAdded,
    warnings: result.warnings,
    durationMs: result.durationMs,
    unusedPhotoCount: sourceIds.length - placedCount,
    placedPhotoCount: placedCount,
    averagePhotosPerSpread: filled.length ? filled.reduce((a, b) => a + b, 0) / filled.length : 0,
    maxPhotosPerSpread: Math.max(0, ...counts),
    faceSafety: result.faceSafety,
    gutterSafety: result.gutterSafety,
  };
}

/**
 * The analyses of a request's photos: those it brings, completed by those the interface already
 * holds for the others (`ensureAnalyses` fetches and computes them before a run).
 */
export function analysesFor(
  photoIds: readonly string[],
  given: Readonly<Record<string, PhotoAnalysis>> | undefined,
): Record<string, PhotoAnalysis> {
  const out: Record<string, PhotoAnalysis> = { ...(given ?? {}) };
  for (const id of photoIds) {
    if (out[id]) continue;
    const held = photoAnalysis(id) ?? (useAnalyses.getState().analyses[id] as PhotoAnalysis | undefined);
    if (held) out[id] = held;
  }
  return out;
}

/** One run: plan in the page, lay out in the worker. */
export async function runAutoFlowPipeline(input: AutoFlowRequest, signal: AbortSignal): Promise<FlowPreview> {
  const request = {
    ...input,
    analyses: analysesFor(
      input.photos.map((p) => p.id),
      input.analyses,
    ),
  };
  const rule = request.spreadRule ?? DEFAULT_SPREAD_RULE;
  const plan = planAutoFlow({ ...request, spreadRule: rule });
  if (plan.reason) throw new Error(plan.reason);
  if (signal.aborted) throw new AutoFlowCancelledError();
  if (plan.partition.spreads.length === 0) throw new Error('No photograph could be assigned to a spread.');
  set({ progress: { completed: 0, total: plan.partition.spreads.length, stage: 'layout' } });
  const result = await autoFlowViaWorker(
    {
      partition: plan.partition,
      album: request.album,
      photos: plan.photos,
      analyses: request.analyses,
      seed: request.settings.seed,
      useSmartCrop: request.settings.useSmartCrop,
      spreadRule: rule,
      targetSpreadCount: plan.spreadPlan?.spreadCount ?? request.settings.targetSpreadCount,
      unusedPhotoIds: plan.unusedPhotoIds,
      minPhotosPerSpread: plan.input?.constraints.minPhotosPerSpread,
      maxPhotosPerSpread: plan.input?.constraints.maxPhotosPerSpread,
      segments: plan.segments,
      signatureDiversity: true,
      dominantFrame: request.settings.spreadMode === 'mixed',
    },
    { signal, workerFactory: request.workerFactory, onProgress: (progress) => set({ progress }) },
  );
  const warnings = [...plan.warnings, ...result.warnings];
  if (result.unusedPhotoIds.length > 0 && !warnings.some((w) => w.code === 'spread_limit_reached')) {
    warnings.push({
      code: 'spread_limit_reached',
      message: `${result.unusedPhotoIds.length} selected photograph(s) do not fit the ${rule.max}-spread album rule and stay outside the album.`,
      photoIds: [...result.unusedPhotoIds],
    });
  }
  const chapters = resolveChapterPlanTitles(request.chapterPlan, (key) => t(key));
  // A wrap cover with an automatic spine follows the new page count.
  const withSpine = applyAutoSpineCached(result.album);
  const built = chapters ? chaptersFromChapterPlan(withSpine, chapters, request.photos) : withSpine;
  const sourceIds = request.photos.map((p) => p.id);
  const base = summary(built, { ...result, warnings }, sourceIds);
  // Photos left out for lack of room, as against those outside the selection.
  const selectable =
    request.settings.photoCountMode === 'all'
      ? sourceIds.length
      : Math.min(plan.effectiveTopCount, sourceIds.length - plan.eliminatedPhotoIds.length);
  const capacityPhotoCount = Math.min(base.unusedPhotoCount, Math.max(0, selectable - base.placedPhotoCount));
  return {
    album: built,
    warnings,
    emptyIndices: result.emptyIndices,
    lastResult: {
      ...base,
      capacityPhotoCount,
      unselectedPhotoCount: base.unusedPhotoCount - capacityPhotoCount,
      eliminatedPhotoCount: plan.eliminatedPhotoIds.length,
    },
  };
}

/** Computes the preview of a request; a newer request supersedes it, an unchanged one is kept. */
export async function computePreview(request: AutoFlowRequest, key = requestKey(request)): Promise<void> {
  const state = get();
  const album = useAlbumDocument.getState().album;
  if (state.previewKey === key && (state.previewStatus === 'running' || state.previewStatus === 'ready') && running?.album === album)
    return;
  running?.controller.abort();
  const mine = { controller: new AbortController(), album, key };
  running = mine;
  set({ previewKey: key, previewStatus: 'running', previewError: null, preview: null });
  try {
    const preview = await runAutoFlowPipeline(request, mine.controller.signal);
    if (running === mine && get().previewKey === key) set({ preview, previewStatus: 'ready' });
  } catch (e) {
    if (mine.controller.signal.aborted || e instanceof AutoFlowCancelledError) return;
    if (running === mine && get().previewKey === key) {
      const message = e instanceof Error && e.message ? e.message : 'Auto-flow failed.';
      set({ previewStatus: 'error', previewError: message });
    }
  }
}

/** The preview of a request after the settings stopped changing for a moment; the newest wins. */
export function requestPreview(request: AutoFlowRequest, key = requestKey(request), delayMs = PREVIEW_DEBOUNCE_MS): void {
  if (debounceTimer !== null) clearTimeout(debounceTimer);
  debounceTimer = setTimeout(() => {
    debounceTimer = null;
    void computePreview(request, key);
  }, delayMs);
}

export type ApplyOutcome =
  { ok: true; warnings: FlowWarning[]; spreadCount: number; unusedPhotoCount: number } | { ok: false; error: string; stale?: boolean };

/** Commits the ready preview of `key` as one undo step "Auto-flow". */
export function applyPreview(key: string): ApplyOutcome {
  const state = get();
  if (!state.preview || state.previewKey !== key || state.previewStatus !== 'ready')
    return { ok: false, error: 'The preview is out of date.' };
  if (!running || running.album !== useAlbumDocument.getState().album) {
    const error = t('album.notice.staleResult');
    set({ status: 'error', error });
    return { ok: false, error, stale: true };
  }
  const preview = state.preview;
  try {
    beginHistoryTransaction('Auto-flow');
    commitAlbumEdit({ ...preview.album, updatedAtIso: new Date().toISOString() }, 'Auto-flow', 0);
    endHistoryTransaction();
    showNotice(null);
  } catch (e) {
    cancelHistoryTransaction();
    const error = e instanceof Error ? e.message : String(e);
    set({ status: 'error', error });
    return { ok: false, error };
  }
  running = null;
  set({
    status: 'completed',
    error: null,
    lastResult: preview.lastResult,
    emptySpreadNotice: preview.emptyIndices.length ? { indices: preview.emptyIndices, count: preview.emptyIndices.length } : null,
    reviewEmptySpreads: false,
    preview: null,
    previewKey: null,
    previewStatus: 'idle',
    previewError: null,
  });
  return {
    ok: true,
    warnings: preview.warnings,
    spreadCount: preview.album.spreads.length,
    unusedPhotoCount: preview.lastResult.unusedPhotoCount,
  };
}

const ANALYSIS_FETCH_BATCH = 16;
// Each call of ensureAnalyses takes the next number; only the newest one moves analysisPrep.
let prepGeneration = 0;

async function fetchHeld(ids: readonly string[]): Promise<void> {
  if (!isInShell()) return;
  for (let i = 0; i < ids.length; i += ANALYSIS_FETCH_BATCH)
    await Promise.all(ids.slice(i, i + ANALYSIS_FETCH_BATCH).map((id) => ensureAnalysis(id)));
}

/**
 * Makes the analyses of these photos available before a run plans: those the analysis store
 * holds, then the stored ones fetched, then (when some are still missing, the analysis can run
 * here and is not running already) the analysis of the library's missing photos, and another fetch.
 */
export async function ensureAnalyses(photoIds: readonly string[]): Promise<void> {
  const generation = ++prepGeneration;
  const mine = () => generation === prepGeneration;
  const ids = [...new Set(photoIds.filter((id) => typeof id === 'string' && id !== ''))];
  const missing = () => {
    const held = useAnalyses.getState().analyses;
    return ids.filter((id) => !held[id]);
  };
  set({ analysisPrep: { phase: 'loading', total: ids.length, base: 0 } });
  try {
    await fetchHeld(missing());
    const still = missing();
    const library = new Set(usePhotoLibrary.getState().assets.map((p) => p.id));
    const toAnalyze = still.filter((id) => library.has(id));
    if (toAnalyze.length > 0 && isInShell() && useAnalyses.getState().status !== 'running') {
      if (mine()) set({ analysisPrep: { phase: 'analyzing', total: ids.length, base: ids.length - still.length } });
      await analyzePhotos(toAnalyze, projectStore.get().currentProjectPath ?? null, assetsFor(toAnalyze));
      await fetchHeld(missing());
    }
  } finally {
    if (mine()) set({ analysisPrep: { phase: 'idle', total: ids.length, base: ids.length - missing().length } });
  }
}

export function openDialog(): void {
  set({ isDialogOpen: true, error: null });
}

/** Closes the dialog; a preview still running is aborted and the preview is cleared. */
export function closeDialog(): void {
  clearPreview();
  set({ isDialogOpen: false });
}

/** "Review": the empty-spreads dialog lists the spreads left empty. */
export function reviewEmptySpreadNotice(): void {
  if (get().emptySpreadNotice) set({ reviewEmptySpreads: true });
}

/** "Keep Empty Spreads": the notice goes, the spreads stay. */
export function acceptEmptySpreads(): void {
  set({ emptySpreadNotice: null, reviewEmptySpreads: false });
}

/** "Undo Auto-Flow": the whole flow is one history step, so one undo takes it back. */
export function undoEmptySpreads(): void {
  undo();
  set({ emptySpreadNotice: null, reviewEmptySpreads: false, lastResult: null });
}

export function clearPreview(): void {
  running?.controller.abort();
  running = null;
  set({ preview: null, previewKey: null, previewStatus: 'idle', previewError: null });
}

/** Aborts the preview and every rebuild that is running. */
export function cancel(): void {
  if (debounceTimer !== null) clearTimeout(debounceTimer);
  debounceTimer = null;
  running?.controller.abort();
  for (const c of rebuilds) c.abort();
  set({ status: 'cancelled' });
}

export function reset(): void {
  cancel();
  running = null;
  useAutoFlow.setState(initial(), true);
}

export function openReflow(index: number): void {
  set({ reflowTargetIndex: Number.isInteger(index) && index >= 0 ? index : null, reflowStatus: 'idle' });
}

export function closeReflow(): void {
  set({ reflowTargetIndex: null, reflowStatus: 'idle' });
}

export type RebuildOutcome =
  | { ok: true; warnings: FlowWarning[]; spreadCount: number }
  | { ok: false; error: string; warnings?: FlowWarning[]; stale?: boolean }
  | { ok: false; cancelled: true };

/**
 * The photos of grid-slot frames over the spreads [from, to), each once, as flow photos: the
 * capture time from the library; the size recorded in the frame, else the library's pixel size;
 * the aspect ratio from that size, else the library's, else 1.5.
 */
export function framePhotos(
  album: Album,
  from: number,
  to: number,
  skip: ReadonlySet<string> = new Set(),
  library: ReadonlyMap<string, Pick<LibraryPhoto, 'capturedAtIso' | 'widthPx' | 'heightPx' | 'aspectRatio'>> = new Map(),
): FlowPhoto[] {
  const seen = new Set<string>();
  const out: FlowPhoto[] = [];
  const positive = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
  for (const spread of album.spreads.slice(from, to)) {
    for (const e of gridSlotImages(spread)) {
      const id = e.photoId;
      if (typeof id !== 'string' || id === '' || seen.has(id) || skip.has(id)) continue;
      seen.add(id);
      const record = library.get(id);
      const framed = positive(e.sourceWidthPx) > 0 && positive(e.sourceHeightPx) > 0;
      const w = framed ? positive(e.sourceWidthPx) : positive(record?.widthPx);
      const h = framed ? positive(e.sourceHeightPx) : positive(record?.heightPx);
      const aspect = w > 0 && h > 0 ? w / h : positive(record?.aspectRatio) || 1.5;
      out.push({ id, capturedAt: record?.capturedAtIso ?? null, aspectRatio: aspect, widthPx: w || undefined, heightPx: h || undefined });
    }
  }
  return out;
}

const libraryRecords = () => new Map(usePhotoLibrary.getState().assets.map((a) => [a.id, a]));

/** The spread-count check of a rebuilt album: its message, or null when the count is allowed. */
function spreadCountMessage(count: number, rule: SpreadCountRule): string | null {
  const limit = count > rule.max ? 'spread_limit_reached' : count < rule.min ? 'spread_minimum_reached' : null;
  const notice = limit ? spreadRefusalNotice(limit, rule) : pageStepNotice(rule, count);
  return notice ? t(notice.key, notice.params) : null;
}

async function rebuild(
  label: string,
  start: (signal: AbortSignal, album: Album) => Promise<AutoFlowResult | string>,
  rule: SpreadCountRule,
  activeIndex: (result: Album) => number,
): Promise<RebuildOutcome & { result?: AutoFlowResult }> {
  const album = useAlbumDocument.getState().album;
  const controller = new AbortController();
  rebuilds.add(controller);
  try {
    const outcome = await start(controller.signal, album);
    if (typeof outcome === 'string') return { ok: false, error: outcome };
    if (controller.signal.aborted) return { ok: false, cancelled: true };
    // An engine that refused for the spread rule leaves the album as it was.
    const limit = outcome.album === album ? outcome.warnings.find((w) => w.code === 'page_limit_reached') : undefined;
    if (limit) {
      const notice = spreadRefusalNotice(limit.limit === 'min' ? 'spread_minimum_reached' : 'spread_limit_reached', rule);
      return { ok: false, error: t(notice.key, notice.params), warnings: outcome.warnings };
    }
    if (outcome.album === album) return { ok: true, warnings: outcome.warnings, spreadCount: album.spreads.length, result: outcome };
    if (outcome.album.spreads.length !== album.spreads.length) {
      const message = spreadCountMessage(outcome.album.spreads.length, rule);
      if (message) return { ok: false, error: message, warnings: outcome.warnings };
    }
    const next = outcome.album.settings.pageCount !== album.settings.pageCount ? applyAutoSpineCached(outcome.album) : outcome.album;
    if (controller.signal.aborted) return { ok: false, cancelled: true };
    if (useAlbumDocument.getState().album !== album)
      return { ok: false, error: t('album.notice.staleResult'), stale: true, warnings: outcome.warnings };
    beginHistoryTransaction(label);
    try {
      commitAlbumEdit({ ...next, updatedAtIso: new Date().toISOString() }, label, activeIndex(next));
      endHistoryTransaction();
    } catch (e) {
      cancelHistoryTransaction();
      throw e;
    }
    return { ok: true, warnings: outcome.warnings, spreadCount: outcome.album.spreads.length, result: outcome };
  } catch (e) {
    if (controller.signal.aborted || e instanceof AutoFlowCancelledError) return { ok: false, cancelled: true };
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  } finally {
    rebuilds.delete(controller);
  }
}

export interface RebuildRequest {
  settings?: AutoFlowSettings;
  spreadRule?: SpreadCountRule;
  workerFactory?: FlowWorkerFactory;
  chapterMarkers?: readonly string[];
  /** Photos chapter regeneration leaves where they are, besides those of free layers. */
  protectedPhotoIds?: readonly string[];
  analyses?: Readonly<Record<string, PhotoAnalysis>>;
}

function engineSettings(settings: AutoFlowSettings) {
  const fixed = settings.spreadMode === 'fixed' ? settings.fixedPhotosPerSpread : null;
  return {
    targetPhotosPerSpread: fixed ?? settings.targetPhotosPerSpread,
    regionalDensity: settings.regionalDensity,
    seed: settings.seed,
    useSmartCrop: settings.useSmartCrop,
    pacing: settings.pacing,
    fixed,
    maxPhotosPerSpread: fixed ?? 6,
  };
}

/** Rebuilds the content spreads of a chapter from its photos (protected ones stay out) as one undo step. */
export async function regenerateChapter(chapterId: string, request: RebuildRequest = {}): Promise<RebuildOutcome> {
  const settings = request.settings ?? get().settings;
  const rule = request.spreadRule ?? DEFAULT_SPREAD_RULE;
  const e = engineSettings(settings);
  const { result: _result, ...outcome } = await rebuild(
    'Regenerate chapter',
    async (signal, album) => {
      const range = chapterRange(album, chapterId);
      const skip = new Set([...protectedPhotoIds(album), ...(request.protectedPhotoIds ?? [])]);
      const photos = range ? framePhotos(album, range.contentStart, range.end, skip, libraryRecords()) : [];
      if (photos.length === 0) return 'The chapter has no photographs to regenerate.';
      return regenerateChapterViaWorker(
        {
          album,
          chapterId,
          photos,
          analyses: analysesFor(
            photos.map((p) => p.id),
            request.analyses,
          ),
          segments: segmentMoments(photos, []),
          targetPhotosPerSpread: e.targetPhotosPerSpread,
          regionalDensity: e.regionalDensity,
          seed: e.seed,
          constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: e.maxPhotosPerSpread },
          useSmartCrop: e.useSmartCrop,
          pacing: e.pacing,
          fixedPhotosPerSpread: e.fixed,
        },
        { signal, workerFactory: request.workerFactory },
      );
    },
    rule,
    () => useAlbumDocument.getState().activeSpreadIndex,
  );
  void _result;
  return outcome;
}

/** Rebuilds every spread from `fromSpreadIndex` to the end as one undo step. */
export async function runReflow(fromSpreadIndex: number, request: RebuildRequest = {}): Promise<RebuildOutcome> {
  const album = useAlbumDocument.getState().album;
  if (!Number.isInteger(fromSpreadIndex) || fromSpreadIndex < 0 || fromSpreadIndex >= album.spreads.length) {
    const error = 'Re-flow start is outside the album.';
    set({ reflowStatus: 'error', error });
    return { ok: false, error };
  }
  const settings = request.settings ?? get().settings;
  const rule = request.spreadRule ?? DEFAULT_SPREAD_RULE;
  const e = engineSettings(settings);
  set({
    reflowStatus: 'running',
    reflowTargetIndex: fromSpreadIndex,
    error: null,
    lastReflow: null,
    emptySpreadNotice: null,
    reviewEmptySpreads: false,
  });
  const { result, ...outcome } = await rebuild(
    `Re-flow from spread ${fromSpreadIndex + 1}`,
    async (signal, current) => {
      const photos = framePhotos(current, fromSpreadIndex, current.spreads.length, new Set(), libraryRecords());
      if (photos.length === 0) return 'There are no photographs to re-flow from this spread.';
      return reflowViaWorker(
        {
          album: current,
          fromSpreadIndex,
          photos,
          analyses: analysesFor(
            photos.map((p) => p.id),
            request.analyses,
          ),
          segments: segmentMoments(photos, request.chapterMarkers ?? []),
          targetPhotosPerSpread: e.targetPhotosPerSpread,
          regionalDensity: e.regionalDensity,
          seed: e.seed,
          constraints: {
            minPhotosPerSpread: 1,
            maxPhotosPerSpread: e.maxPhotosPerSpread,
            maxSpreadCount: Math.max(1, rule.max - fromSpreadIndex),
          },
          spreadRule: rule,
          useSmartCrop: e.useSmartCrop,
          pacing: e.pacing,
        },
        { signal, workerFactory: request.workerFactory },
      );
    },
    rule,
    (next) => Math.min(fromSpreadIndex, next.spreads.length - 1),
  );
  if (outcome.ok) {
    const now = useAlbumDocument.getState().album;
    const sum = result ? summary(now, result, []) : null;
    set({ reflowStatus: 'completed', reflowTargetIndex: null, error: null, lastReflow: sum ? { ...sum, unusedPhotoCount: 0 } : null });
  } else if ('cancelled' in outcome) set({ reflowStatus: 'cancelled', reflowTargetIndex: null });
  else set({ reflowStatus: 'error', error: outcome.error });
  return outcome;
}

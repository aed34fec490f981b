// The photo analyses the album editor reads (faces, saliency, palettes), the analysis run
// with its progress and measured speed, and the detailed face scan that follows it. One run
// and one detailed scan at a time; scans asked for meanwhile collapse into the latest one.
import { create } from 'zustand';
import { Channel, invoke, isInShell, type AnalysisProgress, type AnalysisSummary, type JsonObject, type PhotoAnalysis } from '../../bridge';

export type RunStatus = 'idle' | 'running' | 'done' | 'cancelled' | 'error';

/** An analysis with its feature print as bytes. */
export type StoredAnalysis = Omit<PhotoAnalysis, 'featurePrint'> & { featurePrint: Uint8Array | null };

export interface AnalysesState {
  status: RunStatus;
  analyses: Record<string, StoredAnalysis>;
  cachedIds: Record<string, true>;
  completed: number;
  total: number;
  error: string | null;
  lastSummary: AnalysisSummary | null;
  detailStatus: RunStatus;
  detailCompleted: number;
  detailTotal: number;
  photosPerSecond: number;
  /**
   * The speed the next estimate names, once a run was measured here: photos analysed a second
   * over the last run that was not stopped, then over that run with its detailed face scan once
   * the scan has ended.
   */
  runPhotosPerSecond: number | null;
}

const initial = (): AnalysesState => ({
  status: 'idle',
  analyses: {},
  cachedIds: {},
  completed: 0,
  total: 0,
  error: null,
  lastSummary: null,
  detailStatus: 'idle',
  detailCompleted: 0,
  detailTotal: 0,
  photosPerSecond: 20,
  runPhotosPerSecond: null,
});

export const useAnalyses = create<AnalysesState>(() => initial());

const get = () => useAnalyses.getState();
const set = (patch: Partial<AnalysesState>) => useAnalyses.setState(patch);

export const DESKTOP_RUNTIME_REQUIRED = 'desktop_runtime_required: photo analysis requires the Corvane desktop runtime.';
const PROGRESS_INTERVAL_MS = 100;
const FETCH_GROUP = 16;
const DETAIL_FETCH_GROUP = 4;
const DETAIL_FETCH_PAUSE_MS = 16;

/** A usable rate is finite and above 0; else 5 photos a second. Clamped to 0.5 .. 200. */
export function usableRate(rate: number): number {
  if (!Number.isFinite(rate) || rate <= 0) return 5;
  return Math.min(200, Math.max(0.5, rate));
}

/**
 * The speed an estimate assumes before a run was measured here: about two seconds a photo for
 * the analysis with its detailed face scan, which takes most of the time.
 */
export const UNMEASURED_RUN_RATE = 0.5;

/**
 * A whole run's measured speed as the estimate takes it: what was measured, kept finite and
 * above 0 (a slow computer is slower than the first guess, and the estimate says so).
 */
export function measuredRunRate(rate: number): number {
  if (!Number.isFinite(rate) || rate <= 0) return UNMEASURED_RUN_RATE;
  return Math.min(200, Math.max(0.01, rate));
}

/** The rate the estimate uses, and whether it was measured on this computer. */
export function estimateRate(state: AnalysesState): { rate: number; measured: boolean } {
  return state.runPhotosPerSecond === null
    ? { rate: UNMEASURED_RUN_RATE, measured: false }
    : { rate: measuredRunRate(state.runPhotosPerSecond), measured: true };
}

/**
 * How long a run of `count` photos takes: from a measured speed, in seconds while it is under
 * a minute and else in whole minutes at that speed; before one was measured, in minutes.
 */
export function runEstimate(count: number, rate: number, measured: boolean): { seconds: number } | { minutes: number } {
  if (!measured) return { minutes: estimateMinutes(count, rate) };
  const seconds = count > 0 ? count / measuredRunRate(rate) : 0;
  if (seconds < 60) return { seconds: Math.max(1, Math.ceil(seconds)) };
  return { minutes: Math.ceil(seconds / 60) };
}

/** Minutes an analysis of `count` photos takes at `rate` photos a second (at least 1). */
export function estimateMinutes(count: number, rate: number): number {
  if (!(count > 0)) return 0;
  return Math.max(1, Math.ceil(count / usableRate(rate) / 60));
}

function decodePrint(text: string | null): Uint8Array | null {
  if (typeof text !== 'string' || text === '') return null;
  try {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

const stored = (a: PhotoAnalysis): StoredAnalysis => ({ ...a, featurePrint: decodePrint(a.featurePrint) });

/** One stored analysis; none when the cache has none. */
export async function fetchAnalysis(photoId: string): Promise<StoredAnalysis | null> {
  if (!isInShell()) throw new Error(DESKTOP_RUNTIME_REQUIRED);
  const found = await invoke('get_photo_analysis', { photoId });
  return found ? stored(found) : null;
}

const inFlight = new Map<string, Promise<void>>();
const askedAbout = new Set<string>();
interface DetailRequest {
  photoIds: string[];
  projectPath: string | null;
  assets: JsonObject[];
}
let pendingDetail: DetailRequest | null = null;

function throttled(update: (p: AnalysisProgress) => void): Channel<AnalysisProgress> {
  let last = 0;
  return new Channel<AnalysisProgress>((p) => {
    const now = Date.now();
    if (p.stage !== 'complete' && now - last < PROGRESS_INTERVAL_MS) return;
    last = now;
    update(p);
  });
}

const messageOf = (error: unknown): string | null => {
  if (typeof error === 'string' && error !== '') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return null;
};

export function ensureAnalysis(photoId: string): Promise<void> {
  if (photoId === '' || get().analyses[photoId] || !isInShell()) return Promise.resolve();
  const running = inFlight.get(photoId);
  if (running) return running;
  const request = fetchAnalysis(photoId)
    .then((found) => {
      if (found) set({ analyses: { ...get().analyses, [photoId]: found } });
    })
    .catch(() => undefined)
    .finally(() => inFlight.delete(photoId));
  inFlight.set(photoId, request);
  return request;
}

export async function hydrateCachedAnalysisIds(photoIds: readonly string[]): Promise<void> {
  const held = get().analyses;
  const asked = [...new Set(photoIds)].filter((id) => id !== '' && !askedAbout.has(id) && !held[id]);
  if (asked.length === 0 || !isInShell()) return;
  for (const id of asked) askedAbout.add(id);
  try {
    const found = await invoke('get_cached_analysis_ids', { photoIds: asked });
    if (found.length > 0) {
      const cachedIds = { ...get().cachedIds };
      for (const id of found) cachedIds[id] = true;
      set({ cachedIds });
    }
  } catch {
    for (const id of asked) askedAbout.delete(id);
  }
}

export async function analyzePhotos(photoIds: readonly string[], projectPath: string | null, assets: JsonObject[]): Promise<void> {
  if (get().status === 'running' || photoIds.length === 0) return;
  const ids = [...photoIds];
  set({ status: 'running', completed: 0, total: ids.length, error: null, lastSummary: null });
  const started = Date.now();
  const progress = throttled((p) => set({ completed: p.completed, total: p.total }));
  try {
    if (!isInShell()) throw new Error(DESKTOP_RUNTIME_REQUIRED);
    const summary = await invoke('analyze_photos', { photoIds: ids, projectPath, assets, progress });
    if (!summary.cancelled) {
      for (let i = 0; i < ids.length; i += FETCH_GROUP) await Promise.all(ids.slice(i, i + FETCH_GROUP).map((id) => ensureAnalysis(id)));
    }
    const seconds = (Date.now() - started) / 1000;
    const timed = summary.analyzed > 0 && seconds > 0;
    const rate = timed ? summary.analyzed / seconds : get().photosPerSecond;
    set({
      status: summary.cancelled ? 'cancelled' : 'done',
      completed: summary.analyzed + summary.cached + summary.failed,
      total: summary.total,
      lastSummary: summary,
      photosPerSecond: usableRate(rate),
      // The run measured this computer's speed, whether or not its detailed scan ever ends.
      ...(timed && !summary.cancelled ? { runPhotosPerSecond: measuredRunRate(rate) } : {}),
      error: null,
    });
    if (!summary.cancelled) void scanDetails(ids, projectPath, assets, { started, analyzed: summary.analyzed });
  } catch (error) {
    set({ status: 'error', error: messageOf(error) ?? 'Photo analysis failed.' });
  } finally {
    progress.close();
  }
}

/** The analysis a detailed scan follows: when it started and how many photos it analysed. */
interface RunTiming {
  started: number;
  analyzed: number;
}

export async function scanDetails(
  photoIds: readonly string[],
  projectPath: string | null,
  assets: JsonObject[],
  run?: RunTiming,
): Promise<void> {
  if (!isInShell() || photoIds.length === 0) return;
  if (get().detailStatus === 'running') {
    pendingDetail = { photoIds: [...photoIds], projectPath, assets };
    return;
  }
  set({ detailStatus: 'running', detailCompleted: 0, detailTotal: 0 });
  const progress = throttled((p) => set({ detailCompleted: p.completed, detailTotal: p.total }));
  try {
    const summary = await invoke('scan_detailed_faces', { photoIds: [...photoIds], projectPath, assets, progress });
    const ids = summary.scannedIds;
    for (let i = 0; i < ids.length; i += DETAIL_FETCH_GROUP) {
      const fetched = await Promise.all(ids.slice(i, i + DETAIL_FETCH_GROUP).map((id) => fetchAnalysis(id).catch(() => null)));
      const analyses = { ...get().analyses };
      fetched.forEach((a, k) => {
        if (a) analyses[ids[i + k]] = a;
      });
      set({ analyses });
      if (i + DETAIL_FETCH_GROUP < ids.length) await new Promise((resolve) => setTimeout(resolve, DETAIL_FETCH_PAUSE_MS));
    }
    // The run measured again from the analysis's start to the scan's end: the estimate's speed.
    const seconds = run ? (Date.now() - run.started) / 1000 : 0;
    const worked = run ? Math.max(run.analyzed, summary.scanned) : 0;
    set({
      detailStatus: summary.cancelled ? 'cancelled' : 'done',
      detailCompleted: summary.alreadyScanned + summary.scanned,
      detailTotal: summary.total,
      ...(!summary.cancelled && worked > 0 && seconds > 0 ? { runPhotosPerSecond: measuredRunRate(worked / seconds) } : {}),
    });
  } catch {
    set({ detailStatus: 'error' });
  } finally {
    progress.close();
  }
  const next = pendingDetail;
  pendingDetail = null;
  if (next) await scanDetails(next.photoIds, next.projectPath, next.assets);
}

export async function cancelAnalysis(): Promise<void> {
  pendingDetail = null;
  if (!isInShell()) return;
  await invoke('cancel_analysis').catch(() => undefined);
}

export async function cancelDetails(): Promise<void> {
  pendingDetail = null;
  if (!isInShell()) return;
  await invoke('cancel_detail_scan').catch(() => undefined);
}

export function clearAnalyses(): void {
  inFlight.clear();
  askedAbout.clear();
  pendingDetail = null;
  useAnalyses.setState(initial(), true);
}

/** What the badge and progress bar show for a list of photos. */
export function analysisProgressView(
  state: AnalysesState,
  photoIds: readonly string[],
): { analyzed: number; total: number; percent: number } {
  const running = state.status === 'running';
  const total = running && state.total > 0 ? state.total : photoIds.length > 0 ? photoIds.length : (state.lastSummary?.total ?? 0);
  let analyzed: number;
  if (running) {
    analyzed = state.completed;
  } else {
    const held = photoIds.filter((id) => state.analyses[id] || state.cachedIds[id]).length;
    const summary = state.lastSummary ? state.lastSummary.analyzed + state.lastSummary.cached : state.completed;
    analyzed = Math.min(total, Math.max(held, summary));
  }
  const percent = total > 0 ? Math.min(100, Math.round((analyzed / total) * 100)) : 0;
  return { analyzed, total, percent };
}

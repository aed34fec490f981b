// Running a flow in a background worker: one worker per run, messages tagged with a run id,
// cancellation with a short grace period, worker failures turned into auto-flow errors. Without
// worker support the same operation runs in the page and gives the same result.
import { setDefaultFrameGap } from '../layout';
import { AutoFlowCancelledError, AutoFlowError, toAutoFlowError } from './errors';
import { reflowAlbum, regenerateChapterSpreads, type ChapterRegenerateInput, type ReflowInput } from './reflow';
import { runAutoFlowLayout, type AutoFlowProgress, type AutoFlowResult, type AutoFlowRunInput } from './run';

export type FlowRequestType = 'run' | 'reflow' | 'chapterRegenerate';

export interface FlowRequest {
  type: FlowRequestType | 'cancel';
  runId: string;
  input?: unknown;
  frameGapMm?: number;
}

export interface FlowReply {
  type: 'progress' | 'complete' | 'cancelled' | 'error';
  runId: string;
  payload?: unknown;
  code?: string;
  message?: string;
}

/** The part of a worker the page uses (a DOM Worker or a test double). */
export interface FlowWorker {
  postMessage(message: FlowRequest): void;
  terminate(): void;
  addEventListener(type: 'message' | 'error' | 'messageerror', listener: (event: { data?: unknown }) => void): void;
  removeEventListener(type: 'message' | 'error' | 'messageerror', listener: (event: { data?: unknown }) => void): void;
}

export type FlowWorkerFactory = () => FlowWorker | null | undefined;

export interface WorkerRunOptions {
  signal?: AbortSignal;
  onProgress?: (progress: AutoFlowProgress) => void;
  workerFactory?: FlowWorkerFactory;
  cancellationGraceMs?: number;
  frameGapMm?: number;
}

export const WORKER_CRASH_MESSAGE = 'The auto-flow worker stopped unexpectedly. The album was not changed.';

let runCounter = 0;

/** The module worker of the interface, or null when the web view cannot start one. */
export function defaultFlowWorkerFactory(): FlowWorker | null {
  try {
    if (typeof Worker === 'undefined') return null;
    return new Worker(new URL('./flow.worker.ts', import.meta.url), { type: 'module' }) as unknown as FlowWorker;
  } catch {
    return null;
  }
}

/** Runs one operation of the flow as the worker would, here in the page. */
export function runFlowOperation(
  type: FlowRequestType,
  input: unknown,
  onProgress?: (p: AutoFlowProgress) => void,
  signal?: { readonly aborted: boolean },
) {
  if (type === 'reflow') return reflowAlbum(input as ReflowInput, onProgress, signal);
  if (type === 'chapterRegenerate') return regenerateChapterSpreads(input as ChapterRegenerateInput, onProgress, signal);
  return runAutoFlowLayout(input as AutoFlowRunInput, onProgress, signal);
}

function viaWorker(type: FlowRequestType, input: unknown, options: WorkerRunOptions): Promise<AutoFlowResult> {
  if (options.signal?.aborted) return Promise.reject(new AutoFlowCancelledError());
  let worker: FlowWorker | null | undefined;
  try {
    worker = (options.workerFactory ?? defaultFlowWorkerFactory)();
  } catch {
    worker = null;
  }
  if (!worker) {
    return runFlowOperation(type, input, options.onProgress, options.signal).catch((e: unknown) => Promise.reject(toAutoFlowError(e)));
  }
  const w = worker;
  runCounter += 1;
  const runId = `af_run_${runCounter}`;
  const grace = options.cancellationGraceMs ?? 250;
  return new Promise<AutoFlowResult>((resolve, reject) => {
    let settled = false;
    let terminated = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const terminate = () => {
      if (terminated) return;
      terminated = true;
      try {
        w.terminate();
      } catch {
        // A worker that is already gone has nothing left to stop.
      }
    };
    const settle = (fn: () => void) => {
      if (settled) return;
      settled = true;
      w.removeEventListener('message', onMessage);
      w.removeEventListener('error', onCrash);
      w.removeEventListener('messageerror', onCrash);
      options.signal?.removeEventListener('abort', onAbort);
      if (timer !== null) clearTimeout(timer);
      terminate();
      fn();
    };
    const onMessage = (event: { data?: unknown }) => {
      const reply = event.data as FlowReply | undefined;
      if (!reply || typeof reply !== 'object' || reply.runId !== runId) return;
      if (reply.type === 'progress') options.onProgress?.(reply.payload as AutoFlowProgress);
      else if (reply.type === 'complete') settle(() => resolve(reply.payload as AutoFlowResult));
      else if (reply.type === 'cancelled') settle(() => reject(new AutoFlowCancelledError()));
      else if (reply.type === 'error') settle(() => reject(new AutoFlowError(reply.code ?? 'AUTOFLOW_INTERNAL', reply.message ?? '')));
    };
    const onCrash = () => settle(() => reject(new AutoFlowError('AUTOFLOW_WORKER_CRASH', WORKER_CRASH_MESSAGE)));
    const onAbort = () => {
      if (settled) return;
      try {
        w.postMessage({ type: 'cancel', runId });
      } catch {
        settle(() => reject(new AutoFlowCancelledError()));
        return;
      }
      if (timer === null) timer = setTimeout(() => settle(() => reject(new AutoFlowCancelledError())), grace);
    };
    w.addEventListener('message', onMessage);
    w.addEventListener('error', onCrash);
    w.addEventListener('messageerror', onCrash);
    options.signal?.addEventListener('abort', onAbort, { once: true });
    try {
      w.postMessage({ type, runId, input, frameGapMm: options.frameGapMm ?? 6 });
    } catch (e) {
      settle(() => reject(toAutoFlowError(e)));
    }
  });
}

export const autoFlowViaWorker = (input: AutoFlowRunInput, options: WorkerRunOptions = {}) => viaWorker('run', input, options);
export const reflowViaWorker = (input: ReflowInput, options: WorkerRunOptions = {}) => viaWorker('reflow', input, options);
export const regenerateChapterViaWorker = (input: ChapterRegenerateInput, options: WorkerRunOptions = {}) =>
  viaWorker('chapterRegenerate', input, options);

const INCOMPLETE: Record<FlowRequestType, string> = {
  run: 'The worker received an incomplete auto-flow input.',
  reflow: 'The worker received an incomplete re-flow input.',
  chapterRegenerate: 'The worker received an incomplete chapter regeneration input.',
};

function completeInput(type: FlowRequestType, input: unknown): boolean {
  if (typeof input !== 'object' || input === null) return false;
  const r = input as Record<string, unknown>;
  if (!Array.isArray(r.photos) || typeof r.album !== 'object' || r.album === null) return false;
  const density = typeof r.targetPhotosPerSpread === 'number' && Number.isFinite(r.targetPhotosPerSpread);
  if (type === 'reflow')
    return Number.isInteger(r.fromSpreadIndex) && (r.fromSpreadIndex as number) >= 0 && Array.isArray(r.segments) && density;
  if (type === 'chapterRegenerate') return typeof r.chapterId === 'string' && r.chapterId !== '' && Array.isArray(r.segments) && density;
  const partition = r.partition as { spreads?: unknown } | null;
  return typeof partition === 'object' && partition !== null && Array.isArray(partition.spreads);
}

/** The worker's message handler: one active run, a newer one cancels it. */
export function createFlowWorkerHandler(post: (reply: FlowReply) => void): (data: unknown) => Promise<void> {
  let activeRunId: string | null = null;
  let active: { aborted: boolean } | null = null;
  return async (data: unknown) => {
    if (typeof data !== 'object' || data === null) return;
    const message = data as FlowRequest;
    const runId = message.runId;
    if (typeof runId !== 'string' || runId === '') return;
    if (message.type === 'cancel') {
      if (activeRunId === runId && active) active.aborted = true;
      return;
    }
    if (message.type !== 'run' && message.type !== 'reflow' && message.type !== 'chapterRegenerate') return;
    if (typeof message.frameGapMm === 'number') setDefaultFrameGap(message.frameGapMm);
    if (!completeInput(message.type, message.input)) {
      post({ type: 'error', runId, code: 'AUTOFLOW_INVALID_INPUT', message: INCOMPLETE[message.type] });
      return;
    }
    if (active) active.aborted = true;
    const control = { aborted: false };
    activeRunId = runId;
    active = control;
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
    try {
      if (control.aborted) {
        post({ type: 'cancelled', runId });
        return;
      }
      const result = await runFlowOperation(message.type, message.input, (payload) => post({ type: 'progress', runId, payload }), control);
      post({ type: 'complete', runId, payload: result });
    } catch (e) {
      const error = toAutoFlowError(e);
      if (error instanceof AutoFlowCancelledError) post({ type: 'cancelled', runId });
      else post({ type: 'error', runId, code: error.code, message: error.message });
    } finally {
      if (activeRunId === runId) {
        activeRunId = null;
        active = null;
      }
    }
  };
}

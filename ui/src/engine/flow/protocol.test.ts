import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Worker } from 'node:worker_threads';
import { rolldown } from 'rolldown';
import { afterAll, describe, expect, it, vi } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages, type Album } from '../album';
import {
  autoFlowViaWorker,
  chapterPlanFromGroups,
  createFlowWorkerHandler,
  DEFAULT_AUTO_FLOW_SETTINGS,
  partitionPhotos,
  planAutoFlow,
  runAutoFlowLayout,
  segmentMoments,
  type AutoFlowRunInput,
  type FlowReply,
  type FlowRequest,
  type FlowWorker,
} from './index';
import { syntheticShoot } from './testPhotos';
import { testText } from '../../test/album';

type Listener = (event: { data?: unknown }) => void;

/** A worker double: records what the page posts and lets the test answer or crash. */
class FakeWorker implements FlowWorker {
  posted: FlowRequest[] = [];
  terminated = 0;
  private listeners = new Map<string, Set<Listener>>();
  constructor(private readonly onPost: (message: FlowRequest, worker: FakeWorker) => void = () => {}) {}
  postMessage(message: FlowRequest) {
    this.posted.push(structuredClone(message));
    this.onPost(message, this);
  }
  terminate() {
    this.terminated++;
  }
  addEventListener(type: string, l: Listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)?.add(l);
  }
  removeEventListener(type: string, l: Listener) {
    this.listeners.get(type)?.delete(l);
  }
  emit(type: string, data?: unknown) {
    for (const l of [...(this.listeners.get(type) ?? [])]) l({ data });
  }
}

function flowInput(count: number, album: Album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 })): AutoFlowRunInput {
  const photos = syntheticShoot(count);
  const partition = partitionPhotos({
    photos,
    targetPhotosPerSpread: 4,
    constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: 6 },
    seed: 3,
  });
  return { partition, album, photos, seed: 3, useSmartCrop: true };
}

/** The album without its update stamp, which records when it was built. */
const content = (album: Album) => ({ ...album, updatedAtIso: '' });

describe('worker protocol, page side', () => {
  it('settles a cancelled run whose worker never answers after the grace period, and terminates it', async () => {
    vi.useFakeTimers();
    try {
      const worker = new FakeWorker();
      const controller = new AbortController();
      const run = autoFlowViaWorker(flowInput(4), { signal: controller.signal, workerFactory: () => worker });
      const outcome = run.catch((e: unknown) => e);
      controller.abort();
      expect(worker.posted.map((m) => m.type)).toEqual(['run', 'cancel']);
      expect(worker.posted[1].runId).toBe(worker.posted[0].runId);
      await vi.advanceTimersByTimeAsync(249);
      expect(worker.terminated).toBe(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toMatchObject({
        name: 'AutoFlowCancelledError',
        code: 'AUTOFLOW_CANCELLED',
        message: 'Auto-flow was cancelled.',
      });
      expect(worker.terminated).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('answers a crashed worker with AUTOFLOW_WORKER_CRASH and ignores replies of other runs', async () => {
    const worker = new FakeWorker((m, w) => {
      if (m.type !== 'run') return;
      w.emit('message', { type: 'complete', runId: 'af_run_999999', payload: { album: null } });
      w.emit('error');
    });
    await expect(autoFlowViaWorker(flowInput(4), { workerFactory: () => worker })).rejects.toMatchObject({
      code: 'AUTOFLOW_WORKER_CRASH',
      message: 'The auto-flow worker stopped unexpectedly. The album was not changed.',
    });
    expect(worker.terminated).toBe(1);
  });

  it('gives run ids from a counter that keeps counting and passes errors through with their code', async () => {
    const ids: string[] = [];
    const failing = () =>
      new FakeWorker((m, w) => {
        ids.push(m.runId);
        w.emit('message', { type: 'error', runId: m.runId, code: 'AUTOFLOW_LAYOUT_FAILED', message: 'no layout' });
      });
    await expect(autoFlowViaWorker(flowInput(2), { workerFactory: failing })).rejects.toMatchObject({
      code: 'AUTOFLOW_LAYOUT_FAILED',
      message: 'no layout',
    });
    await expect(autoFlowViaWorker(flowInput(2), { workerFactory: failing })).rejects.toMatchObject({ code: 'AUTOFLOW_LAYOUT_FAILED' });
    const [a, b] = ids.map((id) => Number(/^af_run_(\d+)$/.exec(id)?.[1]));
    expect(b).toBe(a + 1);
  });

  it('fails at once when the signal is already cancelled, and runs in the page without a worker', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(
      autoFlowViaWorker(flowInput(4), { signal: controller.signal, workerFactory: () => new FakeWorker() }),
    ).rejects.toMatchObject({ code: 'AUTOFLOW_CANCELLED' });
    const input = flowInput(12);
    const inPage = await autoFlowViaWorker(input, { workerFactory: () => null });
    const direct = await runAutoFlowLayout(input);
    expect(content(inPage.album)).toEqual(content(direct.album));
  });
});

describe('worker protocol, worker side', () => {
  const replies = () => {
    const out: FlowReply[] = [];
    return { out, handle: createFlowWorkerHandler((r) => out.push(r)) };
  };

  it.each([
    ['run', 'The worker received an incomplete auto-flow input.'],
    ['reflow', 'The worker received an incomplete re-flow input.'],
    ['chapterRegenerate', 'The worker received an incomplete chapter regeneration input.'],
  ])('answers an incomplete %s request with AUTOFLOW_INVALID_INPUT', async (type, message) => {
    const { out, handle } = replies();
    await handle({ type, runId: 'af_run_1', input: { photos: [], album: {} } });
    expect(out).toEqual([{ type: 'error', runId: 'af_run_1', code: 'AUTOFLOW_INVALID_INPUT', message }]);
  });

  it('gives no answer at all to a message without a run id or of an unknown kind', async () => {
    const { out, handle } = replies();
    await handle({ type: 'run', runId: '', input: flowInput(2) });
    await handle({ type: 'sing', runId: 'af_run_2', input: flowInput(2) });
    await handle('run');
    expect(out).toEqual([]);
  });

  it('cancels the active run when a newer one arrives', async () => {
    const { out, handle } = replies();
    const first = handle({ type: 'run', runId: 'af_run_1', input: flowInput(8) });
    const second = handle({ type: 'run', runId: 'af_run_2', input: flowInput(8) });
    await Promise.all([first, second]);
    expect(out.find((r) => r.runId === 'af_run_1' && r.type !== 'progress')?.type).toBe('cancelled');
    expect(out.find((r) => r.runId === 'af_run_2' && r.type !== 'progress')?.type).toBe('complete');
  });
});

describe('flow run', () => {
  it('lays every planned photograph out once and never changes the album it was given', async () => {
    const input = flowInput(40);
    const before = structuredClone(input.album);
    const result = await runAutoFlowLayout(input);
    expect(input.album).toEqual(before);
    const placed = result.album.spreads.flatMap((s) => gridSlotImages(s).map((e) => e.photoId));
    expect(placed.length).toBe(40);
    expect(new Set(placed).size).toBe(40);
    expect(result.album.spreads.length).toBe(input.partition.spreads.length);
    expect(result.album.settings.pageCount).toBe(2 * result.album.spreads.length);
    expect(result.candidatesScored).toBeGreaterThan(result.album.spreads.length);
  });

  it('keeps the texts of the spread at each position and replaces its photo frames', async () => {
    const input = flowInput(12);
    const text = testText('title');
    const album = { ...input.album, spreads: input.album.spreads.map((s, i) => (i === 1 ? { ...s, elements: [text as never] } : s)) };
    const result = await runAutoFlowLayout({ ...input, album });
    expect(result.album.spreads[1].elements.find((e) => e.id === 'title')).toMatchObject(text);
    expect(result.album.spreads[0].elements.some((e) => e.id === 'title')).toBe(false);
  });

  it('refuses a plan naming a photograph it was not given, and one planned twice', async () => {
    const input = flowInput(6);
    const missing = { ...input, photos: input.photos.slice(1) };
    await expect(runAutoFlowLayout(missing)).rejects.toMatchObject({ code: 'AUTOFLOW_PHOTO_MISSING' });
    const twice = { ...input, photos: [...input.photos, input.photos[0]] };
    await expect(runAutoFlowLayout(twice)).rejects.toMatchObject({ code: 'AUTOFLOW_DUPLICATE_PHOTO' });
  });
});

const dir = mkdtempSync(join(tmpdir(), 'flow-worker-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

async function workerScript(): Promise<string> {
  const entry = join(dir, 'entry.ts');
  const flow = resolve(__dirname, 'protocol.ts').replace(/\\/g, '/');
  writeFileSync(
    entry,
    `import { parentPort } from 'node:worker_threads';
import { createFlowWorkerHandler } from '${flow}';
const handle = createFlowWorkerHandler((reply) => parentPort.postMessage(reply));
parentPort.on('message', (data) => void handle(data));
`,
  );
  const bundle = await rolldown({ input: entry, platform: 'node', external: ['node:worker_threads'] });
  const file = join(dir, 'worker.mjs');
  await bundle.write({ file, format: 'esm' });
  await bundle.close();
  return file;
}

/** A worker thread behind the page's worker interface. */
function threadWorker(file: string): FlowWorker {
  const thread = new Worker(file);
  const wrapped = new Map<Listener, (data: unknown) => void>();
  return {
    postMessage: (m) => thread.postMessage(m),
    terminate: () => void thread.terminate(),
    addEventListener: (type, l) => {
      const w = (data: unknown) => l({ data });
      wrapped.set(l, w);
      thread.on(type === 'message' ? 'message' : 'error', w);
    },
    removeEventListener: (type, l) => {
      const w = wrapped.get(l);
      if (w) thread.off(type === 'message' ? 'message' : 'error', w);
    },
  };
}

it('builds the same album for the same seed in the page and in a worker', async () => {
  const file = await workerScript();
  const input = flowInput(60);
  const progress: number[] = [];
  const fromWorker = await autoFlowViaWorker(input, {
    workerFactory: () => threadWorker(file),
    onProgress: (p) => progress.push(p.completed),
  });
  const inPage = await runAutoFlowLayout(input);
  const again = await runAutoFlowLayout(input);
  expect(content(inPage.album)).toEqual(content(again.album));
  expect(content(fromWorker.album)).toEqual(JSON.parse(JSON.stringify(content(inPage.album))));
  expect(progress[progress.length - 1]).toBe(inPage.album.spreads.length);
}, 60_000);

it('plans a chaptered album with hero spreads the same way twice and builds it alike in the page and in a worker', async () => {
  const file = await workerScript();
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 });
  const photos = syntheticShoot(150).map((p, i) => (i % 11 === 0 ? { ...p, rating: 5 } : p));
  const chapterPlan = chapterPlanFromGroups(segmentMoments(photos, []).map((m) => ({ id: m.id, startPhotoId: m.photoIds[0] })));
  const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, targetSpreadCount: 15, seed: 7 };
  const plan = planAutoFlow({ album, photos, chapterPlan, settings, spreadRule: { min: 1, max: 40 } });
  expect(planAutoFlow({ album, photos, chapterPlan, settings, spreadRule: { min: 1, max: 40 } }).partition).toEqual(plan.partition);
  expect(plan.partition.spreads).toHaveLength(15);
  expect(plan.partition.spreads.some((s) => s.heroSpread)).toBe(true);
  const input: AutoFlowRunInput = {
    partition: plan.partition,
    album,
    photos: plan.photos,
    seed: 7,
    useSmartCrop: false,
    dominantFrame: true,
    signatureDiversity: true,
    segments: plan.segments,
  };
  const fromWorker = await autoFlowViaWorker(input, { workerFactory: () => threadWorker(file) });
  const inPage = await runAutoFlowLayout(input);
  expect(content(fromWorker.album)).toEqual(JSON.parse(JSON.stringify(content(inPage.album))));
  expect(inPage.album.spreads).toHaveLength(15);
}, 60_000);

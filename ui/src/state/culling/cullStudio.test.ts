import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type CullFrameResult, type CullOpened, type FakeBridge } from '../../bridge';
import { cullModel, mergeMark, resetCullStudio, useCullStudioStore } from './cullStudioStore';
import { parseLayout, parseSizes } from './layoutStores';
import { draggedFactor, nudgedFactor } from '../../engine/culling/geometry';
import { testFrameResult, testOpenedShoot } from '../../test/cull';

const opened = (generation: number, names: string[] = ['a.jpg', 'b.jpg', 'c.jpg', 'd.jpg']): CullOpened =>
  testOpenedShoot(names, { generation, key: `key${generation}` });

const result = testFrameResult;

const store = () => useCullStudioStore.getState();
const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

let bridge: FakeBridge;
let releaseAnalyze: ((list: CullFrameResult[]) => void) | null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(1_000_000);
  resetCullStudio();
  releaseAnalyze = null;
  bridge = installFakeBridge();
  bridge
    .handle('cull_open_folder', () => opened(1))
    .handle('cull_open_recent', () => opened(2))
    .handle('cull_analyze', () => new Promise((resolve) => (releaseAnalyze = resolve)))
    .handle('cull_decide', () => [])
    .handle('cull_save_marks', null)
    .handle('cull_suggest', [])
    .handle('cull_close', null);
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

async function openSession(): Promise<void> {
  await store().open('/shoot');
  await flush();
}

describe('marks', () => {
  it.each([
    ['a level clears surplus', { surplus: true }, { level: 'keep' as const }, { level: 'keep', rating: 0, label: null, surplus: false }],
    ['a label on no mark', undefined, { label: 'red' as const }, { level: null, rating: 0, label: 'red', surplus: false }],
    [
      'an edit of null unsets the flag',
      { level: 'keep' as const, edit: true },
      { edit: null },
      { level: 'keep', rating: 0, label: null, surplus: false },
    ],
    ['clearing everything removes the mark', { level: 'keep' as const }, { level: null }, null],
    ['surplus set with a level stays', undefined, { level: null, surplus: true }, { level: null, rating: 0, label: null, surplus: true }],
  ])('%s', (_name, existing, patch, expected) => {
    expect(mergeMark(existing, patch)).toEqual(expected);
  });

  it('undo goes back at most 200 steps and redo returns', async () => {
    await openSession();
    for (let i = 1; i <= 201; i++) store().mark(['a.jpg'], { rating: (i % 5) + 1 });
    let steps = 0;
    while (store().past.length > 0) {
      store().undo();
      steps++;
    }
    expect(steps).toBe(200);
    // The oldest mark left is the one after the first action, not the empty start.
    expect(store().marks['a.jpg']?.rating).toBe((1 % 5) + 1);
    store().redo();
    expect(store().marks['a.jpg']?.rating).toBe((2 % 5) + 1);
    expect(store().future.length).toBe(199);
  });

  it('marking three frames and undoing saves twice; the second carries one undo event with the three names', async () => {
    await openSession();
    store().mark(['a.jpg', 'b.jpg', 'c.jpg'], { level: 'keep' });
    await flush();
    store().undo();
    await flush();
    const saves = bridge.callsOf('cull_save_marks');
    expect(saves).toHaveLength(2);
    const second = saves[1]!.args as { events: Array<{ action: string; frames: Array<{ name: string }> }>; marks: object };
    expect(second.events).toHaveLength(1);
    expect(second.events[0]!.action).toBe('undo');
    expect(second.events[0]!.frames.map((f) => f.name).sort()).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    expect(second.marks).toEqual({});
  });

  it('saves never overlap: later marks fold into one save after the one in flight, and a failed save keeps its events', async () => {
    await openSession();
    let finishFirst: (() => void) | null = null;
    let calls = 0;
    bridge.handle('cull_save_marks', () => {
      calls++;
      if (calls === 1) return new Promise<null>((_r, reject) => (finishFirst = () => reject('disk full')));
      return null;
    });
    store().mark(['a.jpg'], { level: 'keep' });
    await flush();
    store().mark(['b.jpg'], { level: 'reject' });
    store().mark(['c.jpg'], { rating: 3 });
    await flush();
    expect(calls).toBe(1);
    finishFirst!();
    await flush();
    const saves = bridge
      .callsOf('cull_save_marks')
      .map((c) => c.args as { events: Array<{ action: string }>; marks: object; generation: number });
    expect(saves).toHaveLength(2);
    // The second save has the newest state and every event, the failed save's first.
    expect(Object.keys(saves[1]!.marks).sort()).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    expect(saves[1]!.events.map((e) => e.action)).toEqual(['keep', 'reject', 'rating']);
    expect(saves.every((s) => s.generation === 1)).toBe(true);
  });

  it('counts review time between marks only for pauses of at most 45 seconds', async () => {
    await openSession();
    store().mark(['a.jpg'], { level: 'keep' });
    const start = store().reviewSeconds;
    vi.advanceTimersByTime(30_000);
    store().mark(['b.jpg'], { level: 'keep' });
    expect(store().reviewSeconds - start).toBeCloseTo(30);
    vi.advanceTimersByTime(60_000);
    store().mark(['c.jpg'], { level: 'keep' });
    expect(store().reviewSeconds - start).toBeCloseTo(30);
  });

  it('a reviewed frame is saved four seconds later, once', async () => {
    await openSession();
    store().markReviewed(['a.jpg']);
    store().markReviewed(['b.jpg']);
    await flush();
    expect(bridge.callsOf('cull_save_marks')).toHaveLength(0);
    vi.advanceTimersByTime(4000);
    await flush();
    const saves = bridge.callsOf('cull_save_marks');
    expect(saves).toHaveLength(1);
    expect((saves[0]!.args as { reviewed: string[] }).reviewed.sort()).toEqual(['a.jpg', 'b.jpg']);
  });
});

describe('session generations', () => {
  it('drops the measuring answer and progress of a session replaced meanwhile', async () => {
    await openSession();
    const firstRun = releaseAnalyze!;
    const channelText = bridge.callsOf('cull_analyze')[0]!.args.onProgress as string;
    await store().openRecent('key2');
    await flush();
    expect(store().session?.generation).toBe(2);
    bridge.sendChannel(channelText, { done: 3, total: 4, shown: true });
    firstRun([result(0, { level: 'reject' })]);
    await flush();
    expect(store().results.size).toBe(0);
    expect(store().progress).toEqual({ done: 0, total: 0, shown: false });
  });

  it('drops suggestions when the marks changed while they were asked for', async () => {
    await openSession();
    let answer: ((v: number[]) => void) | null = null;
    bridge.handle('cull_suggest', () => new Promise((r) => (answer = r)));
    store().mark(['a.jpg'], { level: 'keep' });
    vi.advanceTimersByTime(500);
    await flush();
    store().mark(['b.jpg'], { level: 'keep' });
    answer!([3]);
    await flush();
    expect(store().candidates.size).toBe(0);
  });

  it('a failed opening leaves the open session and its marks', async () => {
    await openSession();
    store().mark(['a.jpg'], { level: 'keep' });
    bridge.fail('cull_open_recent', 'culling scan: no such folder');
    await expect(store().openRecent('gone')).rejects.toBe('culling scan: no such folder');
    expect(store().session?.generation).toBe(1);
    expect(store().marks['a.jpg']?.level).toBe('keep');
    expect(store().opening).toBe(false);
  });

  it('a measuring failure keeps the marks, shows its text and takes the verdicts still given', async () => {
    await openSession();
    store().mark(['a.jpg'], { level: 'keep' });
    bridge.handle('cull_decide', () => [result(1, { level: 'reject' })]);
    bridge.handle('cull_analyze', () => Promise.reject('vision: model missing'));
    await store().analyze();
    await flush();
    expect(store().error).toBe('vision: model missing');
    expect(store().progress).toBeNull();
    expect(store().results.get(1)?.level).toBe('reject');
    expect(store().marks['a.jpg']?.level).toBe('keep');
  });

  it('after a strictness change during measuring, the verdicts of the new strictness are kept', async () => {
    await openSession();
    bridge.handle('cull_decide', (args: Record<string, unknown>) =>
      (args.settings as { strictness: string }).strictness === 'strict' ? [result(0, { level: 'reject' })] : [result(0)],
    );
    store().setSettings({ strictness: 'strict' });
    releaseAnalyze!([result(0)]);
    await flush();
    expect(store().results.get(0)?.level).toBe('reject');
  });

  it('closing saves the pending marks before it closes the session', async () => {
    await openSession();
    store().markReviewed(['a.jpg']);
    await store().closeWritten();
    const order = bridge.calls.map((c) => c.cmd).filter((c) => c === 'cull_save_marks' || c === 'cull_close');
    expect(order).toEqual(['cull_save_marks', 'cull_close']);
    expect(store().session).toBeNull();
  });
});

describe('selection', () => {
  it('range, toggle and restoring the previous selection', async () => {
    await openSession();
    store().click('b.jpg', 'single');
    store().click('d.jpg', 'range');
    expect(store().selectedIds).toEqual(['b.jpg', 'c.jpg', 'd.jpg']);
    expect(store().lastSelectedId).toBe('b.jpg');
    store().click('d.jpg', 'toggle');
    expect(store().selectedIds).toEqual(['b.jpg', 'c.jpg']);
    expect(store().activeInspectorId).toBe('c.jpg');
    store().restorePreviousSelection();
    expect(store().selectedIds).toEqual(['b.jpg', 'c.jpg', 'd.jpg']);
    expect(store().activeInspectorId).toBe('d.jpg');
  });

  it('a filter that hides the active frame selects the first visible one', async () => {
    await openSession();
    useCullStudioStore.setState({ results: new Map([[2, result(2, { level: 'reject' })]]) });
    store().click('a.jpg', 'single');
    store().setFilter('reject');
    expect(store().activeInspectorId).toBe('c.jpg');
    expect(store().reviewed.has('a.jpg')).toBe(true);
    expect(cullModel(store()).visible.map((i) => i.id)).toEqual(['c.jpg']);
  });
});

describe('layout stores', () => {
  it.each([
    [{ strip: 'top' }, { strip: 'left', filterPanel: false, foldSeries: true, locationMap: true }],
    [
      { strip: 'bottom', filterPanel: true, foldSeries: false, locationMap: 'no' },
      { strip: 'bottom', filterPanel: true, foldSeries: false, locationMap: true },
    ],
    ['garbage', { strip: 'left', filterPanel: false, foldSeries: true, locationMap: true }],
  ])('layout %j', (stored, expected) => {
    expect(parseLayout(stored)).toEqual(expected);
  });

  it.each([
    [{ card: 2, grid: 1.25, film: 'x' }, null, { card: 1.5, grid: 1.25, film: 1 }],
    [null, { card: 1, grid: 3, film: 0.5 }, { card: 1.25, grid: 1.5, film: 1 }],
    [null, null, { card: 1, grid: 1, film: 1 }],
  ])('sizes %j from older %j', (scale, older, expected) => {
    expect(parseSizes(scale, older)).toEqual(expected);
  });

  it('keeps dragged, stepped and reset sizes within 1 to 1.5 and reads them back after a restart', async () => {
    window.localStorage.clear();
    window.localStorage.setItem('folioharbor:cullSizes', JSON.stringify({ card: 1, grid: 0, film: 1 }));
    vi.resetModules();
    const first = (await import('./layoutStores')).useCullSizesStore;
    expect(first.getState()).toMatchObject({ card: 1.25, grid: 1, film: 1.25 });
    // The bottom strip's handle dragged 10 px up from 1.25 over its 64 px base, then far beyond.
    first.getState().set('film', draggedFactor(1.25, 10, 64));
    expect(first.getState().film).toBeCloseTo(1.25 + 10 / 64);
    first.getState().set('film', draggedFactor(1.25, 400, 64));
    expect(first.getState().film).toBe(1.5);
    first.getState().set('grid', draggedFactor(1, -300, 136));
    expect(first.getState().grid).toBe(1);
    first.getState().step('card', 1);
    expect(first.getState().card).toBe(1.5);
    first.getState().step('card', 1);
    expect(first.getState().card).toBe(1.5);
    first.getState().set('grid', nudgedFactor(first.getState().grid, 1));

    vi.resetModules();
    const second = (await import('./layoutStores')).useCullSizesStore;
    // The newer key wins over the older steps once it exists.
    expect(second.getState()).toMatchObject({ card: 1.5, grid: 1.05, film: 1.5 });
    second.getState().set('film', 1);
    expect(JSON.parse(window.localStorage.getItem('folioharbor:cullSizeScale')!)).toEqual({ card: 1.5, grid: 1.05, film: 1 });
    window.localStorage.clear();
  });
});

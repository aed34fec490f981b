import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { DEFAULT_FACTS, provideFacts, useAppFacts } from '../world/appWorld';
import { expectAccountStore, markAccountLoaded, useAccountGate } from './accountGate';
import { createSplashClient, holdCardUntil, HOLD_LIMIT_MS } from './client';
import {
  FINISH_TIMEOUT_MS,
  FIRST_FRAME_FALLBACK_MS,
  startLaunchSequence,
  watchStartupStores,
  type LoadedFlag,
  type StartupSources,
} from './startup';

let fake: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'],
  });
  fake = installFakeBridge().handle('splash_progress', null).handle('complete_splash', null);
});

afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

function progress(): Array<[unknown, unknown]> {
  return fake.callsOf('splash_progress').map((c) => [c.args.phase, c.args.percent]);
}

/** Lets settled promises run their continuations. */
async function settle(): Promise<void> {
  await vi.advanceTimersByTimeAsync(0);
}

function flag(): LoadedFlag & { set(): void } {
  let loaded = false;
  const listeners = new Set<() => void>();
  return {
    loaded: () => loaded,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set() {
      loaded = true;
      for (const l of [...listeners]) l();
    },
  };
}

describe('splash client', () => {
  it.each([
    { given: [7.4, 250], sent: [2, 100] },
    { given: [-3, -1], sent: [0, 0] },
    { given: [1.6, 54.5], sent: [2, 55] },
    { given: [Number.NaN, 10], sent: [0, 10] },
  ])('reports progress $given as $sent', async ({ given, sent }) => {
    createSplashClient().reportProgress(given[0], given[1]);
    await settle();
    expect(progress()).toEqual([sent]);
  });

  it('ignores a failing progress report', async () => {
    fake.fail('splash_progress', 'E_BAD_ARGS: phase');
    createSplashClient().reportProgress(1, 55);
    await settle();
    expect(fake.callsOf('splash_progress')).toHaveLength(1);
  });

  it('asks once and yields the process start in the page clock', async () => {
    vi.advanceTimersByTime(500);
    fake.handle('splash_ready', 1200);
    const client = createSplashClient();
    const first = await client.askReady();
    const second = await client.askReady();
    expect(first).toBe(500 - 1200);
    expect(second).toBe(first);
    expect(fake.callsOf('splash_ready')).toHaveLength(1);
  });

  it.each([[-1], ['1200'], [null], [Number.NaN], [Number.POSITIVE_INFINITY]])('yields nothing for the reply %s', async (reply) => {
    fake.handle('splash_ready', reply);
    expect(await createSplashClient().askReady()).toBeUndefined();
  });

  it('yields nothing when asking fails', async () => {
    fake.fail('splash_ready', 'shell gone');
    expect(await createSplashClient().askReady()).toBeUndefined();
  });

  it.each([
    { name: 'waits out the rest of 900 ms', start: 0, at: 300, wait: 600 },
    { name: 'counts from the given start', start: -100, at: 200, wait: 600 },
    { name: 'does not wait once 900 ms have passed', start: 0, at: 1500, wait: 0 },
    { name: 'treats a start in the future as no time passed', start: 400, at: 300, wait: 900 },
  ])('finish $name', async ({ start, at, wait }) => {
    const client = createSplashClient(0);
    void client.finishCard({ now: () => at, start });
    if (wait > 0) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(fake.callsOf('complete_splash')).toHaveLength(0);
    }
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('finishes once per client, and a failing finish still settles', async () => {
    fake.fail('complete_splash', 'no card');
    const client = createSplashClient(0);
    vi.advanceTimersByTime(2000);
    await expect(client.finishCard()).resolves.toBeUndefined();
    await client.finishCard({ start: 0 });
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('sends nothing outside the shell', async () => {
    fake.uninstall();
    const client = createSplashClient();
    client.reportProgress(1, 55);
    expect(await client.askReady()).toBeUndefined();
    await client.finishCard({ start: -5000 });
    expect(fake.calls).toHaveLength(0);
  });
});

describe('start-up sequence', () => {
  function sources(withAccount: boolean) {
    const preferences = flag();
    const account = withAccount ? flag() : null;
    const all: StartupSources = { client: createSplashClient(), preferences, account };
    return { preferences, account, all };
  }

  it('ends the card 900 ms after the process start, not after the bundle load', async () => {
    // The bundle loads at 1000 ms on the page clock; the process started 100 ms earlier.
    vi.advanceTimersByTime(1000);
    fake.handle('splash_ready', () => performance.now() - 900);
    const { preferences, account, all } = sources(true);
    const render = vi.fn();
    startLaunchSequence(render, all);
    expect(render).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(20);
    vi.advanceTimersByTime(130);
    preferences.set();
    vi.advanceTimersByTime(50);
    account!.set();
    await vi.advanceTimersByTimeAsync(1000 + 800 - 1 - performance.now());
    expect(fake.callsOf('complete_splash')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
    expect(progress()).toEqual([
      [0, 10],
      [1, 55],
      [2, 76],
      [2, 76],
      [2, 90],
    ]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
    expect(fake.callsOf('splash_ready')).toHaveLength(1);
  });

  it('falls back to the bundle load when the process start is unknown', async () => {
    fake.fail('splash_ready', 'unknown');
    const { preferences, all } = sources(false);
    startLaunchSequence(() => {}, all);
    vi.advanceTimersByTime(200);
    preferences.set();
    await vi.advanceTimersByTimeAsync(699);
    expect(fake.callsOf('complete_splash')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('without an account store, reports its milestone only with the preferences', async () => {
    fake.handle('splash_ready', 5000);
    const { preferences, all } = sources(false);
    watchStartupStores(all);
    await settle();
    expect(progress()).toEqual([]);
    preferences.set();
    await settle();
    expect(progress()).toEqual([
      [2, 76],
      [2, 90],
    ]);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('ends the card after 8 s from the first frame when a store never loads, and only once', async () => {
    fake.handle('splash_ready', 0);
    const { preferences, account, all } = sources(true);
    startLaunchSequence(() => {}, all);
    await vi.advanceTimersByTimeAsync(16);
    const firstFrame = performance.now();
    preferences.set();
    await vi.advanceTimersByTimeAsync(firstFrame + 8000 - 1 - performance.now());
    expect(fake.callsOf('complete_splash')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
    account!.set();
    await vi.advanceTimersByTimeAsync(2000);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('arms the finish timer in a hidden window, where no animation frame comes', async () => {
    vi.stubGlobal('requestAnimationFrame', () => 0);
    try {
      fake.handle('splash_ready', 0);
      const { all } = sources(true);
      startLaunchSequence(() => {}, all);
      await vi.advanceTimersByTimeAsync(FIRST_FRAME_FALLBACK_MS);
      expect(progress()).toEqual([
        [0, 10],
        [1, 55],
      ]);
      await vi.advanceTimersByTimeAsync(FINISH_TIMEOUT_MS - 1);
      expect(fake.callsOf('complete_splash')).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(fake.callsOf('complete_splash')).toHaveLength(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('lets the stores win over the timer', async () => {
    fake.handle('splash_ready', 0);
    const { preferences, all } = sources(false);
    startLaunchSequence(() => {}, all);
    await vi.advanceTimersByTimeAsync(16);
    preferences.set();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('reports the stores only once the first render has committed, even when they loaded before it', async () => {
    fake.handle('splash_ready', 0);
    const { preferences, all } = sources(false);
    let committed: () => void = () => {};
    startLaunchSequence(() => new Promise<void>((resolve) => (committed = resolve)), all);
    preferences.set();
    await vi.advanceTimersByTimeAsync(FIRST_FRAME_FALLBACK_MS);
    expect(progress()).toEqual([
      [0, 10],
      [1, 55],
    ]);
    committed();
    await vi.advanceTimersByTimeAsync(1000);
    expect(progress()).toEqual([
      [0, 10],
      [1, 55],
      [2, 76],
      [2, 90],
    ]);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('renders but sends nothing outside the shell', async () => {
    fake.uninstall();
    const { preferences, all } = sources(false);
    const render = vi.fn();
    startLaunchSequence(render, all);
    preferences.set();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(render).toHaveBeenCalledOnce();
    expect(fake.calls).toHaveLength(0);
  });

  it('follows the app facts and a declared account store', async () => {
    fake.handle('splash_ready', 0);
    expectAccountStore();
    const stop = watchStartupStores();
    try {
      provideFacts({ accountName: 'unrelated change' });
      provideFacts({ preferencesLoaded: true });
      provideFacts({ galleryCount: 3 });
      await settle();
      expect(progress()).toEqual([[2, 76]]);
      markAccountLoaded();
      await vi.advanceTimersByTimeAsync(1000);
      expect(progress()).toEqual([
        [2, 76],
        [2, 76],
        [2, 90],
      ]);
      expect(fake.callsOf('complete_splash')).toHaveLength(1);
    } finally {
      stop();
      useAppFacts.setState(DEFAULT_FACTS, true);
      useAccountGate.setState({ expected: false, loaded: false });
    }
  });
});

// Last in the file: the parts the card is held for stay registered for the page's life.
describe('parts the card waits for', () => {
  it('shows the main window only once the held parts have loaded, or failed to', async () => {
    let arrive: () => void = () => {};
    const bindings = new Promise<void>((resolve) => (arrive = resolve));
    holdCardUntil({ load: () => bindings });
    holdCardUntil({ load: () => Promise.reject(new Error('not there')) });
    const client = createSplashClient(0);
    vi.advanceTimersByTime(5000);
    void client.finishCard();
    await vi.advanceTimersByTimeAsync(HOLD_LIMIT_MS - 1);
    expect(fake.callsOf('complete_splash')).toHaveLength(0);
    arrive();
    await settle();
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('waits as well for what a held part holds the card for as it arrives', async () => {
    let arriveInner: () => void = () => {};
    const inner = new Promise<void>((resolve) => (arriveInner = resolve));
    // The actions' part, as it is evaluated, holds the card for the actions' work.
    const outer = Promise.resolve().then(() => holdCardUntil({ load: () => inner }));
    holdCardUntil({ load: () => outer });
    const client = createSplashClient(0);
    vi.advanceTimersByTime(5000);
    void client.finishCard();
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.callsOf('complete_splash')).toHaveLength(0);
    arriveInner();
    await settle();
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });

  it('shows it anyway when a held part never arrives', async () => {
    holdCardUntil({ load: () => new Promise<void>(() => {}) });
    const client = createSplashClient(0);
    vi.advanceTimersByTime(5000);
    void client.finishCard();
    await vi.advanceTimersByTimeAsync(HOLD_LIMIT_MS - 1);
    expect(fake.callsOf('complete_splash')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('complete_splash')).toHaveLength(1);
  });
});

// The interface's side of the launch card: it reports start-up milestones to the card, asks
// how long the process has been running, and ends the card no earlier than 900 ms after the
// process started. Everything here is skipped outside the shell and never fails.
import { invoke, invokeQuietly, isInShell } from '../../bridge';

/** The shortest time the card stays up, counted from the process start. */
export const MINIMUM_CARD_MS = 900;

export interface FinishOptions {
  /** The page clock; defaults to performance.now. */
  now?: () => number;
  /** The instant (page clock) the card's time counts from; defaults to when the bundle was loaded. */
  start?: number;
}

export interface SplashClient {
  reportProgress(phase: number, percent: number): void;
  /** Resolves with the process start in the page clock, or undefined when it is unknown. */
  askReady(): Promise<number | undefined>;
  finishCard(options?: FinishOptions): Promise<void>;
}

function bounded(value: number, low: number, high: number): number {
  const n = Math.round(value);
  if (!Number.isFinite(n)) return low;
  return Math.min(high, Math.max(low, n));
}

const pageNow = () => performance.now();

/**
 * A client with its own once-per-page state. `loadedAt` is the page clock reading the card's
 * time falls back to when the process start is unknown.
 */
export function createSplashClient(loadedAt: number = pageNow()): SplashClient {
  let ready: Promise<number | undefined> | null = null;
  let finishing: Promise<void> | null = null;

  return {
    reportProgress(phase, percent) {
      if (!isInShell()) return;
      void invokeQuietly('splash_progress', { phase: bounded(phase, 0, 2), percent: bounded(percent, 0, 100) });
    },

    askReady() {
      if (!isInShell()) return Promise.resolve(undefined);
      ready ??= invoke('splash_ready').then(
        (reply) => (typeof reply === 'number' && Number.isFinite(reply) && reply >= 0 ? pageNow() - reply : undefined),
        () => undefined,
      );
      return ready;
    },

    finishCard(options = {}) {
      if (!isInShell()) return Promise.resolve();
      if (finishing) return finishing;
      const now = options.now ?? pageNow;
      const complete = () => invokeQuietly('complete_splash').then(() => undefined);
      finishing = heldParts().then(() => {
        const elapsed = Math.max(0, now() - (options.start ?? loadedAt));
        const wait = Math.max(0, MINIMUM_CARD_MS - elapsed);
        return wait > 0 ? new Promise<void>((resolve) => setTimeout(resolve, wait)).then(complete) : complete();
      });
      return finishing;
    },
  };
}

/** Code the main window is not shown without; see `holdCardUntil`. */
const holds: Array<{ load(): Promise<unknown> }> = [];

/** The longest the card waits for the held parts: past it, the window is shown anyway. */
export const HOLD_LIMIT_MS = 8000;

/**
 * The card is not ended before `part` has loaded (or failed to), so the main window never
 * shows a control whose code is still on its way. Asking the card to end starts the load.
 */
export function holdCardUntil(part: { load(): Promise<unknown> }): void {
  holds.push(part);
}

// A held part that arrives can hold the card for parts of its own: those are waited for in
// the next round.
async function allHeldParts(): Promise<void> {
  let count: number;
  do {
    count = holds.length;
    await Promise.allSettled(holds.map((part) => part.load()));
  } while (holds.length !== count);
}

function heldParts(): Promise<void> {
  if (holds.length === 0) return Promise.resolve();
  return new Promise<void>((resolve) => {
    const limit = setTimeout(resolve, HOLD_LIMIT_MS);
    void allHeldParts().then(() => {
      clearTimeout(limit);
      resolve();
    });
  });
}

/** The page's one client; its fallback start is the moment the bundle was loaded. */
export const splashClient = createSplashClient();

export const reportProgress = (phase: number, percent: number) => splashClient.reportProgress(phase, percent);
export const askReady = () => splashClient.askReady();
export const finishCard = (options?: FinishOptions) => splashClient.finishCard(options);

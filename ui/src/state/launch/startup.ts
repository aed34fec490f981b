// The interface's start-up sequence as the launch card sees it: the bundle runs (0, 10), the
// first frame is drawn (1, 55), the preferences (2, 76) and the account (2, 90) have loaded;
// then the card is ended. A timer armed on the first frame ends it after 8 s even when a
// store never loads; whichever comes first wins, since the card is ended only once.
import { getFacts, useAppFacts } from '../world/appWorld';
import { useAccountGate } from './accountGate';
import { splashClient, type SplashClient } from './client';

export const FINISH_TIMEOUT_MS = 8000;
/**
 * The main window stays hidden until the card ends, and a hidden web view runs no animation
 * frames; without this fallback the first-frame milestone and the finish timer would wait
 * for the window to be shown.
 */
export const FIRST_FRAME_FALLBACK_MS = 50;

export interface LoadedFlag {
  loaded(): boolean;
  /** Calls the listener after every change of the store; answers the unsubscribe function. */
  subscribe(listener: () => void): () => void;
}

export interface StartupSources {
  client: SplashClient;
  preferences: LoadedFlag;
  /** Null when no account store has declared itself. */
  account: LoadedFlag | null;
}

function defaultSources(): StartupSources {
  return {
    client: splashClient,
    preferences: { loaded: () => getFacts().preferencesLoaded, subscribe: (l) => useAppFacts.subscribe(l) },
    account: useAccountGate.getState().expected
      ? { loaded: () => useAccountGate.getState().loaded, subscribe: (l) => useAccountGate.subscribe(l) }
      : null,
  };
}

/**
 * Reports the stores' milestones as their loaded flags change and, once both have loaded,
 * ends the card counting from the process start. Answers a function that stops watching.
 */
export function watchStartupStores(sources: StartupSources = defaultSources()): () => void {
  const { client, preferences, account } = sources;
  let done = false;
  let seen = '';
  const unsubscribers: Array<() => void> = [];
  const stop = () => {
    done = true;
    for (const unsubscribe of unsubscribers.splice(0)) unsubscribe();
  };

  const check = () => {
    if (done) return;
    const preferencesLoaded = preferences.loaded();
    // Without an account store its milestone follows the preferences', so the card does not
    // jump to the last phase before the first frame.
    const accountLoaded = account ? account.loaded() : preferencesLoaded;
    const state = `${preferencesLoaded}/${accountLoaded}`;
    if (state === seen) return;
    seen = state;
    if (preferencesLoaded) client.reportProgress(2, 76);
    if (accountLoaded) client.reportProgress(2, 90);
    if (preferencesLoaded && accountLoaded) {
      stop();
      void client.askReady().then((start) => client.finishCard(start === undefined ? undefined : { start }));
    }
  };

  unsubscribers.push(preferences.subscribe(check));
  if (account) unsubscribers.push(account.subscribe(check));
  check();
  return stop;
}

/**
 * Runs the sequence around the first render: reports that the bundle runs, renders, watches
 * the stores, and on the first animation frame (or the fallback timer, whichever comes first)
 * reports it and arms the finish timer. When `render` answers a promise, the stores are
 * watched once it has settled (the first render committed), so the last milestones, from
 * which the card may end, never come before the interface is there.
 */
export function startLaunchSequence(render: () => void | Promise<void>, sources: StartupSources = defaultSources()): void {
  const { client } = sources;
  client.reportProgress(0, 10);
  const rendered = render();
  if (rendered) {
    const watch = () => void watchStartupStores(sources);
    void rendered.then(watch, watch);
  } else {
    watchStartupStores(sources);
  }
  let framed = false;
  const onFirstFrame = () => {
    if (framed) return;
    framed = true;
    client.reportProgress(1, 55);
    setTimeout(() => void client.finishCard(), FINISH_TIMEOUT_MS);
  };
  requestAnimationFrame(onFirstFrame);
  setTimeout(onFirstFrame, FIRST_FRAME_FALLBACK_MS);
}

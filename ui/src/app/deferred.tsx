// Screens the first frame does not need (the studios' work areas, the dialogs, the windows)
// live in their own bundle parts. A part that shows on its first use is loaded when it is
// first rendered; a part that is mounted from the start but shows nothing until it is asked
// for waits for the start-up to finish (or for the moment it is wanted), so its code never
// competes with the first frame. All of them load right after the start-up (see
// `useLoadDeferredAfterStart`), so opening one later never waits for its code.
import { createElement, Suspense, use, useEffect, useSyncExternalStore, type ComponentType } from 'react';
import { loadAllCatalogs } from '../i18n';
import { useAccountGate } from '../state/launch/accountGate';
import { useAppFacts } from '../state/world/appWorld';
import { loadLazyParts, wholeEnglish } from '../state/world/lazyPart';

const loaders: Array<() => Promise<unknown>> = [];

// Whether the start-up has finished and the waiting parts may load.
let started = false;
const startListeners = new Set<() => void>();
function subscribeStart(listener: () => void): () => void {
  startListeners.add(listener);
  return () => startListeners.delete(listener);
}
const isStarted = () => started;
function markStarted(): void {
  if (started) return;
  started = true;
  for (const listener of [...startListeners]) listener();
}

export interface DeferredOptions {
  /**
   * The part is mounted from the start and renders nothing until it is wanted: it waits for
   * the start-up to finish, or loads at once when this hook (called on every render) answers
   * true, so a dialog opened early shows as soon as its code arrives.
   */
  wanted?: () => boolean;
}

const never = () => false;

/**
 * A component that renders nothing until its code has loaded and then the loaded component,
 * under a boundary of its own so the rest of the frame is never held back. Once loaded it
 * renders at once, in the same tree position, so nothing is mounted twice.
 */
export function deferred<P extends object>(
  load: () => Promise<ComponentType<P>>,
  name: string,
  options?: DeferredOptions,
): ComponentType<P> {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const start = () => {
    if (!loading) {
      const promise: Promise<ComponentType<P>> & { status?: string; value?: ComponentType<P> } = Promise.all([load(), wholeEnglish()]).then(
        ([component]) => {
          loaded = component;
          // Marked as React marks the promises it reads, so `use` answers at once from here on.
          promise.status = 'fulfilled';
          promise.value = component;
          return component;
        },
      );
      loading = promise;
    }
    return loading;
  };
  loaders.push(start);

  // The loaded component is one and the same for the life of the page. `use` is called on
  // every render, suspended or not, as React asks.
  function Loaded(props: P) {
    return createElement(use(start()), props);
  }
  function Deferred(props: P) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  Deferred.displayName = `Deferred(${name})`;
  if (!options?.wanted) return Deferred;

  const useWanted = options.wanted ?? never;
  function Waiting(props: P) {
    const afterStart = useSyncExternalStore(subscribeStart, isStarted);
    const wanted = useWanted();
    if (!loaded && !afterStart && !wanted) return null;
    return <Deferred {...props} />;
  }
  Waiting.displayName = `Deferred(${name})`;
  return Waiting;
}

/** Loads every deferred screen and the parts behind the commands; resolves when all have loaded. */
export async function loadDeferredScreens(): Promise<void> {
  markStarted();
  // A part that arrives can bring screens of its own (the application's bindings do): those
  // are loaded in the next round.
  let count: number;
  do {
    count = loaders.length;
    await Promise.all([...loaders.map((start) => start()), loadLazyParts()]);
  } while (loaders.length !== count);
}

/** Before this the start-up has not waited for the settings and the account; the deferred parts load anyway. */
const LOAD_ANYWAY_MS = 1500;

/**
 * Loads the deferred screens and the other languages' catalogs once the start-up's own work
 * is done (the settings and the account state loaded, which is after the first frame), so
 * their code never competes with the interface getting ready and is there long before the
 * launch card gives way to the main window.
 */
export function useLoadDeferredAfterStart(): void {
  const preferences = useAppFacts((s) => s.preferencesLoaded);
  const account = useAccountGate((s) => s.loaded);
  const settled = preferences && account;
  useEffect(() => {
    // A part that fails to load reports it where it is rendered.
    const timer = setTimeout(
      () => {
        void loadDeferredScreens().catch(() => undefined);
        void loadAllCatalogs().catch(() => undefined);
      },
      settled ? 0 : LOAD_ANYWAY_MS,
    );
    return () => clearTimeout(timer);
  }, [settled]);
}

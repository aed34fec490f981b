// Code the first frame does not need (the editors' operations, the engines behind them) lives
// in bundle parts of its own. The entry keeps what offers a command; the command's work is in
// a part that loads after the start-up (see app/deferred.tsx), or at once when the command is
// used earlier: then the call waits for the code and runs, and calls made meanwhile run in the
// order they were made. Once loaded, a call runs at once.
import { useSyncExternalStore } from 'react';
import { loadCatalog, t } from '../../i18n';
import { logDiagnostic } from '../notices/globalErrors';
import { recordNotice } from '../notices/noticeLog';

export interface LazyPart<M> {
  /** Runs `work` with the part: at once when it has loaded and nothing waits, else in turn once it has. */
  call(work: (part: M) => void): void;
  /** Starts loading the part; resolves with it. */
  load(): Promise<M>;
  /** The part, once loaded. */
  loaded(): M | undefined;
  /** Hears when the part has loaded. */
  subscribe(listener: () => void): () => void;
}

const parts: Array<LazyPart<unknown>> = [];

/**
 * The whole English catalog, which every part's texts fall back on: a part counts as loaded only
 * once it is here (the page starts with the first frame's texts only). A catalog that does not
 * come leaves the texts as they are and holds no part back.
 */
export function wholeEnglish(): Promise<void> {
  return loadCatalog('en').catch(() => undefined);
}

/** What a part that did not load tells the photographer, for the parts with no better word. */
export function noticePartFailure(): void {
  recordNotice({ kind: 'error', message: t('errorBoundary.body') });
}

/**
 * A part loaded by `load`, named for the diagnostics log. A part that fails to load tells
 * each call waiting for it through `failed`, so none is dropped quietly; the next call tries
 * the load again.
 */
export function lazyPart<M>(name: string, load: () => Promise<M>, failed: (error: unknown) => void): LazyPart<M> {
  let part: M | undefined;
  let loading: Promise<M> | undefined;
  let waiting = 0;
  let queue: Promise<void> = Promise.resolve();
  const listeners = new Set<() => void>();

  const start = () =>
    (loading ??= Promise.all([load(), wholeEnglish()]).then(
      ([loadedPart]) => {
        part = loadedPart;
        for (const listener of [...listeners]) listener();
        return loadedPart;
      },
      (error: unknown) => {
        loading = undefined;
        throw error;
      },
    ));

  const run = async (work: (part: M) => void, loadingPart: Promise<M>) => {
    let loadedPart: M;
    try {
      loadedPart = await loadingPart;
    } catch (error) {
      logDiagnostic(name, `the part did not load: ${String(error)}`);
      failed(error);
      return;
    }
    try {
      work(loadedPart);
    } catch (error) {
      logDiagnostic(name, `a call failed: ${String(error)}`);
    }
  };

  const self: LazyPart<M> = {
    call(work) {
      if (part !== undefined && waiting === 0) {
        work(part);
        return;
      }
      waiting += 1;
      // The load starts at once; the call runs after those made before it.
      const loadingPart = start();
      loadingPart.catch(() => undefined);
      queue = queue
        .then(() => run(work, loadingPart))
        .finally(() => {
          waiting -= 1;
        });
    },
    load: start,
    loaded: () => part,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  parts.push(self as LazyPart<unknown>);
  return self;
}

/** The part once it has loaded, re-rendering when it arrives. */
export function useLoadedPart<M>(part: LazyPart<M>): M | undefined {
  return useSyncExternalStore(part.subscribe, part.loaded);
}

/** Loads every part; resolves when all have loaded (the end of the start-up calls this). */
export async function loadLazyParts(): Promise<void> {
  // A part that arrives can declare parts of its own: those are loaded in the next round.
  let count: number;
  do {
    count = parts.length;
    await Promise.all(parts.map((part) => part.load()));
  } while (parts.length !== count);
}

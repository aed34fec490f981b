// Screens the first frame does not need (the studios' work areas, the dialogs, the windows)
// live in their own bundle parts. Each is loaded when it is first rendered, and all of them
// right after the start-up (see `useLoadDeferredAfterStart`), so opening one later never
// waits for its code.
import { createElement, Suspense, use, useEffect, type ComponentType } from 'react';
import { loadAllCatalogs } from './i18n';
import { useAppFacts } from './state/world/appWorld';

const loaders: Array<() => Promise<unknown>> = [];

/**
 * A component that renders nothing until its code has loaded and then the loaded component,
 * under a boundary of its own so the rest of the frame is never held back. Once loaded it
 * renders at once, in the same tree position, so nothing is mounted twice.
 */
export function deferred<P extends object>(load: () => Promise<ComponentType<P>>, name: string): ComponentType<P> {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const start = () =>
    (loading ??= load().then((component) => {
      loaded = component;
      return component;
    }));
  loaders.push(start);

  // The loaded component is one and the same for the life of the page.
  function Loaded(props: P) {
    return createElement(loaded ?? use(start()), props);
  }
  function Deferred(props: P) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  Deferred.displayName = `Deferred(${name})`;
  return Deferred;
}

/** Loads every deferred screen; resolves when all have loaded. */
export function loadDeferredScreens(): Promise<void> {
  return Promise.all(loaders.map((start) => start())).then(() => undefined);
}

/** Before this the start-up has not waited for the settings; the deferred parts load anyway. */
const LOAD_ANYWAY_MS = 1500;

/**
 * Loads the deferred screens and the other languages' catalogs once the start-up's own work is done (the settings loaded, which
 * is after the first frame), so their code never competes with the first frame and is there
 * long before the launch card gives way to the main window.
 */
export function useLoadDeferredAfterStart(): void {
  const settled = useAppFacts((s) => s.preferencesLoaded);
  useEffect(() => {
    // A part that fails to load reports it where it is rendered.
    const timer = setTimeout(() => {
      void loadDeferredScreens().catch(() => undefined);
      void loadAllCatalogs().catch(() => undefined);
    }, settled ? 0 : LOAD_ANYWAY_MS);
    return () => clearTimeout(timer);
  }, [settled]);
}

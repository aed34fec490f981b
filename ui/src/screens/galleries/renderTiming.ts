// A measuring hook for the scenarios: while the page holds `window.__corvaneRenderTimes` with an
// array under `name`, each render of the calling component adds the time from the start of its
// render to its commit (its children's included), in ms. Otherwise it does nothing.
import { useLayoutEffect } from 'react';

declare global {
  interface Window {
    __corvaneRenderTimes?: Record<string, number[] | undefined>;
  }
}

export function useRenderTiming(name: string): void {
  const times = typeof window === 'undefined' ? undefined : window.__corvaneRenderTimes?.[name];
  // Reading the clock in render is the measurement itself; it changes nothing that is shown.
  // eslint-disable-next-line react-hooks/purity
  const start = times ? performance.now() : 0;
  useLayoutEffect(() => {
    if (times) times.push(performance.now() - start);
  });
}

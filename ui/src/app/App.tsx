import { useLayoutEffect } from 'react';
import { AppProviders } from './providers';
import { RootLayout } from './RootLayout';
import './app.css';

export interface AppProps {
  /** Called once, when the interface's first render has been committed. */
  onCommitted?: () => void;
}

export function App({ onCommitted }: AppProps) {
  useCommitted(onCommitted);
  return (
    <AppProviders>
      <RootLayout />
    </AppProviders>
  );
}

function useCommitted(onCommitted: (() => void) | undefined): void {
  // A layout effect runs as the commit lands, before the frame is painted.
  useLayoutEffect(() => onCommitted?.(), [onCommitted]);
}

import { useEffect, type ReactNode } from 'react';
import { syncMenuLanguage } from '../bridge';
import { DialogHost } from '../components/dialogs/DialogHost';
import { ErrorBoundary } from '../components/errors/ErrorBoundary';
import { installGlobalErrorLogging } from '../state/notices/globalErrors';

export interface AppProvidersProps {
  children?: ReactNode;
  /** Shown under the root fallback (the diagnostics dialog). */
  fallbackExtra?: ReactNode;
}

/**
 * The page's outer frame: the root error boundary, the dialog host, the session-log entries
 * for uncaught errors and the first menu-language sync.
 */
export function AppProviders({ children, fallbackExtra }: AppProvidersProps) {
  useEffect(() => installGlobalErrorLogging(), []);
  useEffect(() => {
    void syncMenuLanguage();
  }, []);
  return (
    <ErrorBoundary level="root" name="app" extra={fallbackExtra}>
      {children}
      <DialogHost />
    </ErrorBoundary>
  );
}

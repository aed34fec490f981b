import { useEffect, type ReactNode } from 'react';
import { syncMenuLanguage } from '../bridge';
import { useDialogStore } from '../state/dialogs/store';
import { deferred } from './deferred';
import { ErrorBoundary } from '../components/errors/ErrorBoundary';
import { installGlobalErrorLogging } from '../state/notices/globalErrors';

// The dialog host draws nothing until a dialog is asked for: its frames load after the
// start-up, or at once when a dialog is asked for earlier (it then shows once they are here).
const useDialogWanted = () => useDialogStore((s) => s.request !== null);
const DialogHost = deferred(() => import('../components/dialogs/DialogHost').then((m) => m.DialogHost), 'DialogHost', {
  wanted: useDialogWanted,
});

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

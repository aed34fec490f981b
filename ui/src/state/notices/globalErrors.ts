import { invokeQuietly } from '../../bridge';

/** Adds an error entry to the native session log; skipped outside the shell, failures ignored. */
export function logDiagnostic(source: string, message: string, level: 'info' | 'warn' | 'error' = 'error'): void {
  void invokeQuietly('log_diagnostic', { level, source, message });
}

function reasonText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason === 'object') {
    try {
      return JSON.stringify(reason);
    } catch {
      return String(reason);
    }
  }
  return String(reason);
}

/**
 * Sends every uncaught script error and unhandled promise rejection of the page to the
 * session log (source "webview"). Returns the function that stops it.
 */
export function installGlobalErrorLogging(target: Window = window): () => void {
  const onError = (event: ErrorEvent) => {
    const error: unknown = event.error;
    const message = error instanceof Error ? error.message : event.message || String(error);
    logDiagnostic('webview', message);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    logDiagnostic('webview', `unhandled rejection: ${reasonText(event.reason)}`);
  };
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}

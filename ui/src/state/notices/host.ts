// What the error fallback needs to know about the open document, supplied by the project
// stores once they are mounted. Until then the page counts as having no document.

export interface DocumentSafety {
  /** The project has a file path. */
  hasPath: boolean;
  /** The album has unsaved changes. */
  dirty: boolean;
  /** Time of the last save (ms since the epoch), when known. */
  lastSavedAt: number | null;
  /** Time of the last crash-recovery write (ms since the epoch), when known. */
  autosavedAt: number | null;
}

export interface ErrorBoundaryHost {
  documentSafety(): DocumentSafety;
  /** Writes a recovery slot of the current state. */
  writeRecovery(): Promise<unknown>;
  /** Opens the diagnostics dialog. */
  showDiagnostics(): void;
  /** Reloads the page. */
  reloadPage(): void;
}

const defaults: ErrorBoundaryHost = {
  documentSafety: () => ({ hasPath: false, dirty: false, lastSavedAt: null, autosavedAt: null }),
  writeRecovery: async () => undefined,
  showDiagnostics: () => undefined,
  reloadPage: () => window.location.reload(),
};

let host: ErrorBoundaryHost = defaults;

/** Supplies (part of) the host; returns a function that restores the previous one. */
export function setErrorBoundaryHost(partial: Partial<ErrorBoundaryHost>): () => void {
  const previous = host;
  host = { ...host, ...partial };
  return () => {
    host = previous;
  };
}

export function errorBoundaryHost(): ErrorBoundaryHost {
  return host;
}

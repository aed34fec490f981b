// Failures of an auto-flow run as values the page can show: a code and a message.
export class AutoFlowError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = 'AutoFlowError';
    this.code = code;
  }
}

export class AutoFlowCancelledError extends AutoFlowError {
  constructor(message = 'Auto-flow was cancelled.') {
    super('AUTOFLOW_CANCELLED', message);
    this.name = 'AutoFlowCancelledError';
  }
}

/** Any failure as an auto-flow error: its own code, or AUTOFLOW_INTERNAL with its message. */
export function toAutoFlowError(error: unknown): AutoFlowError {
  if (error instanceof AutoFlowError) return error;
  if (error instanceof Error) return new AutoFlowError('AUTOFLOW_INTERNAL', error.message);
  return new AutoFlowError('AUTOFLOW_INTERNAL', String(error));
}

/** A cancellation flag a run checks between spreads. */
export interface CancelSignal {
  readonly aborted: boolean;
}

import { Component, type ErrorInfo, type ReactNode } from 'react';
import { formatTime, tkey, useT } from '../../i18n';
import { logDiagnostic } from '../../state/notices/globalErrors';
import { newErrorCode } from '../../state/notices/errorText';
import { errorBoundaryHost, type DocumentSafety } from '../../state/notices/host';
import './errors.css';
import { Button } from '../actions/Button';

export type ErrorBoundaryLevel = 'root' | 'region';

export interface ErrorBoundaryProps {
  level: ErrorBoundaryLevel;
  /** Names the guarded area in the log: "app", "folio-harbor", "culling-studio", "window". */
  name: string;
  /** Shown under the fallback (the root passes the diagnostics dialog). */
  extra?: ReactNode;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: unknown;
  code: string;
}

const RECOVERY_WAIT_MS = 2000;

function errorParts(error: unknown): { name: string; message: string } {
  if (error instanceof Error) return { name: error.name, message: error.message };
  return { name: 'Error', message: String(error) };
}

/** Writes a recovery slot when there are unsaved changes, waiting at most two seconds. */
async function writeRecoveryBeforeReload(): Promise<void> {
  const host = errorBoundaryHost();
  if (!host.documentSafety().dirty) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, RECOVERY_WAIT_MS);
  });
  const write = Promise.resolve()
    .then(() => host.writeRecovery())
    .then(
      () => undefined,
      () => undefined,
    );
  await Promise.race([write, timeout]);
  clearTimeout(timer);
}

/**
 * Catches a rendering failure below it, logs it natively and shows a fallback with a
 * reload. A region re-renders its children on reload; the root reloads the page.
 */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, code: '' };

  static getDerivedStateFromError(error: unknown): Partial<ErrorBoundaryState> {
    return { error: error ?? new Error('Unknown rendering failure'), code: newErrorCode() };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const { name, message } = errorParts(error);
    const { level } = this.props;
    logDiagnostic('ui', `[${this.state.code}] ${level}/${this.props.name}: ${name}: ${message}${info.componentStack ?? ''}`);
  }

  #reload = async (): Promise<void> => {
    if (this.props.level === 'region') {
      this.setState({ error: null, code: '' });
      return;
    }
    await writeRecoveryBeforeReload();
    errorBoundaryHost().reloadPage();
  };

  render(): ReactNode {
    if (this.state.error === null) return this.props.children;
    return (
      <ErrorFallback
        level={this.props.level}
        code={this.state.code}
        safety={errorBoundaryHost().documentSafety()}
        onReload={() => void this.#reload()}
        onDiagnostics={() => errorBoundaryHost().showDiagnostics()}
        extra={this.props.extra}
      />
    );
  }
}

interface FallbackProps {
  level: ErrorBoundaryLevel;
  code: string;
  safety: DocumentSafety;
  onReload: () => void;
  onDiagnostics: () => void;
  extra?: ReactNode;
}

function ErrorFallback({ level, code, safety, onReload, onDiagnostics, extra }: FallbackProps) {
  const t = useT();
  const saved = safety.hasPath && !safety.dirty;
  const recoveryKnown = safety.dirty && safety.autosavedAt !== null;
  let body: string;
  if (level === 'region') body = tkey('errorBoundary.region');
  else if (saved || !safety.dirty) body = tkey('errorBoundary.body');
  else if (recoveryKnown) body = tkey('errorBoundary.bodyRecovery');
  else body = tkey('errorBoundary.bodyUnsaved');
  const title = saved ? tkey('errorBoundary.titleSaved') : tkey('errorBoundary.title');

  const meta: string[] = [];
  if (safety.lastSavedAt !== null) {
    meta.push(t('errorBoundary.lastSaved', { time: formatTime(safety.lastSavedAt, false) }));
  }
  if (recoveryKnown && safety.autosavedAt !== null) {
    meta.push(t('errorBoundary.recoveryAt', { time: formatTime(safety.autosavedAt, false) }));
  }
  meta.push(t('errorBoundary.code', { code }));

  return (
    <div
      role="alert"
      className={`error-boundary error-boundary--${level}`}
      data-testid={`error-boundary-${level}`}
      {...(saved ? { 'data-saved': '' } : {})}
    >
      <div className="error-boundary__mark" aria-hidden="true">
        {t('common.appName')}
      </div>
      <h2 className="error-boundary__title">{t(title)}</h2>
      <p className="error-boundary__body">{t(body)}</p>
      <div className="error-boundary__actions">
        <Button data-testid="error-boundary-diagnostics" onClick={onDiagnostics}>
          {t('errorBoundary.diagnostics')}
        </Button>
        <Button look="primary" data-testid="error-boundary-reload" onClick={onReload}>
          {t('errorBoundary.reload')}
        </Button>
      </div>
      <p className="error-boundary__meta" data-testid="error-boundary-meta">
        {meta.join(' · ')}
      </p>
      {extra}
    </div>
  );
}

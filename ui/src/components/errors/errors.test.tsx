import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { CatalogSet } from '../../i18n';
import { ErrorBoundary } from './ErrorBoundary';
import { errorText, newErrorCode } from '../../state/notices/errorText';
import { installGlobalErrorLogging } from '../../state/notices/globalErrors';
import { setErrorBoundaryHost } from '../../state/notices/host';
import { LayoutNotice, NoticeCountButton, NoticeLogDialog } from './NoticeLogDialog';
import { NOTICE_LOG_LIMIT, recordNotice, useNoticeLog } from '../../state/notices/noticeLog';

describe('error text', () => {
  const catalog = new CatalogSet({
    en: {
      'error.internal': 'Something went wrong.',
      'error.path_not_allowed': 'That location is not allowed.',
      'gallery.error.cancelled': 'The upload was stopped.',
      'error.preferences.corrupt': 'The settings file is damaged.',
      'error.storage': 'The project could not be written.',
    },
  });
  const lookup = (key: string) => catalog.translateIn('en', key);

  it.each([
    ['gallery.cancelled: stopped by user', 'The upload was stopped.', 'gallery.cancelled: stopped by user'],
    ['  path_not_allowed: /etc/passwd  ', 'That location is not allowed.', 'path_not_allowed: /etc/passwd'],
    ['preferences.corrupt', 'The settings file is damaged.', 'preferences.corrupt'],
    ['Command foo not found', 'Something went wrong.', 'Command foo not found'],
    ['gallery.cancelled stopped', 'Something went wrong.', 'gallery.cancelled stopped'],
    ['unknown.code: detail', 'Something went wrong.', 'unknown.code: detail'],
    ['Path_not_allowed: x', 'Something went wrong.', 'Path_not_allowed: x'],
    [new Error('path_not_allowed: outside'), 'That location is not allowed.', 'path_not_allowed: outside'],
    [{ code: 'storage', message: 'disk full' }, 'The project could not be written.', 'disk full'],
    [{ type: 'invalid_settings', message: 'pages must be even' }, 'Something went wrong.', 'pages must be even'],
    [42, 'Something went wrong.', ''],
    [null, 'Something went wrong.', ''],
  ])('%j', (error, text, detail) => {
    expect(errorText(error, lookup)).toEqual({ text, detail });
  });

  it('draws six-character upper-case codes', () => {
    for (let i = 0; i < 50; i += 1) expect(newErrorCode()).toMatch(/^[0-9A-Z]{6}$/);
  });
});

describe('error boundary', () => {
  let fake: FakeBridge;
  let restoreHost: () => void = () => undefined;
  beforeEach(() => {
    fake = installFakeBridge().handle('log_diagnostic', null);
  });
  afterEach(() => {
    restoreHost();
    fake.uninstall();
  });

  function Thrower({ when }: { when: () => boolean }) {
    if (when()) throw new TypeError('cannot read spread');
    return <p data-testid="content">content</p>;
  }

  it('logs the failure with its code, level and name and shows the code', async () => {
    render(
      <ErrorBoundary level="region" name="folio-harbor">
        <Thrower when={() => true} />
      </ErrorBoundary>,
      { onCaughtError: () => undefined },
    );
    await vi.waitFor(() => expect(fake.callsOf('log_diagnostic')).toHaveLength(1));
    const args = fake.callsOf('log_diagnostic')[0]?.args as Record<string, string>;
    expect(args.level).toBe('error');
    expect(args.source).toBe('ui');
    const match = /^\[([0-9A-Z]{6})\] region\/folio-harbor: TypeError: cannot read spread\n\s+at Thrower/.exec(args.message);
    expect(match).not.toBeNull();
    expect(screen.getByTestId('error-boundary-meta').textContent).toBe(`Code ${match?.[1]}`);
    expect(screen.getByTestId('error-boundary-region').getAttribute('role')).toBe('alert');
  });

  it.each([
    [{ hasPath: true, dirty: false, lastSavedAt: null, autosavedAt: null }, true, 'Your work is safe. Reload Corvane to continue.'],
    [{ hasPath: false, dirty: false, lastSavedAt: null, autosavedAt: null }, false, 'Your work is safe. Reload Corvane to continue.'],
    [
      { hasPath: true, dirty: true, lastSavedAt: null, autosavedAt: Date.UTC(2024, 0, 1, 9, 30) },
      false,
      'Your unsaved changes were kept in a recovery copy. After reloading, you can restore them.',
    ],
    [
      { hasPath: true, dirty: true, lastSavedAt: null, autosavedAt: null },
      false,
      'The album has unsaved changes. Reloading keeps a recovery copy first, so you can restore them afterwards.',
    ],
  ])('root fallback for %j', (safety, saved, body) => {
    restoreHost = setErrorBoundaryHost({ documentSafety: () => safety });
    render(
      <ErrorBoundary level="root" name="app">
        <Thrower when={() => true} />
      </ErrorBoundary>,
      { onCaughtError: () => undefined },
    );
    const fallback = screen.getByTestId('error-boundary-root');
    expect(fallback.hasAttribute('data-saved')).toBe(saved);
    expect(fallback.textContent).toContain(body);
    const meta = screen.getByTestId('error-boundary-meta').textContent ?? '';
    expect(meta.includes('Recovery copy')).toBe(safety.autosavedAt !== null);
    expect(meta).not.toMatch(/\d:\d\d:\d\d/);
  });

  it('writes a recovery copy before reloading the page when there are unsaved changes', async () => {
    const order: string[] = [];
    restoreHost = setErrorBoundaryHost({
      documentSafety: () => ({ hasPath: true, dirty: true, lastSavedAt: null, autosavedAt: null }),
      writeRecovery: async () => {
        order.push('recovery');
        throw new Error('disk full');
      },
      reloadPage: () => order.push('reload'),
    });
    render(
      <ErrorBoundary level="root" name="app">
        <Thrower when={() => true} />
      </ErrorBoundary>,
      { onCaughtError: () => undefined },
    );
    fireEvent.click(screen.getByTestId('error-boundary-reload'));
    await vi.waitFor(() => expect(order).toEqual(['recovery', 'reload']));
  });

  it('reloads after two seconds when the recovery write hangs', async () => {
    vi.useFakeTimers();
    const reloadPage = vi.fn();
    restoreHost = setErrorBoundaryHost({
      documentSafety: () => ({ hasPath: false, dirty: true, lastSavedAt: null, autosavedAt: null }),
      writeRecovery: () => new Promise(() => undefined),
      reloadPage,
    });
    render(
      <ErrorBoundary level="root" name="app">
        <Thrower when={() => true} />
      </ErrorBoundary>,
      { onCaughtError: () => undefined },
    );
    fireEvent.click(screen.getByTestId('error-boundary-reload'));
    await vi.advanceTimersByTimeAsync(1999);
    expect(reloadPage).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reloadPage).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it('opens the diagnostics from the fallback', () => {
    const showDiagnostics = vi.fn();
    restoreHost = setErrorBoundaryHost({ showDiagnostics });
    render(
      <ErrorBoundary level="region" name="culling-studio">
        <Thrower when={() => true} />
      </ErrorBoundary>,
      { onCaughtError: () => undefined },
    );
    fireEvent.click(screen.getByTestId('error-boundary-diagnostics'));
    expect(showDiagnostics).toHaveBeenCalledTimes(1);
  });
});

describe('page error logging', () => {
  it('sends uncaught errors and unhandled rejections to the session log', async () => {
    const fake = installFakeBridge().handle('log_diagnostic', null);
    const stop = installGlobalErrorLogging();
    window.dispatchEvent(new ErrorEvent('error', { error: new Error('boom'), message: 'Uncaught Error: boom' }));
    const rejection = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(rejection, 'reason', { value: 'gallery.network: offline' });
    window.dispatchEvent(rejection);
    stop();
    window.dispatchEvent(new ErrorEvent('error', { error: new Error('after stop') }));
    await vi.waitFor(() =>
      expect(fake.callsOf('log_diagnostic').map((c) => c.args)).toEqual([
        { level: 'error', source: 'webview', message: 'boom' },
        { level: 'error', source: 'webview', message: 'unhandled rejection: gallery.network: offline' },
      ]),
    );
    fake.uninstall();
  });
});

describe('notice log', () => {
  beforeEach(() => {
    act(() => {
      useNoticeLog.getState().clear();
      useNoticeLog.getState().setOpen(false);
    });
  });

  it(`keeps the newest ${NOTICE_LOG_LIMIT} entries`, () => {
    for (let i = 1; i <= NOTICE_LOG_LIMIT + 1; i += 1) recordNotice({ kind: 'info', message: `n${i}` }, i);
    const { entries } = useNoticeLog.getState();
    expect(entries).toHaveLength(NOTICE_LOG_LIMIT);
    expect(entries[0]?.message).toBe('n2');
    expect(entries[NOTICE_LOG_LIMIT - 1]?.message).toBe(`n${NOTICE_LOG_LIMIT + 1}`);
    expect(entries[1]!.id - entries[0]!.id).toBe(1);
  });

  it('lists entries newest first and runs a show action after closing', () => {
    const onShow = vi.fn(() => expect(useNoticeLog.getState().open).toBe(false));
    render(
      <>
        <NoticeCountButton />
        <NoticeLogDialog />
      </>,
    );
    act(() => {
      recordNotice({ kind: 'limit', message: 'This album is at the 40-spread limit.' });
      recordNotice({
        kind: 'error',
        message: '<b>not html</b>',
        actions: [
          { kind: 'show', label: 'Show', onClick: onShow },
          { kind: 'retry', label: 'Retry', onClick: () => undefined },
        ],
      });
    });
    expect(screen.getByTestId('status-notices').textContent).toBe('2 notices');
    fireEvent.click(screen.getByTestId('status-notices'));
    const entries = screen.getAllByTestId('notice-log-entry');
    expect(entries.map((e) => e.getAttribute('data-kind'))).toEqual(['error', 'limit']);
    expect(entries[0]?.textContent).toContain('<b>not html</b>');
    fireEvent.click(screen.getByTestId('notice-log-show'));
    expect(onShow).toHaveBeenCalledTimes(1);
  });

  it('records each new non-empty notice while mounted, and clears', () => {
    const first = { kind: 'info', message: 'Photo placed.' };
    const { rerender } = render(<NoticeLogDialog notice={first} />);
    rerender(<NoticeLogDialog notice={first} />);
    rerender(<NoticeLogDialog notice={{ kind: 'info', message: '  ' }} />);
    rerender(<NoticeLogDialog notice={{ kind: 'warning', message: 'Low resolution.' }} />);
    expect(useNoticeLog.getState().entries.map((e) => e.message)).toEqual(['Photo placed.', 'Low resolution.']);
    act(() => useNoticeLog.getState().setOpen(true));
    fireEvent.click(screen.getByTestId('notice-log-clear'));
    expect(screen.getByTestId('notices-dialog').textContent).toContain('No notices yet.');
    expect(screen.queryByTestId('notice-log-clear')).toBeNull();
  });
});

describe('layout notice', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    [{ kind: 'info', message: 'Saved.' }, true],
    [{ kind: 'warning', message: 'Low resolution.' }, false],
    [{ kind: 'info', message: 'Undo?', actions: [{ kind: 'undo', label: 'Undo', onClick: () => undefined }] }, false],
  ])('%j dismisses itself: %s', (notice, dismisses) => {
    vi.useFakeTimers();
    const onDismiss = vi.fn();
    render(<LayoutNotice notice={notice} onDismiss={onDismiss} />);
    act(() => vi.advanceTimersByTime(5000));
    expect(onDismiss).toHaveBeenCalledTimes(dismisses ? 1 : 0);
  });

  it('stays while the pointer is over it', () => {
    vi.useFakeTimers();
    const onDismiss = vi.fn();
    render(<LayoutNotice notice={{ kind: 'info', message: 'Saved.' }} onDismiss={onDismiss} />);
    fireEvent.pointerEnter(screen.getByTestId('layout-notice'));
    act(() => vi.advanceTimersByTime(5000));
    expect(onDismiss).not.toHaveBeenCalled();
    fireEvent.pointerLeave(screen.getByTestId('layout-notice'));
    act(() => vi.advanceTimersByTime(5000));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('layout-notice-dismiss').getAttribute('aria-label')).toBe('Dismiss');
  });
});

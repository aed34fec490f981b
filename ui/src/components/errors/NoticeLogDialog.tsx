import { useEffect, useRef, useState } from 'react';
import { formatTime, tkey, useT } from '../../i18n';
import { DialogFrame } from '../dialogs/DialogFrame';
import { DialogButtons } from '../dialogs/DialogButtons';
import { useLatest } from '../../state/hooks/useLatest';
import { useNoticeLog, type Notice } from '../../state/notices/noticeLog';
import { Button } from '../actions/Button';
import { IconButton } from '../actions/IconButton';

const KIND_KEYS: Record<string, string> = {
  info: tkey('ws.noticeLog.kind.info'),
  warning: tkey('ws.noticeLog.kind.warning'),
  error: tkey('ws.noticeLog.kind.error'),
  limit: tkey('ws.noticeLog.kind.limit'),
};

export interface NoticeLogDialogProps {
  /** The layout-alternatives store's current notice; every new non-empty one is recorded. */
  notice?: Notice | null;
}

/** The notices dialog: the recorded layout notices, newest first. */
export function NoticeLogDialog({ notice }: NoticeLogDialogProps) {
  const t = useT();
  const entries = useNoticeLog((s) => s.entries);
  const open = useNoticeLog((s) => s.open);
  const setOpen = useNoticeLog((s) => s.setOpen);
  const clear = useNoticeLog((s) => s.clear);
  const record = useNoticeLog((s) => s.record);
  const lastRecorded = useRef<Notice | null>(null);

  useEffect(() => {
    if (!notice || notice === lastRecorded.current || notice.message.trim() === '') return;
    lastRecorded.current = notice;
    record(notice);
  }, [notice, record]);

  const newestFirst = [...entries].reverse();
  return (
    <DialogFrame
      open={open}
      onClose={() => setOpen(false)}
      kind="panel"
      size="lg"
      title={t('ws.noticeLog.title')}
      testId="notices-dialog"
      footer={
        <DialogButtons
          buttons={[
            entries.length > 0 && { label: t('ws.noticeLog.clear'), testId: 'notice-log-clear', onClick: clear },
            { label: t('common.close'), testId: 'notice-log-close', onClick: () => setOpen(false) },
          ]}
        />
      }
    >
      {entries.length === 0 ? (
        <p className="notice-log__empty">{t('ws.noticeLog.empty')}</p>
      ) : (
        <ul className="stack-list" data-testid="notice-log-list">
          {newestFirst.map((entry) => (
            <li key={entry.id} className="notice-log__entry" data-testid="notice-log-entry" data-kind={entry.kind}>
              <time className="notice-log__time" dateTime={new Date(entry.atMs).toISOString()}>
                {formatTime(entry.atMs, true)}
              </time>
              <span className={`notice-log__kind notice-log__kind--${entry.kind}`}>
                {KIND_KEYS[entry.kind] ? t(KIND_KEYS[entry.kind] as string) : entry.kind}
              </span>
              <span className="notice-log__message">{entry.message}</span>
              {entry.show ? (
                <Button
                  data-testid="notice-log-show"
                  onClick={() => {
                    setOpen(false);
                    entry.show?.onClick();
                  }}
                >
                  {entry.show.label}
                </Button>
              ) : null}
            </li>
          ))}
        </ul>
      )}
    </DialogFrame>
  );
}

/** The status-bar button that opens the notices dialog. */
export function NoticeCountButton() {
  const t = useT();
  const count = useNoticeLog((s) => s.entries.length);
  const setOpen = useNoticeLog((s) => s.setOpen);
  return (
    <button type="button" className="status-notices" data-testid="status-notices" onClick={() => setOpen(true)}>
      {t('ws.noticeLog.count', { count })}
    </button>
  );
}

const AUTO_DISMISS_MS = 5000;

export interface LayoutNoticeProps {
  notice: Notice | null;
  onDismiss: () => void;
}

/**
 * The album canvas's notice line. An info notice without actions dismisses itself every
 * five seconds unless the pointer is over it or it has focus; others stay until dismissed.
 */
export function LayoutNotice({ notice, onDismiss }: LayoutNoticeProps) {
  const t = useT();
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const holdRef = useLatest(hovered || focused);
  const dismissRef = useLatest(onDismiss);

  const autoDismiss = notice !== null && (notice.kind === 'info' || notice.kind === '') && !notice.actions?.length;
  useEffect(() => {
    if (!autoDismiss) return;
    const timer = setInterval(() => {
      if (!holdRef.current) dismissRef.current();
    }, AUTO_DISMISS_MS);
    return () => clearInterval(timer);
  }, [autoDismiss, notice, holdRef, dismissRef]);

  if (!notice) return null;
  return (
    <div
      className={`layout-notice layout-notice--${notice.kind}`}
      data-testid="layout-notice"
      data-kind={notice.kind}
      role={notice.kind === 'error' ? 'alert' : 'status'}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      <span className="layout-notice__message">{notice.message}</span>
      {notice.actions?.map((action, index) => (
        <Button
          key={`${action.kind}-${index}`}

          data-testid={`layout-notice-action-${action.kind || 'custom'}`}
          onClick={action.onClick}
        >
          {action.label}
        </Button>
      ))}
      <IconButton
        className="layout-notice__dismiss"
        data-testid="layout-notice-dismiss"
        label={t('ws.notice.dismiss')}

        onClick={onDismiss}
      >
        ×
      </IconButton>
    </div>
  );
}

// The album notice line's timer: an info notice without actions goes away five seconds after it
// appeared, and again every five seconds while the pointer or the focus held it; errors and
// limit notices stay until dismissed. Every notice set is also kept in the notice log.
import { useEffect, useState, type FocusEvent } from 'react';
import { recordNotice } from '../../../state/notices/noticeLog';
import { t } from '../../../i18n';
import { useLatest } from '../../../state/hooks/useLatest';
import { useAlbumDocument, type AlbumNotice } from '../../../state/album/documentStore';

export const NOTICE_DISMISS_MS = 5000;

/** Whether the notice dismisses itself: info (or no kind) and no actions. */
export const dismissesItself = (notice: AlbumNotice | null, hasActions: boolean) =>
  notice !== null && (notice.kind === 'info' || !notice.kind) && !hasActions;

export interface NoticeHold {
  onPointerEnter: () => void;
  onPointerLeave: () => void;
  onFocus: () => void;
  onBlur: (event: FocusEvent<HTMLElement>) => void;
}

/** Runs the timer for the notice shown; the returned handlers hold it while hovered or focused. */
export function useNoticeAutoDismiss(notice: AlbumNotice | null, hasActions: boolean, dismiss: () => void): NoticeHold {
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const held = useLatest(hovered || focused);
  const dismissRef = useLatest(dismiss);
  const auto = dismissesItself(notice, hasActions);
  useEffect(() => {
    if (!auto) return;
    const timer = setInterval(() => {
      if (!held.current) dismissRef.current();
    }, NOTICE_DISMISS_MS);
    return () => clearInterval(timer);
    // A new notice (a new record) starts its own five seconds.
  }, [auto, notice, held, dismissRef]);
  return {
    onPointerEnter: () => setHovered(true),
    onPointerLeave: () => setHovered(false),
    onFocus: () => setFocused(true),
    onBlur: (event) => {
      if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(false);
    },
  };
}

let logging = false;

/** Keeps every album notice that is set in the application's notice log (its last 100). */
export function logAlbumNotices(): () => void {
  if (logging) return () => undefined;
  logging = true;
  const stop = useAlbumDocument.subscribe((state, previous) => {
    const notice = state.notice;
    if (!notice || notice === previous.notice) return;
    const message = t(notice.key, notice.params);
    if (message.trim() !== '') recordNotice({ kind: notice.kind, message });
  });
  return () => {
    stop();
    logging = false;
  };
}

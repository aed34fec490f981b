// The album notice line: which notices go away by themselves, the hover that holds one, and the
// notice log that keeps every notice set.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNoticeLog } from '../../../state/notices/noticeLog';
import { resetAlbumDocument, showNotice, useAlbumDocument, type AlbumNotice } from '../../../state/album/documentStore';
import { logAlbumNotices, NOTICE_DISMISS_MS, useNoticeAutoDismiss } from './noticeDismiss';

function Line({ actions = false }: { actions?: boolean }) {
  const notice = useAlbumDocument((s) => s.notice);
  const hold = useNoticeAutoDismiss(notice, actions, () => showNotice(null));
  return notice ? (
    <div data-testid="line" {...hold}>
      <button type="button">x</button>
    </div>
  ) : null;
}

const notice = () => useAlbumDocument.getState().notice;
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  resetAlbumDocument();
});
afterEach(() => vi.useRealTimers());

describe('the album notice line', () => {
  it.each<[string, AlbumNotice, boolean, boolean]>([
    ['an info notice', { kind: 'info', key: 'spread.notice.step' }, false, true],
    ['an info notice with actions', { kind: 'info', key: 'resize.notice.parentCreated' }, true, false],
    ['an error', { kind: 'error', key: 'spread.notice.failed' }, false, false],
    ['a limit notice', { kind: 'limit', key: 'spread.notice.max' }, false, false],
  ])('%s goes away after five seconds only when it is plain information', (_name, shown, actions, goes) => {
    render(<Line actions={actions} />);
    act(() => showNotice(shown));
    wait(NOTICE_DISMISS_MS - 10);
    expect(notice()).not.toBeNull();
    wait(20);
    expect(notice() === null).toBe(goes);
    wait(NOTICE_DISMISS_MS * 3);
    expect(notice() === null).toBe(goes);
  });

  it('is held while the pointer or the focus is on it, then goes at the next five-second mark', () => {
    render(<Line />);
    act(() => showNotice({ kind: 'info', key: 'spread.notice.step' }));
    fireEvent.pointerEnter(screen.getByTestId('line'));
    wait(NOTICE_DISMISS_MS + 100);
    expect(notice()).not.toBeNull();
    fireEvent.pointerLeave(screen.getByTestId('line'));
    fireEvent.focus(screen.getByRole('button'));
    wait(NOTICE_DISMISS_MS);
    expect(notice()).not.toBeNull();
    fireEvent.blur(screen.getByRole('button'));
    wait(NOTICE_DISMISS_MS - 200);
    expect(notice()).not.toBeNull();
    wait(300);
    expect(notice()).toBeNull();
  });

  it('gives a replacing notice its own five seconds', () => {
    render(<Line />);
    act(() => showNotice({ kind: 'info', key: 'spread.notice.step' }));
    wait(3000);
    act(() => showNotice({ kind: 'info', key: 'spread.notice.stepOne' }));
    wait(3000);
    expect(notice()?.key).toBe('spread.notice.stepOne');
    wait(2100);
    expect(notice()).toBeNull();
  });

  it('keeps every notice set in the notice log, translated', () => {
    useNoticeLog.getState().clear();
    const stop = logAlbumNotices();
    showNotice({ kind: 'limit', key: 'spread.notice.max', params: { max: 40 } });
    showNotice(null);
    showNotice({ kind: 'error', key: 'spread.notice.failed' });
    stop();
    expect(useNoticeLog.getState().entries.map((e) => [e.kind, e.message])).toEqual([
      ['limit', 'This album is at the 40-spread limit.'],
      ['error', 'The spread couldn’t be added or removed. Try again.'],
    ]);
  });
});

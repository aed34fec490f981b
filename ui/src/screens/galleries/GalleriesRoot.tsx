// The galleries studio mounted once in the root: its binding (see binding.ts) and its windows:
// the panel in its slot, the top-bar button's progress and badges, the notice toast and the
// send dialog.
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { useT } from '../../i18n';
import { deletionRequests, type Notice } from '../../engine/galleries/derive';
import { galleriesStore, useGalleriesStore } from '../../state/galleries/galleriesStore';
import { GalleriesPanel } from './GalleriesPanel';
import { SendDialog, type PreflightPanelComponent } from './SendDialog';
import { useGalleriesBinding } from './binding';
import './galleries.css';
import { Button } from '../../components/actions/Button';

export { isCloseKey } from './binding';

const TOAST_MS = 15_000;

function useSlot(id: string): HTMLElement | null {
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  useEffect(() => {
    const find = () => setSlot(document.getElementById(id));
    find();
    const observer = new MutationObserver(find);
    observer.observe(document.body, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [id]);
  return slot;
}

function TopBarStatus() {
  const t = useT();
  const send = useGalleriesStore((s) => s.send);
  const uploads = useGalleriesStore((s) => s.uploads);
  const news = useGalleriesStore((s) => s.news);
  const records = useGalleriesStore((s) => s.records);
  const first = Object.values(uploads)[0];
  let progress: string | null = null;
  if (send.running)
    progress = send.progress && send.progress.total > 0 ? `${Math.round((send.progress.done / send.progress.total) * 100)}%` : '…';
  else if (first) progress = first.total > 0 ? `${Math.round((first.done / first.total) * 100)}%` : '…';
  const lastPoll = useGalleriesStore((s) => s.lastPoll);
  const [mountedAt] = useState(() => Date.now());
  const deletions = deletionRequests(records, Math.max(mountedAt, lastPoll)).length;
  const label = [
    news.length > 0 ? t('galleries.button.notices', { count: news.length }) : null,
    deletions > 0 ? t('galleries.button.deletions', { count: deletions }) : null,
  ]
    .filter(Boolean)
    .join(' · ');
  return (
    <span className="galleries-button-status" data-testid="galleries-button-status" aria-label={label || undefined}>
      {progress && (
        <span className="galleries-button-status__progress" data-testid="galleries-button-progress">
          {progress}
        </span>
      )}
      {news.length > 0 && (
        <span className="galleries-button-status__badge" data-testid="galleries-button-badge">
          {news.length}
        </span>
      )}
      {deletions > 0 && <span className="galleries-button-status__dot" data-testid="galleries-button-dot" />}
    </span>
  );
}

function NoticeToast() {
  const t = useT();
  const news = useGalleriesStore((s) => s.news);
  const newest = news[news.length - 1] ?? null;
  // A notice shows from the moment it becomes the newest until it is closed or 15 s pass.
  const [hidden, setHidden] = useState<Notice | null>(null);
  useEffect(() => {
    if (!newest) return;
    const timer = setTimeout(() => setHidden(newest), TOAST_MS);
    return () => clearTimeout(timer);
  }, [newest]);
  const shown = newest !== null && newest !== hidden ? newest : null;
  const setShown = (value: null) => setHidden(value ?? newest);
  if (!shown) return null;
  const text = t(`gallery.news.${shown.kind}`, { title: shown.title, count: shown.count, name: shown.name ?? '—' });
  return (
    <div className="gallery-toast" role="status" data-testid="gallery-toast">
      <span>{text}</span>
      <Button
        data-testid="gallery-toast-show"
        onClick={() => {
          galleriesStore.openPanel(shown.id);
          setShown(null);
        }}
      >
        {t('gallery.show')}
      </Button>
      <button type="button" className="icon-button" aria-label={t('common.close')} onClick={() => setShown(null)}>
        ×
      </button>
    </div>
  );
}

/** `preflightPanel` is the print-readiness check the send dialog embeds for an album. */
export interface GalleriesWindowsProps {
  preflightPanel?: PreflightPanelComponent;
}

/** The galleries studio with its binding. */
export function GalleriesRoot(props: GalleriesWindowsProps = {}) {
  useGalleriesBinding();
  return <GalleriesWindows {...props} />;
}

/** What the galleries show; the binding runs beside it, from the start. */
export function GalleriesWindows({ preflightPanel }: GalleriesWindowsProps = {}) {
  const panelSlot = useSlot('galleries-panel-slot');
  const buttonSlot = useSlot('galleries-button-slot');
  const open = useGalleriesStore((s) => s.panelOpen);
  return (
    <>
      {panelSlot && open && createPortal(<GalleriesPanel />, panelSlot)}
      {buttonSlot && createPortal(<TopBarStatus />, buttonSlot)}
      <NoticeToast />
      <SendDialog preflightPanel={preflightPanel} />
    </>
  );
}

// The client's answers: the selection with its photo grid (virtual rows past 48 photos) and
// the album approvals with the take-in of the notes into the album.
import { useEffect, useRef, useState } from 'react';
import type { GalleryRecord } from '../../bridge';
import { formatDate, useT } from '../../i18n';
import { approvals, lastAnswer, photoNotes, selectedPhotos, itemsOf, type Selected } from '../../engine/galleries/derive';
import { DialogFrame } from '../../components/dialogs';
import { notYetProps } from '../../components/actions/Gated';
import { takeApprovalIn, takeProblem } from '../../state/galleries/takeIn';
import { galleryErrorText } from '../../state/galleries/galleryCalls';
import { useAlbumDocument } from '../../state/album/documentStore';
import { useProjectStore } from '../../state/project/projectStore';
import { shortDateTime } from './texts';

const ROW_HEIGHT = 256;
const GAP = 12;
const VIRTUAL_FROM = 49;

export const columnsFor = (width: number): number => (width >= 1400 ? 6 : width >= 960 ? 5 : width >= 680 ? 4 : width >= 460 ? 3 : 2);

const pictureOf = (galleryId: string, itemId: string) =>
  `album-asset://localhost/gallery/${encodeURIComponent(galleryId)}/${encodeURIComponent(itemId)}`;

/** The visible rows of a grid of `count` cards, with two extra rows either side. */
export function visibleRows(count: number, columns: number, top: number, height: number): { first: number; last: number } {
  const rows = Math.ceil(count / columns);
  // A scroll position left over from a longer list (the "noted" filter) still shows its end.
  const first = Math.max(0, Math.min(Math.floor(top / ROW_HEIGHT), rows - Math.ceil(height / ROW_HEIGHT)) - 2);
  const last = Math.min(rows, Math.max(first, Math.ceil((top + height) / ROW_HEIGHT)) + 2);
  return { first, last };
}

function Card({ galleryId, photo, onOpen }: { galleryId: string; photo: Selected; onOpen(): void }) {
  const t = useT();
  const [failed, setFailed] = useState(false);
  const note = (photo.note ?? '').trim();
  return (
    <button type="button" className="gallery-card" onClick={onOpen} data-testid="gallery-photo">
      <span className="gallery-card__picture">
        {failed ? <span className="gallery-card__name">{photo.name}</span> : <img src={pictureOf(galleryId, photo.id)} alt="" loading="lazy" onError={() => setFailed(true)} />}
        {note !== '' && <span className="gallery-card__mark" aria-label={t('gallery.select.noted')} />}
      </span>
      <span className="gallery-card__name">{photo.name}</span>
      {note !== '' && <span className="gallery-card__note">{note}</span>}
    </button>
  );
}

function PhotoGrid({ galleryId, photos, onOpen }: { galleryId: string; photos: Selected[]; onOpen(p: Selected): void }) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(960);
  const [view, setView] = useState({ top: 0, height: 640 });
  const frame = useRef<number | null>(null);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth || 960));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  useEffect(() => () => void (frame.current !== null && cancelAnimationFrame(frame.current)), []);
  const columns = columnsFor(width);
  const virtual = photos.length >= VIRTUAL_FROM;
  const onScroll = () => {
    if (!virtual || frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const el = box.current;
      if (!el) return;
      setView((v) => (Math.abs(el.scrollTop - v.top) < 40 && el.clientHeight === v.height ? v : { top: el.scrollTop, height: el.clientHeight }));
    });
  };
  const { first, last } = virtual ? visibleRows(photos.length, columns, view.top, view.height) : { first: 0, last: Math.ceil(photos.length / columns) };
  const shown = photos.slice(first * columns, last * columns);
  const rows = Math.ceil(photos.length / columns);
  const style = { gridTemplateColumns: `repeat(${columns}, 1fr)`, gap: GAP };
  return (
    <div ref={box} className={virtual ? 'gallery-grid gallery-grid--scroll' : 'gallery-grid'} data-testid="gallery-grid" onScroll={onScroll}>
      {virtual ? (
        <div style={{ height: rows * ROW_HEIGHT, position: 'relative' }}>
          <div className="gallery-grid__cards" style={{ ...style, position: 'absolute', top: first * ROW_HEIGHT, left: 0, right: 0, gridAutoRows: ROW_HEIGHT - GAP }}>
            {shown.map((p) => (
              <Card key={p.id} galleryId={galleryId} photo={p} onOpen={() => onOpen(p)} />
            ))}
          </div>
        </div>
      ) : (
        <div className="gallery-grid__cards" style={style}>
          {shown.map((p) => (
            <Card key={p.id} galleryId={galleryId} photo={p} onOpen={() => onOpen(p)} />
          ))}
        </div>
      )}
    </div>
  );
}

export function SelectionTab({ record }: { record: GalleryRecord }) {
  const t = useT();
  const [filter, setFilter] = useState<'all' | 'noted'>('all');
  const [open, setOpen] = useState<Selected | null>(null);
  const a = lastAnswer(record)?.result;
  const photos = selectedPhotos(a);
  const noted = photos.filter((p) => (p.note ?? '').trim() !== '');
  const submittedAt = a?.client?.submittedAt;
  if (typeof submittedAt !== 'number')
    return (
      <section className="gallery-section">
        <h3>{t('gallery.tab.select')}</h3>
        <p>{photos.length > 0 ? t('gallery.select.choosing', { count: photos.length }) : t('gallery.select.none')}</p>
      </section>
    );
  const limit = (record.selection as { limit?: number | null } | undefined)?.limit;
  const sent = formatDate(submittedAt, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
  return (
    <div className="gallery-selection">
      <section className="gallery-section">
        <h3>{t('gallery.edit.title')}</h3>
        <p>{t('gallery.edit.openShoot')}</p>
        <button type="button" className="button" {...notYetProps(t)}>
          {t('gallery.edit.copy', { count: photos.length })}
        </button>
      </section>
      <div className="gallery-selection__bar">
        <span>
          {typeof limit === 'number'
            ? t('gallery.select.barLimit', { photos: photos.length, noted: noted.length, limit })
            : t('gallery.select.bar', { photos: photos.length, noted: noted.length })}
        </span>
        {a?.client?.message ? <blockquote className="gallery-client-message">{a.client.message}</blockquote> : null}
        <span>{t('gallery.select.sent', { date: sent })}</span>
        <div className="segmented" role="radiogroup">
          <button type="button" role="radio" aria-checked={filter === 'all'} data-testid="gallery-photos-all" onClick={() => setFilter('all')}>
            {t('gallery.select.all')} {photos.length}
          </button>
          <button type="button" role="radio" aria-checked={filter === 'noted'} data-testid="gallery-photos-noted" onClick={() => setFilter('noted')}>
            {t('gallery.select.withNotes')} {noted.length}
          </button>
        </div>
      </div>
      <PhotoGrid galleryId={record.id} photos={filter === 'noted' ? noted : photos} onOpen={setOpen} />
      <DialogFrame
        open={open !== null}
        onClose={() => setOpen(null)}
        kind="panel"
        title={open?.name ?? ''}
        testId="gallery-note-dialog"
        footer={
          <button type="button" className="button" onClick={() => setOpen(null)}>
            {t('common.close')}
          </button>
        }
      >
        {open && (
          <>
            <img className="gallery-note-dialog__picture" src={`${pictureOf(record.id, open.id)}/view`} alt="" />
            <p>
              {t('gallery.select.noteLabel')} · {sent}
            </p>
            <p className="gallery-note__text">{(open.note ?? '').trim() || t('gallery.select.noNote')}</p>
          </>
        )}
      </DialogFrame>
    </div>
  );
}

type SpreadState = 'approved' | 'changes' | 'held' | 'none';
const ORDER: Record<SpreadState, number> = { changes: 0, held: 0, none: 1, approved: 2 };

export function ApprovalTab({ record }: { record: GalleryRecord }) {
  const t = useT();
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useAlbumDocument((s) => s.album.id);
  useProjectStore((s) => s.currentProjectPath);
  const stored = lastAnswer(record);
  const a = stored?.result;
  const list = approvals(a);
  const notes = photoNotes(a) as Array<{ spread?: string; note?: string; photoId?: string }>;
  const spreads = itemsOf(record).filter((i) => i.kind === 'spread');
  if (list.length === 0 && notes.length === 0)
    return (
      <section className="gallery-section">
        <h3>{t('gallery.approval.title')}</h3>
        <p>{t('gallery.approval.none')}</p>
      </section>
    );
  const approved = list.filter((x) => x.status === 'approved' && !x.held).length;
  const changes = list.filter((x) => x.status === 'changes' || x.held).length;
  const noteCount = list.filter((x) => (x.note ?? '').trim() !== '').length + notes.length;
  const applied = (record.applied as { approval?: { hash?: string; at?: number } } | undefined)?.approval;
  const takenIn = applied?.hash !== undefined && applied.hash === stored?.hash;
  const blocked = takeProblem(record);
  const take = async () => {
    setBusy(true);
    setProblem(null);
    try {
      const result = await takeApprovalIn(record);
      if (!result.ok) setProblem(t(`gallery.take.${result.problem}`));
    } catch (failure) {
      setProblem(galleryErrorText(failure));
    } finally {
      setBusy(false);
    }
  };
  const rows = spreads
    .map((item) => {
      const approval = list.find((x) => x.id === item.id);
      const state: SpreadState = approval?.held ? 'held' : (approval?.status ?? 'none');
      const digits = /(\d+)$/.exec(String(item.name ?? ''));
      return { item, approval, state, number: digits ? Number(digits[1]) : 0, notes: notes.filter((n) => n.spread === item.id && (n.note ?? '').trim() !== '') };
    })
    .filter((r) => r.approval || r.notes.length > 0)
    .sort((x, y) => ORDER[x.state] - ORDER[y.state] || x.number - y.number);
  const stateKey: Record<SpreadState, string> = {
    approved: 'gallery.approval.state.approved',
    changes: 'gallery.approval.state.changes',
    held: 'gallery.approval.state.held',
    none: 'gallery.approval.state.none',
  };
  return (
    <div className="gallery-approval">
      <section className="gallery-section">
        <p>{t('gallery.approval.counts', { approved, total: spreads.length || list.length, changes, notes: noteCount })}</p>
        {typeof a?.album?.approvedAt === 'number' && <p>{t('gallery.approval.albumApproved', { name: a.album.name ?? '—', date: shortDateTime(a.album.approvedAt) })}</p>}
        {takenIn ? (
          <p>{t('gallery.approval.takenIn', { date: shortDateTime(applied?.at ?? 0) })}</p>
        ) : (
          <>
            <button type="button" className="button button--primary" data-testid="gallery-take-notes" disabled={busy || blocked !== null} onClick={() => void take()}>
              {applied?.hash ? t('gallery.approval.takeNew') : t('gallery.approval.take')}
            </button>
            {blocked && <span className="gallery-hint">{t(`gallery.take.${blocked}`)}</span>}
          </>
        )}
        {problem && <p className="gallery-error">{problem}</p>}
      </section>
      <ul className="gallery-spreads">
        {rows.map((r) => (
          <li key={String(r.item.id)} className={`gallery-spread gallery-spread--${r.state}`}>
            <strong>{t('gallery.approval.spread', { number: r.number })}</strong> · {t(stateKey[r.state])}
            {r.approval?.note && <p className="gallery-note__text">{r.approval.note}</p>}
            {r.notes.map((n, i) => (
              <p key={i} className="gallery-note__text">
                {n.note}
              </p>
            ))}
          </li>
        ))}
      </ul>
    </div>
  );
}

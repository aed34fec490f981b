// The client's answers: the selection with its photo grid (virtual rows past 48 photos) and
// the album approvals with the take-in of the notes into the album.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { GalleryRecord } from '../../bridge';
import { formatDate, useT } from '../../i18n';
import { approvals, lastAnswer, photoNotes, selectedPhotos, itemsOf, shootKeyOf, type Selected } from '../../engine/galleries/derive';
import { photoPictures, picturesNotice, type PhotoPicture } from '../../engine/galleries/pictures';
import { DialogFrame } from '../../components/dialogs';
import { ImportReplyButton, PasteReplyButton } from '../../components/replies/Replies';
import { takeApprovalIn, takeProblem } from '../../state/galleries/takeIn';
import { galleryErrorText } from '../../state/galleries/galleryCalls';
import { useAlbumDocument } from '../../state/album/documentStore';
import { useProjectStore } from '../../state/project/projectStore';
import { useCullStudioStore } from '../../state/culling/cullStudioStore';
import { goToSpread } from '../../state/album/navigation';
import { useStudioStore } from '../../state/studio/studioStore';
import { galleriesStore } from '../../state/galleries/galleriesStore';
import { FramePreview, spreadFrames } from '../../components/preview/FramePreview';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { useWindowWidth } from '../../components/layout/useWindowWidth';
import { photoAddress } from '../../state/album/photoSource';
import { stemOf } from '../../engine/culling/frameModel';
import { loadGalleryPictures, picturesKey, useGalleryPictures } from '../../state/galleries/pictures';
import { showInCulling } from '../../state/galleries/showInCulling';
import { EditFolderCard } from './EditFolderCard';
import { shortDateTime } from './texts';
import { useRenderTiming } from './renderTiming';
import { Button } from '../../components/actions/Button';

const ROW_HEIGHT = 256;
const GAP = 12;
const VIRTUAL_FROM = 49;

export const columnsFor = (width: number): number => (width >= 1400 ? 6 : width >= 960 ? 5 : width >= 680 ? 4 : width >= 460 ? 3 : 2);

/** The visible rows of a grid of `count` cards, with two extra rows either side. */
export function visibleRows(count: number, columns: number, top: number, height: number): { first: number; last: number } {
  const rows = Math.ceil(count / columns);
  // A scroll position left over from a longer list (the "noted" filter) still shows its end.
  const first = Math.max(0, Math.min(Math.floor(top / ROW_HEIGHT), rows - Math.ceil(height / ROW_HEIGHT)) - 2);
  const last = Math.min(rows, Math.max(first, Math.ceil((top + height) / ROW_HEIGHT)) + 2);
  return { first, last };
}

function Card({ photo, picture, pending, onOpen }: { photo: Selected; picture: PhotoPicture | null; pending: boolean; onOpen(): void }) {
  const t = useT();
  const [failed, setFailed] = useState<string | null>(null);
  const note = (photo.note ?? '').trim();
  const src = picture && failed !== picture.thumb ? picture.thumb : null;
  return (
    <button type="button" className="gallery-card" onClick={onOpen} data-testid="gallery-photo">
      <span className="gallery-card__picture">
        {src ? (
          <img src={src} alt="" loading="lazy" onError={() => setFailed(src)} />
        ) : pending ? null : (
          <span className="gallery-card__name" aria-hidden="true">
            ▨
          </span>
        )}
        {note !== '' && <span className="gallery-card__mark" aria-label={t('gallery.select.noted')} />}
      </span>
      <span className="gallery-card__name">{photo.name}</span>
      {note !== '' && <span className="gallery-card__note">{note}</span>}
    </button>
  );
}

function PhotoGrid({
  photos,
  pictures,
  pending,
  onOpen,
}: {
  photos: Selected[];
  pictures: ReadonlyMap<string, PhotoPicture | null>;
  pending: boolean;
  onOpen(p: Selected): void;
}) {
  useRenderTiming('galleryGrid');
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
      setView((v) =>
        Math.abs(el.scrollTop - v.top) < 40 && el.clientHeight === v.height ? v : { top: el.scrollTop, height: el.clientHeight },
      );
    });
  };
  const { first, last } = virtual
    ? visibleRows(photos.length, columns, view.top, view.height)
    : { first: 0, last: Math.ceil(photos.length / columns) };
  const shown = photos.slice(first * columns, last * columns);
  const rows = Math.ceil(photos.length / columns);
  const style = { gridTemplateColumns: `repeat(${columns}, 1fr)`, gap: GAP };
  return (
    <div
      ref={box}
      className={virtual ? 'gallery-grid gallery-grid--scroll' : 'gallery-grid'}
      data-testid="gallery-grid"
      onScroll={onScroll}
    >
      {virtual ? (
        <div style={{ height: rows * ROW_HEIGHT, position: 'relative' }}>
          <div
            className="gallery-grid__cards"
            style={{ ...style, position: 'absolute', top: first * ROW_HEIGHT, left: 0, right: 0, gridAutoRows: ROW_HEIGHT - GAP }}
          >
            {shown.map((p) => (
              <Card key={p.id} photo={p} picture={pictures.get(p.id) ?? null} pending={pending} onOpen={() => onOpen(p)} />
            ))}
          </div>
        </div>
      ) : (
        <div className="gallery-grid__cards" style={style}>
          {shown.map((p) => (
            <Card key={p.id} photo={p} picture={pictures.get(p.id) ?? null} pending={pending} onOpen={() => onOpen(p)} />
          ))}
        </div>
      )}
    </div>
  );
}

/** The photo library's pictures by file stem. */
function useLibraryPictures(): Map<string, PhotoPicture> {
  const assets = usePhotoLibrary((s) => s.assets);
  return useMemo(() => {
    const map = new Map<string, PhotoPicture>();
    for (const a of assets) {
      const stem = stemOf(a.absolutePath);
      const thumb = photoAddress(a.id, 256, 256);
      const view = photoAddress(a.id, 2048, 2048);
      if (thumb && view && !map.has(stem)) map.set(stem, { thumb, view });
    }
    return map;
  }, [assets]);
}

const MISSING_KEYS: Record<string, string> = {
  folderMissing: 'gallery.pictures.folderMissing',
  folderUnreadable: 'gallery.pictures.folderUnreadable',
  framesMissing: 'gallery.pictures.framesMissing',
  noShoot: 'gallery.pictures.noShoot',
  recordGone: 'gallery.pictures.recordGone',
};

function ShowInCullingButton({
  record,
  photoName,
  onProblem,
  testId,
}: {
  record: GalleryRecord;
  photoName?: string;
  onProblem(text: string | null): void;
  testId: string;
}) {
  const t = useT();
  return (
    <Button
      data-testid={testId}
      onClick={() => {
        onProblem(null);
        void showInCulling(record, photoName).then((ok) => onProblem(ok ? null : t('gallery.culling.openFailed')));
      }}
    >
      {t('gallery.culling.show')}
    </Button>
  );
}

export { ShowInCullingButton };

export function SelectionTab({ record }: { record: GalleryRecord }) {
  const t = useT();
  const [filter, setFilter] = useState<'all' | 'noted'>('all');
  const [open, setOpen] = useState<Selected | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  // Wide windows show the client's message in the side rail; the bar then shows the counts.
  const wide = useWindowWidth() >= 1920;
  const stored = lastAnswer(record);
  const a = stored?.result;
  const photos = selectedPhotos(a);
  const noted = photos.filter((p) => (p.note ?? '').trim() !== '');
  const submittedAt = a?.client?.submittedAt;
  const answered = typeof submittedAt === 'number';
  const hash = stored?.hash ?? '';
  useEffect(() => {
    if (answered) loadGalleryPictures(record.id, hash);
  }, [answered, record.id, hash]);
  const entry = useGalleryPictures((s) => s.entries.get(picturesKey(record.id, hash)));
  const session = useCullStudioStore((s) => s.session);
  const shootKey = shootKeyOf(record);
  const shoot = session && shootKey !== null && session.key === shootKey ? session : null;
  const served = entry?.state === 'done' ? (entry.pictures?.items ?? null) : null;
  const missing = entry?.state === 'done' ? (entry.pictures?.missing ?? null) : null;
  const pending = entry === undefined || entry.state === 'pending';
  const library = useLibraryPictures();
  const pictures = photoPictures(record.id, photos, served, shoot, library);
  if (!answered)
    return (
      <section className="gallery-section">
        <h3>{t('gallery.tab.select')}</h3>
        <p>{photos.length > 0 ? t('gallery.select.choosing', { count: photos.length }) : t('gallery.select.none')}</p>
      </section>
    );
  const notice = pending ? null : picturesNotice(pictures, missing, answered);
  const limit = (record.selection as { limit?: number | null } | undefined)?.limit;
  const sent = formatDate(submittedAt, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
  const openPicture = open ? (pictures.get(open.id) ?? null) : null;
  return (
    <div className="gallery-selection">
      <EditFolderCard record={record} />
      <div className="gallery-selection__bar">
        {wide ? (
          <span>
            {typeof limit === 'number'
              ? t('gallery.select.barLimit', { photos: photos.length, noted: noted.length, limit })
              : t('gallery.select.bar', { photos: photos.length, noted: noted.length })}
          </span>
        ) : (
          <>
            {a?.client?.message ? (
              <blockquote className="gallery-client-message">{a.client.message}</blockquote>
            ) : (
              <span>{t('gallery.select.summary', { count: photos.length, name: a?.client?.name ?? '—' })}</span>
            )}
            <span>{t('gallery.select.sent', { date: sent })}</span>
          </>
        )}
        <div className="segmented" role="radiogroup">
          <button
            type="button"
            role="radio"
            aria-checked={filter === 'all'}
            data-testid="gallery-photos-all"
            onClick={() => setFilter('all')}
          >
            {t('gallery.select.all')} {photos.length}
          </button>
          <button
            type="button"
            role="radio"
            aria-checked={filter === 'noted'}
            data-testid="gallery-photos-noted"
            onClick={() => setFilter('noted')}
          >
            {t('gallery.select.withNotes')} {noted.length}
          </button>
        </div>
      </div>
      {notice && (
        <div className="gallery-box" data-testid="gallery-pictures-notice">
          <p>{notice.kind === 'missing' ? t(MISSING_KEYS[notice.reason] ?? 'gallery.pictures.none') : t('gallery.pictures.none')}</p>
          {notice.kind === 'missing' && notice.reason !== 'noShoot' && shootKey !== null && (
            <Button
              data-testid="gallery-pictures-open-shoot"
              onClick={() => {
                setProblem(null);
                void showInCulling(record).then((ok) => setProblem(ok ? null : t('gallery.culling.openFailed')));
              }}
            >
              {t('gallery.culling.openShoot')}
            </Button>
          )}
        </div>
      )}
      {problem && <p className="gallery-error">{problem}</p>}
      <PhotoGrid photos={filter === 'noted' ? noted : photos} pictures={pictures} pending={pending} onOpen={setOpen} />
      <DialogFrame
        open={open !== null}
        onClose={() => setOpen(null)}
        kind="panel"
        title={open?.name ?? ''}
        testId="gallery-note-dialog"
        footer={
          <>
            {open && shootKey !== null && (
              <ShowInCullingButton record={record} photoName={open.name} onProblem={setProblem} testId="gallery-note-show-culling" />
            )}
            <Button onClick={() => setOpen(null)}>{t('common.close')}</Button>
          </>
        }
      >
        {open && (
          <>
            {openPicture && <img className="gallery-note-dialog__picture" src={openPicture.view} alt="" />}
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
  const album = useAlbumDocument((s) => s.album);
  useProjectStore((s) => s.currentProjectPath);
  const ownAlbum = album.id === record.albumId;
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
        <p>{t('gallery.approval.offline')}</p>
        <div className="gallery-actions" data-testid="gallery-approval-offline">
          <ImportReplyButton />
          <PasteReplyButton />
        </div>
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
      const index = ownAlbum ? album.spreads.findIndex((sp) => sp.id === item.spreadId) : -1;
      return {
        item,
        approval,
        state,
        index,
        number: digits ? Number(digits[1]) : 0,
        notes: notes.filter((n) => n.spread === item.id && (n.note ?? '').trim() !== ''),
      };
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
        {typeof a?.album?.approvedAt === 'number' && (
          <p>{t('gallery.approval.albumApproved', { name: a.album.name ?? '—', date: shortDateTime(a.album.approvedAt) })}</p>
        )}
        {takenIn ? (
          <p>{t('gallery.approval.takenIn', { date: shortDateTime(applied?.at ?? 0) })}</p>
        ) : (
          <>
            <Button look="primary" data-testid="gallery-take-notes" disabled={busy || blocked !== null} onClick={() => void take()}>
              {applied?.hash ? t('gallery.approval.takeNew') : t('gallery.approval.take')}
            </Button>
            {blocked && <span className="gallery-hint">{t(`gallery.take.${blocked}`)}</span>}
          </>
        )}
        {problem && <p className="gallery-error">{problem}</p>}
      </section>
      <ul className="gallery-spreads">
        {rows.map((r) => (
          <li key={String(r.item.id)} className={`gallery-spread gallery-spread--${r.state}`}>
            {r.index >= 0 && album.spreads[r.index] && (
              <FramePreview
                geometry={album.spreads[r.index]!.geometryMm}
                frames={spreadFrames(album.spreads[r.index]!.elements)}
                width={120}
                background={String(album.spreads[r.index]!.background?.colorHex ?? '#ffffff')}
                testId="gallery-spread-picture"
              />
            )}
            <strong>{t('gallery.approval.spread', { number: r.number })}</strong> · {t(stateKey[r.state])}
            {r.approval?.note && <p className="gallery-note__text">{r.approval.note}</p>}
            {r.notes.map((n, i) => {
              const boxes = (Array.isArray(r.item.boxes) ? r.item.boxes : []) as Array<{ photoId?: string }>;
              const index = boxes.findIndex((b) => b.photoId !== undefined && b.photoId === n.photoId);
              return (
                <p key={i} className="gallery-note__text">
                  {index >= 0 ? `${t('gallery.approval.photo', { index: index + 1 })}: ` : ''}
                  {n.note}
                </p>
              );
            })}
            {r.state === 'approved' &&
              (typeof a?.album?.approvedAt === 'number' ? (
                <p className="gallery-hint">{t('gallery.approval.approvedBy', { date: shortDateTime(a.album.approvedAt) })}</p>
              ) : (
                !r.approval?.note && r.notes.length === 0 && <p className="gallery-hint">{t('gallery.approval.approved')}</p>
              ))}
            <Button
              look="link"
              data-testid="gallery-open-spread"
              disabled={r.index < 0}
              onClick={() => {
                goToSpread(r.index);
                galleriesStore.closePanel();
                useStudioStore.getState().setStudio('album');
              }}
            >
              {t('gallery.approval.openSpread')}
            </Button>
          </li>
        ))}
      </ul>
    </div>
  );
}

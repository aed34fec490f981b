// The client's notes in the album editor: the badge on each spread, the album approval in the
// top bar (from the notes and from this album's client galleries), the notes panel beside the
// canvas with the gallery round a note came from, and a frame's notes in the photo inspector.
import { useEffect, useMemo, useState } from 'react';
import type { ClientNoteRow } from '../../../bridge';
import { formatDate, useT, type TranslateFn } from '../../../i18n';
import { isRecord } from '../../../engine/album';
import {
  isActionable,
  isDetached,
  isOpen,
  isPhotoChange,
  notesOfFrame,
  notesOfSpread,
  spreadBadge,
  spreadDecision,
} from '../../../engine/replies/clientNotes';
import { approvalInForce, galleryRoundOf, pendingGalleryApprovals, type AlbumApproval } from '../../../engine/replies/galleryNotes';
import { useClientNotes } from '../../../state/album/clientNotesStore';
import { useGalleriesStore } from '../../../state/galleries/galleriesStore';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { photoSelection } from '../../../state/album/selection';
import { useReplyNotices } from '../../../state/replies/noticeStore';
import { goToCover, goToSpread } from '../../../state/album/navigation';
import './clientNotes.css';
import { Button } from '../../../components/actions/Button';

export function SpreadNotesBadge({ spreadId }: { spreadId: string }) {
  const t = useT();
  const notes = useClientNotes((s) => s.notes);
  const badge = spreadBadge(notes, spreadId);
  if (!badge) return null;
  return (
    <span className="client-badge" data-testid="client-notes-badge">
      {badge.decision && (
        <span
          className={`client-badge__decision client-badge__decision--${badge.decision}`}
          title={t(badge.decision === 'approved' ? 'clientNotes.approved' : 'clientNotes.changes')}
        >
          {badge.decision === 'approved' ? '✓' : '!'}
        </span>
      )}
      {badge.open > 0 && (
        <span className="client-badge__count" title={t('clientNotes.badgeCount', { count: badge.open })}>
          {badge.open}
        </span>
      )}
    </span>
  );
}

/** The album approval in force, from the client notes and from this album's galleries. */
function useAlbumApproval(): AlbumApproval | null {
  const notes = useClientNotes((s) => s.notes);
  const records = useGalleriesStore((s) => s.records);
  const albumId = useAlbumDocument((s) => s.album.id);
  return useMemo(() => approvalInForce(notes, pendingGalleryApprovals(records, albumId, notes)), [notes, records, albumId]);
}

const approverName = (a: AlbumApproval) => a.name || '—';

export function AlbumApprovalBadge() {
  const t = useT();
  const approval = useAlbumApproval();
  if (!approval) return null;
  const date = Date.parse(approval.atIso);
  const name = approverName(approval);
  const title = Number.isFinite(date)
    ? t('clientNotes.albumApprovedOn', { name, date: formatDate(new Date(date)) })
    : t('clientNotes.albumApproved', { name });
  return (
    <span className="client-badge client-badge--album" title={title} data-testid="album-approval-badge">
      ✓ {t('clientNotes.albumApprovedBadge', { name })}
    </span>
  );
}

function framesOf(elements: unknown): Set<string> {
  return new Set(
    (Array.isArray(elements) ? elements : [])
      .filter((e) => isRecord(e) && e.kind === 'image' && typeof e.id === 'string')
      .map((e) => (e as { id: string }).id),
  );
}

function NoteLine({ note, frames, t }: { note: ClientNoteRow; frames: Set<string>; t: TranslateFn }) {
  const setResolved = useClientNotes((s) => s.setResolved);
  const round = useGalleriesStore((s) => galleryRoundOf(s.records, note.packageId));
  const onSpread = !!note.elementId && frames.has(note.elementId);
  const place = typeof note.photoIndex === 'number' ? t('clientNotes.photoN', { number: note.photoIndex }) : t('clientNotes.spreadNote');
  const label = note.request ? t(`clientNotes.request.${note.request}`) : isPhotoChange(note) ? t('clientNotes.replace') : '';
  return (
    <li className={`client-note${note.resolved ? ' client-note--done' : ''}`} data-testid="client-note">
      <div className="client-note__place">
        {place}
        {isDetached(note, frames) && <> ({t('clientNotes.detached')})</>}
        {note.oldVersion && <> · {t('clientNotes.oldVersion')}</>}
        {onSpread && (
          <Button small look="quiet" onClick={() => photoSelection.selectPlacement(note.elementId as string)}>
            {t('ws.notice.reuseShow')}
          </Button>
        )}
      </div>
      <p className="client-note__text">
        {round !== null && (
          <span className="client-note__round" data-testid="client-note-round">
            {t('gallery.round', { round })}{' '}
          </span>
        )}
        {label && <strong>{label}</strong>}
        {label && note.text ? ': ' : ''}
        {note.text}
      </p>
      <label className="client-note__done">
        <input
          type="checkbox"
          checked={note.resolved}
          data-testid="client-note-done"
          onChange={(e) => void setResolved(note.id, e.target.checked)}
        />{' '}
        {t('panel.spread.noteDone')}
      </label>
    </li>
  );
}

/** The notes of the active spread, or of the cover when it is shown. */
export function ClientNotesPanel() {
  const t = useT();
  const notes = useClientNotes((s) => s.notes);
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const spread = useAlbumDocument((s) => s.album.spreads[s.activeSpreadIndex]);
  const cover = useAlbumDocument((s) => s.album.cover);
  const spreads = useAlbumDocument((s) => s.album.spreads);
  const showAt = useReplyNotices((s) => s.showNotesAt);
  const [hiddenAt, setHiddenAt] = useState<number | null>(null);
  useEffect(() => {
    if (!showAt) return;
    if (showAt.spreadId === 'cover') goToCover();
    else {
      const index = spreads.findIndex((s) => s.id === showAt.spreadId);
      if (index >= 0) goToSpread(index);
    }
  }, [showAt]); // eslint-disable-line react-hooks/exhaustive-deps
  const approval = useAlbumApproval();
  const spreadId = onCover ? 'cover' : (spread?.id ?? null);
  if (spreadId === null || hiddenAt === (showAt?.at ?? 0)) return null;
  const frames = framesOf(onCover && isRecord(cover) ? cover.elements : spread?.elements);
  const own = notesOfSpread(notes, spreadId).filter(isActionable);
  // Notes of spreads that were deleted stay shown, apart, so that nothing the client said is lost.
  const known = new Set(['', 'cover', ...spreads.map((s) => s.id)]);
  const detached = notes.filter((n) => !known.has(n.spreadId) && isActionable(n));
  const decision = spreadDecision(notes, spreadId);
  if (own.length === 0 && detached.length === 0 && !decision && !approval) return null;
  return (
    <aside className="client-notes" data-testid="client-notes-panel" aria-label={t('panel.spread.notes')}>
      <header className="client-notes__head">
        <strong>{t('panel.spread.notes')}</strong> <span>{t('panel.spread.notesOpen', { count: own.filter(isOpen).length })}</span>
        <Button small look="quiet" aria-label={t('common.close')} onClick={() => setHiddenAt(showAt?.at ?? 0)}>
          ×
        </Button>
      </header>
      {approval && <p className="client-notes__line">✓ {t('clientNotes.albumApproved', { name: approverName(approval) })}</p>}
      {decision && <p className="client-notes__line">{t(decision === 'approved' ? 'clientNotes.approved' : 'clientNotes.changes')}</p>}
      <ul>
        {own.map((n) => (
          <NoteLine key={n.id} note={n} frames={frames} t={t} />
        ))}
      </ul>
      {detached.length > 0 && (
        <>
          <p className="client-notes__line">({t('clientNotes.detachedSpread')})</p>
          <ul data-testid="client-notes-detached">
            {detached.map((n) => (
              <NoteLine key={n.id} note={n} frames={new Set()} t={t} />
            ))}
          </ul>
        </>
      )}
    </aside>
  );
}

/** A frame's open client notes, for the photo inspector. */
export function FrameClientNotes({ frameId }: { frameId: string }) {
  const t = useT();
  const notes = notesOfFrame(
    useClientNotes((s) => s.notes),
    frameId,
  );
  if (notes.length === 0) return null;
  return (
    <div className="inspector-card" data-testid="frame-client-notes">
      <strong>
        {t('panel.photo.printNote')} · {notes.length}
      </strong>
      <ul>
        {notes.map((n) => (
          <li key={n.id}>
            {n.request
              ? `${t(`clientNotes.request.${n.request}`)}: `
              : isPhotoChange(n)
                ? `${t('clientNotes.replace')}${n.text ? ': ' : ''}`
                : ''}
            {n.text}
          </li>
        ))}
      </ul>
    </div>
  );
}

// What the album editor shows of the client galleries: the round of a gallery a client note came
// from, and a whole-album approval a gallery received that is not among the client notes yet.
import type { ClientNoteRow, GalleryRecord } from '../../bridge';
import { albumRounds, lastAnswer } from '../galleries/derive';
import { albumApprovalInForce } from './clientNotes';

/** The package id under which a gallery's answers are stored as client notes. */
export const galleryPackageId = (galleryId: string) => `gallery-${galleryId}`;

/** The round number of the gallery whose package a note came from, or null for other notes. */
export function galleryRoundOf(records: readonly GalleryRecord[], packageId: string): number | null {
  if (!packageId.startsWith('gallery-')) return null;
  const id = packageId.slice('gallery-'.length);
  const record = records.find((r) => r.id === id);
  const album = typeof record?.albumId === 'string' ? record.albumId : null;
  if (!record || album === null) return null;
  const index = albumRounds(records, album).findIndex((r) => r.id === id);
  return index < 0 ? null : index + 1;
}

export interface AlbumApproval {
  name: string;
  /** RFC 3339 text; empty when the time is not known. */
  atIso: string;
}

const appliedHash = (r: GalleryRecord): string | null => {
  const applied = r.applied;
  if (applied === null || typeof applied !== 'object' || Array.isArray(applied)) return null;
  const approval = (applied as Record<string, unknown>).approval;
  if (approval === null || typeof approval !== 'object' || Array.isArray(approval)) return null;
  const hash = (approval as Record<string, unknown>).hash;
  return typeof hash === 'string' ? hash : null;
};

/**
 * Album approvals of this album's galleries that were not taken into the client notes: once an
 * answer is taken in (or a note of its package exists), the notes speak for it, so that ticking
 * the approval off there hides it.
 */
export function pendingGalleryApprovals(
  records: readonly GalleryRecord[],
  albumId: string,
  notes: readonly ClientNoteRow[],
): AlbumApproval[] {
  const noted = new Set(notes.filter((n) => n.kind === 'approved' && n.spreadId === '').map((n) => n.packageId));
  const out: AlbumApproval[] = [];
  for (const record of albumRounds(records, albumId)) {
    const answer = lastAnswer(record);
    const album = answer?.result.album;
    if (!answer || typeof album?.approvedAt !== 'number' || !Number.isFinite(album.approvedAt)) continue;
    if (appliedHash(record) === answer.hash || noted.has(galleryPackageId(record.id))) continue;
    const name = typeof album.name === 'string' ? album.name.trim() : '';
    out.push({ name, atIso: new Date(album.approvedAt).toISOString() });
  }
  return out;
}

/** The album approval in force: the latest unresolved one of the notes and the galleries. */
export function approvalInForce(notes: readonly ClientNoteRow[], fromGalleries: readonly AlbumApproval[]): AlbumApproval | null {
  const note = albumApprovalInForce(notes);
  let best: AlbumApproval | null = note ? { name: note.text, atIso: note.createdAtIso } : null;
  for (const a of fromGalleries) if (best === null || a.atIso > best.atIso) best = a;
  return best;
}

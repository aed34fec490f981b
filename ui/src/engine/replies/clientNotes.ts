// How the album editor reads the client notes of a project: which are photo changes, which
// are open, a spread's standing decision and the album approval in force.
import type { ClientNoteRow } from '../../bridge';

export const isPhotoChange = (n: ClientNoteRow) =>
  n.kind === 'changes' && (!!n.elementId || (n.oldVersion === true && typeof n.photoIndex === 'number'));
export const isAlbumApproval = (n: ClientNoteRow) => n.kind === 'approved' && n.spreadId === '';
export const isActionable = (n: ClientNoteRow) => n.kind === 'note' || isPhotoChange(n);
export const isOpen = (n: ClientNoteRow) => isActionable(n) && !n.resolved;

export const notesOfSpread = (notes: readonly ClientNoteRow[], spreadId: string) => notes.filter((n) => n.spreadId === spreadId);

const latest = (list: readonly ClientNoteRow[]) =>
  list.reduce<ClientNoteRow | null>((best, n) => (best === null || n.createdAtIso >= best.createdAtIso ? n : best), null);

/** The latest unresolved whole-spread verdict, or null. */
export function spreadDecision(notes: readonly ClientNoteRow[], spreadId: string): 'approved' | 'changes' | null {
  const verdicts = notesOfSpread(notes, spreadId).filter((n) => n.kind !== 'note' && !n.elementId && !isPhotoChange(n) && !n.resolved);
  return (latest(verdicts)?.kind as 'approved' | 'changes' | undefined) ?? null;
}

export function albumApprovalInForce(notes: readonly ClientNoteRow[]): ClientNoteRow | null {
  return latest(notes.filter((n) => isAlbumApproval(n) && !n.resolved));
}

export const notesOfFrame = (notes: readonly ClientNoteRow[], elementId: string) =>
  notes.filter((n) => isOpen(n) && n.elementId === elementId);

export interface SpreadBadge {
  decision: 'approved' | 'changes' | null;
  open: number;
}

export function spreadBadge(notes: readonly ClientNoteRow[], spreadId: string): SpreadBadge | null {
  const open = notesOfSpread(notes, spreadId).filter(isOpen).length;
  const decision = spreadDecision(notes, spreadId);
  return open === 0 && decision === null ? null : { decision, open };
}

/** A photo note whose frame left the spread, unless it names the old version of the page. */
export const isDetached = (n: ClientNoteRow, framesOnSpread: ReadonlySet<string>) =>
  typeof n.photoIndex === 'number' && !n.oldVersion && !(n.elementId && framesOnSpread.has(n.elementId));

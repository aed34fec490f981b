// Taking a gallery's approvals and notes into the open album's client notes, the way an
// imported offline reply is stored, then marking the answer as applied.
import { invoke, type GalleryRecord } from '../../bridge';
import { lastAnswer } from '../../engine/galleries/derive';
import { approvalReply } from '../../engine/galleries/messages';
import { proofReplyMerge } from '../../engine/replies/proofReplyMerge';
import { useAlbumDocument } from '../album/documentStore';
import { useClientNotes } from '../album/clientNotesStore';
import { useProjectStore } from '../project/projectStore';
import { albumPages } from '../replies/replyImport';
import { replyNotices } from '../replies/noticeStore';
import { galleriesStore } from './galleriesStore';

export type TakeProblem = 'noProject' | 'otherAlbum';

/** Why the open project can't take this gallery's notes, or null when it can. */
export function takeProblem(record: GalleryRecord): TakeProblem | null {
  if (!useProjectStore.getState().currentProjectPath) return 'noProject';
  return useAlbumDocument.getState().album.id === record.albumId ? null : 'otherAlbum';
}

export async function takeApprovalIn(record: GalleryRecord): Promise<{ ok: true; inserted: number } | { ok: false; problem: TakeProblem }> {
  const problem = takeProblem(record);
  const answer = lastAnswer(record);
  const projectPath = useProjectStore.getState().currentProjectPath;
  if (problem || !projectPath) return { ok: false, problem: problem ?? 'noProject' };
  if (!answer) return { ok: true, inserted: 0 };
  const album = useAlbumDocument.getState().album;
  const merged = proofReplyMerge(approvalReply(record, answer), album.id, albumPages(album));
  if (!merged.ok) return { ok: false, problem: 'otherAlbum' };
  let inserted = 0;
  if (merged.notes.length > 0) inserted = (await invoke('import_client_notes', { path: projectPath, notes: merged.notes })).inserted;
  await useClientNotes.getState().load(projectPath);
  const first = merged.notes.find((n) => n.spreadId !== '');
  replyNotices.setAlbum({
    albumId: album.id,
    inserted,
    unmatched: merged.unmatched,
    approvedBy: merged.approvedBy,
    spreadId: first?.spreadId ?? null,
    hasNotes: merged.notes.length > 0,
    message: null,
  });
  await galleriesStore.markApplied(record.id, 'approval', answer.hash);
  return { ok: true, inserted };
}

// Taking a gallery's selection in: the client's photos matched to the open shoot's frames and
// copied to the edit folder by the cull output, with the selection file and the client's notes,
// then the answer marked as applied with what was copied and what was missing.
import type { CullOutputRequest, GalleryRecord } from '../../bridge';
import { clientRequest, matchClientNames } from '../../engine/culling/cullOutput';
import { stemOf } from '../../engine/culling/frameModel';
import { lastAnswer, selectedPhotos } from '../../engine/galleries/derive';
import { selectionFile } from '../../engine/galleries/messages';
import { cullModel, useCullStudioStore } from '../culling/cullStudioStore';
import { useCullOutputStore } from '../culling/cullOutputStore';
import { galleriesStore } from './galleriesStore';

export type EditCopyProblem = 'shootNotOpen' | 'outputBusy' | 'noneFound';

export interface EditCopyOptions {
  editFolder: string;
  /** Frames without a RAW are left out instead of copied as JPEGs. */
  rawOnly: boolean;
  /** RAWs that look like another shot are copied too. */
  otherShot: boolean;
  language: string;
  keyword: string;
}

export interface EditCopyHooks {
  /** Asks whether to go on with the photos found; false stops. */
  confirmNotFound(names: string[]): Promise<boolean>;
  /** Asks whether to count the selection as taken in although some copies failed. */
  confirmFailed(names: string[]): Promise<boolean>;
}

export type EditCopyResult =
  | { done: false; problem: EditCopyProblem | null; notFound: string[] }
  | { done: true; applied: boolean; copied: number; missing: number; notFound: string[] };

/** The open shoot's frames that the gallery's last answer selected, and the names not found. */
export function matchSelection(record: GalleryRecord) {
  const state = useCullStudioStore.getState();
  const photos = selectedPhotos(lastAnswer(record)?.result);
  if (!state.session || state.session.key !== record.shootKey) return { open: false, matched: [], notFound: photos.map((p) => p.name) };
  const { matched, notFound } = matchClientNames(
    photos.map((p) => p.name),
    cullModel(state).items,
  );
  return { open: true, matched, notFound };
}

export function editCopyRequest(record: GalleryRecord, options: EditCopyOptions): CullOutputRequest {
  const answer = lastAnswer(record);
  const { matched } = matchSelection(record);
  const notes: Record<string, string> = {};
  const byStem = new Map(selectedPhotos(answer?.result).map((p) => [stemOf(p.name), (p.note ?? '').trim()]));
  for (const item of matched) {
    const note = byStem.get(stemOf(item.entry.name));
    if (note) notes[String(item.entry.index)] = note;
  }
  const file = answer ? selectionFile(record, answer, options.language) : null;
  return {
    ...clientRequest(matched, options.editFolder, options.keyword),
    client: { keyword: options.keyword, notes },
    editNotes: file?.text ?? null,
    editNotesName: file?.name ?? null,
    ...(options.rawOnly ? { editRawOnly: true } : {}),
    ...(options.otherShot ? { editOtherShot: true } : {}),
  };
}

export async function takeSelectionIn(record: GalleryRecord, options: EditCopyOptions, hooks: EditCopyHooks): Promise<EditCopyResult> {
  const answer = lastAnswer(record);
  const { open, matched, notFound } = matchSelection(record);
  if (!open) return { done: false, problem: 'shootNotOpen', notFound: [] };
  if (useCullOutputStore.getState().running) return { done: false, problem: 'outputBusy', notFound: [] };
  if (!answer) return { done: false, problem: null, notFound: [] };
  if (matched.length === 0) return { done: false, problem: 'noneFound', notFound };
  if (notFound.length > 0 && !(await hooks.confirmNotFound(notFound))) return { done: false, problem: null, notFound };
  const key = useCullStudioStore.getState().session?.key ?? '';
  const output = useCullOutputStore.getState();
  await output.start('gallery', key, editCopyRequest(record, options));
  const { report } = useCullOutputStore.getState();
  if (!report || report.stopped || report.diskFull) return { done: false, problem: null, notFound };
  if (report.failed.length > 0 && !(await hooks.confirmFailed(report.failed))) return { done: false, problem: null, notFound };
  const copied = report.editCopied + report.skippedExisting;
  const leftOut = report.editLeftOut.length;
  const missing = notFound.length + report.failed.length + leftOut;
  if (copied === 0 && leftOut > 0) return { done: true, applied: false, copied, missing, notFound };
  await galleriesStore.markApplied(record.id, 'selection', answer.hash, { copied, missing });
  return { done: true, applied: true, copied, missing, notFound };
}

// An album client's reply (a proof reply file, or a reply message turned into one) made into
// client-note rows for the open album. The ids are stable: the same reply gives the same ids,
// so taking it in twice adds nothing.
import type { ClientNoteRow } from '../../bridge';
import { cyrb53Hex } from './cyrb53';

export type ProofStatus = 'pending' | 'approved' | 'changes';

export interface ProofPhotoNote {
  elementId: string;
  photoIndex: number;
  text: string;
  replace: boolean;
  request?: 'replace' | 'general' | 'edit' | null;
}

export interface ProofSpreadEntry {
  spreadId: string;
  spreadNumber: number;
  status: ProofStatus;
  note: string;
  photoNotes: ProofPhotoNote[];
  /** The page was drawn anew since the client saw it: photo numbers name the old version. */
  redrawn?: boolean;
}

export interface ProofReplyRecord {
  format: 'folioharbor.proof';
  version: 1;
  packageId: string;
  albumId: string;
  title: string;
  createdAtIso: string;
  spreads: ProofSpreadEntry[];
  albumApproval: { name: string; approvedAtIso: string } | null;
}

/** The open album's pages by id ("cover" for the cover), each with the ids of its photo frames. */
export type AlbumPages = ReadonlyMap<string, ReadonlySet<string>>;

export interface MergeResult {
  ok: true;
  notes: ClientNoteRow[];
  /** Entries whose spread is gone, and the notes they carry (kept, shown as detached). */
  unmatched: number;
  unmatchedNotes: number;
  approvedBy: string | null;
}

export const noteId = (key: readonly string[]) => `cn_${cyrb53Hex(key.join('|'))}`;

export function proofReplyMerge(
  record: ProofReplyRecord,
  albumId: string,
  pages: AlbumPages,
): MergeResult | { ok: false; error: 'wrong_album' } {
  if (record.albumId !== albumId) return { ok: false, error: 'wrong_album' };
  const notes: ClientNoteRow[] = [];
  const pkg = record.packageId;
  let unmatched = 0;
  let unmatchedNotes = 0;
  const add = (note: Omit<ClientNoteRow, 'id' | 'packageId' | 'createdAtIso' | 'resolved'>, key?: string[], createdAtIso?: string) => {
    const id = noteId(key ?? [pkg, note.spreadId, note.elementId ?? '', note.kind, note.text]);
    notes.push({ id, packageId: pkg, createdAtIso: createdAtIso ?? record.createdAtIso, resolved: false, ...note });
  };
  for (const entry of record.spreads) {
    const frames = pages.get(entry.spreadId);
    const before = notes.length;
    const spreadId = entry.spreadId;
    if (entry.status === 'approved' || entry.status === 'changes') add({ spreadId, kind: entry.status, text: '' });
    if (entry.note.trim() !== '') add({ spreadId, kind: 'note', text: entry.note });
    for (const p of entry.photoNotes) {
      const onSpread = frames?.has(p.elementId) ?? false;
      if (entry.redrawn) {
        const place = `#${p.photoIndex}`;
        const old = { spreadId, elementId: null, photoIndex: p.photoIndex, oldVersion: true };
        if (p.text !== '') add({ ...old, kind: 'note', text: p.text }, [pkg, spreadId, place, 'note', p.text]);
        if (p.replace) add({ ...old, kind: 'changes', text: '' }, [pkg, spreadId, place, 'changes', '']);
      } else if (p.request) {
        const withFrame = onSpread || p.request === 'replace';
        add(
          {
            spreadId,
            elementId: withFrame ? p.elementId : null,
            photoIndex: p.photoIndex,
            kind: p.request === 'replace' ? 'changes' : 'note',
            text: p.text,
            request: p.request,
          },
          [pkg, spreadId, p.elementId, 'photo'],
        );
      } else {
        if (p.text !== '')
          add({ spreadId, elementId: onSpread ? p.elementId : null, photoIndex: p.photoIndex, kind: 'note', text: p.text });
        if (p.replace) add({ spreadId, elementId: p.elementId, photoIndex: p.photoIndex, kind: 'changes', text: '' });
      }
    }
    if (!frames) {
      unmatched += 1;
      unmatchedNotes += notes.length - before;
    }
  }
  const approval = record.albumApproval;
  if (approval) {
    add(
      { spreadId: '', kind: 'approved', text: approval.name },
      [pkg, '', 'album', approval.name],
      approval.approvedAtIso || record.createdAtIso,
    );
  }
  return { ok: true, notes, unmatched, unmatchedNotes, approvedBy: approval?.name ?? null };
}

const str = (v: unknown, max: number) => (typeof v === 'string' ? v.slice(0, max) : '');

/** Reads a reply file's text as the record it holds, with the reader's caps. */
export function readProofRecord(text: string): { ok: true; record: ProofReplyRecord } | { ok: false; error: string } {
  if (text.length > 5 * 1024 * 1024) return { ok: false, error: 'too_large' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: 'invalid_json' };
  }
  const o = value as Record<string, unknown>;
  if (typeof value !== 'object' || value === null || Array.isArray(value) || o.format !== 'folioharbor.proof' || o.version !== 1) {
    return { ok: false, error: 'bad_format' };
  }
  if (!Array.isArray(o.spreads)) return { ok: false, error: 'bad_shape' };
  const spreads: ProofSpreadEntry[] = o.spreads
    .slice(0, 500)
    .filter((s): s is Record<string, unknown> => typeof s === 'object' && s !== null && !Array.isArray(s))
    .map((s) => {
      const number = s.spreadNumber;
      const photoNotes = (Array.isArray(s.photoNotes) ? s.photoNotes : [])
        .filter((p): p is Record<string, unknown> => typeof p === 'object' && p !== null)
        .map((p) => ({
          elementId: str(p.elementId, 200),
          photoIndex: typeof p.photoIndex === 'number' && Number.isInteger(p.photoIndex) && p.photoIndex >= 0 ? p.photoIndex : 0,
          text: str(p.text, 2000),
          replace: p.replace === true,
        }))
        .filter((p) => p.text.trim() !== '' || p.replace)
        .slice(0, 200);
      return {
        spreadId: str(s.spreadId, 200),
        spreadNumber: typeof number === 'number' && Number.isInteger(number) && number >= 0 ? number : 0,
        status: s.status === 'approved' || s.status === 'changes' ? s.status : 'pending',
        note: str(s.note, 2000),
        photoNotes,
      };
    });
  const a = o.albumApproval as Record<string, unknown> | null | undefined;
  const albumApproval = a && typeof a === 'object' ? { name: str(a.name, 120), approvedAtIso: str(a.approvedAtIso, 40) } : null;
  return {
    ok: true,
    record: {
      format: 'folioharbor.proof',
      version: 1,
      packageId: str(o.packageId, 100),
      albumId: str(o.albumId, 200),
      title: str(o.title, 200),
      createdAtIso: str(o.createdAtIso, 40),
      spreads,
      albumApproval,
    },
  };
}

// Taking in a client's answer: pasted reply messages (selection replies for the open shoot,
// album replies for the open album) and proof reply files, each ending in a notice or in one
// failure text.
import { CorvaneReply, type ReplyMessage } from '@corvane/reply-message';
import { invoke } from '../../bridge';
import type { ClientNoteRow, DeliveryPackage } from '../../bridge';
import { formatDate, t } from '../../i18n';
import { isRecord, type Album } from '../../engine/album';
import {
  proofReplyMerge,
  readProofRecord,
  type AlbumPages,
  type ProofReplyRecord,
  type ProofSpreadEntry,
} from '../../engine/replies/proofReplyMerge';
import { resolveSelection } from '../../engine/replies/selectionResolve';
import { useCullStudioStore } from '../culling/cullStudioStore';
import { useAlbumDocument } from '../album/documentStore';
import { useClientNotes } from '../album/clientNotesStore';
import { useProjectStore } from '../project/projectStore';
import { useOfflinePicks } from './offlinePicksStore';
import { replyNotices, type AlbumNotice, type SelectionNotice } from './noticeStore';
import type { ImportHooks, ImportOutcome } from './replyOutcome';

const fail = (text: string, tone: 'info' | 'warn' = 'warn'): ImportOutcome => ({ ok: false, text, tone });

type Parsed = { ok: true; messages: ReplyMessage[] } | { ok: false; text: string };

function parseReply(text: string): Parsed {
  const parsed = CorvaneReply.parseMany(text);
  if (!parsed.ok) return { ok: false, text: t(`replyMessage.error.${parsed.error}`) };
  for (const m of parsed.messages as (ReplyMessage | { ok: false; error: string })[]) {
    if (!m.ok) return { ok: false, text: t(`replyMessage.error.${m.error}`) };
  }
  return { ok: true, messages: parsed.messages };
}

/** A paste in the culling studio: selection replies only. */
export async function takeCullPaste(text: string, hooks: ImportHooks): Promise<ImportOutcome> {
  const parsed = parseReply(text);
  if (!parsed.ok) return fail(parsed.text);
  if (parsed.messages.some((m) => m.kind !== 'selection')) return fail(t('selection.import.albumHere'));
  return importSelectionMessages(parsed.messages, hooks);
}

/** A paste in the album workspace or the paste dialog: selection replies, or one album reply. */
export async function takeReplyText(text: string, hooks: ImportHooks): Promise<ImportOutcome> {
  const parsed = parseReply(text);
  if (!parsed.ok) return fail(parsed.text);
  const selection = parsed.messages.filter((m) => m.kind === 'selection');
  if (selection.length > 0) {
    if (selection.length !== parsed.messages.length) return fail(t('replyMessage.error.mixed_packages'));
    return importSelectionMessages(selection, hooks);
  }
  if (parsed.messages.length !== 1) return fail(t('replyMessage.error.mixed_packages'));
  return importAlbumMessage(parsed.messages[0]);
}

// ---- Selection replies ----

function isIncomplete(m: ReplyMessage): boolean {
  return m.seenParts.length < m.parts || m.countMismatch || (m.endMissing && m.parts > 1);
}

export async function importSelectionMessages(messages: readonly ReplyMessage[], hooks: ImportHooks): Promise<ImportOutcome> {
  const session = useCullStudioStore.getState().session;
  if (!session) return fail(t('selection.import.noShoot'), 'info');
  const refused: string[] = [];
  const labels: string[] = [];
  const statuses: string[] = [];
  const sets = new Set<string>();
  const sections: string[] = [];
  const chosen = new Set<string>();
  const notFound = new Set<string>();
  const outside = new Set<number>();
  let limit: number | null = null;
  const notes: string[] = [];
  const unreadable: { line: number; text: string }[] = [];
  let incomplete = false;
  let endMissing = false;
  try {
    for (const m of messages) {
      let info = await invoke('cull_selection_package', { code: m.code });
      if (!info) {
        refused.push(t('selection.import.unknownCode', { label: m.label }));
        continue;
      }
      if (!info.sameShoot) {
        const folder = info.folderName ?? '—';
        if (!info.namesMatch || !(await hooks.confirmMoved(m.label, folder))) {
          refused.push(t('selection.import.otherShoot', { label: m.label, folder }));
          continue;
        }
        await invoke('cull_adopt_selection_file', { code: m.code });
        info = (await invoke('cull_selection_package', { code: m.code })) ?? info;
      }
      const resolved = resolveSelection(info.package.items, m.byPart);
      resolved.chosen.forEach((n) => chosen.add(n));
      resolved.notFound.forEach((n) => notFound.add(n));
      resolved.outside.forEach((n) => outside.add(n));
      const status = await invoke('cull_store_selection_reply', {
        request: { code: m.code, parts: m.parts, received: resolved.parts.map((p) => ({ part: p.part, names: p.names, note: p.note })) },
      });
      statuses.push(status);
      labels.push(m.label);
      const section = info.section;
      sets.add(section?.setId ?? m.code);
      if (limit === null && section?.limit) limit = section.limit;
      if (section && section.sections > 1) sections.push(`${section.section}/${section.sections}`);
      if (m.generalNote) notes.push(m.generalNote);
      unreadable.push(...m.unreadable);
      if (isIncomplete(m)) incomplete = true;
      if (m.endMissing && m.parts <= 1) endMissing = true;
    }
  } catch {
    return fail(t('selection.import.failed'));
  }
  if (labels.length === 0) return fail(refused.join('\n'));
  await useOfflinePicks.getState().load(session.key);
  const picks = useOfflinePicks.getState().picks.picks;
  const status = (['replaced', 'added', 'new', 'same'] as const).find((s) => statuses.includes(s)) ?? 'same';
  const notice: SelectionNotice = {
    shootKey: session.key,
    labels,
    sections: sections.join(', '),
    status,
    chosen: chosen.size,
    total: picks.filter((p) => sets.has(p.setId)).length,
    limit,
    notFound: [...notFound].slice(0, 50),
    outside: [...outside].sort((a, b) => a - b),
    incomplete,
    endMissing,
    unreadable: unreadable.slice(0, 20),
    note: notes.join('\n'),
    refused,
  };
  replyNotices.setSelection(notice);
  return { ok: true };
}

// ---- Album replies ----

interface OpenAlbum {
  album: Album;
  projectPath: string;
}

function openAlbum(): OpenAlbum | null {
  const album = useAlbumDocument.getState().album;
  const projectPath = useProjectStore.getState().currentProjectPath;
  return projectPath ? { album, projectPath } : null;
}

const frameIds = (elements: unknown): Set<string> =>
  new Set(
    (Array.isArray(elements) ? elements : [])
      .filter((e): e is Record<string, unknown> => isRecord(e) && e.kind === 'image' && typeof e.id === 'string')
      .map((e) => e.id as string),
  );

/** The open album's pages by id, the cover under "cover". */
export function albumPages(album: Album): AlbumPages {
  const pages = new Map<string, Set<string>>(album.spreads.map((s) => [s.id, frameIds(s.elements)]));
  if (isRecord(album.cover)) pages.set('cover', frameIds(album.cover.elements));
  return pages;
}

const DAY: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' };
const DAY_AND_TIME: Intl.DateTimeFormatOptions = { ...DAY, hour: 'numeric', minute: '2-digit' };

/**
 * A reply of another album, named with its date beside the open album's, so two albums of one
 * title are told apart; dates of one day carry their time of day.
 */
function wrongAlbum(title: string, createdAtIso: string, album: Album): string {
  const sameDay = formatDate(createdAtIso, DAY) !== '' && formatDate(createdAtIso, DAY) === formatDate(album.createdAtIso, DAY);
  const options = sameDay ? DAY_AND_TIME : DAY;
  return t('clientNotes.error.wrongAlbumNamed', {
    title: title || '—',
    date: formatDate(createdAtIso, options) || '—',
    album: album.settings.name,
    albumDate: formatDate(album.createdAtIso, options) || '—',
  });
}

async function storeNotes(open: OpenAlbum, record: ProofReplyRecord, message: AlbumNotice['message']): Promise<ImportOutcome> {
  const merged = proofReplyMerge(record, open.album.id, albumPages(open.album));
  if (!merged.ok) return fail(wrongAlbum(record.title, record.createdAtIso, open.album));
  let inserted = 0;
  if (merged.notes.length > 0) inserted = (await invoke('import_client_notes', { path: open.projectPath, notes: merged.notes })).inserted;
  await useClientNotes.getState().load(open.projectPath);
  const actionable = (n: ClientNoteRow) => n.kind === 'note' || (n.kind === 'changes' && (n.elementId || n.oldVersion));
  const first = merged.notes.find((n) => n.spreadId !== '' && actionable(n)) ?? merged.notes.find((n) => n.spreadId !== '');
  replyNotices.setAlbum({
    albumId: open.album.id,
    inserted,
    unmatched: merged.unmatched,
    approvedBy: merged.approvedBy,
    spreadId: first?.spreadId ?? null,
    hasNotes: merged.notes.length > 0,
    message,
  });
  return { ok: true };
}

export async function importAlbumMessage(m: ReplyMessage): Promise<ImportOutcome> {
  const open = openAlbum();
  if (!open) return fail(t('clientNotes.import.noProject'), 'info');
  try {
    const entry: DeliveryPackage | null = await invoke('lookup_delivery_package', { path: open.projectPath, code: m.code });
    if (!entry || entry.kind !== 'album') return fail(t('replyMessage.error.unknownCode', { label: m.label }));
    if (entry.albumId !== open.album.id) {
      return fail(wrongAlbum(entry.title, entry.createdAtIso, open.album));
    }
    const current = await invoke('delivery_fingerprints', { album: open.album as never });
    const { record, stale, unknown, albumStale } = albumReplyRecord(m, entry, current, albumPages(open.album).size);
    return await storeNotes(open, record, {
      label: m.label,
      stalePages: stale,
      albumStale,
      unknownPages: unknown,
      unreadable: m.unreadable.slice(0, 20),
      incomplete: isIncomplete(m),
    });
  } catch {
    return fail(t('replyMessage.error.failed'));
  }
}

/** A reply message made into the record a proof reply file would hold. */
/** `pageCount` is the open album's pages as a package lists them: its spreads, and its cover when it has one. */
export function albumReplyRecord(m: ReplyMessage, entry: DeliveryPackage, current: Record<string, string>, pageCount: number) {
  const now = new Date().toISOString();
  const byPosition = new Map(entry.items.map((i) => [i.position, i]));
  const mentioned = [...new Set([...m.changes, ...m.approved, ...m.notes.map((n) => n.spread)])].sort((a, b) => a - b);
  const spreads: ProofSpreadEntry[] = [];
  const stale: number[] = [];
  const unknown: number[] = [];
  for (const position of mentioned) {
    const item = byPosition.get(position);
    if (!item) {
      unknown.push(position);
      continue;
    }
    const redrawn = item.fingerprint !== null && current[item.itemId] !== undefined && current[item.itemId] !== item.fingerprint;
    if (redrawn) stale.push(position);
    const status = m.changes.includes(position) ? 'changes' : m.approved.includes(position) ? 'approved' : 'pending';
    const spreadNotes = m.notes.filter((n) => n.spread === position && n.photo === null);
    const photoNotes = m.notes
      .filter((n) => n.spread === position && n.photo !== null)
      .map((n) => ({
        elementId: item.photoIds[(n.photo as number) - 1] ?? '',
        photoIndex: n.photo as number,
        text: n.text.slice(0, 2000),
        replace: n.replace,
      }));
    const base = { spreadId: item.itemId, spreadNumber: position, redrawn };
    spreads.push({ ...base, status, note: (spreadNotes[0]?.text ?? '').slice(0, 2000), photoNotes });
    for (const extra of spreadNotes.slice(1)) spreads.push({ ...base, status: 'pending', note: extra.text.slice(0, 2000), photoNotes: [] });
  }
  const albumStale =
    entry.items.some((i) => current[i.itemId] === undefined || current[i.itemId] !== i.fingerprint) || pageCount !== entry.items.length;
  const record: ProofReplyRecord = {
    format: 'folioharbor.proof',
    version: 1,
    packageId: entry.packageId,
    albumId: entry.albumId ?? '',
    title: entry.title,
    createdAtIso: now,
    spreads,
    albumApproval: m.approvalName ? { name: m.approvalName.slice(0, 200), approvedAtIso: now } : null,
  };
  return { record, stale, unknown, albumStale };
}

/** A proof reply file chosen by the photographer. */
export async function importProofFile(path: string): Promise<ImportOutcome> {
  replyNotices.setAlbum(null);
  const open = openAlbum();
  if (!open) return fail(t('clientNotes.import.noProject'), 'info');
  let text: string;
  try {
    text = await invoke('read_proof_file', { path });
  } catch (e) {
    const code = typeof e === 'string' ? e.split(':')[0] : '';
    return fail(code.startsWith('proof_not_a_reply') ? t('clientNotes.error.bad_format') : t('clientNotes.import.failed'));
  }
  const read = readProofRecord(text);
  if (!read.ok) return fail(t(`clientNotes.error.${read.error}`));
  try {
    return await storeNotes(open, read.record, null);
  } catch {
    return fail(t('clientNotes.import.failed'));
  }
}

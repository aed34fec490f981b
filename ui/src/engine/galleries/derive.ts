// Everything the galleries screens show, derived from the gallery records and the time: the
// phase, liveness, approval rounds, groups, filters, time left, and the failure codes.
import type { GalleryRecord } from '../../bridge';

export type GalleryPhase = 'deleted' | 'unmanaged' | 'expired' | 'incomplete' | 'uploading' | 'answered' | 'open';
export type ListFilter = 'open' | 'done' | 'all';
export type GroupKind = 'album' | 'shoot' | 'other';

export interface ClientInfo {
  name?: string;
  message?: string;
  submittedAt?: number;
}
export interface Selected {
  id: string;
  name: string;
  note?: string;
}
export interface Approval {
  id: string;
  name: string;
  status: 'approved' | 'changes';
  note?: string;
  held?: boolean;
}
export interface GalleryAnswer {
  client?: ClientInfo;
  selection?: Selected[];
  approvals?: Approval[];
  notes?: unknown[];
  album?: { name?: string; approvedAt?: number };
}
export interface StoredAnswer {
  receivedAt: number;
  hash: string;
  result: GalleryAnswer;
}

const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const str = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const obj = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
const arr = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export const expiresAt = (r: GalleryRecord): number => num(r.expiresAt) ?? 0;
export const createdAt = (r: GalleryRecord): number => num(r.createdAt) ?? 0;
export const isUnfinished = (r: GalleryRecord): boolean => r.unfinished === true;
export const albumIdOf = (r: GalleryRecord): string | null => str(r.albumId);
export const shootKeyOf = (r: GalleryRecord): string | null => str(r.shootKey);
export const hasSelection = (r: GalleryRecord): boolean => obj(r.selection) !== null;
export const statusOf = (r: GalleryRecord): Record<string, unknown> | null => obj(r.status);
export const itemsOf = (r: GalleryRecord): Record<string, unknown>[] =>
  arr(r.items).filter((i): i is Record<string, unknown> => obj(i) !== null);

export function lastAnswer(r: GalleryRecord): StoredAnswer | null {
  const results = arr(r.results);
  const last = obj(results[results.length - 1]);
  if (!last) return null;
  const result = (obj(last.result) ?? {}) as GalleryAnswer;
  return { receivedAt: num(last.receivedAt) ?? 0, hash: str(last.hash) ?? '', result };
}

const approvalsOf = (a: GalleryAnswer | undefined): Approval[] => arr(a?.approvals) as Approval[];
const selectedOf = (a: GalleryAnswer | undefined): Selected[] => arr(a?.selection) as Selected[];
const notesOf = (a: GalleryAnswer | undefined): unknown[] => arr(a?.notes);

export function isAnswered(a: GalleryAnswer | undefined): boolean {
  if (!a) return false;
  return num(a.client?.submittedAt) !== null || num(a.album?.approvedAt) !== null || approvalsOf(a).length > 0;
}

export function phaseOf(r: GalleryRecord, now: number): GalleryPhase {
  if (r.state === 'deleted') return 'deleted';
  if (r.state === 'unmanaged') return expiresAt(r) > now ? 'unmanaged' : 'expired';
  if (r.state === 'incomplete') return 'incomplete';
  if (r.state === 'uploading') return 'uploading';
  if (r.state === 'expired' || expiresAt(r) <= now) return 'expired';
  return isAnswered(lastAnswer(r)?.result) ? 'answered' : 'open';
}

export const isResumable = (r: GalleryRecord): boolean => r.state === 'incomplete' && !isUnfinished(r);
export const isRefreshedByPoll = (r: GalleryRecord): boolean => r.state === 'open' || r.state === 'uploading' || isResumable(r);
export const isLive = (r: GalleryRecord, now: number): boolean =>
  !isUnfinished(r) && expiresAt(r) > now && (r.state === 'open' || r.state === 'uploading' || r.state === 'incomplete');

export function isManageable(r: GalleryRecord, now: number): boolean {
  const phase = phaseOf(r, now);
  return phase === 'open' || phase === 'answered' || phase === 'uploading' || (phase === 'incomplete' && isResumable(r));
}

function appliedHash(r: GalleryRecord, kind: 'selection' | 'approval'): string | null {
  return str(obj(obj(r.applied)?.[kind])?.hash);
}

export function hasUnappliedAnswers(r: GalleryRecord): boolean {
  const last = lastAnswer(r);
  if (!last) return false;
  if (selectedOf(last.result).length > 0 && appliedHash(r, 'selection') !== last.hash) return true;
  const hasApprovalContent = approvalsOf(last.result).length > 0 || notesOf(last.result).length > 0;
  return hasApprovalContent && appliedHash(r, 'approval') !== last.hash;
}

export function deletionRequestTime(r: GalleryRecord, now: number): number | null {
  const at = num(statusOf(r)?.deletionRequestedAt);
  if (at === null) return null;
  const phase = phaseOf(r, now);
  return phase === 'deleted' || phase === 'expired' ? null : at;
}

export const kindOf = (r: GalleryRecord): 'approval' | 'selection' => (r.approval === true ? 'approval' : 'selection');

const byCreated = (a: GalleryRecord, b: GalleryRecord) => createdAt(a) - createdAt(b);

/** The approval galleries of an album, oldest first; an unfinished send is never a round. */
export function albumRounds(records: readonly GalleryRecord[], albumId: string): GalleryRecord[] {
  return records.filter((r) => r.approval === true && albumIdOf(r) === albumId && !isUnfinished(r)).sort(byCreated);
}

function shootRounds(records: readonly GalleryRecord[], shootKey: string): GalleryRecord[] {
  return records.filter((r) => r.approval !== true && hasSelection(r) && shootKeyOf(r) === shootKey && !isUnfinished(r)).sort(byCreated);
}

/** The round number shown beside a gallery, or null when its album or shoot has only one. */
export function roundOf(records: readonly GalleryRecord[], r: GalleryRecord): number | null {
  let rounds: GalleryRecord[] = [];
  const album = albumIdOf(r);
  const shoot = shootKeyOf(r);
  if (r.approval === true && album) rounds = albumRounds(records, album);
  else if (r.approval !== true && hasSelection(r) && shoot) rounds = shootRounds(records, shoot);
  if (rounds.length < 2) return null;
  const index = rounds.findIndex((x) => x.id === r.id);
  return index < 0 ? null : index + 1;
}

export const nextRound = (records: readonly GalleryRecord[], albumId: string): number => albumRounds(records, albumId).length + 1;

function latestExpiring(list: GalleryRecord[]): GalleryRecord | null {
  return list.reduce<GalleryRecord | null>((best, r) => (best === null || expiresAt(r) > expiresAt(best) ? r : best), null);
}

export function openSelectionGallery(records: readonly GalleryRecord[], shootKey: string, now: number): GalleryRecord | null {
  return latestExpiring(records.filter((r) => shootKeyOf(r) === shootKey && hasSelection(r) && isLive(r, now)));
}

export function openApprovalGallery(records: readonly GalleryRecord[], albumId: string, now: number): GalleryRecord | null {
  return latestExpiring(albumRounds(records, albumId).filter((r) => isLive(r, now)));
}

export function groupOf(r: GalleryRecord): { kind: GroupKind; key: string } {
  const album = albumIdOf(r);
  const shoot = shootKeyOf(r);
  if (r.approval === true && album) return { kind: 'album', key: `album:${album}` };
  if (shoot) return { kind: 'shoot', key: `shoot:${shoot}` };
  if (album) return { kind: 'album', key: `album:${album}` };
  return { kind: 'other', key: 'other' };
}

export function passesFilter(phase: GalleryPhase, filter: ListFilter): boolean {
  const done = phase === 'expired' || phase === 'deleted';
  return filter === 'all' || (filter === 'done' ? done : !done);
}

export interface GalleryGroup {
  key: string;
  kind: GroupKind;
  title: string | null;
  records: GalleryRecord[];
}

export function displayName(r: GalleryRecord): string {
  const names = (str(r.names) ?? '').trim();
  return names !== '' ? names : (str(r.title) ?? '');
}

/** The list's groups: filtered rows newest first, groups by their first row, "other" last. */
export function groupedList(records: readonly GalleryRecord[], filter: ListFilter, now: number, selectedId: string | null): GalleryGroup[] {
  const gathered = new Map<string, { kind: GroupKind; all: GalleryRecord[] }>();
  for (const r of records) {
    const g = groupOf(r);
    const entry = gathered.get(g.key) ?? { kind: g.kind, all: [] };
    entry.all.push(r);
    gathered.set(g.key, entry);
  }
  const groups: GalleryGroup[] = [];
  for (const [key, { kind, all }] of gathered) {
    const shown = all
      .filter((r) => r.id === selectedId || passesFilter(phaseOf(r, now), filter))
      .sort((a, b) => createdAt(b) - createdAt(a));
    if (shown.length === 0) continue;
    let title: string | null = null;
    if (kind !== 'other') {
      const named = [...all].sort((a, b) => createdAt(b) - createdAt(a)).find((r) => (str(r.names) ?? '').trim() !== '');
      title = named ? (str(named.names) ?? '').trim() : (str([...all].sort(byCreated)[0]?.title) ?? null);
    }
    groups.push({ key, kind, title, records: shown });
  }
  // A stable sort keeps groups of equal age in their order of first appearance.
  return groups.sort((a, b) => {
    if ((a.kind === 'other') !== (b.kind === 'other')) return a.kind === 'other' ? 1 : -1;
    return createdAt(b.records[0] as GalleryRecord) - createdAt(a.records[0] as GalleryRecord);
  });
}

export interface DeletionRequest {
  id: string;
  title: string;
  time: number;
}

export function deletionRequests(records: readonly GalleryRecord[], now: number): DeletionRequest[] {
  const out: DeletionRequest[] = [];
  for (const r of records) {
    const time = deletionRequestTime(r, now);
    if (time !== null) out.push({ id: r.id, title: str(r.title) ?? '', time });
  }
  return out.sort((a, b) => b.time - a.time);
}

const DAY_MS = 86_400_000;

export type TimeLeft = { kind: 'today' } | { kind: 'days'; count: number } | { kind: 'until'; date: number };

export function timeLeft(r: GalleryRecord, phase: GalleryPhase, now: number): TimeLeft {
  const end = expiresAt(r);
  const days = end > now ? Math.ceil((end - now) / DAY_MS) : 0;
  if (days > 0 && phase !== 'expired' && phase !== 'deleted') {
    if (days === 1 && new Date(end).toDateString() === new Date(now).toDateString()) return { kind: 'today' };
    return { kind: 'days', count: days };
  }
  return { kind: 'until', date: end };
}

/** True while an item still waits for its upload: the record keeps its upload ticket under `pending`. */
export const itemPending = (item: Record<string, unknown>): boolean => item.pending != null && item.pending !== false;

/** Upload progress of a gallery: the progress record, else the items without `pending` while uploading. */
export function uploadCounts(
  r: GalleryRecord,
  progress: { done: number; total: number } | undefined,
): { done: number; total: number } | null {
  if (progress && progress.total > 0) return { done: progress.done, total: progress.total };
  const items = itemsOf(r);
  if (r.state === 'uploading' && items.length > 0) return { done: items.filter((i) => !itemPending(i)).length, total: items.length };
  return null;
}

export const selectedPhotos = (a: GalleryAnswer | undefined): Selected[] => selectedOf(a);
export const approvals = (a: GalleryAnswer | undefined): Approval[] => approvalsOf(a);
export const photoNotes = (a: GalleryAnswer | undefined): unknown[] => notesOf(a);
export const notedCount = (a: GalleryAnswer | undefined): number =>
  selectedOf(a).filter((s) => typeof s.note === 'string' && s.note.trim() !== '').length;

export type DetailTab = 'select' | 'approval' | 'share';

export function detailTabs(r: GalleryRecord): DetailTab[] {
  const tabs: DetailTab[] = [];
  if (hasSelection(r)) tabs.push('select');
  if (r.approval === true) tabs.push('approval');
  tabs.push('share');
  return tabs;
}

export function shownTab(r: GalleryRecord, requested: DetailTab | null, now: number): DetailTab {
  const tabs = detailTabs(r);
  if (requested && tabs.includes(requested)) return requested;
  const phase = phaseOf(r, now);
  if (phase === 'uploading' || phase === 'incomplete') return 'share';
  const a = lastAnswer(r)?.result;
  if (hasSelection(r) && num(a?.client?.submittedAt) !== null) return 'select';
  if (r.approval === true && (approvalsOf(a).length > 0 || notesOf(a).length > 0 || num(a?.album?.approvedAt) !== null)) return 'approval';
  return 'share';
}

/** A 6-character code as "123 456"; other lengths as they are. */
export const groupedPin = (pin: string): string => (pin.length === 6 ? `${pin.slice(0, 3)} ${pin.slice(3)}` : pin);

/** The code of a gallery failure: the text before its first colon, else "gallery.failed". */
export function failureOf(failure: unknown): { code: string; message: string } {
  let message: string;
  if (failure instanceof Error) message = failure.message;
  else if (typeof failure === 'string') message = failure;
  else message = 'gallery failed';
  const colon = message.indexOf(':');
  return { code: colon > 0 ? message.slice(0, colon) : 'gallery.failed', message };
}

/** The catalog key of a failure code: "gallery.error." + the code without "gallery.". */
export function errorKeyOf(code: string): string {
  const rest = (code.startsWith('gallery.') ? code.slice('gallery.'.length) : code).replace('server.bad_note', 'badNote');
  return `gallery.error.${rest}`;
}

const HELP_CODES = new Set(
  [
    'monthly_quota',
    'daily_budget',
    'too_many_active',
    'storage_full',
    'reservation_full',
    'gallery_too_large',
    'too_many_items',
    'paused',
  ].map((c) => `gallery.server.${c}`),
);

export const helpTopicOf = (code: string): string | null => (HELP_CODES.has(code) ? 'galleryMessages' : null);

export interface Notice {
  id: string;
  title: string;
  kind: 'created' | 'selection' | 'album' | 'changes' | 'deletion';
  count: number;
  name: string | null;
}

/** The notices for the change between two answers of one gallery. */
export function answerNotices(id: string, title: string, previous: GalleryAnswer | undefined, next: GalleryAnswer): Notice[] {
  const out: Notice[] = [];
  const submitted = num(next.client?.submittedAt);
  if (submitted !== null && submitted !== num(previous?.client?.submittedAt))
    out.push({ id, title, kind: 'selection', count: selectedOf(next).length, name: str(next.client?.name) });
  const approvedAt = num(next.album?.approvedAt);
  if (approvedAt !== null && approvedAt !== num(previous?.album?.approvedAt))
    out.push({ id, title, kind: 'album', count: approvalsOf(next).length, name: str(next.album?.name) });
  const changes = (a: GalleryAnswer | undefined) => approvalsOf(a).filter((x) => x.status === 'changes').length;
  if (changes(next) > changes(previous)) out.push({ id, title, kind: 'changes', count: changes(next), name: null });
  return out;
}

/** The light form the list keeps: no items (only how many are spreads), only the last answer. */
export function lightRecord(r: GalleryRecord): GalleryRecord {
  const results = arr(r.results);
  return { ...r, items: [], results: results.slice(-1), lightSpreadItems: spreadItemCount(r) } as GalleryRecord;
}

/** How many of the gallery's items are spreads, from its items or, in a light record, as counted when it was made light. */
export function spreadItemCount(r: GalleryRecord): number {
  const items = itemsOf(r);
  if (items.length > 0) return items.filter((i) => i.kind === 'spread').length;
  return num(r.lightSpreadItems) ?? 0;
}

/** The month's gallery quota is used up. */
export const quotaReached = (usage: { galleries: { used: number; limit: number } } | null | undefined): boolean =>
  usage != null && usage.galleries.used >= usage.galleries.limit;

/** The live earlier approval rounds of an album, as gallery id and round number, oldest first. */
export function liveRounds(records: readonly GalleryRecord[], albumId: string, now: number): Array<{ id: string; round: number }> {
  return albumRounds(records, albumId)
    .map((r, i) => ({ record: r, round: i + 1 }))
    .filter((x) => isLive(x.record, now))
    .map((x) => ({ id: x.record.id, round: x.round }));
}

export interface TimelineEntry {
  time: number;
  key: string;
  params: Record<string, string | number>;
}

/** The gallery's activity, newest first; `records` are all galleries (for the round that was retired). */
export function timeline(records: readonly GalleryRecord[], r: GalleryRecord): TimelineEntry[] {
  const out: TimelineEntry[] = [];
  const asked = num(statusOf(r)?.deletionRequestedAt);
  if (asked !== null) out.push({ time: asked, key: 'gallery.deletion.laterLine', params: { time: asked } });
  const applied = obj(r.applied);
  const answer = lastAnswer(r);
  const selection = obj(applied?.selection);
  const selectionAt = num(selection?.at);
  if (selectionAt !== null)
    out.push({
      time: selectionAt,
      key: 'gallery.activity.copied',
      params: { count: num(selection?.copied) ?? selectedOf(answer?.result).length },
    });
  const approvalAt = num(obj(applied?.approval)?.at);
  if (approvalAt !== null) out.push({ time: approvalAt, key: 'gallery.activity.notesTaken', params: {} });
  const submitted = num(answer?.result.client?.submittedAt);
  if (submitted !== null)
    out.push({ time: submitted, key: 'gallery.activity.selectionSent', params: { count: selectedOf(answer?.result).length } });
  const approvedAt = num(answer?.result.album?.approvedAt);
  if (approvedAt !== null) out.push({ time: approvedAt, key: 'gallery.activity.albumApproved', params: {} });
  const album = albumIdOf(r);
  const round = r.approval === true && album ? albumRounds(records, album).findIndex((x) => x.id === r.id) + 1 : 0;
  if (round > 1 && album) {
    const previous = albumRounds(records, album)[round - 2];
    if (previous?.state === 'deleted')
      out.push({ time: createdAt(r) + 1, key: 'gallery.activity.roundSent', params: { round, previous: round - 1 } });
  }
  const uploaded = num(obj(statusOf(r)?.items)?.uploaded) ?? itemsOf(r).length;
  out.push({ time: createdAt(r), key: 'gallery.activity.created', params: { count: uploaded } });
  return out.sort((a, b) => b.time - a.time);
}

/** What the shoots home shows of a shoot's gallery. */
export interface ShootGallery {
  id: string;
  phase: GalleryPhase;
  expiresAt: number;
  /** The client's choice, once the client answered. */
  answer: { selected: number; withNote: number } | null;
}

/** The newest finished gallery sent from the shoot (by creation time); null when none was. */
export function shootGallery(records: readonly GalleryRecord[], shootKey: string, now: number): ShootGallery | null {
  let newest: GalleryRecord | null = null;
  for (const r of records) {
    if (r.approval === true || shootKeyOf(r) !== shootKey || isUnfinished(r)) continue;
    if (newest === null || createdAt(r) >= createdAt(newest)) newest = r;
  }
  if (newest === null) return null;
  const result = lastAnswer(newest)?.result;
  const selected = selectedOf(result);
  return {
    id: newest.id,
    phase: phaseOf(newest, now),
    expiresAt: expiresAt(newest),
    answer:
      num(result?.client?.submittedAt) === null
        ? null
        : { selected: selected.length, withNote: selected.filter((s) => (s.note ?? '').trim() !== '').length },
  };
}

// Texts written from a gallery record: the client message and subject (one template per
// language), the selection file, the approval reply, the client picks, and the send-form checks.
import type { GalleryRecord } from '../../bridge';
import { tIn } from '../../i18n';
import type { ProofReplyRecord, ProofSpreadEntry, ProofStatus } from '../replies/proofReplyMerge';
import { displayName, expiresAt, itemsOf, lastAnswer, selectedPhotos, statusOf, type StoredAnswer } from './derive';

export const MESSAGE_LANGUAGES = ['en', 'tr', 'es', 'ru', 'de', 'fr'] as const;
export type MessageLanguage = (typeof MESSAGE_LANGUAGES)[number];
export const LOCALE_TAGS: Record<MessageLanguage, string> = {
  en: 'en-US',
  tr: 'tr-TR',
  es: 'es-ES',
  ru: 'ru-RU',
  de: 'de-DE',
  fr: 'fr-FR',
};
export const PLACEHOLDERS = ['names', 'link', 'code', 'lastDay', 'studio'] as const;
export type Placeholder = (typeof PLACEHOLDERS)[number];

export const placeholderName = (language: string, key: Placeholder): string => tIn(language, `gallery.template.placeholder.${key}`);

const braced = (language: string): Record<string, string> =>
  Object.fromEntries(PLACEHOLDERS.map((key) => [key, `{${placeholderName(language, key)}}`]));

export const defaultMessage = (language: string): string => tIn(language, 'gallery.template.default', braced(language));
export const defaultSubject = (language: string): string => tIn(language, 'gallery.template.defaultSubject', braced(language));

const OLDER: Record<string, string[]> = {
  en: [
    'Hello {names},\nyour photos are waiting for you in your gallery.\nGallery: {link}\nCode: {code}\nThe gallery deletes itself on {last day}.\n— {studio}',
    'Hello {names},\nyour photos are waiting for you in your gallery.\nGallery: {link}\nPIN: {code}\nThe gallery deletes itself on {last day}.\n— {studio}',
    'Your gallery is ready — {names}',
  ],
  tr: [
    'Merhaba {isimler},\nfotoğraflarınız galerinizde sizi bekliyor.\nGaleri: {bağlantı}\nKod: {kod}\nGaleri {son gün} tarihinde kendiliğinden silinir.\n— {stüdyo}',
    'Merhaba {isimler},\nfotoğraflarınız galerinizde sizi bekliyor.\nGaleri: {bağlantı}\nPIN: {kod}\nGaleri {son gün} tarihinde kendiliğinden silinir.\n— {stüdyo}',
    'Galeriniz hazır — {isimler}',
  ],
};

const normalise = (text: string): string => text.replace(/\r\n?/g, '\n').trim();

/** Whether a saved text counts as the language's default (empty, current or an older default). */
export function isDefaultText(language: string, text: string | null | undefined): boolean {
  const n = normalise(text ?? '');
  if (n === '') return true;
  const known = [defaultMessage(language), defaultSubject(language), ...(OLDER[language] ?? [])];
  return known.some((k) => normalise(k) === n);
}

/** Fills the braced placeholders (in any language); a line whose value is empty is dropped. */
export function fillTemplate(text: string, values: Record<Placeholder, string>): string {
  const names = new Map<string, Placeholder>();
  for (const language of MESSAGE_LANGUAGES) for (const key of PLACEHOLDERS) names.set(placeholderName(language, key), key);
  const kept: string[] = [];
  for (const line of text.split('\n')) {
    let emptied = false;
    const filled = line.replace(/\{([^{}\n]*)\}/g, (run, inside: string) => {
      const key = names.get(inside.trim());
      if (!key) return run;
      const value = values[key].trim();
      if (value === '') emptied = true;
      return value;
    });
    if (!emptied) kept.push(filled);
  }
  return kept.join('\n');
}

export function galleryValues(r: GalleryRecord, language: string): Record<Placeholder, string> {
  const lastDay = (statusOf(r)?.expiresAt as number | undefined) ?? expiresAt(r);
  const tag = LOCALE_TAGS[language as MessageLanguage] ?? 'en-US';
  return {
    names: displayName(r),
    link: typeof r.url === 'string' ? r.url : '',
    code: typeof r.pin === 'string' ? r.pin : '',
    lastDay: lastDay ? new Intl.DateTimeFormat(tag, { day: 'numeric', month: 'long' }).format(lastDay) : '',
    studio: typeof r.studio === 'string' ? r.studio : '',
  };
}

export function messageText(r: GalleryRecord, language: string, saved?: string | null): string {
  const template = isDefaultText(language, saved) ? defaultMessage(language) : (saved ?? '').trim();
  return fillTemplate(template, galleryValues(r, language));
}

export function subjectText(r: GalleryRecord, language: string, saved?: string | null): string {
  const template = isDefaultText(language, saved) ? defaultSubject(language) : (saved ?? '').trim();
  return fillTemplate(template, galleryValues(r, language)).replace(/\s+/g, ' ').trim();
}

/** The message as saved from the editor: one kind of line end, no control characters, 1000 at most. */
export function cleanMessage(text: string): string {
  const cleaned = text
    .replace(/\r\n?/g, '\n')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u0009\u000B-\u001F\u007F-\u009F\u2028\u2029]/g, '')
    .trim();
  return [...cleaned].slice(0, 1000).join('').trimEnd();
}

export function cleanSubject(text: string): string {
  // eslint-disable-next-line no-control-regex
  const cleaned = text.replace(/[\u0000-\u001F\u007F-\u009F\u2028\u2029]/g, '').trim();
  return [...cleaned].slice(0, 200).join('').trimEnd();
}

/** The file name of a selection file: its first line made safe for any file system. */
export function selectionFileName(firstLine: string): string {
  const safe = firstLine
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001F\u007F/:]/g, '-')
    .replace(/^\.+/, '')
    .trim();
  return `${[...safe].slice(0, 60).join('').trim()}.txt`;
}

export function selectionFile(r: GalleryRecord, answer: StoredAnswer, language: string): { name: string; text: string } {
  const tag = LOCALE_TAGS[language as MessageLanguage] ?? 'en-US';
  const a = answer.result;
  const selected = selectedPhotos(a);
  const name = displayName(r);
  const lines = [tIn(language, 'gallery.file.title', { names: name })];
  if (name !== r.title) lines.push(tIn(language, 'gallery.file.gallery', { title: String(r.title ?? '') }));
  const at = a.client?.submittedAt;
  const date = typeof at === 'number' ? new Intl.DateTimeFormat(tag, { dateStyle: 'long', timeStyle: 'short' }).format(at) : '—';
  lines.push(tIn(language, 'gallery.file.sentBy', { name: a.client?.name?.trim() || '—', date }));
  const limit = (r.selection as { limit?: number | null } | undefined)?.limit;
  lines.push(
    typeof limit === 'number'
      ? tIn(language, 'gallery.file.selectedLimit', { count: selected.length, limit })
      : tIn(language, 'gallery.file.selected', { count: selected.length }),
  );
  const message = a.client?.message?.trim();
  if (message) lines.push('', tIn(language, 'gallery.file.message'), message);
  const noted = selected.filter((s) => (s.note ?? '').trim() !== '');
  if (noted.length > 0) lines.push('', tIn(language, 'gallery.file.notes'), ...noted.map((s) => `${s.name}: ${(s.note ?? '').trim()}`));
  lines.push('', tIn(language, 'gallery.file.filter'), selected.map((s) => s.name).join(', '));
  return { name: selectionFileName(lines[0] as string), text: `${lines.join('\n')}\n` };
}

interface NoteEntry {
  spread?: string;
  photoId?: string;
  note?: string;
  kind?: string;
}

/** The client's approvals and notes of one answer as a proof reply for the album's client notes. */
export function approvalReply(r: GalleryRecord, answer: StoredAnswer): ProofReplyRecord {
  const spreads = new Map(
    itemsOf(r)
      .filter((i) => i.kind === 'spread')
      .map((i) => [String(i.id), i]),
  );
  const notes = (Array.isArray(answer.result.notes) ? answer.result.notes : []) as NoteEntry[];
  const noteSpread = (n: NoteEntry) => n.spread ?? '';
  const photoNotes = (item: Record<string, unknown>, id: string) => {
    const boxes = (Array.isArray(item.boxes) ? item.boxes : []) as Array<{ photoId?: string; elementId?: string }>;
    return notes
      .filter((n) => noteSpread(n) === id && (n.note ?? '').trim() !== '')
      .map((n) => {
        const index = boxes.findIndex((b) => b.photoId === n.photoId);
        const kind = n.kind === 'edit' || n.kind === 'replace' ? n.kind : 'general';
        return {
          elementId: index >= 0 ? String(boxes[index]?.elementId ?? n.photoId ?? '') : String(n.photoId ?? ''),
          photoIndex: index + 1,
          text: (n.note ?? '').trim(),
          replace: n.kind === 'replace',
          request: kind as 'edit' | 'replace' | 'general',
        };
      });
  };
  const entry = (id: string, status: ProofStatus, note: string): ProofSpreadEntry | null => {
    const item = spreads.get(id);
    if (!item || typeof item.spreadId !== 'string') return null;
    const digits = /(\d+)$/.exec(String(item.name ?? ''));
    return { spreadId: item.spreadId, spreadNumber: digits ? Number(digits[1]) : 0, status, note, photoNotes: photoNotes(item, id) };
  };
  const out: ProofSpreadEntry[] = [];
  const seen = new Set<string>();
  for (const a of answer.result.approvals ?? []) {
    seen.add(a.id);
    const e = entry(a.id, a.status, a.note ?? '');
    if (e) out.push(e);
  }
  for (const n of notes) {
    const id = noteSpread(n);
    if (seen.has(id) || (n.note ?? '').trim() === '') continue;
    seen.add(id);
    const e = entry(id, 'pending', '');
    if (e) out.push(e);
  }
  const album = answer.result.album;
  return {
    format: 'folioharbor.proof',
    version: 1,
    packageId: `gallery-${r.id}`,
    albumId: typeof r.albumId === 'string' ? r.albumId : '',
    title: String(r.title ?? ''),
    createdAtIso: new Date(answer.receivedAt).toISOString(),
    spreads: out,
    albumApproval:
      typeof album?.approvedAt === 'number' && typeof album.name === 'string'
        ? { name: album.name, approvedAtIso: new Date(album.approvedAt).toISOString() }
        : null,
  };
}

export const fileStem = (name: string): string => (name.split(/[\\/]/).pop() ?? '').replace(/\.[A-Za-z0-9]{2,5}$/, '').toLowerCase();

/** The client's picks of one shoot by file stem; a later sending wins, an empty note keeps the older one. */
export function clientPicks(records: readonly GalleryRecord[], shootKey: string): Map<string, { note: string; at: number }> {
  const answers = records
    .filter((r) => r.shootKey === shootKey)
    .map((r) => lastAnswer(r)?.result)
    .filter((a): a is NonNullable<typeof a> => typeof a?.client?.submittedAt === 'number')
    .sort((a, b) => (a.client?.submittedAt ?? 0) - (b.client?.submittedAt ?? 0));
  const picks = new Map<string, { note: string; at: number }>();
  for (const a of answers) {
    for (const s of selectedPhotos(a)) {
      const stem = fileStem(s.name);
      const note = (s.note ?? '').trim();
      picks.set(stem, { note: note === '' ? (picks.get(stem)?.note ?? '') : note, at: a.client?.submittedAt ?? 0 });
    }
  }
  return picks;
}

export type LineProblem = 'required' | 'lineBreak' | 'tooLong' | null;

export function checkLine(text: string, max: number, required: boolean): LineProblem {
  const trimmed = text.trim();
  if (required && trimmed === '') return 'required';
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001F\u007F-\u009F\u2028\u2029]/.test(trimmed)) return 'lineBreak';
  if ([...trimmed].length > max) return 'tooLong';
  return null;
}

export const LIMIT_MAX = 1500;
export const NOTE_MAX = 600;

/** The limit field keeps up to four digits; null is no limit, NaN an invalid number. */
export function parseLimit(text: string): { field: string; value: number | null; valid: boolean } {
  const field = text.replace(/\D/g, '').slice(0, 4);
  if (field === '') return { field, value: null, valid: true };
  const value = Number(field);
  return { field, value, valid: value >= 1 && value <= LIMIT_MAX };
}

/** The note as typed: line ends and separators made "\n", direction and control characters removed, 600 at most. */
export function cleanNote(text: string): string {
  const cleaned = text
    .replace(/\r\n?|[\u2028\u2029]/g, '\n')
    .replace(/[\u202A-\u202E\u2066-\u2069]/g, '')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u0008\u000B-\u001F\u007F-\u009F]/g, '');
  return [...cleaned].slice(0, NOTE_MAX).join('');
}

/** The note as sent: trimmed, none when only white space and invisible characters remain. */
export function noteToSend(text: string): string | null {
  const trimmed = cleanNote(text).trim();
  return /^[\s\p{Default_Ignorable_Code_Point}]*$/u.test(trimmed) ? null : trimmed;
}

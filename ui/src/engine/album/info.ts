// Album information: the names, date and place that bound titles repeat.
import type { Album, AlbumInfo } from './types';
import { nowIso } from './types';

export interface InfoDate {
  year: number;
  month: number;
  day: number;
}

export function parseInfoDate(text: string): InfoDate | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return { year, month, day };
}

export function formatInfoDate(text: string, mode: 'full' | 'year'): string | null {
  const date = parseInfoDate(text);
  if (!date) return null;
  if (mode === 'year') return String(date.year);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(date.day)} · ${pad(date.month)} · ${date.year}`;
}

export function monogramFromNames(names: string, locale = 'en-US'): string | null {
  const trimmed = names.trim();
  if (!trimmed) return null;
  let parts = trimmed.split(/\s*[&+/]\s*/).filter((p) => p !== '');
  if (parts.length < 2) parts = trimmed.split(/\s+/).filter((p) => p !== '');
  const letters = parts
    .slice(0, 2)
    .map((part) => /\p{L}/u.exec(part)?.[0])
    .filter((letter): letter is string => letter !== undefined)
    .map((letter) => letter.toLocaleUpperCase(locale));
  return letters.length ? letters.join(' & ') : null;
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** The cleaned information, or undefined when nothing is left. Unchanged input keeps its identity. */
export function normalizeAlbumInfo(info: unknown): AlbumInfo | undefined {
  if (info === undefined || info === null || typeof info !== 'object') return undefined;
  const record = info as Record<string, unknown>;
  const names = text(record.names);
  const rawDate = text(record.dateIso);
  const place = text(record.place);
  if (!names && !rawDate && !place) return undefined;
  const dateIso = parseInfoDate(rawDate) ? rawDate : '';
  if (record.names === names && record.dateIso === dateIso && record.place === place && Object.keys(record).length === 3) {
    return info as AlbumInfo;
  }
  return { names, dateIso, place };
}

export type AlbumInfoRole = 'names' | 'date' | 'dateYear' | 'monogram' | 'place';

export const INFO_SAMPLE_KEYS: Record<AlbumInfoRole, string> = {
  names: 'lockup.sample.names',
  date: 'lockup.sample.date',
  dateYear: 'lockup.sample.dateShort',
  monogram: 'lockup.sample.monogram',
  place: 'lockup.sample.place',
};

/** The text a role gives, or the translated sample when it has none. */
export function infoRoleText(info: AlbumInfo | undefined, role: AlbumInfoRole, sample: (key: string) => string, locale = 'en-US'): string {
  const own = (() => {
    if (!info) return null;
    if (role === 'names' || role === 'place') return info[role] || null;
    if (role === 'monogram') return info.names ? monogramFromNames(info.names, locale) : null;
    return info.dateIso ? formatInfoDate(info.dateIso, role === 'date' ? 'full' : 'year') : null;
  })();
  return own ?? sample(INFO_SAMPLE_KEYS[role]);
}

const sameInfo = (a: AlbumInfo | undefined, b: AlbumInfo | undefined) =>
  (!a && !b) || (!!a && !!b && a.names === b.names && a.dateIso === b.dateIso && a.place === b.place);

function rewriteBound<T extends { kind: string; locked: boolean; [key: string]: unknown }>(
  elements: T[],
  text: (role: AlbumInfoRole) => string,
): T[] | null {
  let changed = false;
  const next = elements.map((e) => {
    if (e.kind !== 'text' || e.locked || typeof e.infoRole !== 'string' || !(e.infoRole in INFO_SAMPLE_KEYS)) return e;
    const content = text(e.infoRole as AlbumInfoRole);
    if (e.content === content) return e;
    changed = true;
    return { ...e, content };
  });
  return changed ? next : null;
}

/** Stores cleaned information and rewrites every bound, unlocked text; the same album when nothing changes. */
export function applyAlbumInfo(album: Album, input: unknown, sample: (key: string) => string, locale = 'en-US'): Album {
  const info = normalizeAlbumInfo(input);
  const text = (role: AlbumInfoRole) => infoRoleText(info, role, sample, locale);
  let spreadsChanged = false;
  const spreads = album.spreads.map((spread) => {
    if (spread.locked) return spread;
    const elements = rewriteBound(spread.elements, text);
    if (!elements) return spread;
    spreadsChanged = true;
    return { ...spread, elements };
  });
  const cover = album.cover as { elements?: Album['spreads'][number]['elements'] } | null;
  const coverElements = cover && Array.isArray(cover.elements) ? rewriteBound(cover.elements, text) : null;
  if (sameInfo(info, album.info) && !spreadsChanged && !coverElements) return album;
  const { info: _old, ...rest } = album;
  return {
    ...rest,
    updatedAtIso: nowIso(),
    spreads: spreadsChanged ? spreads : album.spreads,
    cover: coverElements ? { ...cover, elements: coverElements } : album.cover,
    ...(info ? { info } : {}),
  } as Album;
}

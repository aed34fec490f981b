// Album information: the names, date and place that bound titles repeat.
import type { AlbumInfo } from './types';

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

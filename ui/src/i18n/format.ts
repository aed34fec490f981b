import { getLanguage } from './runtime';
import { tagOf } from './translate';

type DateInput = Date | number | string;

function currentTag(): string {
  return tagOf(getLanguage());
}

function toDate(value: DateInput): Date | null {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** A number formatted for the current language. */
export function formatNumber(value: number, options?: Intl.NumberFormatOptions): string {
  return new Intl.NumberFormat(currentTag(), options).format(value);
}

/** A number with exactly `digits` fraction digits. */
export function formatFixed(value: number, digits: number): string {
  return formatNumber(value, { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

/** `value` is in percent (50 → "50%"). */
export function formatPercent(value: number, digits = 0): string {
  return formatNumber(value / 100, {
    style: 'percent',
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  });
}

const DEFAULT_DATE: Intl.DateTimeFormatOptions = { year: 'numeric', month: 'short', day: 'numeric' };

/** A date for the current language; an invalid date gives "". */
export function formatDate(value: DateInput, options: Intl.DateTimeFormatOptions = DEFAULT_DATE): string {
  const date = toDate(value);
  return date ? new Intl.DateTimeFormat(currentTag(), options).format(date) : '';
}

/** A time of day: hour and two-digit minute, and two-digit second unless `withSeconds` is false. */
export function formatTime(value: DateInput, withSeconds = true): string {
  return formatDate(value, {
    hour: 'numeric',
    minute: '2-digit',
    ...(withSeconds ? { second: '2-digit' } : {}),
  });
}

/** Date and time together. */
export function formatDateTime(value: DateInput): string {
  return formatDate(value, {
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
    second: '2-digit',
  });
}

/** Lower case by the current language's rules (Turkish "I" → "ı"); used for searching. */
export function toLocaleLower(text: string): string {
  return text.toLocaleLowerCase(currentTag());
}

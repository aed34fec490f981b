// Figures of the account tab: bytes in binary units and the notice's character counts.
import { getLanguage, languageTag, t } from '../../i18n';

/** Counted in Unicode code points, as the service counts them. */
export function codePoints(text: string): number {
  return [...text].length;
}

export function noticeLimit(kind: 'url' | 'text'): number {
  return kind === 'url' ? 500 : 8000;
}

export function formatBytes(bytes: number, tag: string = languageTag(getLanguage())): string {
  const number = (value: number, digits: [number, number]) =>
    new Intl.NumberFormat(tag, { minimumFractionDigits: digits[0], maximumFractionDigits: digits[1] }).format(value);
  if (!Number.isFinite(bytes) || bytes <= 0) return `0 ${t('unit.mb')}`;
  const mib = bytes / (1024 * 1024);
  if (mib >= 1024) return `${number(mib / 1024, [0, 2])} ${t('unit.gb')}`;
  if (mib < 0.1) {
    const kib = bytes / 1024;
    return `${number(kib, kib < 10 ? [1, 1] : [0, 0])} ${t('unit.kb')}`;
  }
  return `${number(mib, [2, 2])} ${t('unit.mb')}`;
}

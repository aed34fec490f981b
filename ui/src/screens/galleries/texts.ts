// Date and usage texts shared by the galleries screens.
import type { GalleryUsage } from '../../bridge';
import { formatDate, formatNumber, t } from '../../i18n';

export const shortDateTime = (ms: number): string =>
  formatDate(ms, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });

/** The usage line: binary gigabytes with at most one decimal in the panel, decimal ones with exactly one on the home card. */
export function usageLine(usage: GalleryUsage, place: 'panel' | 'home'): string {
  const unit = place === 'panel' ? 1024 ** 3 : 1e9;
  const digits = place === 'panel' ? { maximumFractionDigits: 1 } : { minimumFractionDigits: 1, maximumFractionDigits: 1 };
  return t(place === 'panel' ? 'galleries.usage.panel' : 'galleries.usage.home', {
    used: usage.galleries.used,
    limit: usage.galleries.limit,
    size: formatNumber(usage.bytes.used / unit, digits),
    max: formatNumber(usage.bytes.limit / unit, digits),
  });
}

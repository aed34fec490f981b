// Date and usage texts shared by the galleries screens.
import type { GalleryUsage } from '../../bridge';
import type { RetireState } from '../../state/galleries/galleriesStore';
import { formatDate, formatNumber, t } from '../../i18n';

export const shortDateTime = (ms: number): string => formatDate(ms, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });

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

/** "Round 1, Round 2" for the rounds given. */
export const roundsText = (rounds: readonly number[]): string => rounds.map((round) => t('gallery.round', { round })).join(', ');

/** The status line of the earlier rounds being retired, and the note when a failed one stayed locked. */
export function retireLines(retire: RetireState): string[] {
  const rounds = roundsText(retire.rounds);
  if (retire.state === 'running') return [t('gallery.retire.running', { rounds })];
  if (retire.state === 'done')
    return [retire.taken > 0 ? t('gallery.retire.doneTaken', { rounds, count: retire.taken }) : t('gallery.retire.done', { rounds })];
  const lines = [t('gallery.retire.failed', { rounds, reason: retire.problem ?? '' })];
  if (retire.locked) lines.push(t('gallery.retire.locked', { rounds }));
  return lines;
}

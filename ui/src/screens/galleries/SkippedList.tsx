// The frames a gallery's preparation left without a web copy: their count, then each file name
// with the reason. Shown by the send dialog's outcomes and by a gallery's status.
import { useT } from '../../i18n';

export interface SkippedEntry {
  name: string;
  reason: string;
  longEdge?: number;
}

/** The skipped list of a gallery record (its `skipped`, when it holds a list). */
export function skippedOf(record: object): SkippedEntry[] {
  const skipped = (record as { skipped?: unknown }).skipped;
  return Array.isArray(skipped) ? (skipped as SkippedEntry[]) : [];
}

export function SkippedList({ list }: { list: readonly SkippedEntry[] }) {
  const t = useT();
  if (list.length === 0) return null;
  const reason = (s: SkippedEntry) =>
    s.reason === 'smallPreview'
      ? t('gallery.skipped.small', { edge: s.longEdge ?? 0 })
      : s.reason === 'noPreview'
        ? t('gallery.skipped.none')
        : t('gallery.skipped.unreadable');
  return (
    <div className="gallery-skipped" data-testid="gallery-skipped">
      <p>{t('gallery.skipped.count', { count: list.length })}</p>
      <ul>
        {list.map((s, i) => (
          <li key={i}>
            {s.name} · {reason(s)}
          </li>
        ))}
      </ul>
    </div>
  );
}

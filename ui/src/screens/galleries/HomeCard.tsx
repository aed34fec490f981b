// The galleries' place on the home page: the wide card with the open galleries, the latest
// answers and the usage, and the narrow strip with its counts.
import { useState } from 'react';
import type { GalleryRecord } from '../../bridge';
import { formatDate, useT } from '../../i18n';
import {
  approvals,
  createdAt,
  deletionRequestTime,
  hasUnappliedAnswers,
  isLive,
  lastAnswer,
  notedCount,
  phaseOf,
  selectedPhotos,
} from '../../engine/galleries/derive';
import { useGalleriesStore } from '../../state/galleries/galleriesStore';
import { shortDateTime, usageLine } from './texts';
import { Button } from '../../components/actions/Button';

interface Latest {
  at: number;
  text: string;
}

function useSummary(now: number) {
  const records = useGalleriesStore((s) => s.records);
  const t = useT();
  const live = records.filter((r) => isLive(r, now)).sort((a, b) => createdAt(b) - createdAt(a));
  const latest: Latest[] = [];
  for (const r of records) {
    const title = String(r.title ?? '');
    const asked = deletionRequestTime(r, now);
    if (asked !== null) latest.push({ at: asked, text: t('home.gallery.answer.deletion', { title }) });
    const stored = lastAnswer(r);
    const a = stored?.result;
    const photos = selectedPhotos(a);
    if (typeof a?.client?.submittedAt === 'number' && photos.length > 0)
      latest.push({
        at: a.client.submittedAt,
        text: t('home.gallery.answer.selection', { title, count: photos.length, notes: notedCount(a) }),
      });
    const list = approvals(a);
    if (list.length > 0)
      latest.push({
        at: a?.album?.approvedAt ?? stored?.receivedAt ?? 0,
        text: t('home.gallery.answer.approval', {
          title,
          approved: list.filter((x) => x.status === 'approved' && !x.held).length,
          total: list.length,
        }),
      });
  }
  latest.sort((x, y) => y.at - x.at);
  return {
    open: live.length,
    openList: live.slice(0, 3),
    newSelections: records.filter((r) => hasUnappliedAnswers(r) && selectedPhotos(lastAnswer(r)?.result).length > 0).length,
    deletions: records.filter((r) => deletionRequestTime(r, now) !== null).length,
    latest: latest.slice(0, 3),
  };
}

function HomeBadge({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  if (deletionRequestTime(record, now) !== null)
    return <span className="gallery-badge gallery-badge--danger">{t('gallery.badge.deletion')}</span>;
  const phase = phaseOf(record, now);
  return <span className={`gallery-badge gallery-badge--${phase}`}>{t(`gallery.phase.${phase}`)}</span>;
}

export function GalleriesCard({ onOpen }: { onOpen(galleryId?: string | null): void }) {
  const t = useT();
  const enabled = useGalleriesStore((s) => s.config.enabled);
  const usage = useGalleriesStore((s) => s.usage);
  const [now] = useState(() => Date.now());
  const summary = useSummary(now);
  return (
    <div className="gallery-home" data-testid="gallery-home-card">
      <h2 className="hub-card__title">{t('home.gallery.title')}</h2>
      <p className="hub-card__body">{t('home.gallery.lead')}</p>
      {!enabled ? (
        <p>{t('home.gallery.disabled')}</p>
      ) : (
        <>
          <ul className="gallery-home__list">
            {summary.openList.map((r) => (
              <li key={r.id}>
                <span>{String(r.title ?? '')}</span> <HomeBadge record={r} now={now} />{' '}
                <span>{formatDate(createdAt(r), { day: 'numeric', month: 'short' })}</span>{' '}
                <Button look="quiet" onClick={() => onOpen(r.id)}>
                  {t('gallery.show')}
                </Button>
              </li>
            ))}
          </ul>
          {summary.openList.length === 0 && <p>{t('home.gallery.emptyDetail')}</p>}
          {summary.latest.length > 0 && (
            <>
              <h3>{t('home.gallery.latest')}</h3>
              <ul className="gallery-home__list">
                {summary.latest.map((l, i) => (
                  <li key={i}>
                    <span>{shortDateTime(l.at)}</span> {l.text}
                  </li>
                ))}
              </ul>
            </>
          )}
          {usage && <p className="gallery-hint">{usageLine(usage, 'home')}</p>}
        </>
      )}
    </div>
  );
}

export function GalleriesStrip() {
  const t = useT();
  const enabled = useGalleriesStore((s) => s.config.enabled);
  const [now] = useState(() => Date.now());
  const summary = useSummary(now);
  const badges = [
    summary.open > 0 && t('home.gallery.openCount', { count: summary.open }),
    summary.newSelections > 0 && t('home.gallery.selectionCount', { count: summary.newSelections }),
    summary.deletions > 0 && t('home.gallery.deletionCount', { count: summary.deletions }),
  ].filter((b): b is string => typeof b === 'string');
  return (
    <span className="gallery-strip" data-testid="gallery-home-strip">
      <strong>{t('home.gallery.title')}</strong>{' '}
      {!enabled
        ? t('home.gallery.disabled')
        : badges.length === 0
          ? t('home.gallery.none')
          : badges.map((b) => (
              <span key={b} className="gallery-badge">
                {b}
              </span>
            ))}
    </span>
  );
}

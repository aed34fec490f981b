// The side rail of wide windows: the client's message, the status, the link and code with its
// copy button, and the gallery's activity.
import { useState } from 'react';
import type { GalleryRecord } from '../../bridge';
import { getLanguage, useT } from '../../i18n';
import { groupedPin, isManageable, lastAnswer, phaseOf, timeline } from '../../engine/galleries/derive';
import { messageText } from '../../engine/galleries/messages';
import { useGalleriesStore } from '../../state/galleries/galleriesStore';
import { StatusBlock } from './ShareTab';
import { useSavedTemplates } from './TemplateEditor';
import { shortDateTime } from './texts';
import { Button } from '../../components/actions/Button';

export function SideRail({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  const records = useGalleriesStore((s) => s.records);
  const saved = useSavedTemplates(getLanguage());
  const [copied, setCopied] = useState(false);
  const client = lastAnswer(record)?.result.client;
  const message = typeof client?.message === 'string' ? client.message : '';
  const sentAt = typeof client?.submittedAt === 'number' ? client.submittedAt : null;
  const shareable =
    (isManageable(record, now) || phaseOf(record, now) === 'unmanaged') && typeof record.url === 'string' && record.url !== '';
  return (
    <aside className="gallery-rail" data-testid="gallery-rail">
      {(message !== '' || sentAt !== null) && (
        <section className="gallery-section" data-testid="gallery-rail-message">
          <h3>{t('gallery.rail.message')}</h3>
          {message !== '' && <blockquote className="gallery-client-message">{message}</blockquote>}
          {sentAt !== null && <p className="gallery-hint">{t('gallery.select.sent', { date: shortDateTime(sentAt) })}</p>}
        </section>
      )}
      <section className="gallery-section">
        <h3>{t('gallery.rail.status')}</h3>
        <StatusBlock record={record} now={now} />
      </section>
      {shareable && (
        <section className="gallery-section" data-testid="gallery-rail-link">
          <h3>{t('gallery.rail.link')}</h3>
          <input readOnly value={record.url} aria-label={t('gallery.rail.link')} onFocus={(e) => e.currentTarget.select()} />
          <p>
            {t('gallery.share.code')} <strong>{groupedPin(record.pin)}</strong>
          </p>
          <Button
            data-testid="gallery-rail-copy"
            onClick={() =>
              void navigator.clipboard?.writeText(messageText(record, getLanguage(), saved.message)).then(() => setCopied(true))
            }
          >
            {copied ? t('gallery.copied') : t('gallery.share.copyMessage')}
          </Button>
        </section>
      )}
      <section className="gallery-section" data-testid="gallery-activity">
        <h3>{t('gallery.rail.activity')}</h3>
        <ol className="stack-list gallery-timeline">
          {timeline(records, record).map((entry, i) => (
            <li key={`${entry.key}-${i}`}>
              <time>{shortDateTime(entry.time)}</time>
              {t(entry.key, {
                ...entry.params,
                ...(typeof entry.params.time === 'number' ? { time: shortDateTime(entry.params.time) } : {}),
              })}
            </li>
          ))}
        </ol>
      </section>
    </aside>
  );
}

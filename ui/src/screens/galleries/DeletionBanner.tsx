// The client's deletion request over the detail: the full alert, or one line after "Later".
import { useState } from 'react';
import type { GalleryRecord } from '../../bridge';
import { formatDate, useT } from '../../i18n';
import { deletionRequestTime } from '../../engine/galleries/derive';
import { galleriesStore } from '../../state/galleries/galleriesStore';
import { galleryErrorText } from '../../state/galleries/galleryCalls';
import { shortDateTime } from './texts';
import { Button } from '../../components/actions/Button';

export function DeletionBanner({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  const [folded, setFolded] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const asked = deletionRequestTime(record, now);
  if (asked === null) return null;
  if (folded)
    return (
      <div className="gallery-banner gallery-banner--line" role="status">
        {t('gallery.deletion.laterLine', { time: shortDateTime(asked) })}{' '}
        <Button look="quiet" onClick={() => setFolded(false)}>
          {t('gallery.deletion.show')}
        </Button>
      </div>
    );
  const deleteNow = async () => {
    setBusy(true);
    setError(null);
    try {
      await galleriesStore.act(record.id, { action: 'delete' });
    } catch (failure) {
      setError(galleryErrorText(failure));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="gallery-banner" role="alert" data-testid="gallery-deletion-banner">
      <p>
        <strong>{t('gallery.deletion.lead')}</strong>{' '}
        {t('gallery.deletion.body', {
          title: String(record.title ?? ''),
          time: formatDate(asked, { day: 'numeric', month: 'long', hour: '2-digit', minute: '2-digit' }),
        })}
      </p>
      <p>
        {t('gallery.deletion.auto', { date: formatDate(record.expiresAt as number, { day: 'numeric', month: 'long', year: 'numeric' }) })}
      </p>
      <div className="gallery-banner__actions">
        <Button disabled={busy} onClick={() => setFolded(true)}>
          {t('gallery.deletion.later')}
        </Button>
        <Button look="danger" data-testid="gallery-deletion-now" disabled={busy} onClick={() => void deleteNow()}>
          {t('gallery.deletion.deleteNow')}
        </Button>
      </div>
      {error && <p className="gallery-error">{error}</p>}
    </div>
  );
}

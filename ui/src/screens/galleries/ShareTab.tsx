// Share and Manage: the upload box, the note, the message with link and code and the ways to
// send it, the QR code, the management actions, the status block and the removal of a closed gallery.
import { useEffect, useRef, useState } from 'react';
import type { GalleryQr, GalleryRecord } from '../../bridge';
import { formatDate, getLanguage, languageName, useT } from '../../i18n';
import {
  groupedPin,
  hasUnappliedAnswers,
  isManageable,
  isResumable,
  itemsOf,
  itemPending,
  phaseOf,
  statusOf,
  deletionRequestTime,
  helpTopicOf,
} from '../../engine/galleries/derive';
import { MESSAGE_LANGUAGES, isDefaultText, messageText, subjectText } from '../../engine/galleries/messages';
import { askConfirm, type ConfirmOptions } from '../../components/dialogs';
import { callGallery, galleryErrorText } from '../../state/galleries/galleryCalls';
import { galleriesStore, useGalleriesStore } from '../../state/galleries/galleriesStore';
import { appActions } from '../../state/world/appWorld';
import { TemplateEditor, useSavedTemplates } from './TemplateEditor';
import { ClientPagePreview } from './ClientPagePreview';
import { SkippedList, skippedOf } from './SkippedList';
import { retireLines } from './texts';
import { Button } from '../../components/actions/Button';

function useCopied(): [string | null, (id: string, text: string) => void] {
  const [copied, setCopied] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const copy = (id: string, text: string) => {
    void navigator.clipboard?.writeText(text).then(() => {
      setCopied(id);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(null), 2000);
    });
  };
  return [copied, copy];
}

function UploadBox({ record }: { record: GalleryRecord }) {
  const t = useT();
  const upload = useGalleriesStore((s) => s.uploads[record.id]);
  const error = useGalleriesStore((s) => s.uploadErrors[record.id]);
  const code = useGalleriesStore((s) => s.uploadErrorCodes[record.id]);
  const [resuming, setResuming] = useState(false);
  const items = itemsOf(record);
  const counts = upload
    ? { done: upload.done, total: upload.total }
    : record.state === 'uploading' && items.length > 0
      ? { done: items.filter((i) => !itemPending(i)).length, total: items.length }
      : null;
  if (counts)
    return (
      <div className="gallery-box" data-testid="gallery-upload-box">
        <p>
          {t('gallery.upload.progress', counts)} · {counts.total > 0 ? Math.round((counts.done / counts.total) * 100) : 0}%
        </p>
        <progress max={counts.total} value={counts.done} />
        <p>{t('gallery.upload.open')}</p>
        <Button data-testid="gallery-upload-pause" onClick={() => void galleriesStore.cancel()}>
          {t('gallery.upload.pause')}
        </Button>
      </div>
    );
  if (!isResumable(record)) return null;
  const left = items.filter(itemPending).length;
  const topic = code ? helpTopicOf(code) : null;
  return (
    <div className="gallery-box gallery-box--danger" data-testid="gallery-resume-box">
      <p>{t('gallery.upload.stopped', { left, total: items.length })}</p>
      {error && <p className="gallery-error">{error}</p>}
      {topic && (
        <Button look="link" onClick={() => appActions().openHelp(topic)}>
          {t('gallery.help.link')}
        </Button>
      )}
      <Button
        look="primary"
        data-testid="gallery-resume"
        disabled={resuming}
        onClick={() => {
          setResuming(true);
          void galleriesStore.resume(record.id).finally(() => setResuming(false));
        }}
      >
        {t('gallery.upload.resume')}
      </Button>
    </div>
  );
}

function QrCode({ qr }: { qr: GalleryQr }) {
  const t = useT();
  const box = `-4 -4 ${qr.size + 8} ${qr.size + 8}`;
  return (
    <figure className="gallery-qr" data-testid="gallery-qr">
      <svg viewBox={box} width={144} height={144} shapeRendering="crispEdges" role="img" aria-label={t('gallery.qr.caption')}>
        <rect x={-4} y={-4} width={qr.size + 8} height={qr.size + 8} fill="#fff" />
        <path d={qr.path} fill="#000" />
      </svg>
      <figcaption>{t('gallery.qr.caption')}</figcaption>
    </figure>
  );
}

function ShareSection({ record }: { record: GalleryRecord }) {
  const t = useT();
  const [language, setLanguage] = useState<string>(() => getLanguage());
  const [copied, copy] = useCopied();
  const [qr, setQr] = useState<GalleryQr | null>(null);
  const [error, setError] = useState<string | null>(null);
  const saved = useSavedTemplates(language);
  const [editing, setEditing] = useState(false);
  const message = messageText(record, language, saved.message);
  const subject = subjectText(record, language, saved.subject);
  const own = !isDefaultText(language, saved.message) || !isDefaultText(language, saved.subject);
  const share = async (kind: 'whatsapp' | 'email' | 'gmail') => {
    setError(null);
    try {
      await callGallery('gallery_share', { kind, text: message, subject: kind === 'whatsapp' ? null : subject });
    } catch (failure) {
      setError(galleryErrorText(failure));
    }
  };
  // The menu of other ways closes once a way is chosen.
  const otherWays = useRef<HTMLDetailsElement>(null);
  const chooseOtherWay = (kind: 'whatsapp' | 'email' | 'gmail') => {
    if (otherWays.current) otherWays.current.open = false;
    void share(kind);
  };
  const toggleQr = async () => {
    setError(null);
    if (qr) {
      setQr(null);
      return;
    }
    try {
      setQr(await callGallery<GalleryQr>('gallery_qr', { id: record.id }));
    } catch (failure) {
      setError(galleryErrorText(failure));
    }
  };
  const copyLabel = (id: string, key: string) => (copied === id ? t('gallery.copied') : t(key));
  return (
    <section className="gallery-section" data-testid="gallery-share">
      <h3>{t('gallery.share.title')}</h3>
      <label className="gallery-field">
        <span>{t('gallery.share.language')}</span>
        <select value={language} data-testid="gallery-message-language" onChange={(e) => setLanguage(e.target.value)}>
          {MESSAGE_LANGUAGES.map((code) => (
            <option key={code} value={code}>
              {languageName(code)}
            </option>
          ))}
        </select>
      </label>
      <p className="gallery-link">
        <span data-testid="gallery-url">{record.url}</span> · {t('gallery.share.code')}{' '}
        <strong data-testid="gallery-pin">{groupedPin(record.pin)}</strong>
      </p>
      <p>{t('gallery.share.subject', { subject })}</p>
      <p>{own ? t('gallery.share.ownMessage') : t('gallery.share.defaultMessage')}</p>
      <pre className="gallery-message" data-testid="gallery-message">
        {message}
      </pre>
      <div className="gallery-actions">
        <Button look="primary" data-testid="gallery-copy-message" onClick={() => copy('message', message)}>
          {copyLabel('message', 'gallery.share.copyMessage')}
        </Button>
        <details className="gallery-more" ref={otherWays}>
          <summary className="button" data-testid="gallery-other-ways">
            {t('gallery.share.otherWays')}
          </summary>
          <div className="menu">
            <button type="button" className="menu__item" data-testid="gallery-share-whatsapp" onClick={() => chooseOtherWay('whatsapp')}>
              {t('gallery.share.whatsapp')}
            </button>
            <button type="button" className="menu__item" data-testid="gallery-share-email" onClick={() => chooseOtherWay('email')}>
              {t('gallery.share.email')}
            </button>
            <button type="button" className="menu__item" data-testid="gallery-share-gmail" onClick={() => chooseOtherWay('gmail')}>
              {t('gallery.share.gmail')}
            </button>
          </div>
        </details>
        <Button data-testid="gallery-copy-link" onClick={() => copy('link', record.url)}>
          {copyLabel('link', 'gallery.share.copyLink')}
        </Button>
        <Button data-testid="gallery-copy-code" onClick={() => copy('code', record.pin)}>
          {copyLabel('code', 'gallery.share.copyCode')}
        </Button>
        <Button data-testid="gallery-qr-toggle" aria-pressed={qr !== null} onClick={() => void toggleQr()}>
          {t('gallery.share.phone')}
        </Button>
        {!editing && (
          <Button data-testid="gallery-edit-message" onClick={() => setEditing(true)}>
            {t('gallery.share.editMessage')}
          </Button>
        )}
      </div>
      {editing && <TemplateEditor key={language} language={language} onClose={() => setEditing(false)} />}
      {qr && <QrCode qr={qr} />}
      {error && <p className="gallery-error">{error}</p>}
      <p className="gallery-hint">{t('gallery.share.safer')}</p>
    </section>
  );
}

function ManageSection({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [days, setDays] = useState(7);
  const status = statusOf(record) ?? {};
  const asked = deletionRequestTime(record, now) !== null || status.deletionRequestedAt != null;
  const extended = status.extended === true;
  const run = async (action: Parameters<typeof galleriesStore.act>[1], question?: ConfirmOptions) => {
    if (question && !(await askConfirm(question))) return;
    setBusy(true);
    setError(null);
    try {
      await galleriesStore.act(record.id, action);
    } catch (failure) {
      setError(galleryErrorText(failure));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="gallery-manage" data-testid="gallery-manage">
      <label className="gallery-switch">
        <input
          type="checkbox"
          data-testid="gallery-lock-edits"
          checked={status.editsLocked === true}
          disabled={busy}
          onChange={() => void run({ action: 'lockEdits', locked: status.editsLocked !== true })}
        />
        <span>{t('gallery.manage.lock')}</span>
        <span className="gallery-hint">{t('gallery.manage.lockHint')}</span>
      </label>
      <div className="gallery-actions">
        {!extended && !asked && (
          <select
            value={days}
            data-testid="gallery-extend-days"
            disabled={busy}
            onChange={(e) => setDays(Number(e.target.value))}
            aria-label={t('gallery.manage.days')}
          >
            {[1, 2, 3, 4, 5, 6, 7].map((d) => (
              <option key={d} value={d}>
                +{d}
              </option>
            ))}
          </select>
        )}
        <Button data-testid="gallery-extend" disabled={busy || extended || asked} onClick={() => void run({ action: 'extend', days })}>
          {extended ? t('gallery.manage.extended') : t('gallery.manage.extend', { days })}
        </Button>
        <Button
          data-testid="gallery-new-pin"
          disabled={busy}
          onClick={() =>
            void run(
              { action: 'newPin' },
              {
                title: t('gallery.manage.newPinTitle'),
                message: t('gallery.manage.newPinMessage'),
                confirmLabel: t('gallery.manage.newPinConfirm'),
                destructive: false,
                tone: 'warning',
              },
            )
          }
        >
          {t('gallery.manage.newPin')}
        </Button>
        {status.pinLocked === true && (
          <Button data-testid="gallery-unlock" disabled={busy} onClick={() => void run({ action: 'unlock' })}>
            {t('gallery.manage.unlock')}
          </Button>
        )}
      </div>
      <p className="gallery-hint">{asked ? t('gallery.manage.noExtend') : t('gallery.manage.extendHint', { max: 7, total: 17 })}</p>
      <Button
        look="danger"
        data-testid="gallery-delete"
        disabled={busy}
        onClick={() =>
          void run(
            { action: 'delete' },
            {
              title: t('gallery.manage.deleteTitle'),
              message: t('gallery.manage.deleteMessage'),
              confirmLabel: t('gallery.manage.deleteConfirm'),
              destructive: true,
            },
          )
        }
      >
        {t('gallery.manage.delete')}
      </Button>
      <p className="gallery-hint">{t('gallery.manage.deleteHint')}</p>
      {error && <p className="gallery-error">{error}</p>}
    </div>
  );
}

export function StatusBlock({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  const upload = useGalleriesStore((s) => s.uploads[record.id]);
  const status = statusOf(record);
  const items = itemsOf(record);
  const phase = phaseOf(record, now);
  const day = (ms: unknown) => (typeof ms === 'number' ? formatDate(ms, { day: 'numeric', month: 'short', year: 'numeric' }) : '—');
  const counts = status?.items as { uploaded?: number; total?: number } | undefined;
  let uploaded: { done: number; total: number } | null = null;
  if (upload) uploaded = { done: upload.done, total: upload.total };
  else if (typeof counts?.uploaded === 'number' && typeof counts.total === 'number')
    uploaded = { done: counts.uploaded, total: counts.total };
  else if (items.length > 0) uploaded = { done: items.filter((i) => !itemPending(i)).length, total: items.length };
  const skipped = skippedOf(record);
  let ends = day(record.expiresAt);
  if (phase === 'deleted') ends = t('gallery.status.deletedOnline');
  else if (phase === 'expired') ends = t('gallery.status.expiredOn', { date: day(record.expiresAt) });
  return (
    <dl className="gallery-status" data-testid="gallery-status">
      {uploaded && (
        <>
          <dt>{t('gallery.status.uploaded')}</dt>
          <dd>{t('gallery.status.uploadedValue', uploaded)}</dd>
        </>
      )}
      {skipped.length > 0 && (
        <>
          <dt>{t('gallery.status.leftOut')}</dt>
          <dd>{t('gallery.status.leftOutValue', { count: skipped.length })}</dd>
          <dd className="gallery-status__wide">
            <SkippedList list={skipped} />
          </dd>
        </>
      )}
      {status && (
        <>
          <dt>{t('gallery.status.pinFails')}</dt>
          <dd>{status.pinLocked === true ? t('gallery.status.pinLocked') : String(status.pinFailsTotal ?? 0)}</dd>
        </>
      )}
      <dt>{t('gallery.status.created')}</dt>
      <dd>{day(record.createdAt)}</dd>
      <dt>{t('gallery.status.ends')}</dt>
      <dd>{ends}</dd>
      {phase === 'unmanaged' && <dd className="gallery-hint">{t('gallery.status.unmanaged', { date: day(record.expiresAt) })}</dd>}
      {phase === 'incomplete' && record.unfinished === true && <dd className="gallery-error">{t('gallery.status.unfinished')}</dd>}
      {phase === 'deleted' && record.unfinished === true && <dd className="gallery-hint">{t('gallery.status.unfinishedDeleted')}</dd>}
    </dl>
  );
}

function RemovalPart({ record }: { record: GalleryRecord }) {
  const t = useT();
  const [error, setError] = useState<string | null>(null);
  const remove = async () => {
    const prefix = hasUnappliedAnswers(record) ? `${t('gallery.remove.unapplied')} ` : '';
    const yes = await askConfirm({
      title: t('gallery.remove.title'),
      message: prefix + t('gallery.remove.message'),
      confirmLabel: t('gallery.remove.confirm'),
      destructive: true,
    });
    if (!yes) return;
    try {
      await galleriesStore.remove(record.id);
    } catch (failure) {
      setError(galleryErrorText(failure));
    }
  };
  return (
    <section className="gallery-section">
      <p>{t('gallery.remove.offline')}</p>
      <Button look="danger" data-testid="gallery-remove" onClick={() => void remove()}>
        {t('gallery.remove.confirm')}
      </Button>
      {error && <p className="gallery-error">{error}</p>}
    </section>
  );
}

export function ShareTab({ record, now, rail = false }: { record: GalleryRecord; now: number; rail?: boolean }) {
  const t = useT();
  const phase = phaseOf(record, now);
  const manageable = isManageable(record, now);
  const note = typeof record.note === 'string' ? record.note : '';
  const [preview, setPreview] = useState(false);
  const retire = useGalleriesStore((s) =>
    s.send.outcome?.outcome === 'created' && s.send.outcome.gallery.id === record.id ? s.send.retire : null,
  );
  return (
    <div className="gallery-share-tab">
      <UploadBox record={record} />
      {retire && (
        <div className="gallery-box" data-testid="gallery-retire-status">
          {retireLines(retire).map((line) => (
            <p key={line}>{line}</p>
          ))}
        </div>
      )}
      {note !== '' && (
        <section className="gallery-section gallery-note">
          <h3>{t('gallery.note.title')}</h3>
          <p className="gallery-note__text">{note}</p>
          <Button look="link" data-testid="gallery-note-preview" onClick={() => setPreview(true)}>
            {t('gallery.preview.title')}
          </Button>
          <ClientPagePreview
            open={preview}
            onClose={() => setPreview(false)}
            title={String(record.title ?? '')}
            studio={typeof record.studio === 'string' ? record.studio : ''}
            note={note}
          />
          {record.noteHidden === true && <p className="gallery-hint">{t('gallery.note.hidden')}</p>}
        </section>
      )}
      {(manageable || phase === 'unmanaged') && <ShareSection record={record} />}
      <section className="gallery-section">
        <h3>{t('gallery.manage.title')}</h3>
        {!rail && <StatusBlock record={record} now={now} />}
        {manageable && <ManageSection record={record} now={now} />}
      </section>
      {(phase === 'expired' || phase === 'deleted') && <RemovalPart record={record} />}
    </div>
  );
}

// The send dialog: the existing-gallery question, the gallery kind, the form (name, client names,
// limit, recommended photos, note, studio and contact, watermark, approval rounds, the album's
// print-readiness check), the confirmation before a second open gallery, and the sending's
// progress and outcome.
import { useMemo, useState, type ComponentType, type ReactNode } from 'react';
import {
  openOneDialog,
  type GalleryCreateRequest,
  type GalleryOutcome,
  type GalleryRecord,
  type GalleryUsage,
  type JsonObject,
} from '../../bridge';
import { formatDate, formatNumber, getLanguage, t, useT } from '../../i18n';
import { itemLevel } from '../../engine/culling/frameModel';
import {
  groupedPin,
  helpTopicOf,
  isLive,
  itemsOf,
  itemPending,
  liveRounds,
  openApprovalGallery,
  openSelectionGallery,
  nextRound,
  displayName,
  createdAt,
  quotaReached,
} from '../../engine/galleries/derive';
import { checkLine, cleanNote, messageText, noteToSend, parseLimit, NOTE_MAX, type LineProblem } from '../../engine/galleries/messages';
import { DialogFrame } from '../../components/dialogs';
import { cullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { useAlbumDocument } from '../../state/album/documentStore';
import { useProjectStore } from '../../state/project/projectStore';
import { useStudioStore } from '../../state/studio/studioStore';
import { preferencesStore, usePreferences } from '../../state/settings/preferencesStore';
import { galleriesStore, useGalleriesStore, type SendOrigin } from '../../state/galleries/galleriesStore';
import { callGallery } from '../../state/galleries/galleryCalls';
import { retireRounds } from '../../state/galleries/retire';
import { usePreflightGate, type PreflightPanelProps } from '../../state/preflight/usePreflightGate';
import { exportAssets } from '../../state/preflight/preflightModel';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { appActions, getFacts } from '../../state/world/appWorld';
import { SignInControl } from '../../components/account/SignInControl';
import { ClientPagePreview } from './ClientPagePreview';
import { SkippedList, skippedOf } from './SkippedList';
import { useSavedTemplates } from './TemplateEditor';
import { retireLines, roundsText } from './texts';
import { Button } from '../../components/actions/Button';

export type PreflightPanelComponent = ComponentType<PreflightPanelProps>;

type Kind = 'selection' | 'approval';
type Recommend = 'stars' | 'label' | 'none';

interface Kept {
  index: number;
  rating: number;
  label: string | null;
}

function useSources() {
  const session = useCullStudioStore((s) => s.session);
  const marks = useCullStudioStore((s) => s.marks);
  const album = useAlbumDocument((s) => s.album);
  const kept = useMemo<Kept[]>(() => {
    void marks;
    if (!session) return [];
    return cullModel(useCullStudioStore.getState())
      .items.filter((i) => itemLevel(i) === 'keep')
      .map((i) => ({ index: i.entry.index, rating: i.mark?.rating ?? 0, label: i.mark?.label ?? null }));
  }, [session, marks]);
  const albumReady =
    album.spreads.length > 0 &&
    album.spreads.some((s) =>
      (Array.isArray(s.elements) ? s.elements : []).some(
        (e) => (e as { kind?: string; photoId?: unknown }).kind === 'image' && Boolean((e as { photoId?: unknown }).photoId),
      ),
    );
  return { session, kept, album, albumReady };
}

/** The album's page size as "30 × 30 cm" (or inches), one decimal. */
function pageSize(album: { spreads: ReadonlyArray<{ geometryMm?: { singlePageWidthMm?: number; singlePageHeightMm?: number } }> }): string {
  const g = album.spreads[0]?.geometryMm;
  if (!g || typeof g.singlePageWidthMm !== 'number' || typeof g.singlePageHeightMm !== 'number') return '';
  const inch = getFacts().units === 'inch';
  const f = (mm: number) => formatNumber(inch ? mm / 25.4 : mm / 10, { maximumFractionDigits: 1 });
  return t(inch ? 'gallery.send.sizeIn' : 'gallery.send.sizeCm', { width: f(g.singlePageWidthMm), height: f(g.singlePageHeightMm) });
}

const lineProblemKey: Record<Exclude<LineProblem, null>, string> = {
  required: 'gallery.send.error.required',
  lineBreak: 'gallery.send.error.lineBreak',
  tooLong: 'gallery.send.error.tooLong',
};

function FieldError({ problem, max }: { problem: LineProblem; max: number }) {
  const t = useT();
  return problem ? <span className="gallery-error">{t(lineProblemKey[problem], { max })}</span> : null;
}

function Outcome({ origin }: { origin: SendOrigin }) {
  const t = useT();
  const send = useGalleriesStore((s) => s.send);
  const records = useGalleriesStore((s) => s.records);
  const back = (
    <Button data-testid="gallery-send-back" onClick={() => galleriesStore.resetSend()}>
      {t('gallery.send.back')}
    </Button>
  );
  if (send.origin !== origin) return null;
  if (send.running)
    return (
      <div className="gallery-outcome" data-testid="gallery-send-running">
        <p>
          {send.progress
            ? t('gallery.send.copies', { done: send.progress.done, total: send.progress.total })
            : t('galleries.preparing.start')}
        </p>
        <progress max={send.progress?.total ?? 1} value={send.progress?.done ?? 0} />
        <p>{t('galleries.detail.whileSending')}</p>
        <Button data-testid="gallery-send-cancel" onClick={() => void galleriesStore.cancel()}>
          {t('common.cancel')}
        </Button>
      </div>
    );
  if (send.error) {
    const topic = send.errorCode ? helpTopicOf(send.errorCode) : null;
    const signIn = send.errorCode === 'gallery.signed_out' || send.errorCode === 'gallery.server.unauthorized';
    return (
      <div className="gallery-outcome gallery-outcome--error" data-testid="gallery-send-error">
        <p>{t('gallery.send.failed', { message: send.error })}</p>
        {topic && (
          <Button look="link" data-testid="gallery-send-help" onClick={() => appActions().openHelp(topic)}>
            {t('gallery.help.link')}
          </Button>
        )}
        {signIn && <SignInControl testId="gallery-send-sign-in" />}
        {back}
      </div>
    );
  }
  const outcome: GalleryOutcome | null = send.outcome;
  if (!outcome) return null;
  const mb = (bytes: number) => formatNumber(bytes / 1024 ** 2, { maximumFractionDigits: 1 });
  const gb = (bytes: number) => formatNumber(Math.max(0, bytes) / 1024 ** 3, { maximumFractionDigits: 1 });
  switch (outcome.outcome) {
    case 'created': {
      const listed = records.find((r) => r.id === outcome.gallery.id) as GalleryRecord | undefined;
      return <Created gallery={listed ?? outcome.gallery} sent={outcome.gallery} />;
    }
    case 'overLimit':
      return (
        <div className="gallery-outcome gallery-outcome--error" data-testid="gallery-send-overlimit">
          <p>
            {t('gallery.send.overLimit', {
              maxItems: outcome.maxItems,
              maxSize: mb(outcome.maxBytes),
              items: outcome.items,
              size: mb(outcome.bytes),
            })}
          </p>
          <HelpLink topic="galleryLimits" />
          <SkippedList list={outcome.skipped} />
          {back}
        </div>
      );
    case 'nothingToSend':
      return (
        <div className="gallery-outcome gallery-outcome--error" data-testid="gallery-send-nothing">
          <p>{t('gallery.send.nothing')}</p>
          <SkippedList list={outcome.skipped} />
          {back}
        </div>
      );
    case 'monthlyQuota': {
      const date = formatDate(outcome.resetsAt, { day: 'numeric', month: 'long' });
      return (
        <div className="gallery-outcome gallery-outcome--error" data-testid="gallery-send-quota">
          <p>
            {outcome.quota === 'galleries'
              ? t('gallery.send.quotaGalleries', { used: outcome.used, limit: outcome.limit, date })
              : t('gallery.send.quotaBytes', { need: gb(outcome.needed), left: gb(outcome.limit - outcome.used), date })}
          </p>
          <HelpLink topic="galleryMessages" />
          {back}
        </div>
      );
    }
    case 'cancelled':
      return (
        <div className="gallery-outcome" data-testid="gallery-send-cancelled">
          <p>{t('gallery.send.cancelled')}</p>
          {back}
        </div>
      );
  }
}

function Created({ gallery: g, sent }: { gallery: GalleryRecord; sent: GalleryRecord }) {
  const t = useT();
  const upload = useGalleriesStore((s) => s.uploads[g.id]);
  const uploadError = useGalleriesStore((s) => s.uploadErrors[g.id]);
  const uploadCode = useGalleriesStore((s) => s.uploadErrorCodes[g.id]);
  const retire = useGalleriesStore((s) => s.send.retire);
  const saved = useSavedTemplates(getLanguage());
  const [copied, setCopied] = useState(false);
  const count = itemsOf(sent).length;
  const title = String(g.title ?? '');
  const items = itemsOf(g);
  const failed = !upload && (g.state === 'incomplete' || uploadError !== undefined);
  const topic = uploadCode ? helpTopicOf(uploadCode) : null;
  let state: ReactNode;
  if (upload) state = <UploadLine done={upload.done} total={upload.total} />;
  else if (uploadError !== undefined)
    state = (
      <p className="gallery-error">
        {uploadCode === 'gallery.copies_gone'
          ? t('gallery.send.stoppedGone', { reason: uploadError })
          : t('gallery.send.stoppedResume', { reason: uploadError })}
        {topic && (
          <Button look="link" onClick={() => appActions().openHelp(topic)}>
            {t('gallery.help.link')}
          </Button>
        )}
      </p>
    );
  else if (g.state === 'incomplete') state = <p className="gallery-error">{t('gallery.send.stoppedPlain')}</p>;
  else if (g.state === 'uploading' && items.length > 0)
    state = <UploadLine done={items.filter((i) => !itemPending(i)).length} total={items.length} />;
  else if (g.state === 'unmanaged') state = <p>{t('gallery.phase.unmanaged')}</p>;
  else state = <p>{t('gallery.send.allUploaded')}</p>;
  const skipped = skippedOf(g);
  return (
    <div className={`gallery-outcome ${failed ? 'gallery-outcome--error' : 'gallery-outcome--ok'}`} data-testid="gallery-send-created">
      <p>{failed ? t('gallery.send.incomplete', { title }) : t('gallery.send.ready', { title, count })}</p>
      <p>
        {g.url} · {t('gallery.share.code')} <strong>{groupedPin(g.pin)}</strong>
      </p>
      {g.noteHidden === true && <p className="gallery-hint">{t('gallery.note.hidden')}</p>}
      {state}
      {retire &&
        retireLines(retire).map((line) => (
          <p key={line} data-testid="gallery-send-retire">
            {line}
          </p>
        ))}
      <SkippedList list={skipped} />
      <div className="gallery-actions">
        <Button
          data-testid="gallery-send-copy"
          onClick={() => void navigator.clipboard?.writeText(messageText(g, getLanguage(), saved.message)).then(() => setCopied(true))}
        >
          {copied ? t('gallery.copied') : t('gallery.share.copyMessage')}
        </Button>
        <Button
          look="primary"
          data-testid="gallery-send-open"
          onClick={() => {
            galleriesStore.closeSendDialog();
            galleriesStore.openPanel(g.id, 'share');
          }}
        >
          {t('gallery.send.openInGalleries')}
        </Button>
        <Button data-testid="gallery-send-new" onClick={() => galleriesStore.resetSend()}>
          {t('galleries.new')}
        </Button>
      </div>
    </div>
  );
}

function HelpLink({ topic }: { topic: string }) {
  const t = useT();
  return (
    <Button look="link" data-testid="gallery-send-help" onClick={() => appActions().openHelp(topic)}>
      {t('gallery.help.link')}
    </Button>
  );
}

function UploadLine({ done, total }: { done: number; total: number }) {
  const t = useT();
  return (
    <div className="gallery-box">
      <p>
        {t('gallery.upload.progress', { done, total })} · {total > 0 ? Math.round((done / total) * 100) : 0}%
      </p>
      <progress max={total} value={done} />
    </div>
  );
}

type Confirm = { gallery: GalleryRecord; kind: Kind; anyway: boolean };

function Form({
  mode,
  onSent,
  preflightPanel: Preflight,
}: {
  mode: 'auto' | 'album' | 'cull';
  onSent(): void;
  preflightPanel?: PreflightPanelComponent;
}) {
  const t = useT();
  const { session, kept, album, albumReady } = useSources();
  const usage = useGalleriesStore((s) => s.usage);
  const photos = usePhotoLibrary((s) => s.assets);
  const logo = usePreferences((s) => s.preferences.studio);
  const config = useGalleriesStore((s) => s.config);
  const records = useGalleriesStore((s) => s.records);
  const uploads = useGalleriesStore((s) => s.uploads);
  const studioNow = useStudioStore((s) => s.studio);
  const projectPath = useProjectStore((s) => s.currentProjectPath);
  const defaultKind: Kind =
    mode === 'cull'
      ? 'selection'
      : mode === 'album' || (studioNow === 'album' && albumReady)
        ? 'approval'
        : kept.length > 0
          ? 'selection'
          : 'approval';
  const [kind, setKind] = useState<Kind>(defaultKind);
  const shootKey = session?.key ?? null;
  const albumName = String((album.settings as { name?: unknown }).name ?? '');
  const [title, setTitle] = useState(() => (defaultKind === 'approval' ? albumName : (session?.folderName ?? albumName)));
  const [names, setNames] = useState(() => {
    if (!shootKey) return '';
    const named = records
      .filter((r) => r.shootKey === shootKey && typeof r.names === 'string' && r.names.trim() !== '')
      .sort((a, b) => createdAt(b) - createdAt(a))[0];
    return named ? displayName(named) : '';
  });
  const [limitField, setLimitField] = useState('');
  const [recommend, setRecommend] = useState<Recommend>('stars');
  const labels = useMemo(() => {
    const counts = new Map<string, number>();
    for (const k of kept) if (k.label) counts.set(k.label, (counts.get(k.label) ?? 0) + 1);
    const order = ['red', 'yellow', 'green', 'blue', 'purple'];
    return [...counts].sort((a, b) => b[1] - a[1] || order.indexOf(a[0]) - order.indexOf(b[0]));
  }, [kept]);
  const [label, setLabel] = useState(() => labels[0]?.[0] ?? 'red');
  const [note, setNote] = useState('');
  const [saved] = useState(() => {
    const prefs = usePreferences.getState().preferences.studio;
    const text = (v: unknown) => (typeof v === 'string' ? v : '');
    return { studio: text(prefs.galleryStudio) || text(prefs.creator), contact: text(prefs.galleryContact) };
  });
  const [studio, setStudio] = useState(saved.studio);
  const [contact, setContact] = useState(saved.contact);
  const [watermark, setWatermark] = useState(false);
  const [wmText, setWmText] = useState(() => (saved.studio ? `© ${saved.studio}` : ''));
  const [wmTiled, setWmTiled] = useState(false);
  const [wmOpacity, setWmOpacity] = useState(0.25);
  const [now] = useState(() => Date.now());
  // Asked once when the dialog opens on a shoot that already has an open selection gallery.
  const [askFor, setAskFor] = useState<GalleryRecord | null>(() =>
    defaultKind === 'selection' && shootKey && !quotaReached(usage) ? openSelectionGallery(records, shootKey, now) : null,
  );
  const [answeredFor, setAnsweredFor] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  const [retireEarlier, setRetireEarlier] = useState(true);
  const [wmContent, setWmContent] = useState<'logo' | 'text'>(() =>
    typeof logo.logoPath === 'string' && logo.logoPath !== '' ? 'logo' : 'text',
  );
  const [preview, setPreview] = useState(false);
  // Folded once studio and contact are known; open while they are missing or wrong.
  const [identityOpen, setIdentityOpen] = useState(
    () =>
      (saved.studio === '' && saved.contact === '') ||
      checkLine(saved.studio, 80, config.identityRequired) !== null ||
      checkLine(saved.contact, 120, config.identityRequired) !== null,
  );
  const [submitting, setSubmitting] = useState(false);
  const fromCull = kind === 'selection' && mode !== 'album';
  const blocked = { selection: kept.length === 0, approval: !albumReady };
  const limit = parseLimit(limitField);
  const recommended =
    recommend === 'stars' ? kept.filter((k) => k.rating >= 4) : recommend === 'label' ? kept.filter((k) => k.label === label) : [];
  const titleProblem = checkLine(title, 200, true);
  const studioProblem = checkLine(studio, 80, config.identityRequired);
  const contactProblem = checkLine(contact, 120, config.identityRequired);
  const namesProblem = fromCull ? checkLine(names, 120, false) : null;
  const open =
    kind === 'selection' ? (shootKey ? openSelectionGallery(records, shootKey, now) : null) : openApprovalGallery(records, album.id, now);
  const round = nextRound(records, album.id);
  const uploading = Object.keys(uploads).length > 0;
  const spreads = album.spreads.length;
  const earlier = kind === 'approval' ? liveRounds(records, album.id, now) : [];
  const gateOn = Preflight !== undefined && kind === 'approval' && albumReady;
  // The gallery form folds its warnings into one line; only blocking issues hold the send back.
  const gate = usePreflightGate(gateOn, { summarizeWarnings: true });
  const fieldsOk =
    !uploading &&
    !submitting &&
    titleProblem === null &&
    !studioProblem &&
    !contactProblem &&
    !namesProblem &&
    (kind === 'selection' ? kept.length > 0 && limit.valid : albumReady);
  const ok = fieldsOk && (!gateOn || gate.view.passes);
  const logoPath = typeof logo.logoPath === 'string' && logo.logoPath !== '' ? logo.logoPath : null;
  const logoName = logoPath ? (logoPath.split(/[\\/]/).pop() ?? logoPath) : null;
  const saveLogo = (patch: Record<string, unknown>) => void preferencesStore.setNow('studio', patch).catch(() => false);
  const chooseLogo = async () => {
    const path = await openOneDialog({
      title: t('gallery.send.chooseLogo'),
      filters: [{ name: t('gallery.send.logoFilter'), extensions: ['png', 'jpg', 'jpeg', 'webp'] }],
    }).catch(() => null);
    if (path) saveLogo({ logoPath: path });
  };
  const submit = async (forced: boolean, anyway = false) => {
    if (!(ok || (anyway && fieldsOk))) return;
    const selection = kind === 'selection';
    if (open && !forced && !(selection && answeredFor === open.id)) {
      setSubmitting(true);
      const fresh = await callGallery<GalleryUsage | null>('gallery_usage').catch(() => null);
      setSubmitting(false);
      if (!quotaReached(fresh ?? usage)) {
        setConfirm({ gallery: open, kind, anyway });
        return;
      }
    }
    const retire = !selection && retireEarlier ? earlier : [];
    const trimmedOrNull = (s: string) => (s.trim() === '' ? null : s.trim());
    const request: GalleryCreateRequest = {
      title: title.trim(),
      studio: trimmedOrNull(studio),
      contact: trimmedOrNull(contact),
      selection: selection ? (limit.value !== null ? { limit: limit.value } : {}) : null,
      approval: !selection,
      frames: selection ? kept.map((k) => k.index) : [],
      recommended: selection ? recommended.map((k) => k.index) : [],
      names: fromCull ? trimmedOrNull(names) : null,
      note: selection ? noteToSend(note) : null,
      album: selection ? null : (album as never),
      projectPath: selection ? null : projectPath,
      assets: selection ? null : (exportAssets(photos) as unknown as JsonObject[]),
      watermark:
        watermark && wmContent === 'text' && wmText.trim() !== '' ? { text: wmText.trim(), opacity: wmOpacity, tiled: wmTiled } : null,
      logoWatermark:
        watermark && wmContent === 'logo' && logoPath
          ? {
              imagePath: logoPath,
              opacity: Number(logo.logoOpacity ?? 0.5),
              scale: Number(logo.logoScale ?? 0.15),
              position: String(logo.logoPosition ?? 'bottom_right'),
            }
          : null,
    };
    if (studio.trim() !== saved.studio || contact.trim() !== saved.contact) {
      await preferencesStore.setNow('studio', { galleryStudio: studio.trim(), galleryContact: contact.trim() }).catch(() => false);
      setIdentityOpen(false);
    }
    await galleriesStore.create(request, selection ? 'cull' : 'album');
    const s = useGalleriesStore.getState().send;
    if (s.outcome?.outcome === 'created' && s.outcome.gallery.id) {
      if (retire.length > 0) void retireRounds(retire);
      onSent();
    }
  };
  const dateOf = (r: GalleryRecord) => formatDate(r.expiresAt as number, { day: 'numeric', month: 'long' });
  if (askFor && kind === 'selection')
    return (
      <div className="gallery-outcome" data-testid="gallery-send-existing">
        <h3>{t('gallery.send.existingTitle')}</h3>
        <p>{t('gallery.send.existingText', { date: dateOf(askFor) })}</p>
        <div className="gallery-actions">
          <Button
            data-testid="gallery-send-open-existing"
            onClick={() => {
              galleriesStore.closeSendDialog();
              galleriesStore.openPanel(askFor.id);
            }}
          >
            {t('gallery.send.openExisting')}
          </Button>
          <Button
            look="primary"
            data-testid="gallery-send-new-anyway"
            onClick={() => {
              setAnsweredFor(askFor.id);
              setAskFor(null);
            }}
          >
            {t('gallery.send.newAnyway')}
          </Button>
        </div>
      </div>
    );
  if (confirm)
    return (
      <div className="gallery-outcome" data-testid="gallery-send-confirm">
        <p>
          {t(confirm.kind === 'selection' ? 'gallery.send.confirmShoot' : 'gallery.send.confirmAlbum', { date: dateOf(confirm.gallery) })}
        </p>
        <div className="gallery-actions">
          <Button
            onClick={() => {
              galleriesStore.closeSendDialog();
              galleriesStore.openPanel(confirm.gallery.id);
            }}
          >
            {t('gallery.send.showOpen')}
          </Button>
          <Button onClick={() => setConfirm(null)}>{t('common.cancel')}</Button>
          <Button
            look="primary"
            data-testid="gallery-send-create-anyway"
            onClick={() => {
              setConfirm(null);
              void submit(true, confirm.anyway);
            }}
          >
            {t('gallery.send.createAnyway')}
          </Button>
        </div>
      </div>
    );
  return (
    <form
      className="gallery-send-form"
      data-testid="gallery-send-form"
      onSubmit={(e) => {
        e.preventDefault();
        void submit(false);
      }}
    >
      {mode === 'auto' && (
        <fieldset className="gallery-field">
          <legend>{t('gallery.send.kind')}</legend>
          {(['selection', 'approval'] as const).map((k) => (
            <label key={k} data-tip={blocked[k] ? t(k === 'selection' ? 'gallery.send.noPicks' : 'gallery.send.noAlbum') : undefined}>
              <input
                type="radio"
                name="gallery-kind"
                data-testid={`gallery-kind-${k}`}
                checked={kind === k}
                disabled={blocked[k]}
                onChange={() => setKind(k)}
              />
              {t(k === 'selection' ? 'gallery.send.kindSelection' : 'gallery.send.kindApproval')}
              {blocked[k] && (
                <span className="gallery-hint"> {t(k === 'selection' ? 'gallery.send.noPicks' : 'gallery.send.noAlbum')}</span>
              )}
            </label>
          ))}
        </fieldset>
      )}
      {open && isLive(open, now) && (
        <p className="gallery-hint">
          {t(kind === 'selection' ? 'gallery.send.openShoot' : 'gallery.send.openAlbum', {
            date: formatDate(open.expiresAt as number, { day: 'numeric', month: 'long' }),
          })}{' '}
          <Button
            look="link"
            onClick={() => {
              galleriesStore.closeSendDialog();
              galleriesStore.openPanel(open.id);
            }}
          >
            {t('gallery.send.showOpen')}
          </Button>
        </p>
      )}
      {config.staging && <p className="gallery-error">{t('gallery.send.staging')}</p>}
      <p>
        {kind === 'selection'
          ? t('gallery.send.summarySelection', { count: kept.length })
          : [
              albumName,
              pageSize(album),
              t('gallery.send.spreads', { count: spreads }),
              ...(round > 1 ? [t('gallery.round', { round })] : []),
            ]
              .filter((x) => x !== '')
              .join(' · ')}
      </p>
      <p className="gallery-hint">
        {t('gallery.send.copiesHint')} <span className="gallery-badge">{t('gallery.send.openDays')}</span>
      </p>
      {kind === 'approval' && round > 1 && (
        <fieldset className="gallery-field" data-testid="gallery-send-rounds">
          <legend>{t('gallery.send.thisSend', { round: t('gallery.round', { round }) })}</legend>
          {earlier.length > 0 ? (
            <>
              <p>{t('gallery.send.earlierOpen', { rounds: roundsText(earlier.map((r) => r.round)) })}</p>
              <label>
                <input
                  type="radio"
                  name="gallery-retire"
                  data-testid="gallery-send-retire-delete"
                  checked={retireEarlier}
                  onChange={() => setRetireEarlier(true)}
                />
                {t('gallery.send.retireDelete', { rounds: roundsText(earlier.map((r) => r.round)) })}
              </label>
              <label>
                <input
                  type="radio"
                  name="gallery-retire"
                  data-testid="gallery-send-retire-keep"
                  checked={!retireEarlier}
                  onChange={() => setRetireEarlier(false)}
                />
                {t('gallery.send.retireKeep')}
              </label>
              <span className="gallery-hint">{t('gallery.send.retireHint')}</span>
            </>
          ) : (
            <p className="gallery-hint">{t('gallery.send.earlierClosed')}</p>
          )}
        </fieldset>
      )}
      <label className="gallery-field">
        <span>{t('gallery.send.title')}</span>
        <input value={title} maxLength={400} data-testid="gallery-send-title" onChange={(e) => setTitle(e.target.value)} />
        {titleProblem && <span className="gallery-error">{t('gallery.send.error.title', { max: 200 })}</span>}
      </label>
      {fromCull && (
        <label className="gallery-field">
          <span>{t('gallery.send.names')}</span>
          <input
            value={names}
            placeholder={t('gallery.send.namesExample')}
            data-testid="gallery-send-names"
            onChange={(e) => setNames(e.target.value)}
          />
          <span className="gallery-hint">{t('gallery.send.namesHint')}</span>
          <FieldError problem={namesProblem} max={120} />
        </label>
      )}
      {kind === 'selection' && (
        <>
          <label className="gallery-field">
            <span>{t('gallery.send.limit')}</span>
            <input
              inputMode="numeric"
              value={limit.field}
              data-testid="gallery-send-limit"
              onChange={(e) => setLimitField(parseLimit(e.target.value).field)}
            />
            <span className="gallery-hint">{t('gallery.send.limitHint')}</span>
            {!limit.valid && <span className="gallery-error">{t('gallery.send.error.limit', { max: 1500 })}</span>}
          </label>
          <fieldset className="gallery-field">
            <legend>{t('gallery.send.recommend')}</legend>
            <label>
              <input type="radio" name="gallery-recommend" checked={recommend === 'stars'} onChange={() => setRecommend('stars')} />
              {t('gallery.send.recommendStars', { stars: 4, count: kept.filter((k) => k.rating >= 4).length })}
            </label>
            <label>
              <input
                type="radio"
                name="gallery-recommend"
                checked={recommend === 'label'}
                disabled={labels.length === 0}
                onChange={() => setRecommend('label')}
              />
              {t('gallery.send.recommendLabel')}
              <select value={label} disabled={labels.length === 0 || recommend !== 'label'} onChange={(e) => setLabel(e.target.value)}>
                {labels.map(([name, count]) => (
                  <option key={name} value={name}>
                    {t(`culling.label.${name}`)} ({count})
                  </option>
                ))}
              </select>
            </label>
            <label>
              <input type="radio" name="gallery-recommend" checked={recommend === 'none'} onChange={() => setRecommend('none')} />
              {t('gallery.send.recommendNone')}
            </label>
            <span className="gallery-hint">
              {recommended.length > 0 ? t('gallery.send.recommended', { count: recommended.length }) : t('gallery.send.noRecommended')}
            </span>
          </fieldset>
          <label className="gallery-field">
            <span>{t('gallery.send.note')}</span>
            <textarea
              value={note}
              placeholder={t('gallery.send.noteExample')}
              data-testid="gallery-send-note"
              onChange={(e) => setNote(cleanNote(e.target.value))}
              rows={3}
            />
            <span className="gallery-hint">
              {t('gallery.send.noteHint')} {t('gallery.send.noteCount', { count: [...note.trim()].length, max: NOTE_MAX })}
            </span>
          </label>
          <Button look="link" data-testid="gallery-send-preview" onClick={() => setPreview(true)}>
            {t('gallery.preview.title')}
          </Button>
          <ClientPagePreview
            open={preview}
            onClose={() => setPreview(false)}
            title={title.trim()}
            studio={studio.trim()}
            note={noteToSend(note) ?? ''}
          />
        </>
      )}
      <details
        className="gallery-field"
        open={identityOpen}
        onToggle={(e) => setIdentityOpen(e.currentTarget.open)}
        data-testid="gallery-send-identity"
      >
        <summary>
          {t('gallery.send.identity')}{' '}
          <span className="gallery-hint">
            {[studio.trim(), contact.trim()].filter((x) => x !== '').join(' · ') || t('gallery.send.change')}
          </span>
        </summary>
        <p className="gallery-hint">{t('gallery.send.identityHint')}</p>
        <label>
          <span>{t('gallery.send.studio')}</span>
          <input value={studio} data-testid="gallery-send-studio" onChange={(e) => setStudio(e.target.value)} />
          <FieldError problem={studioProblem} max={80} />
        </label>
        <label>
          <span>{t('gallery.send.contact')}</span>
          <input
            value={contact}
            data-testid="gallery-send-contact"
            placeholder={t('gallery.send.contactHint')}
            onChange={(e) => setContact(e.target.value)}
          />
          <FieldError problem={contactProblem} max={120} />
        </label>
      </details>
      <details className="gallery-field" data-testid="gallery-send-watermark-section">
        <summary>
          {t('gallery.send.watermark')} <span className="gallery-hint">{watermark ? t('gallery.send.on') : t('gallery.send.off')}</span>
        </summary>
        <label>
          <input
            type="checkbox"
            checked={watermark}
            data-testid="gallery-send-watermark"
            onChange={(e) => setWatermark(e.target.checked)}
          />
          {t('gallery.send.watermarkOn')}
        </label>
        {watermark && (
          <>
            <div className="segmented" role="radiogroup" aria-label={t('gallery.send.watermarkContent')}>
              {(['logo', 'text'] as const).map((c) => (
                <button
                  key={c}
                  type="button"
                  role="radio"
                  aria-checked={wmContent === c}
                  data-testid={`gallery-send-watermark-${c}`}
                  onClick={() => setWmContent(c)}
                >
                  {t(c === 'logo' ? 'gallery.send.watermarkLogo' : 'gallery.send.watermarkTextChoice')}
                </button>
              ))}
            </div>
            {wmContent === 'logo' ? (
              <>
                <Button data-testid="gallery-send-choose-logo" onClick={() => void chooseLogo()}>
                  {logoPath ? t('gallery.send.changeLogo') : t('gallery.send.chooseLogo')}
                </Button>
                <span className="gallery-hint" data-testid="gallery-send-logo-name">
                  {logoName ?? t('gallery.send.noLogo')}
                </span>
                <select
                  value={String(logo.logoPosition ?? 'bottom_right')}
                  aria-label={t('gallery.send.position')}
                  onChange={(e) => saveLogo({ logoPosition: e.target.value })}
                >
                  {(['bottom_right', 'bottom_left', 'center', 'tile'] as const).map((p) => (
                    <option key={p} value={p}>
                      {t(`gallery.send.logoPosition.${p}`)}
                    </option>
                  ))}
                </select>
                <select
                  value={String(Math.round(Number(logo.logoOpacity ?? 0.5) * 20) * 5)}
                  aria-label={t('gallery.send.opacity')}
                  onChange={(e) => saveLogo({ logoOpacity: Number(e.target.value) / 100 })}
                >
                  {Array.from({ length: 19 }, (_, i) => 10 + i * 5).map((o) => (
                    <option key={o} value={String(o)}>
                      {o} %
                    </option>
                  ))}
                </select>
              </>
            ) : (
              <>
                <input
                  value={wmText}
                  maxLength={80}
                  aria-label={t('gallery.send.watermarkText')}
                  data-testid="gallery-send-watermark-text"
                  onChange={(e) => setWmText(e.target.value)}
                />
                <select
                  value={wmTiled ? 'tiled' : 'center'}
                  aria-label={t('gallery.send.position')}
                  onChange={(e) => setWmTiled(e.target.value === 'tiled')}
                >
                  <option value="center">{t('gallery.send.center')}</option>
                  <option value="tiled">{t('gallery.send.tiled')}</option>
                </select>
                <select value={wmOpacity} aria-label={t('gallery.send.opacity')} onChange={(e) => setWmOpacity(Number(e.target.value))}>
                  {Array.from({ length: 12 }, (_, i) => Math.round((i + 1) * 5) / 100).map((o) => (
                    <option key={o} value={o}>
                      {Math.round(o * 100)} %
                    </option>
                  ))}
                </select>
              </>
            )}
          </>
        )}
        <span className="gallery-hint">{t('gallery.send.watermarkHint')}</span>
      </details>
      {gateOn && Preflight && (
        <Preflight
          gate={gate}
          album={album}
          onNavigate={() => {
            galleriesStore.closeSendDialog();
            galleriesStore.closePanel();
            useStudioStore.getState().setStudio('album');
          }}
          onExportAnyway={() => void submit(false, true)}
          exporting={submitting}
          anywayHeldBy={fieldsOk ? null : t('gallery.send.fixFields')}
        />
      )}
      {uploading && <p className="gallery-hint">{t('gallery.send.uploading')}</p>}
      <footer className="gallery-send-footer">
        <span className="gallery-hint">{t('gallery.send.linkFirst')}</span>
        <Button onClick={() => galleriesStore.closeSendDialog()}>{t('common.cancel')}</Button>
        <button type="submit" className="button button--primary" data-testid="gallery-send-submit" disabled={!ok}>
          {kind === 'selection' && kept.length > 0
            ? t('gallery.send.sendPhotos', { count: kept.length })
            : kind === 'approval' && spreads > 0
              ? t('gallery.send.sendSpreads', { count: spreads })
              : t('gallery.send.create')}
        </button>
      </footer>
    </form>
  );
}

export function SendDialog({ preflightPanel }: { preflightPanel?: PreflightPanelComponent } = {}) {
  const t = useT();
  const open = useGalleriesStore((s) => s.sendDialogOpen);
  const mode = useGalleriesStore((s) => s.sendDialogMode);
  const send = useGalleriesStore((s) => s.send);
  const records = useGalleriesStore((s) => s.records);
  if (!open) return null;
  const origin: SendOrigin = send.origin ?? (mode === 'album' ? 'album' : 'cull');
  const createdListed =
    send.outcome?.outcome === 'created' &&
    records.some((r) => r.id === (send.outcome as { gallery: GalleryRecord }).gallery.id && r.state !== 'deleted' && r.state !== 'expired');
  const showResult = send.running || send.error !== null || (send.outcome !== null && send.outcome.outcome !== 'created') || createdListed;
  const title =
    mode === 'auto' ? t('gallery.send.dialogNew') : mode === 'album' ? t('gallery.send.dialogApproval') : t('gallery.send.dialogClient');
  return (
    <DialogFrame open onClose={() => galleriesStore.closeSendDialog()} kind="form" size="lg" title={title} testId="gallery-send-dialog">
      {showResult ? (
        <Outcome origin={origin} />
      ) : (
        <Form
          mode={mode}
          preflightPanel={preflightPanel}
          onSent={() => {
            const s = useGalleriesStore.getState();
            if (s.sendDialogOpen && s.send.outcome?.outcome === 'created') {
              galleriesStore.closeSendDialog();
              galleriesStore.openPanel(s.send.outcome.gallery.id, 'share');
            }
          }}
        />
      )}
    </DialogFrame>
  );
}

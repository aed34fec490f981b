// The offline approval file job of the export window: one HTML file of the album that the
// client opens in a browser, without internet, to approve spreads and send an answer back.
// The panel holds the page's options with their checks, the side column the size estimate and
// the outcome, and the footer the reason that holds the file back and the "Create File" button.
import { useEffect, useMemo, type ReactNode } from 'react';
import { openOneDialog, saveDialog, type JsonObject } from '../../bridge';
import { FailedRun } from './exportParts';
import { getLanguage, languageName, supportedLanguages, useT, type TranslateFn } from '../../i18n';
import { useAlbumDocument } from '../../state/album/documentStore';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { useProjectStore } from '../../state/project/projectStore';
import { exportAssets } from '../../state/preflight/preflightModel';
import { preferencesStore, usePreferences } from '../../state/settings/preferencesStore';
import { exportStore, useExportStore } from '../../state/export/exportStore';
import {
  LONG_EDGE_CHOICES,
  LONG_EDGE_MAX,
  LONG_EDGE_MIN,
  NOTE_MAX,
  QUALITY_MAX,
  QUALITY_MIN,
  TITLE_MAX,
  exportProofPackage,
  proofFileName,
  proofFormIssues,
  proofOptions,
  proofPackage,
  revealProofFile,
  scheduleProofEstimate,
  shareProofFile,
  startForm,
  useProofPackage,
  withHtmlEnding,
  type ProofContext,
  type ProofField,
  type ProofForm,
  type ProofStudio,
} from '../../state/export/proofPackage';
import { errorText } from '../../state/notices/errorText';
import { formatSize } from '../../state/settings/settingsModel';
import { Button } from '../../components/actions/Button';

// Above this size many mail services refuse an attachment.
const MAIL_LIMIT_BYTES = 25 * 1024 * 1024;

/** The album, project and photos the package is made of, and the form filled for this album. */
function useProofInputs() {
  const album = useAlbumDocument((s) => s.album);
  const projectPath = useProjectStore((s) => s.currentProjectPath);
  const photos = usePhotoLibrary((s) => s.assets);
  const studio = usePreferences((s) => s.preferences.studio) as ProofStudio;
  const logoEnabled = useExportStore((s) => s.logoEnabled);
  const state = useProofPackage();
  const albumId = album.id;
  const filled = state.albumId === albumId ? state.form : null;
  const form = useMemo(() => filled ?? startForm(studio, getLanguage()), [filled, studio]);
  // The form is kept (once per album) from its start: the studio settings and the interface's language.
  useEffect(() => {
    if (!filled) proofPackage.prepare(albumId, () => form);
  }, [albumId, filled, form]);
  const ctx = useMemo<ProofContext>(
    () => ({ album, projectPath, assets: exportAssets(photos) as unknown as JsonObject[] }),
    [album, projectPath, photos],
  );
  const issues = proofFormIssues(form);
  const options = issues.length === 0 ? proofOptions(form, studio, logoEnabled) : null;
  return { album, ctx, form, issues, options, studio, logoEnabled, state };
}

function Field({
  label,
  hint,
  error,
  children,
  testId,
}: {
  label: string;
  hint?: string;
  error?: string;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <label className="approval-form__field" data-testid={testId}>
      <span>{label}</span>
      {children}
      {hint && <span className="export-window__hint">{hint}</span>}
      {error && (
        <span className="export-window__warning" role="alert">
          {error}
        </span>
      )}
    </label>
  );
}

export function ProofPackagePanel() {
  const t = useT();
  const { album, ctx, form, issues, options, studio, logoEnabled } = useProofInputs();
  const running = useExportStore((s) => s.isExporting);
  const change = (patch: Partial<ProofForm>) => proofPackage.change(patch);
  const issueOf = (field: ProofField) => {
    const issue = issues.find((i) => i.field === field);
    if (!issue) return undefined;
    const limits =
      field === 'quality'
        ? { min: QUALITY_MIN, max: QUALITY_MAX }
        : field === 'note'
          ? { max: NOTE_MAX }
          : { min: LONG_EDGE_MIN, max: LONG_EDGE_MAX };
    return t(issue.key, limits);
  };

  // The estimate follows every change that alters the file; an invalid form asks for none.
  // Both formats' sizes come in one answer, so choosing the other format asks for nothing.
  const estimateKey = options ? JSON.stringify({ ...options, imageFormat: null }) : null;
  const hasSpreads = album.spreads.length > 0;
  useEffect(() => {
    scheduleProofEstimate(hasSpreads && !running ? ctx : null, options);
  }, [estimateKey, ctx, hasSpreads, running]); // eslint-disable-line react-hooks/exhaustive-deps

  const logo = typeof studio.logoPath === 'string' ? studio.logoPath : '';
  const chooseLogo = async () => {
    const path = await openOneDialog({
      title: t('gallery.send.chooseLogo'),
      filters: [{ name: t('gallery.send.logoFilter'), extensions: ['png', 'jpg', 'jpeg'] }],
    }).catch(() => null);
    if (path) {
      await preferencesStore.setNow('studio', { logoPath: path });
      useExportStore.setState({ logoEnabled: true });
    }
  };
  const noteLength = [...form.note.trim()].length;

  return (
    <div className="export-window__panel approval-form" data-testid="proof-panel">
      <fieldset disabled={running} className="export-window__fields">
        <legend>{t('exportWindow.job.proofPackage')}</legend>
        <p className="export-window__note">{t('proofPackage.intro')}</p>

        <h4 className="approval-form__section">{t('proofPackage.section.page')}</h4>
        <Field label={t('proofPackage.title')} hint={t('proofPackage.titleHint')}>
          <input
            type="text"
            data-testid="proof-title"
            maxLength={TITLE_MAX}
            placeholder={album.settings.name}
            value={form.title}
            onChange={(e) => change({ title: e.target.value })}
          />
        </Field>
        <Field
          label={t('proofPackage.note')}
          hint={t('proofPackage.noteCount', { length: noteLength, max: NOTE_MAX })}
          error={issueOf('note')}
        >
          <textarea
            data-testid="proof-note"
            rows={3}
            value={form.note}
            placeholder={t('proofPackage.notePlaceholder')}
            aria-invalid={issueOf('note') !== undefined}
            onChange={(e) => change({ note: e.target.value })}
          />
        </Field>
        <Field label={t('proofPackage.language')}>
          <select data-testid="proof-locale" value={form.locale} onChange={(e) => change({ locale: e.target.value })}>
            {supportedLanguages().map((code) => (
              <option key={code} value={code}>
                {languageName(code)}
              </option>
            ))}
          </select>
        </Field>

        <h4 className="approval-form__section">{t('proofPackage.section.pictures')}</h4>
        <Field
          label={t('proofPackage.longEdge')}
          hint={t('proofPackage.longEdgeHint', { min: LONG_EDGE_MIN, max: LONG_EDGE_MAX })}
          error={issueOf('longEdgePx')}
        >
          <input
            type="number"
            data-testid="proof-long-edge"
            list="proof-long-edge-choices"
            min={LONG_EDGE_MIN}
            max={LONG_EDGE_MAX}
            step={100}
            value={form.longEdgePx}
            aria-invalid={issueOf('longEdgePx') !== undefined}
            onChange={(e) => change({ longEdgePx: e.target.value })}
          />
          <datalist id="proof-long-edge-choices">
            {LONG_EDGE_CHOICES.map((px) => (
              <option key={px} value={px} />
            ))}
          </datalist>
        </Field>
        <div className="export-window__row" role="radiogroup" aria-label={t('proofPackage.format')}>
          <span>{t('proofPackage.format')}</span>
          {(['webp', 'jpeg'] as const).map((format) => (
            <label key={format}>
              <input
                type="radio"
                name="proof-format"
                data-testid={`proof-format-${format}`}
                checked={form.imageFormat === format}
                onChange={() => change({ imageFormat: format })}
              />
              {t(`proofPackage.format.${format}`)}
            </label>
          ))}
        </div>
        <Field
          label={t('proofPackage.quality')}
          hint={t('proofPackage.qualityHint', { min: QUALITY_MIN, max: QUALITY_MAX })}
          error={issueOf('quality')}
        >
          <input
            type="number"
            data-testid="proof-quality"
            min={QUALITY_MIN}
            max={QUALITY_MAX}
            value={form.quality}
            aria-invalid={issueOf('quality') !== undefined}
            onChange={(e) => change({ quality: e.target.value })}
          />
        </Field>

        <h4 className="approval-form__section">{t('proofPackage.section.protection')}</h4>
        <Field label={t('proofPackage.pin')} hint={t('proofPackage.pinHint')} error={issueOf('pin')}>
          <input
            type="text"
            inputMode="numeric"
            autoComplete="off"
            data-testid="proof-pin"
            maxLength={4}
            value={form.pin}
            aria-invalid={issueOf('pin') !== undefined}
            onChange={(e) => change({ pin: e.target.value })}
          />
        </Field>
        <Field label={t('proofPackage.watermark')}>
          <input
            type="text"
            data-testid="proof-watermark"
            maxLength={TITLE_MAX}
            value={form.watermarkText}
            onChange={(e) => change({ watermarkText: e.target.value })}
          />
        </Field>
        <label className="export-window__format">
          <input
            type="checkbox"
            data-testid="proof-watermark-tiled"
            checked={form.watermarkTiled}
            disabled={form.watermarkText.trim() === ''}
            onChange={(e) => change({ watermarkTiled: e.target.checked })}
          />
          {t('proofPackage.watermarkTiled')}
        </label>

        <h4 className="approval-form__section">{t('proofPackage.section.studio')}</h4>
        <Field label={t('proofPackage.studioName')}>
          <input
            type="text"
            data-testid="proof-studio-name"
            maxLength={TITLE_MAX}
            value={form.studioName}
            onChange={(e) => change({ studioName: e.target.value })}
          />
        </Field>
        <Field label={t('settings.offline.email')} error={issueOf('studioEmail')}>
          <input
            type="email"
            data-testid="proof-studio-email"
            maxLength={254}
            value={form.studioEmail}
            aria-invalid={issueOf('studioEmail') !== undefined}
            onChange={(e) => change({ studioEmail: e.target.value })}
          />
        </Field>
        <Field label={t('settings.offline.whatsapp')} hint={t('proofPackage.contactHint')} error={issueOf('studioWhatsapp')}>
          <input
            type="tel"
            data-testid="proof-studio-whatsapp"
            maxLength={32}
            value={form.studioWhatsapp}
            aria-invalid={issueOf('studioWhatsapp') !== undefined}
            onChange={(e) => change({ studioWhatsapp: e.target.value })}
          />
        </Field>
        <div className="export-window__row">
          <label className="export-window__format">
            <input
              type="checkbox"
              data-testid="proof-logo"
              checked={logoEnabled && logo !== ''}
              disabled={logo === ''}
              onChange={(e) => useExportStore.setState({ logoEnabled: e.target.checked })}
            />
            {t('proofPackage.logo')}
          </label>
          <span className="export-window__hint" data-testid="proof-logo-name">
            {logo === '' ? t('gallery.send.noLogo') : (logo.split('/').pop() ?? logo)}
          </span>
          <Button small data-testid="proof-choose-logo" onClick={() => void chooseLogo()}>
            {logo === '' ? t('gallery.send.chooseLogo') : t('gallery.send.changeLogo')}
          </Button>
        </div>
        <label className="export-window__format export-window__sub">
          <input
            type="checkbox"
            data-testid="proof-logo-stamp"
            checked={form.logoStamp}
            disabled={!logoEnabled || logo === ''}
            onChange={(e) => change({ logoStamp: e.target.checked })}
          />
          {t('proofPackage.logoStamp')}
        </label>

        <h4 className="approval-form__section">{t('proofPackage.client.title')}</h4>
        <ul className="approval-form__client" data-testid="proof-client-can">
          {['approve', 'notes', 'replace', 'signOff', 'reply'].map((k) => (
            <li key={k}>{t(`proofPackage.client.${k}`)}</li>
          ))}
        </ul>
      </fieldset>
    </div>
  );
}

/** The side column: what goes into the file, its size in both picture formats, and the last outcome. */
export function ProofPackageSide() {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const form = useProofPackage((s) => s.form);
  const estimate = useProofPackage((s) => s.estimate);
  const hasCover = album.cover !== undefined && album.cover !== null;
  const chosen = form?.imageFormat ?? 'webp';
  return (
    <aside className="export-window__side">
      <dl className="export-window__summary" data-testid="proof-summary">
        <dt>{t('proofPackage.summary.pages')}</dt>
        <dd data-testid="proof-page-count">
          {t('proofPackage.summary.spreads', { count: album.spreads.length })}
          {hasCover ? ` · ${t('delivery.target.cover')}` : ''}
        </dd>
        <dt>{t('exportWindow.summary.size')}</dt>
        <dd data-testid="proof-estimate" data-status={estimate.status}>
          {estimate.status === 'measuring' && t('proofPackage.estimate.measuring')}
          {estimate.status === 'failed' && (
            <span className="export-window__warning">
              {t('proofPackage.estimate.failed', { reason: errorText(estimate.error, t).text })}
            </span>
          )}
          {estimate.status === 'ready' && (
            <>
              {(['webp', 'jpeg'] as const).map((format) => (
                <span
                  key={format}
                  className={format === chosen ? 'approval-form__size approval-form__size--chosen' : 'approval-form__size'}
                  data-testid={`proof-estimate-${format}`}
                >
                  {t(`proofPackage.estimate.${format}`, {
                    size: formatSize(format === 'webp' ? estimate.webpBytes : estimate.jpegBytes, t),
                  })}
                </span>
              ))}
              {(chosen === 'webp' ? estimate.webpBytes : estimate.jpegBytes) > MAIL_LIMIT_BYTES && (
                <span className="export-window__warning" data-testid="proof-estimate-large">
                  {t('proofPackage.estimate.large', { mb: 25 })}
                </span>
              )}
            </>
          )}
          {estimate.status === 'idle' && '—'}
        </dd>
      </dl>
      <ProofRunResult />
    </aside>
  );
}

function ProofRunResult() {
  const t = useT();
  const runTarget = useExportStore((s) => s.runTarget);
  const error = useExportStore((s) => s.error);
  const summary = useExportStore((s) => s.summary);
  const running = useExportStore((s) => s.isExporting);
  const outcome = useProofPackage((s) => s.outcome);
  if (runTarget !== 'proof_package' || running) return null;
  if (error) {
    return <FailedRun t={t} error={error} testId="proof-error" />;
  }
  if (summary?.cancelled) {
    return (
      <div className="export-window__result" data-testid="proof-stopped">
        <p>{t('proofPackage.result.stopped')}</p>
      </div>
    );
  }
  if (!outcome) return null;
  return (
    <div className="export-window__result" data-testid="proof-result">
      <p data-testid="proof-result-file">
        {t('proofPackage.result.written', { name: outcome.fileName, size: formatSize(outcome.bytes, t) })}
      </p>
      <p>
        {t('proofPackage.result.code')} <strong data-testid="proof-result-code">{outcome.replyLabel}</strong>
      </p>
      <p className="export-window__note" data-testid="proof-result-register">
        {outcome.registered ? t('proofPackage.result.registered') : t('proofPackage.result.unregistered')}
      </p>
      <p className="export-window__note">{t('proofPackage.result.next')}</p>
      <div className="export-window__row">
        <Button data-testid="proof-reveal" onClick={() => void revealProofFile(outcome.path)}>
          {t('proofPackage.result.reveal')}
        </Button>
        <Button
          data-testid="proof-share"
          onClick={(e) => {
            const r = e.currentTarget.getBoundingClientRect();
            void shareProofFile(outcome.path, { x: r.x, y: r.y, width: r.width, height: r.height });
          }}
        >
          {t('proofPackage.result.share')}
        </Button>
      </div>
      {outcome.pathCopied !== undefined && (
        <p className="export-window__share-notice" role="status" data-testid="proof-share-notice">
          <span>{outcome.pathCopied ? t('proofPackage.result.pathCopied') : t('proofPackage.result.pathNotCopied')}</span>{' '}
          <code className="export-window__share-path">{outcome.path}</code>
        </p>
      )}
    </div>
  );
}

/** The first thing that holds the file back, as a sentence; null when it can be made. */
export function proofHeldBy(t: TranslateFn, spreads: number, issueKey: string | undefined): string | null {
  if (spreads === 0) return t('proofPackage.noSpreads');
  if (issueKey) return t('proofPackage.fixFirst');
  return null;
}

/** The idle footer of the job: the reason, Cancel, and "Create File", which asks where to save. */
export function ProofPackageFooter({ onCancel }: { onCancel: () => void }) {
  const t = useT();
  const { album, ctx, form, issues, options } = useProofInputs();
  const outputDir = useExportStore((s) => s.outputDir);
  const held = proofHeldBy(t, album.spreads.length, issues[0]?.key);
  const create = async () => {
    if (held !== null || !options) return;
    const name = proofFileName(form.title, album.settings.name);
    const folder = outputDir.trim().replace(/\/+$/, '');
    const chosen = await saveDialog({
      title: t('proofPackage.save.title'),
      defaultPath: folder === '' ? name : `${folder}/${name}`,
      filters: [{ name: t('proofPackage.save.filter'), extensions: ['html'] }],
    }).catch(() => null);
    if (!chosen) return;
    const path = withHtmlEnding(chosen);
    const slash = path.lastIndexOf('/');
    if (slash > 0) exportStore.setOutputDir(path.slice(0, slash));
    await exportProofPackage(ctx, options, path);
  };
  return (
    <div className="export-footer">
      <span className="export-footer__reason" data-testid="export-reason">
        {held ?? t('proofPackage.footerHint')}
      </span>
      <Button data-testid="export-cancel" onClick={onCancel}>
        {t('common.cancel')}
      </Button>
      <Button look="primary" data-testid="proof-create" disabled={held !== null} onClick={() => void create()}>
        {t('exportWindow.primary.proof')}
      </Button>
    </div>
  );
}

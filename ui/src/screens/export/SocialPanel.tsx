// The export window's share images job: the format and its settings, the spreads, the studio
// logo and text watermark, the destination folder, the checks that hold the job back, the
// preview of the first item, the footer that starts the run, and the run's outcome.
import { useEffect, useMemo } from 'react';
import type { JsonObject } from '../../bridge';
import { FailedRun, FolderRow } from './exportParts';
import { useT, type TranslateFn } from '../../i18n';
import { useAlbumDocument } from '../../state/album/documentStore';
import { useExportStore } from '../../state/export/exportStore';
import {
  CAROUSEL_FITS,
  MAX_MARGIN_PX,
  MOCKUP_BACKGROUNDS,
  previewLoader,
  previewRequest,
  runSocialExport,
  shareFolderName,
  SOCIAL_CHOICES,
  socialImages,
  socialItemCount,
  socialPreviewAddress,
  socialProblems,
  STORY_BACKGROUNDS,
  useSocialImages,
  type SocialSettings,
  type StudioLogo,
} from '../../state/export/socialImages';
import type { ScopeMode } from '../../state/export/printPlan';
import { exportAssets } from '../../state/preflight/preflightModel';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { usePreferences } from '../../state/settings/preferencesStore';
import { useProjectStore } from '../../state/project/projectStore';
import { errorText } from '../../state/notices/errorText';
import { appActions } from '../../state/world/appWorld';
import { HelpButton } from '../../components/help/HelpButton';
import { Button } from '../../components/actions/Button';

const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** The studio logo of the settings while the window's logo switch is on, else none. */
function useStudioLogo(): { logo: StudioLogo | null; path: string } {
  const studio = usePreferences((s) => s.preferences.studio) as Record<string, unknown>;
  const on = useExportStore((s) => s.logoEnabled);
  const path = typeof studio.logoPath === 'string' ? studio.logoPath : '';
  const logo = useMemo(
    () =>
      on && path !== ''
        ? {
            imagePath: path,
            opacity: num(studio.logoOpacity, 0.5),
            scale: num(studio.logoScale, 0.15),
            position: typeof studio.logoPosition === 'string' ? studio.logoPosition : 'bottom_right',
          }
        : null,
    [on, path, studio.logoOpacity, studio.logoScale, studio.logoPosition],
  );
  return { logo, path };
}

/** Everything a request needs, from the document, the library and the window's settings. */
function useSocialJob() {
  const album = useAlbumDocument((s) => s.album);
  const activeIndex = useAlbumDocument((s) => s.activeSpreadIndex);
  const photos = usePhotoLibrary((s) => s.assets);
  const settings = useSocialImages((s) => s.settings);
  const projectPath = useProjectStore((st) => st.currentProjectPath);
  const { logo, path: logoPath } = useStudioLogo();
  const assets = useMemo(() => exportAssets(photos) as unknown as JsonObject[], [photos]);
  const problems = useMemo(() => socialProblems(album, settings, activeIndex), [album, settings, activeIndex]);
  const request = useMemo(
    () => previewRequest({ album, projectPath, assets }, settings, activeIndex, logo),
    [album, projectPath, assets, settings, activeIndex, logo],
  );
  return { album, activeIndex, settings, problems, request, logoPath, count: socialItemCount(album, settings, activeIndex) };
}

export function SocialPanel() {
  const t = useT();
  const job = useSocialJob();
  const { album, settings: s, problems, request } = job;
  const running = useExportStore((st) => st.isExporting);
  const outputDir = useExportStore((st) => st.outputDir);
  const logoOn = useExportStore((st) => st.logoEnabled);
  const change = socialImages.change;
  const carousel = s.choice === 'carousel';
  const usesColour = carousel || s.choice === 'story';
  const coverExists = typeof album.cover === 'object' && album.cover !== null;

  // A fresh set of settings for each album; going to another job and back keeps them.
  const albumId = album.id;
  const spreadCount = album.spreads.length;
  useEffect(() => {
    socialImages.showFor(albumId, spreadCount);
    // Only a new album starts afresh; a new spread keeps the choices.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [albumId]);

  // The preview follows every change, after a short quiet time; nothing is asked while a check fails.
  useEffect(() => {
    previewLoader.schedule(problems.length === 0 ? request : null);
  }, [problems, request]);
  useEffect(() => () => previewLoader.cancel(), []);

  return (
    <>
      <div className="export-window__panel social-form" data-testid="social-panel">
        <fieldset disabled={running} className="export-window__fields">
          <legend>
            {t('exportWindow.job.shareImages')} <HelpButton topic="shareImages" testId="social-help" />
          </legend>
          <div className="export-window__row" role="radiogroup" aria-label={t('social.format.label')}>
            {SOCIAL_CHOICES.map((choice) => (
              <label key={choice} className="export-window__format" title={t(`social.format.${choice}Hint`)}>
                <input
                  type="radio"
                  name="social-format"
                  data-testid={`social-format-${choice}`}
                  checked={s.choice === choice}
                  onChange={() => change({ choice })}
                />
                {t(`social.format.${choice}`)}
                <span className="export-window__hint">{t(`social.format.${choice}Hint`)}</span>
              </label>
            ))}
          </div>

          {carousel && (
            <div className="export-window__sub" data-testid="social-carousel-options">
              <label>
                {t('social.carousel.slices')}{' '}
                <select data-testid="social-slices" value={s.slices} onChange={(e) => change({ slices: Number(e.target.value) })}>
                  {[2, 3].map((n) => (
                    <option key={n} value={n}>
                      {n}
                    </option>
                  ))}
                </select>
              </label>
              <span role="radiogroup" aria-label={t('social.carousel.placement')}>
                {CAROUSEL_FITS.map((fit) => (
                  <label key={fit}>
                    <input
                      type="radio"
                      name="social-fit"
                      data-testid={`social-fit-${fit}`}
                      checked={s.fit === fit}
                      onChange={() => change({ fit })}
                    />
                    {t(`social.carousel.fit.${fit}`)}
                  </label>
                ))}
              </span>
              <label>
                {t('social.carousel.margin')}{' '}
                <input
                  type="number"
                  data-testid="social-margin"
                  min={0}
                  max={MAX_MARGIN_PX}
                  step={1}
                  value={Number.isFinite(s.marginPx) ? s.marginPx : ''}
                  onChange={(e) => change({ marginPx: e.target.value === '' ? 0 : Number(e.target.value) })}
                />{' '}
                {t('unit.px')}
              </label>
              <label>
                <input
                  type="checkbox"
                  data-testid="social-logo-all"
                  checked={s.logoOnAllSlices}
                  disabled={!logoOn}
                  onChange={(e) => change({ logoOnAllSlices: e.target.checked })}
                />
                {t('social.carousel.logoOnAllSlices')}
              </label>
            </div>
          )}

          {s.choice === 'story' && (
            <div className="export-window__sub" data-testid="social-story-options">
              <span role="radiogroup" aria-label={t('social.story.backgroundLabel')}>
                {t('social.story.backgroundLabel')}{' '}
                {STORY_BACKGROUNDS.map((bg) => (
                  <label key={bg}>
                    <input
                      type="radio"
                      name="social-story-bg"
                      data-testid={`social-story-${bg}`}
                      checked={s.storyBackground === bg}
                      onChange={() => change({ storyBackground: bg })}
                    />
                    {t(`social.story.background.${bg}`)}
                  </label>
                ))}
              </span>
              <label>
                <input
                  type="checkbox"
                  data-testid="social-story-title"
                  checked={s.storyTitle}
                  onChange={(e) => change({ storyTitle: e.target.checked })}
                />
                {t('social.story.title')}
              </label>
            </div>
          )}

          {(s.choice === 'mockup' || s.choice === 'contactSheet') && (
            <div className="export-window__sub" data-testid="social-mockup-options">
              <label>
                {t('social.mockup.backgroundLabel')}{' '}
                <select
                  data-testid="social-mockup-bg"
                  value={s.mockupBackground}
                  onChange={(e) => change({ mockupBackground: e.target.value as SocialSettings['mockupBackground'] })}
                >
                  {MOCKUP_BACKGROUNDS.map((bg) => (
                    <option key={bg} value={bg}>
                      {t(`social.mockup.background.${bg}`)}
                    </option>
                  ))}
                </select>
              </label>
            </div>
          )}

          {usesColour && (
            <div className="export-window__row">
              <label>
                {t('social.backgroundColour')}{' '}
                <input
                  type="text"
                  data-testid="social-colour"
                  spellCheck={false}
                  maxLength={16}
                  value={s.backgroundHex}
                  onChange={(e) => change({ backgroundHex: e.target.value })}
                />
              </label>{' '}
              <input
                type="color"
                aria-label={t('social.backgroundColour')}
                value={/^#[0-9a-fA-F]{6}$/.test(s.backgroundHex.trim()) ? s.backgroundHex.trim() : '#f2efe9'}
                onChange={(e) => change({ backgroundHex: e.target.value.toUpperCase() })}
              />
            </div>
          )}

          <SpreadChoice settings={s} coverExists={coverExists} activeIndex={job.activeIndex} />

          <div className="export-window__row">
            <label>
              <input
                type="checkbox"
                data-testid="social-logo"
                checked={logoOn}
                disabled={job.logoPath === ''}
                onChange={(e) => useExportStore.setState({ logoEnabled: e.target.checked })}
              />
              {t('gallery.send.watermarkLogo')}
            </label>{' '}
            <span className="export-window__hint">
              {job.logoPath === '' ? t('social.logo.none') : (job.logoPath.split('/').pop() ?? job.logoPath)}
            </span>
          </div>
          <div className="export-window__row">
            <label>
              <input
                type="checkbox"
                data-testid="social-watermark"
                checked={s.watermarkOn}
                onChange={(e) => change({ watermarkOn: e.target.checked })}
              />
              {t('social.watermark.label')}
            </label>
            {s.watermarkOn && (
              <>
                {' '}
                <input
                  type="text"
                  data-testid="social-watermark-text"
                  maxLength={120}
                  placeholder={t('social.watermark.placeholder')}
                  value={s.watermarkText}
                  onChange={(e) => change({ watermarkText: e.target.value })}
                />{' '}
                <label>
                  <input
                    type="checkbox"
                    data-testid="social-watermark-tiled"
                    checked={s.watermarkTiled}
                    onChange={(e) => change({ watermarkTiled: e.target.checked })}
                  />
                  {t('social.watermark.tiled')}
                </label>
              </>
            )}
          </div>

          <FolderRow t={t} folder={outputDir} testId="social-folder" browseTestId="social-browse" />
          <p className="export-window__note" data-testid="social-share-folder">
            {t('social.folderNote', { folder: shareFolderName(album.settings.name) })}
          </p>
        </fieldset>

        {problems.length > 0 && (
          <ul className="export-window__warning" data-testid="social-problems">
            {problems.map((p) => (
              <li key={p.key}>{t(p.key, p.values)}</li>
            ))}
          </ul>
        )}
      </div>
      <aside className="export-window__side">
        <SocialPreviewPane t={t} />
        <SocialOutcome t={t} />
      </aside>
    </>
  );
}

function SpreadChoice({ settings: s, coverExists, activeIndex }: { settings: SocialSettings; coverExists: boolean; activeIndex: number }) {
  const t = useT();
  const album = useAlbumDocument((st) => st.album);
  const change = socialImages.change;
  const n = album.spreads.length;
  return (
    <div className="export-window__row">
      <label>
        {t('export.scope.label')}{' '}
        <select
          data-testid="social-scope"
          value={s.scopeMode}
          disabled={n === 0 || s.coverOnly}
          onChange={(e) => change({ scopeMode: e.target.value as ScopeMode })}
        >
          <option value="all">{t('export.scope.all', { count: n })}</option>
          <option value="current">{t('export.scope.current', { number: activeIndex + 1 })}</option>
          <option value="range">{t('export.scope.range')}</option>
          <option value="selected">{t('export.scope.selected')}</option>
        </select>
      </label>
      {s.scopeMode === 'range' && !s.coverOnly && (
        <span className="export-window__range">
          <input
            type="number"
            data-testid="social-range-from"
            min={1}
            max={n}
            value={s.rangeFrom}
            onChange={(e) => change({ rangeFrom: Number(e.target.value) })}
          />
          –
          <input
            type="number"
            data-testid="social-range-to"
            min={1}
            max={n}
            value={s.rangeTo}
            onChange={(e) => change({ rangeTo: Number(e.target.value) })}
          />
        </span>
      )}
      {s.scopeMode === 'selected' && !s.coverOnly && (
        <span className="export-window__picks" data-testid="social-picks">
          {album.spreads.map((spread, i) => (
            <label key={spread.id}>
              <input type="checkbox" checked={s.checked.includes(i)} onChange={() => socialImages.toggleSpread(i)} />
              {t('export.scope.spreadLabel', { number: spread.spreadNumber ?? i + 1 })}
            </label>
          ))}
        </span>
      )}
      <label title={coverExists ? undefined : t('cover.export.noCover')}>
        <input
          type="checkbox"
          data-testid="social-include-cover"
          checked={s.includeCover && !s.coverOnly}
          disabled={!coverExists || s.coverOnly}
          onChange={(e) => change({ includeCover: e.target.checked })}
        />
        {t('social.includeCover')}
      </label>
      <label title={coverExists ? undefined : t('cover.export.noCover')}>
        <input
          type="checkbox"
          data-testid="social-cover-only"
          checked={s.coverOnly}
          disabled={!coverExists}
          onChange={(e) => change({ coverOnly: e.target.checked })}
        />
        {t('social.coverOnly')}
      </label>
    </div>
  );
}

function SocialPreviewPane({ t }: { t: TranslateFn }) {
  const preview = useSocialImages((s) => s.preview);
  return (
    <div className="export-window__social-preview" data-testid="social-preview" aria-busy={preview.loading}>
      {preview.error ? (
        <p className="export-window__warning" data-testid="social-preview-error">
          {errorText(preview.error, t).text}
        </p>
      ) : preview.keys.length > 0 ? (
        <div className="export-window__social-images">
          {preview.keys.map((key, i) => (
            <img
              key={key}
              src={socialPreviewAddress(key)}
              alt={t('social.preview.alt', { number: i + 1 })}
              data-testid="social-preview-image"
            />
          ))}
        </div>
      ) : (
        <p className="export-window__note">{preview.loading ? t('social.preview.loading') : t('social.preview.none')}</p>
      )}
      {preview.warnings.map((w) => (
        <p key={w} className="export-window__warning" data-testid="social-preview-warning">
          {t(w)}
        </p>
      ))}
    </div>
  );
}

function SocialOutcome({ t }: { t: TranslateFn }) {
  const { error, summary, runTarget, isExporting } = useExportStore();
  const warnings = useSocialImages((s) => s.runWarnings);
  if (isExporting || runTarget !== 'share_images') return null;
  if (error) {
    return <FailedRun t={t} error={error} testId="social-error" />;
  }
  if (!summary) return null;
  const first = summary.files[0];
  return (
    <div className="export-window__result" data-testid="social-result">
      <p>
        {summary.cancelled
          ? t('export.cancelledSummary', { count: summary.files.length })
          : t('social.done', { count: summary.files.length })}
      </p>
      {warnings.map((w) => (
        <p key={w} className="export-window__warning">
          {t(w)}
        </p>
      ))}
      {first && (
        <Button data-testid="social-reveal" onClick={() => appActions().revealInFileManager(first)}>
          {t('social.showInFiles')}
        </Button>
      )}
      <ul>
        {summary.files.map((f) => (
          <li key={f}>{f}</li>
        ))}
      </ul>
    </div>
  );
}

/** The window's footer while the share images job is shown and idle: the reason it waits and the start. */
export function SocialFooter({ onClose }: { onClose: () => void }) {
  const t = useT();
  const job = useSocialJob();
  const outputDir = useExportStore((st) => st.outputDir);
  const folder = outputDir.trim();
  const reason =
    job.problems.length > 0 ? t(job.problems[0]!.key, job.problems[0]!.values) : folder === '' ? t('social.reason.folder') : null;
  const start = () => {
    if (reason !== null) return;
    const total = job.count + (job.settings.choice === 'contactSheet' ? 1 : 0);
    void runSocialExport({ ...job.request, outputDir: folder }, total);
  };
  return (
    <div className="export-footer">
      <span className="export-footer__reason" data-testid="social-reason">
        {reason ?? t('exportWindow.sourcesSafe')}
      </span>
      <Button onClick={onClose}>{t('common.cancel')}</Button>
      <Button look="primary" data-testid="social-run" disabled={reason !== null} onClick={start}>
        {t('social.run', { count: job.count })}
      </Button>
    </div>
  );
}

// The export window: the print job's formats, scope, layout, DPI and destination folder, the
// estimated files and size, the preflight panel, and the footer that starts, follows, hides
// and stops the run, and the buttons that take in a client's reply. Also the status-line
// button of a hidden run and the close guard's host.
import { useState, type ComponentType } from 'react';
import type { JsonObject } from '../../bridge';
import { FailedRun, FolderRow } from './exportParts';
import { confirmStop, runStop, setRunStop, usePrintExportBinding } from './exportBinding';

export { exportCloseHost } from './exportBinding';
import { effectiveSharpening, type Album, type OutputSharpening, type SharpenMedium, type SharpenStrength } from '../../engine/album';
import { formatNumber, useT, type TranslateFn } from '../../i18n';
import { setOutputSharpening } from '../../state/album/albumOperations';
import { useAlbumDocument } from '../../state/album/documentStore';
import { askThreeWay, DialogFrame } from '../../components/dialogs';
import { ImportReplyButton, PasteReplyButton } from '../../components/replies/Replies';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { HelpButton } from '../../components/help/HelpButton';
import { exportAssets, forgetAllPreflights } from '../../state/preflight/preflightModel';
import { usePreflightGate, type PreflightPanelProps } from '../../state/preflight/usePreflightGate';
import { LabCatalogDialog } from '../../components/labs/LabCatalogDialog';
import { ExportPreview } from './ExportPreview';
import { LabPicker, useAlbumLabSpec } from '../../components/labs/LabPicker';
import type { ResolvedLabSpec } from '../../state/labs/labCatalog';
import { intentText } from '../../state/proof/proofStore';
import { DEFAULT_COLOR, type OutputColorSpec } from '../../state/proof/proofStore';
import { preferencesStore, usePreferences } from '../../state/settings/preferencesStore';
import { markStepDone } from '../../state/welcome/gettingStarted';
import {
  existingOutputNames,
  exportStore,
  prepareOutputSubfolder,
  printClient,
  useExportStore,
  type DeliveryTarget,
} from '../../state/export/exportStore';
import {
  buildScope,
  clampQuality,
  conflictDetails,
  DPI_CHOICES,
  estimatePsd,
  formatBytesParts,
  GATE_REASON_KEYS,
  hasCoverStep,
  outputSubfolderBase,
  planPrintJob,
  predictOutputNames,
  printRunGate,
  printSteps,
  runPrintJob,
  scopeErrorKey,
  START_SELECTION,
  stepUnits,
  type PrintLayout,
  type PrintSelection,
  type ScopeMode,
} from '../../state/export/printPlan';
import { ProofPackageFooter, ProofPackagePanel, ProofPackageSide } from './ProofPackagePanel';
import { SocialFooter, SocialPanel } from './SocialPanel';
import './export.css';
import { Button } from '../../components/actions/Button';

export function formatBytes(bytes: number, t: TranslateFn): string {
  const { value, digits, unitKey } = formatBytesParts(bytes);
  return `${formatNumber(value, { minimumFractionDigits: digits[0], maximumFractionDigits: digits[1] })} ${t(unitKey)}`;
}

const hasPlacedPhoto = (album: Album) =>
  album.spreads.some((s) => s.elements.some((e) => e.kind === 'image' && typeof e.photoId === 'string' && e.photoId !== ''));

/** The preflight's panel is handed in by the app; without one the window shows no checks. */
export interface ExportWindowProps {
  preflightPanel?: ComponentType<PreflightPanelProps>;
}

/** The window with its binding. */
export function ExportWindow(props: ExportWindowProps = {}) {
  usePrintExportBinding();
  return <PrintExport {...props} />;
}

/** The window itself; its binding runs from the start. */
export function PrintExport({ preflightPanel }: ExportWindowProps = {}) {
  const openings = useExportStore((s) => s.openings);
  // Each opening starts the window's own settings afresh.
  return <PrintExportWindow key={openings} preflightPanel={preflightPanel} />;
}

function PrintExportWindow({ preflightPanel: PreflightPanel }: ExportWindowProps) {
  const t = useT();
  const store = useExportStore();
  const album = useAlbumDocument((s) => s.album);
  const activeIndex = useAlbumDocument((s) => s.activeSpreadIndex);
  const photos = usePhotoLibrary((s) => s.assets);
  const prefs = usePreferences((s) => s.preferences);

  const [selection, setSelection] = useState<PrintSelection>(START_SELECTION);
  const [dpi, setDpi] = useState<number>(() => {
    const pref = Number(prefs.general.exportDpi);
    return Number.isFinite(pref) ? pref : 300;
  });
  const [layout, setLayout] = useState<PrintLayout>('spread');
  const [cropMarks, setCropMarks] = useState(true);
  const [scopeMode, setScopeMode] = useState<ScopeMode>('all');
  const [range, setRange] = useState<[number, number]>(() => [1, Math.max(1, album.spreads.length)]);
  const [checked, setChecked] = useState<number[]>([]);

  const gate = usePreflightGate(store.isDialogOpen);
  const spec = useAlbumLabSpec();
  // A chosen product without a printable cover option makes no cover step.
  const hasCover = hasCoverStep(album, spec ? (spec.cover ?? { kind: '', printable: false }) : null);
  const color = (spec?.color as unknown as OutputColorSpec | undefined) ?? DEFAULT_COLOR;
  const sharpening = effectiveSharpening(album, spec ? { paperSharpening: spec.paperSharpening } : null);
  const applyLab = (lab: ResolvedLabSpec) => {
    const pdf = lab.output.format === 'pdf';
    setSelection((s) => ({ ...s, pdf, jpeg: !pdf }));
    setDpi(lab.output.dpi);
    setLayout(lab.output.spreadMode);
  };
  const steps = printSteps(selection, hasCover);
  const scope = buildScope(album, { mode: scopeMode, activeIndex, rangeFrom: range[0], rangeTo: range[1], checked });
  const scopeError = scopeErrorKey(album, scope);
  const jpegQuality = clampQuality(spec?.output.jpegQuality ?? prefs.export.jpegQuality);
  const pdfQuality = clampQuality(prefs.export.pdfQuality);
  const psd = selection.psd ? estimatePsd(album, scope, dpi) : null;
  const plan = planPrintJob({ album, scope, steps, layout, dpi, jpegQuality, pdfQuality });
  const gateInputs = {
    exporting: store.isExporting,
    shown: store.isDialogOpen,
    steps,
    scopeValid: scopeError === null,
    psdTooLarge: psd?.tooLarge === true,
    outputDir: store.outputDir,
    preflight: gate.view,
  };
  const runGate = printRunGate(gateInputs);
  // "Export Anyway" passes the warnings but still needs everything else, and the gutter rule.
  const anywayGate = printRunGate({ ...gateInputs, anyway: true });
  const running = store.isExporting;
  const job = store.deliveryTarget;
  const template = typeof prefs.export.fileNameTemplate === 'string' ? prefs.export.fileNameTemplate : null;
  const dpiChoices = [...new Set<number>([...DPI_CHOICES, dpi])].sort((a, b) => a - b);

  const toggle = (key: keyof PrintSelection) => setSelection((s) => ({ ...s, [key]: !s[key] }));

  async function run(anyway = false): Promise<void> {
    if (!(anyway ? anywayGate : runGate).canRun) return;
    const outputDir = store.outputDir.trim();
    try {
      await gate.recordGutterAcknowledgements();
    } catch (error) {
      exportStore.fail(error instanceof Error ? error.message : String(error));
      return;
    }
    let folder = outputDir;
    try {
      const names = predictOutputNames({ album, scope, steps, layout, selection, template });
      const existing = await existingOutputNames(outputDir, names);
      if (existing.length > 0) {
        const { shown, more } = conflictDetails(existing);
        const answer = await askThreeWay({
          title: t('export.conflict.title'),
          message: t('export.conflict.message'),
          details: more > 0 ? [...shown, t('export.conflict.more', { count: more })] : shown,
          primaryLabel: t('export.conflict.subfolder'),
          destructiveLabel: t('export.conflict.overwrite'),
          cancelLabel: t('common.cancel'),
        });
        if (answer === 'cancel') return;
        if (answer === 'primary') folder = await prepareOutputSubfolder(outputDir, outputSubfolderBase(album.settings.name), names);
      }
    } catch (error) {
      exportStore.fail(error instanceof Error ? error.message : String(error));
      return;
    }
    const n = plan.spreadCount;
    exportStore.begin(
      steps.reduce((sum, s) => sum + stepUnits(s, n, layout), 0),
      'print_files',
    );
    setRunStop(false);
    const studio = prefs.studio;
    const creator = typeof studio.creator === 'string' ? studio.creator.trim() : '';
    const copyrightNotice = typeof studio.copyrightNotice === 'string' ? studio.copyrightNotice.trim() : '';
    const client = printClient({
      album,
      projectPath: gate.projectPath,
      assets: exportAssets(photos) as unknown as JsonObject[],
      color: color as unknown as JsonObject,
    });
    const { editableMasks, uncroppedPixels, guides } = store.psdOptions;
    try {
      const outcome = await runPrintJob(client, {
        album,
        scope,
        steps,
        selection,
        layout,
        outputDir: folder,
        dpi,
        jpegQuality,
        pdfQuality,
        cropMarks,
        extras: {
          ...(sharpening.sharpening.medium !== 'off' ? { sharpening: sharpening.sharpening } : {}),
          ...(creator || copyrightNotice ? { metadata: { creator, copyrightNotice } } : {}),
        },
        psdOptions: { editableMasks, uncroppedPixels, guides, labels: psdLabels(t) },
        template,
        onProgress: (e) => exportStore.updateProgress(e),
        shouldStop: () => runStop.requested,
      });
      if (!outcome.cancelled && outcome.files.length > 0 && useExportStore.getState().isExporting) markStepDone('print');
      exportStore.finish({ files: outcome.files, spreadCount: n, elapsedMs: 0, cancelled: outcome.cancelled });
    } catch (error) {
      exportStore.fail(error instanceof Error && error.message ? error.message : 'The export could not be completed.');
    } finally {
      setRunStop(false);
      forgetAllPreflights();
      gate.refresh();
    }
  }

  const close = () => {
    if (running) void confirmStop(t);
    else exportStore.closeDialog();
  };

  const emptyAlbum = !hasPlacedPhoto(album);
  const percent = store.progress && store.progress.total > 0 ? Math.round((store.progress.completed / store.progress.total) * 100) : 0;
  const reasonKey = runGate.reason ? GATE_REASON_KEYS[runGate.reason] : undefined;
  // Past the warnings only the window's own conditions can still hold the export back.
  const heldKey =
    anywayGate.canRun || anywayGate.reason === null || anywayGate.reason.startsWith('preflight')
      ? undefined
      : GATE_REASON_KEYS[anywayGate.reason];
  const anywayHeldBy = heldKey ? t(heldKey) : anywayGate.reason === 'scope_invalid' && scopeError ? t(scopeError) : null;
  const footer = running ? (
    <div className="export-footer export-footer--running" data-testid="export-running">
      <span>
        {store.runTarget === 'proof_package'
          ? t('exportWindow.running.proof')
          : store.runTarget === 'share_images'
            ? t('social.running')
            : t('exportWindow.running.print')}
      </span>
      <span data-testid="export-progress-text" data-stage={store.progress?.stage}>
        {store.progress && store.progress.stage !== 'starting'
          ? t('export.progress', { completed: store.progress.completed, total: store.progress.total })
          : t('export.exporting')}
      </span>
      <progress className="export-footer__bar" max={100} value={percent} data-testid="export-progress" />
      <Button title={t('exportWindow.hideHint')} data-testid="export-hide" onClick={() => exportStore.hideDialog()}>
        {t('exportWindow.hide')}
      </Button>
      <Button look="danger" data-testid="export-stop" disabled={store.cancelRequested} onClick={() => void confirmStop(t)}>
        {store.cancelRequested ? t('export.cancelling') : t('exportWindow.stopExport')}
      </Button>
    </div>
  ) : job === 'share_images' ? (
    <SocialFooter onClose={close} />
  ) : job === 'proof_package' ? (
    <ProofPackageFooter onCancel={close} />
  ) : (
    <div className="export-footer">
      <span className="export-footer__reason" data-testid="export-reason">
        {reasonKey ? t(reasonKey) : t('exportWindow.sourcesSafe')}
      </span>
      <Button data-testid="export-cancel" onClick={close}>
        {t('common.cancel')}
      </Button>
      <Button look="primary" data-testid="export-run" disabled={!runGate.canRun} onClick={() => void run()}>
        {plan.spreadCount > 0 ? t('exportWindow.primary.spreads', { count: plan.spreadCount }) : t('common.export')}
      </Button>
    </div>
  );

  return (
    <DialogFrame
      open={store.isDialogOpen}
      onClose={close}
      kind="form"
      size="xl"
      title={t('delivery.title')}
      testId="export-window"
      footer={footer}
    >
      <div className="export-window">
        <nav className="export-window__jobs" aria-label={t('delivery.title')}>
          <JobButton
            target="print_files"
            active={job}
            label={t('exportWindow.job.print')}
            hint={t('delivery.print.hint')}
            locked={running}
          />
          <JobButton
            target="share_images"
            active={job}
            label={t('exportWindow.job.shareImages')}
            hint={t('delivery.share.hint')}
            locked={running}
          />
          <JobButton
            target="proof_package"
            active={job}
            label={t('exportWindow.job.proofPackage')}
            hint={t('delivery.proof.hint')}
            locked={running}
          />
          <div className="export-window__replies" data-testid="export-replies">
            <PasteReplyButton />
            <ImportReplyButton />
          </div>
        </nav>
        {job === 'proof_package' ? (
          <>
            <ProofPackagePanel />
            <ProofPackageSide />
          </>
        ) : job === 'share_images' ? (
          <SocialPanel />
        ) : (
          <>
            <div className="export-window__panel">
              {emptyAlbum && (
                <div className="export-window__empty" data-testid="export-empty-album">
                  <p>{t('delivery.emptyAlbum.message')}</p>
                  <Button onClick={close}>{t('delivery.emptyAlbum.back')}</Button>
                </div>
              )}
              <fieldset disabled={running} className="export-window__fields">
                <legend>{t('exportWindow.job.print')}</legend>
                <FormatRow id="jpeg" label={t('export.tab.jpeg')} checked={selection.jpeg} onChange={() => toggle('jpeg')} />
                <FormatRow id="pdf" label={t('export.tab.pdf')} checked={selection.pdf} onChange={() => toggle('pdf')} />
                {selection.pdf && (
                  <div className="export-window__sub">
                    <label>
                      <input type="checkbox" data-testid="export-crop-marks" checked={cropMarks} onChange={() => setCropMarks((v) => !v)} />
                      {t('export.pdf.cropMarks')}
                    </label>
                  </div>
                )}
                <FormatRow id="psd" label={t('delivery.target.psd')} checked={selection.psd} onChange={() => toggle('psd')} />
                {selection.psd && (
                  <div className="export-window__sub" data-testid="export-psd-options">
                    <label>
                      <input
                        type="checkbox"
                        checked={store.psdOptions.editableMasks}
                        disabled={store.psdOptions.uncroppedPixels}
                        onChange={(e) => exportStore.setPsdOptions({ editableMasks: e.target.checked })}
                      />
                      {t('delivery.psd.editableMasks')}
                    </label>
                    <label>
                      <input
                        type="checkbox"
                        checked={store.psdOptions.uncroppedPixels}
                        onChange={(e) => exportStore.setPsdOptions({ uncroppedPixels: e.target.checked })}
                      />
                      {t('delivery.psd.uncroppedPixels')}
                    </label>
                    <label>
                      <input
                        type="checkbox"
                        checked={store.psdOptions.guides}
                        onChange={(e) => exportStore.setPsdOptions({ guides: e.target.checked })}
                      />
                      {t('delivery.psd.guides')}
                    </label>
                    <p className="export-window__note">{t('delivery.psd.workingFile')}</p>
                    {psd && <p data-testid="export-psd-size">≈ {formatBytes(psd.bytesPerFile, t)}</p>}
                    {psd?.tooLarge && <p className="export-window__warning">{t('delivery.psd.tooLarge')}</p>}
                  </div>
                )}
                <FormatRow
                  id="cover"
                  label={t('delivery.target.cover')}
                  checked={selection.cover && hasCover}
                  disabled={!hasCover}
                  hint={hasCover ? undefined : t('cover.export.noCover')}
                  onChange={() => toggle('cover')}
                />
                {selection.cover && hasCover && (
                  <p className="export-window__note" data-testid="export-cover-mode-hint">
                    {t('exportWindow.print.coverModeHint', { mode: t(`cover.mode.${(album.cover as { mode: string }).mode}`) })}
                  </p>
                )}
                <FormatRow
                  id="originals"
                  label={t('exportWindow.print.package')}
                  checked={selection.originals}
                  onChange={() => toggle('originals')}
                />
                <LabPicker spec={spec} disabled={running} onApply={applyLab} />

                <div className="export-window__row">
                  <label>
                    {t('export.scope.label')}{' '}
                    <select
                      data-testid="export-scope"
                      value={scopeMode}
                      disabled={album.spreads.length === 0}
                      onChange={(e) => setScopeMode(e.target.value as ScopeMode)}
                    >
                      <option value="all">{t('export.scope.all', { count: album.spreads.length })}</option>
                      <option value="current">{t('export.scope.current', { number: activeIndex + 1 })}</option>
                      <option value="range">{t('export.scope.range')}</option>
                      <option value="selected">{t('export.scope.selected')}</option>
                    </select>
                  </label>
                  {scopeMode === 'range' && (
                    <span className="export-window__range">
                      <input
                        type="number"
                        data-testid="export-range-from"
                        min={1}
                        max={album.spreads.length}
                        value={range[0]}
                        onChange={(e) => setRange([Number(e.target.value), range[1]])}
                      />
                      –
                      <input
                        type="number"
                        data-testid="export-range-to"
                        min={1}
                        max={album.spreads.length}
                        value={range[1]}
                        onChange={(e) => setRange([range[0], Number(e.target.value)])}
                      />
                    </span>
                  )}
                  {scopeMode === 'selected' && (
                    <span className="export-window__picks">
                      {album.spreads.map((s, i) => (
                        <label key={s.id}>
                          <input
                            type="checkbox"
                            checked={checked.includes(i)}
                            onChange={() => setChecked((c) => (c.includes(i) ? c.filter((x) => x !== i) : [...c, i]))}
                          />
                          {t('export.scope.spreadLabel', { number: s.spreadNumber ?? i + 1 })}
                        </label>
                      ))}
                    </span>
                  )}
                  {scopeError && (
                    <p className="export-window__warning" data-testid="export-scope-error">
                      {t(scopeError)}
                    </p>
                  )}
                </div>
                <div className="export-window__row" role="radiogroup" aria-label={t('export.mode.label')}>
                  {(['spread', 'page'] as const).map((mode) => (
                    <label key={mode}>
                      <input
                        type="radio"
                        name="export-layout"
                        data-testid={`export-layout-${mode}`}
                        checked={layout === mode}
                        onChange={() => setLayout(mode)}
                      />
                      {t(`export.mode.${mode}`)}
                    </label>
                  ))}
                </div>
                <div className="export-window__row">
                  <label>
                    {t('export.dpi')}{' '}
                    <select data-testid="export-dpi" value={dpi} onChange={(e) => setDpi(Number(e.target.value))}>
                      {dpiChoices.map((d) => (
                        <option key={d} value={d}>
                          {d} {t('unit.dpi')}
                        </option>
                      ))}
                    </select>
                  </label>
                  <SharpeningSelect value={sharpening.sharpening} fromPaper={sharpening.source === 'paper'} />
                </div>
                <StudioDetails />
                <FolderRow t={t} folder={store.outputDir} testId="export-folder" browseTestId="export-browse" />
              </fieldset>
            </div>
            <aside className="export-window__side">
              <ExportPreview album={album} selection={selection} hasCover={hasCover} layout={layout} cropMarks={cropMarks} />
              <dl className="export-window__summary" data-testid="export-summary">
                <dt>{t('exportWindow.summary.files')}</dt>
                <dd data-testid="export-file-count">{t('exportWindow.summary.fileCount', { count: plan.fileCount })}</dd>
                <dt>{t('exportWindow.summary.size')}</dt>
                <dd data-testid="export-size">{t('exportWindow.summary.aboutSize', { size: formatBytes(plan.estimatedBytes, t) })}</dd>
                <dt>{t('exportWindow.summary.color')}</dt>
                <dd data-testid="export-color">{colorSummary(t, color, spec?.paperName ?? null)}</dd>
                <dt>{t('export.dpi')}</dt>
                <dd>
                  {dpi} {t('unit.dpi')}
                </dd>
              </dl>
              {PreflightPanel && (
                <PreflightPanel
                  gate={gate}
                  album={album}
                  onNavigate={() => exportStore.closeDialog()}
                  onExportAnyway={() => void run(true)}
                  exporting={running}
                  anywayHeldBy={anywayHeldBy}
                />
              )}
              <RunResult t={t} />
            </aside>
          </>
        )}
      </div>
      <LabCatalogDialog />
    </DialogFrame>
  );
}

function colorSummary(t: TranslateFn, color: OutputColorSpec, paperName: string | null): string {
  const profile =
    color.profile.kind === 'built_in'
      ? ({ srgb: 'sRGB', adobe_rgb: 'Adobe RGB', display_p3: 'Display P3' } as const)[color.profile.id]
      : (paperName ?? 'ICC');
  return `${profile} · ${intentText(t, color.intent, true)}${color.blackPointCompensation ? ' + BPC' : ''}`;
}

const MEDIA: SharpenMedium[] = ['matte', 'glossy', 'screen'];
const STRENGTHS: SharpenStrength[] = ['low', 'standard', 'high'];

/** The album's output sharpening; the lab paper's is shown (and marked) while the album has none of its own. */
function SharpeningSelect({ value, fromPaper }: { value: OutputSharpening; fromPaper: boolean }) {
  const t = useT();
  const current = value.medium === 'off' ? 'off' : `${value.medium}:${value.strength}`;
  return (
    <label>
      {t('export.sharpening.label')}{' '}
      <select
        data-testid="export-sharpening"
        value={current}
        onChange={(e) => {
          const [medium, strength] = e.target.value.split(':') as [SharpenMedium, SharpenStrength | undefined];
          setOutputSharpening({ medium, strength: strength ?? 'standard' });
        }}
      >
        <option value="off">{t('export.sharpening.off')}</option>
        {MEDIA.flatMap((m) =>
          STRENGTHS.map((s) => (
            <option key={`${m}:${s}`} value={`${m}:${s}`}>
              {t(`export.sharpening.${m}`)} · {t(`export.sharpening.${s}`)}
            </option>
          )),
        )}
      </select>
      {fromPaper && <span className="export-window__hint"> {t('sharpening.fromPaper')}</span>}
    </label>
  );
}

const STUDIO_FIELD_MAX = 500;

/** The creator and copyright notice written into the print files, kept in the studio settings. */
function StudioDetails() {
  const t = useT();
  const studio = usePreferences((s) => s.preferences.studio);
  const creator = typeof studio.creator === 'string' ? studio.creator : '';
  const copyright = typeof studio.copyrightNotice === 'string' ? studio.copyrightNotice : '';
  const save = (key: 'creator' | 'copyrightNotice', value: string) =>
    preferencesStore.change((d) => {
      d.studio[key] = value.slice(0, STUDIO_FIELD_MAX);
    });
  const summary = creator.trim() ? creator.trim() : copyright.trim() ? t('delivery.logo.on') : t('delivery.logo.off');
  return (
    <details className="export-window__studio" data-testid="export-studio">
      <summary>
        {t('delivery.metadata.studioTitle')} · <span data-testid="export-studio-summary">{summary}</span>
      </summary>
      <label>
        {t('delivery.metadata.creator')}
        <input
          type="text"
          data-testid="export-creator"
          maxLength={STUDIO_FIELD_MAX}
          value={creator}
          onChange={(e) => save('creator', e.target.value)}
          onBlur={(e) => save('creator', e.target.value)}
        />
      </label>
      <label>
        {t('delivery.metadata.copyright')}
        <input
          type="text"
          data-testid="export-copyright"
          maxLength={STUDIO_FIELD_MAX}
          value={copyright}
          onChange={(e) => save('copyrightNotice', e.target.value)}
          onBlur={(e) => save('copyrightNotice', e.target.value)}
        />
      </label>
      <p className="export-window__note">
        {creator.trim() || copyright.trim() ? t('delivery.metadata.saved') : t('delivery.metadata.savedEmpty')}
      </p>
    </details>
  );
}

function psdLabels(t: TranslateFn): Record<string, string> {
  const keys = ['background', 'group', 'shadow', 'watermark', 'image', 'text', 'shape'];
  return Object.fromEntries(keys.map((k) => [k, t(`delivery.psd.layer.${k}`)]));
}

const JOB_TESTIDS: Record<DeliveryTarget, string> = {
  print_files: 'export-job-print',
  share_images: 'export-job-share',
  proof_package: 'export-job-proof',
};

/** One job of the window's list; a locked job can't be chosen (a run is going on, or it isn't built yet). */
function JobButton({
  target,
  active,
  label,
  hint,
  locked,
}: {
  target: DeliveryTarget;
  active: DeliveryTarget;
  label: string;
  hint: string;
  locked: boolean;
}) {
  const current = target === active;
  return (
    <button
      type="button"
      className={`export-window__job${current ? ' export-window__job--active' : ''}`}
      data-testid={JOB_TESTIDS[target]}
      aria-pressed={current}
      title={hint}
      disabled={locked && !current}
      onClick={() => exportStore.setDeliveryTarget(target)}
    >
      {label}
    </button>
  );
}

function FormatRow({
  id,
  label,
  checked,
  onChange,
  disabled,
  hint,
}: {
  id: string;
  label: string;
  checked: boolean;
  onChange: () => void;
  disabled?: boolean;
  hint?: string;
}) {
  return (
    <label className="export-window__format" title={hint}>
      <input type="checkbox" data-testid={`export-format-${id}`} checked={checked} disabled={disabled} onChange={onChange} />
      {label}
      {hint && <span className="export-window__hint">{hint}</span>}
    </label>
  );
}

function RunResult({ t }: { t: TranslateFn }) {
  const error = useExportStore((s) => s.error);
  const summary = useExportStore((s) => s.summary);
  const runTarget = useExportStore((s) => s.runTarget);
  if (runTarget !== null && runTarget !== 'print_files') return null;
  if (error) {
    return <FailedRun t={t} error={error} testId="export-error" after={<HelpButton topic="exportProblems" testId="export-error-help" />} />;
  }
  if (!summary) return null;
  return (
    <div className="export-window__result" data-testid="export-result">
      <p>
        {summary.cancelled
          ? t('export.cancelledSummary', { count: summary.files.length })
          : t('export.success', { count: summary.files.length })}
      </p>
      <ul>
        {summary.files.map((f) => (
          <li key={f}>{f}</li>
        ))}
      </ul>
    </div>
  );
}

/** The status-line button of a run going on, or finished, while the window is hidden. */
export function ExportStatusButton() {
  const t = useT();
  const { isDialogOpen, isExporting, completedInBackground, progress } = useExportStore();
  if (isDialogOpen || (!isExporting && !completedInBackground)) return null;
  const label = isExporting
    ? progress && progress.stage !== 'starting'
      ? t('export.progress', { completed: progress.completed, total: progress.total })
      : t('export.exporting')
    : t('exportWindow.backgroundDone');
  return (
    <button
      type="button"
      className="button button--quiet export-status"
      data-testid="export-status"
      onClick={() => exportStore.openDialog()}
    >
      {label}
    </button>
  );
}

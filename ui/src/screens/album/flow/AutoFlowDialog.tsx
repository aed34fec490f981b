// The auto-flow wizard: source photos, photo count, spreads and density, spread mode, style and
// the advanced options on one page; every change re-plans at once and, once the choices stand
// still, computes a preview in the flow worker. "Build Album" commits the preview as one step.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { useShallow } from 'zustand/react/shallow';
import { gridSlotImages, type Album } from '../../../engine/album';
import {
  CHAPTER_PRESET_TITLE_KEYS,
  flowPagination,
  flowSinglePhotoSafety,
  planAutoFlow,
  segmentMoments,
  type ChapterPlanEntry,
  type FaceSafetyCounts,
  type FlowGutterSafety,
  type FlowSegment,
} from '../../../engine/flow';
import type { PhotoAnalysis } from '../../../engine/layout';
import { formatFixed, useT } from '../../../i18n';
import { analyzePhotos, useAnalyses } from '../../../state/analysis/analysisStore';
import { assetsFor } from '../../../state/analysis/quickAdjust';
import { projectStore } from '../../../state/project/projectStore';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { culling, useCulling } from '../../../state/library/cullingStore';
import { usePhotoLibrary } from '../../../state/library/libraryStore';
import type { LibraryPhoto } from '../../../state/library/photos';
import { currentSpreadRule } from '../../../state/album/spreadRule';
import {
  applyPreview,
  computePreview,
  ensureAnalyses,
  libraryFlowPhotos,
  setFixedPhotosPerSpread,
  setRegionalDensity,
  clearRegionalDensity,
  setTargetPhotosPerSpread,
  setTopPhotoCount,
  shuffleSeed,
  updateSettings,
  useAutoFlow,
  type AutoFlowRequest,
} from '../../../state/album/autoFlowStore';
import { showNotice, useAlbumDocument } from '../../../state/album/documentStore';
import {
  acceptsCustomTyping,
  addPlanChapter,
  buildWaitReason,
  changeChapterSpreads,
  withoutChapterSpreads,
  canAddPlanChapter,
  detectedChapterPlan,
  editChapterPlan,
  shiftPlanChapter,
  chooseSource,
  chooseSpreads,
  chooseSpreadCount,
  closeAutoFlowDialog,
  customCountOnLeave,
  fitDecision,
  offerRequest,
  planNotice,
  type PlanNotice,
  putBackPhoto,
  completionNotice,
  setBuildError,
  sourcePhotos,
  spreadTarget,
  storeSource,
  toggleChapterMarker,
  useAutoFlowDialog,
  type SourceValue,
  type SpreadChoice,
} from './autoFlowDialog';
import { HandPicker } from './HandPicker';
import { FolderSource } from './FolderSource';
import './flow.css';
import { Button } from '../../../components/actions/Button';
import { RangeInput } from '../../../components/fields/RangeInput';

const LEFT_OUT_SHOWN = 60;
const HAND = 'hand';
const FIXED = [1, 2, 3, 4, 6] as const;

export function AutoFlowDialog() {
  const open = useAutoFlowDialog((s) => s.open);
  return open ? <AutoFlowWizard /> : null;
}

function placedIds(album: Album): Set<string> {
  return new Set(album.spreads.flatMap((s) => gridSlotImages(s).map((e) => e.photoId ?? '')).filter(Boolean));
}

function AutoFlowWizard() {
  const t = useT();
  const rule = currentSpreadRule();
  const dialog = useAutoFlowDialog();
  const album = useAlbumDocument((s) => s.album);
  const library = usePhotoLibrary((s) => s.assets);
  const scanning = usePhotoLibrary((s) => s.scanStatus === 'scanning');
  const marks = useCulling((s) => s.entries);
  const flow = useAutoFlow();
  const settings = flow.settings;
  // The custom field's text while it has the focus; otherwise it shows the count in force.
  const [customText, setCustomText] = useState<string | null>(null);
  // The best-N field's text while it has the focus, the same way.
  const [bestText, setBestText] = useState<string | null>(null);
  const [advanced, setAdvanced] = useState(false);
  const [handOpen, setHandOpen] = useState(false);
  // The style the album is built in: the album's own until the photographer picks another.
  const [style, setStyle] = useState<'tight' | 'airy'>(album.settings.spreadStyle ?? 'tight');
  const analysis = useAnalyses(useShallow((s) => ({ status: s.status, completed: s.completed, total: s.total })));
  const detail = useAnalyses(useShallow((s) => ({ status: s.detailStatus, completed: s.detailCompleted, total: s.detailTotal })));
  const analyzing = analysis.status === 'running';
  // While the analyses are fetched or computed the plan keeps the ones it had, then takes them all at once.
  const preparing = flow.analysisPrep.phase !== 'idle';
  const held = useAnalyses((s) => s.analyses);
  const [usedAnalyses, setUsedAnalyses] = useState(held);
  const settled = !preparing && !analyzing;
  if (settled && usedAnalyses !== held) setUsedAnalyses(held);
  // Photos that reach the library while the wizard is open (a folder added here or elsewhere)
  // get their analyses fetched or computed too, once no scan runs; the wizard was opened with
  // the analyses of the photos there were. A preparation or analysis still running is waited for:
  // it takes no new photos.
  const libraryKey = useMemo(() => library.map((p) => p.id).join('\n'), [library]);
  const ensuredKey = useRef(libraryKey);
  useEffect(() => {
    if (scanning || !settled || library.length === 0 || libraryKey === ensuredKey.current) return;
    ensuredKey.current = libraryKey;
    void ensureAnalyses(library.map((p) => p.id));
  }, [libraryKey, library, scanning, settled]);
  const closeHand = () => {
    setHandOpen(false);
    const entries = useCulling.getState().entries;
    const picked = library.some((p) => entries.get(p.id)?.flag === 'pick');
    if (picked) chooseSource('selected');
    else if (dialog.source === 'selected') chooseSource('0');
  };

  const pick = useMemo(() => sourcePhotos(library, marks, dialog.source, dialog.putBack), [library, marks, dialog.source, dialog.putBack]);
  const byId = useMemo(() => new Map(library.map((p) => [p.id, p])), [library]);
  const photos = useMemo(
    () =>
      libraryFlowPhotos(
        pick.ids.map((id) => byId.get(id) as LibraryPhoto),
        marks,
      ),
    [pick, byId, marks],
  );
  const analyses = useMemo(() => {
    const out: Record<string, PhotoAnalysis> = {};
    for (const p of photos) if (usedAnalyses[p.id]) out[p.id] = usedAnalyses[p.id] as unknown as PhotoAnalysis;
    return out;
  }, [usedAnalyses, photos]);
  const moments = useMemo(() => segmentMoments(photos, dialog.chapterMarkers), [photos, dialog.chapterMarkers]);
  const chapterPlan = useMemo(
    () => (dialog.planEdited ? (dialog.chapterPlan ?? []) : detectedChapterPlan(moments)),
    [dialog.planEdited, dialog.chapterPlan, moments],
  );
  const styled = useMemo(
    () => ((album.settings.spreadStyle ?? 'tight') === style ? album : { ...album, settings: { ...album.settings, spreadStyle: style } }),
    [album, style],
  );
  const request: AutoFlowRequest = useMemo(
    () => ({
      album: styled,
      photos,
      analyses,
      keptPhotoIds: pick.keptIds,
      chapterMarkers: dialog.chapterMarkers,
      chapterPlan,
      settings,
      spreadRule: rule,
    }),
    [styled, photos, analyses, pick.keptIds, dialog.chapterMarkers, chapterPlan, settings, rule],
  );
  const plan = useMemo(() => (photos.length ? planAutoFlow({ ...request, spreadRule: rule }) : null), [request, photos.length, rule]);
  const target = spreadTarget(dialog.spreadChoice, dialog.customCount);
  const decision = fitDecision(plan, target, rule);
  const notice = planNotice(plan, {
    rule,
    fixedSize: settings.spreadMode === 'fixed' ? settings.fixedPhotosPerSpread : null,
    analysed: (id) => held[id] !== undefined,
  });
  const chapterTitle = (index: number) => {
    const entry = chapterPlan.find((c) => c.startPhotoId === plan?.chapterStartPhotoIds[index]);
    if (!entry) return t('chapters.defaultTitle');
    return entry.titleKey !== undefined ? t(entry.titleKey) : entry.title || t('chapters.defaultTitle');
  };
  const canPreview = photos.length > 0 && !scanning && settled && !!plan && !plan.reason;

  useEffect(() => {
    offerRequest(request, canPreview);
  }, [request, canPreview]);

  const picks = library.filter((p) => marks.get(p.id)?.flag === 'pick').length;
  const unusedInAlbum = library.length - library.filter((p) => placedIds(album).has(p.id)).length;
  const gate = {
    hasSource: photos.length > 0,
    waiting: scanning || !settled,
    decision,
    previewReady: flow.previewStatus === 'ready',
    previewKey: flow.previewKey,
    takenKey: dialog.takenKey,
    pendingKey: dialog.pendingKey,
  };
  const wait = buildWaitReason(gate);
  const spreadsPlanned = plan?.partition.spreads ?? [];
  const sizes = spreadsPlanned.map((s) => s.photoIds.length);
  const leftOut = plan?.unusedPhotoIds ?? [];
  const leftOutReason = (id: string) =>
    plan?.eliminatedPhotoIds.includes(id)
      ? 'autoflow.reason.similar'
      : plan?.capacityPhotoIds.includes(id)
        ? 'autoflow.reason.noRoom'
        : 'autoflow.reason.ranked';

  const build = () => {
    if (!dialog.takenKey) return;
    const outcome = applyPreview(dialog.takenKey);
    if (outcome.ok) {
      storeSource(album.id, dialog.source);
      showNotice(completionNotice());
      closeAutoFlowDialog();
    } else if (outcome.stale) {
      // The album moved under the preview: plan again for the album as it is now.
      void computePreview({ ...request, album: useAlbumDocument.getState().album }, dialog.takenKey);
    } else setBuildError(outcome.error);
  };

  const putBack = (id: string) => {
    putBackPhoto(id);
    culling.apply([id], { flag: 'pick' });
    if (settings.photoCountMode === 'topN' && settings.topPhotoCount !== null) setTopPhotoCount(settings.topPhotoCount + 1);
  };

  const bestCount = Math.min(Math.max(1, photos.length), settings.topPhotoCount ?? photos.length);
  const leaveBest = () => {
    const n = Math.round(Number(bestText));
    setBestText(null);
    if (bestText !== null && bestText.trim() !== '' && Number.isFinite(n))
      setTopPhotoCount(Math.min(Math.max(1, photos.length), Math.max(1, n)));
  };

  const leaveCustom = () => {
    const n = customCountOnLeave(customText ?? '', dialog.customCount, rule);
    setCustomText(null);
    chooseSpreads('custom', n);
  };

  // The album's own spread count is offered by name when it is neither of the two fixed offers.
  const albumSpreads = album.spreads.length;
  const offersAlbum = albumSpreads !== 5 && albumSpreads !== 10 && albumSpreads >= rule.min && albumSpreads <= rule.max;
  const spreadOptions: [SpreadChoice | 'album', string][] = [
    ['auto', t('autoflow.spreads.auto')],
    ['economy', t('autoflow.spreads.economy')],
    ['standard', t('autoflow.spreads.standard')],
    ...(offersAlbum ? [['album', t('autoflow.spreads.album', { count: albumSpreads })] as [SpreadChoice | 'album', string]] : []),
    ['custom', t('autoflow.spreads.custom')],
  ];
  const shownChoice =
    offersAlbum && dialog.spreadChoice === 'custom' && dialog.customCount === albumSpreads ? 'album' : dialog.spreadChoice;

  const sourceOptions: [SourceValue, string][] = [
    ['0', t('autoflow.source.all')],
    ...[1, 2, 3, 4, 5].map((n) => [String(n) as SourceValue, t('autoflow.source.rating', { count: n })] as [SourceValue, string]),
    ['selected', t('autoflow.source.selected', { count: picks })],
  ];
  const segments = plan?.segments ?? moments;

  return (
    <DialogFrame
      open
      kind="form"
      size="xl"
      title={t('autoflow.title')}
      description={
        !settled || library.some((p) => !held[p.id])
          ? t('autoflow.headerAnalyzing', { total: library.length, unused: unusedInAlbum })
          : t('autoflow.header', { total: library.length, unused: unusedInAlbum })
      }
      testId="autoflow-dialog"
      closeTestId="autoflow-close"
      onClose={closeAutoFlowDialog}
      footer={
        <>
          <span className="flow-footer__note" data-testid="autoflow-wait">
            {wait ? t(wait) : t('autoflow.footer.note')}
          </span>
          <DialogButtons
            buttons={[
              { label: t('common.cancel'), testId: 'autoflow-cancel', onClick: closeAutoFlowDialog },
              { label: t('autoflow.build'), testId: 'autoflow-build', tone: 'primary', disabled: wait !== null, onClick: build },
            ]}
          />
        </>
      }
    >
      {handOpen && <HandPicker library={library} onClose={closeHand} />}
      {analyzing && (
        <div className="flow-progress" data-testid="autoflow-analysis">
          <span>{t('autoflow.analysis.progress', { done: analysis.completed, total: analysis.total })}</span>
          <progress
            max={Math.max(1, analysis.total)}
            value={analysis.completed}
            aria-label={t('autoflow.analysis.progress', { done: analysis.completed, total: analysis.total })}
          />
        </div>
      )}
      {detail.status === 'running' && (
        <p className="flow-hint" data-testid="autoflow-small-faces">
          {t('autoflow.analysis.smallFaces', { completed: detail.completed, total: detail.total })}
        </p>
      )}
      <div className="flow-wizard">
        <div className="flow-wizard__settings">
          <section>
            <h3>{t('autoflow.source.label')}</h3>
            {library.length === 0 || scanning ? (
              <FolderSource />
            ) : (
              <>
                <select
                  data-testid="autoflow-source"
                  value={dialog.source}
                  onChange={(e) => {
                    const value = e.target.value;
                    // "Choose by Hand…", and "Selected" with nothing picked yet, open the picker.
                    if (value === HAND || (value === 'selected' && picks === 0)) setHandOpen(true);
                    else chooseSource(value as SourceValue);
                  }}
                >
                  {sourceOptions.map(([value, label]) => (
                    <option key={value} value={value}>
                      {label}
                    </option>
                  ))}
                  <option value={HAND}>{t('autoflow.source.hand')}</option>
                </select>
                <p data-testid="autoflow-source-count">{t('autoflow.source.count', { count: photos.length })}</p>
              </>
            )}
            <div className="inspector-buttons">
              <Button aria-pressed={settings.photoCountMode === 'all'} onClick={() => updateSettings({ photoCountMode: 'all' })}>
                {t('autoflow.count.all')}
              </Button>
              <Button
                data-testid="autoflow-best"
                aria-pressed={settings.photoCountMode === 'topN'}
                onClick={() => {
                  updateSettings({ photoCountMode: 'topN' });
                  if (settings.topPhotoCount === null && plan) setTopPhotoCount(plan.suggestedTopCount);
                }}
              >
                {t('autoflow.count.best', { count: settings.topPhotoCount ?? photos.length })}
              </Button>
            </div>
            {settings.photoCountMode === 'topN' && (
              <div className="flow-row">
                <RangeInput
                  min={1}
                  max={Math.max(1, photos.length)}
                  value={bestCount}
                  aria-label={t('autoflow.count.best', { count: bestCount })}
                  data-testid="autoflow-best-slider"
                  onValue={setTopPhotoCount}
                />
                <input
                  type="number"
                  min={1}
                  max={Math.max(1, photos.length)}
                  step={1}
                  className="flow-number"
                  aria-label={t('autoflow.count.best', { count: bestCount })}
                  data-testid="autoflow-best-count"
                  value={bestText ?? String(bestCount)}
                  onFocus={() => setBestText(String(bestCount))}
                  onChange={(e) => {
                    const text = e.target.value;
                    setBestText(text);
                    // A whole number in range moves the slider at once; anything else waits for leaving the field.
                    const n = Number(text);
                    if (/^\d+$/.test(text) && n >= 1 && n <= photos.length) setTopPhotoCount(n);
                  }}
                  onBlur={leaveBest}
                  onKeyDown={(e) => e.key === 'Enter' && (e.target as HTMLInputElement).blur()}
                />
                <span>{t('autoflow.count.of', { count: photos.length })}</span>
                {plan && plan.suggestedTopCount > 0 && (
                  <Button small data-testid="autoflow-suggest" onClick={() => setTopPhotoCount(plan.suggestedTopCount)}>
                    {t('autoflow.count.suggest', { count: plan.suggestedTopCount })}
                  </Button>
                )}
              </div>
            )}
          </section>

          <ChapterEditor
            plan={chapterPlan}
            moments={moments}
            photoOrder={photos.map((p) => p.id)}
            spreads={plan && !plan.reason ? plan.partition.spreads.map((sp) => sp.photoIds) : []}
            segments={plan?.segments ?? moments}
            rowSpreads={
              plan &&
              !plan.reason &&
              settings.spreadMode === 'mixed' &&
              plan.chapterRowSpreads.length === chapterPlan.length &&
              chapterPlan.length >= 2
                ? plan.chapterRowSpreads
                : null
            }
            ceiling={plan?.spreadCeiling ?? rule.max}
            onTotal={(total) => chooseSpreads('custom', total)}
          />

          <section>
            <h3>{t('autoflow.spreads.heading')}</h3>
            <div className="inspector-buttons" role="radiogroup">
              {spreadOptions.map(([choice, label]) => (
                <Button
                  key={choice}
                  role="radio"
                  data-testid={`autoflow-spreads-${choice}`}
                  aria-checked={shownChoice === choice}
                  onClick={() => {
                    if (dialog.planEdited && chapterPlan.some((c) => c.spreadCount !== undefined))
                      editChapterPlan(withoutChapterSpreads(chapterPlan));
                    if (choice === 'album') chooseSpreads('custom', albumSpreads);
                    else chooseSpreads(choice);
                  }}
                >
                  {label}
                </Button>
              ))}
            </div>
            {dialog.spreadChoice === 'custom' && (
              <label className="flow-row">
                <span>{t('autoflow.spreads.number')}</span>
                <input
                  type="text"
                  inputMode="numeric"
                  data-testid="autoflow-custom-count"
                  value={customText ?? String(dialog.customCount)}
                  onFocus={() => setCustomText(String(dialog.customCount))}
                  onChange={(e) => acceptsCustomTyping(e.target.value, rule) && setCustomText(e.target.value)}
                  onBlur={leaveCustom}
                  onKeyDown={(e) => e.key === 'Enter' && (e.target as HTMLInputElement).blur()}
                />
              </label>
            )}
            <div className="inspector-buttons">
              <Button aria-pressed={settings.spreadMode === 'mixed'} onClick={() => updateSettings({ spreadMode: 'mixed' })}>
                {t('autoflow.mode.mixed')}
              </Button>
              <Button aria-pressed={settings.spreadMode === 'fixed'} onClick={() => updateSettings({ spreadMode: 'fixed' })}>
                {t('autoflow.mode.fixed')}
              </Button>
            </div>
            {settings.spreadMode === 'mixed' ? (
              <>
                <p className="flow-hint">{t('autoflow.mode.mixedHint')}</p>
                <label className="flow-row">
                  <span>{t('autoflow.density.label')}</span>
                  <RangeInput
                    min={1}
                    max={6}
                    data-testid="autoflow-density"
                    value={settings.targetPhotosPerSpread}
                    disabled={target !== null}
                    onValue={setTargetPhotosPerSpread}
                  />
                  <span>{t('autoflow.density.value', { count: settings.targetPhotosPerSpread })}</span>
                </label>
                <p className="flow-hint">{t('autoflow.density.hint', { min: 3, max: 4, warn: 6, limit: 6 })}</p>
              </>
            ) : (
              <>
                <div className="inspector-buttons">
                  {FIXED.map((n) => (
                    <Button
                      key={n}

                      aria-pressed={settings.fixedPhotosPerSpread === n}
                      onClick={() => setFixedPhotosPerSpread(n)}
                    >
                      {t('autoflow.mode.fixedCount', { count: n })}
                    </Button>
                  ))}
                </div>
                <p className="flow-hint">{t('autoflow.mode.fixedHint', { count: settings.fixedPhotosPerSpread })}</p>
              </>
            )}
          </section>

          <section>
            <h3>{t('autoflow.style.heading')}</h3>
            <div className="inspector-buttons" role="radiogroup" aria-label={t('autoflow.style.heading')}>
              {(['tight', 'airy'] as const).map((choice) => (
                <Button
                  key={choice}
                  role="radio"
                  data-testid={`autoflow-style-${choice}`}
                  aria-checked={style === choice}
                  onClick={() => setStyle(choice)}
                >
                  {t(`autoflow.style.${choice}`)}
                </Button>
              ))}
            </div>
            <p className="flow-hint" data-testid="autoflow-style-hint">
              {t(`autoflow.style.${style}Hint`)}
            </p>
          </section>

          <section>
            <details open={advanced} onToggle={(e) => setAdvanced((e.target as HTMLDetailsElement).open)}>
              <summary>
                {t('autoflow.advanced')}
                {settings.useSmartCrop ? ` · ${t('autoflow.advanced.smartCropOn')}` : ''}
              </summary>
              <label className="flow-row">
                <input
                  type="checkbox"
                  checked={settings.useSmartCrop}
                  onChange={(e) => updateSettings({ useSmartCrop: e.target.checked })}
                />
                <span>{t('autoflow.smartCrop')}</span>
              </label>
              <div className="flow-row">
                <span data-testid="autoflow-seed">{`${t('autoflow.seed')}: ${settings.seed}`}</span>
                <Button onClick={shuffleSeed}>{t('autoflow.shuffle')}</Button>
              </div>
              <p className="flow-hint">{t('autoflow.seedHint')}</p>
              {settings.spreadMode === 'mixed' && segments.length > 0 && (
                <div data-testid="autoflow-scenes">
                  <h4>{t('autoflow.scenes')}</h4>
                  <p className="flow-hint">{t('autoflow.overall', { count: settings.targetPhotosPerSpread })}</p>
                  {segments.map((segment, i) => (
                    <div key={segment.id} className="flow-row">
                      <span>{t('autoflow.scene', { index: i + 1 })}</span>
                      <span>{t('autoflow.photoCount', { count: segment.photoIds.length })}</span>
                      <label>
                        <input
                          type="checkbox"
                          checked={dialog.chapterMarkers.includes(segment.photoIds[0])}
                          onChange={() => toggleChapterMarker(segment.photoIds[0])}
                        />
                        {t('autoflow.sceneChapter')}
                      </label>
                      <RangeInput
                        min={1}
                        max={6}
                        value={settings.regionalDensity[segment.id] ?? settings.targetPhotosPerSpread}
                        onValue={(v) => setRegionalDensity(segment.id, v)}
                      />
                      <Button onClick={() => clearRegionalDensity(segment.id)}>{t('autoflow.reset')}</Button>
                    </div>
                  ))}
                </div>
              )}
            </details>
          </section>
        </div>

        <div className="flow-wizard__preview">
          {plan && !plan.reason && sizes.length > 0 && (
            <p data-testid="autoflow-summary">
              {t('autoflow.summary.plan', {
                spreads: sizes.length,
                pages: 2 * sizes.length,
                min: Math.min(...sizes),
                max: Math.max(...sizes),
              })}
            </p>
          )}
          {notice && (
            <PlanInfo notice={notice} chapterTitle={chapterTitle} analyzing={analyzing} fitOffersRaise={decision?.kind === 'overflow'} />
          )}
          {decision?.kind === 'tight' && (
            <div className="flow-notice" role="alert" data-testid="autoflow-tight-fit">
              <p>
                {t('autoflow.fit.tight', {
                  photos: decision.photos,
                  spreads: decision.spreads,
                  average: decision.average,
                  extra: decision.extra,
                })}
              </p>
              <Button data-testid="autoflow-tight-add" onClick={() => chooseSpreads('custom', decision.suggested)}>
                {t('autoflow.fit.add', { extra: decision.extra, count: decision.suggested })}
              </Button>
              <Button data-testid="autoflow-tight-stay" onClick={() => chooseSpreads('standard')}>
                {t('autoflow.fit.stay', { count: decision.spreads })}
              </Button>
            </div>
          )}
          {decision?.kind === 'overflow' && (
            <div className="flow-notice" role="alert" data-testid="autoflow-overflow">
              <p>{t('autoflow.fit.overflow', { count: decision.count })}</p>
              <Button
                onClick={() => {
                  updateSettings({ photoCountMode: 'topN' });
                  setTopPhotoCount(decision.fitting);
                  if (target === null && sizes.length === 10) chooseSpreads('standard');
                }}
              >
                {t('autoflow.fit.useBest', { count: decision.fitting })}
              </Button>
              {decision.raiseTo !== null && (
                <Button data-testid="autoflow-overflow-raise" onClick={() => chooseSpreads('custom', decision.raiseTo as number)}>
                  {t('autoflow.fit.raise', { count: decision.raiseTo })}
                </Button>
              )}
            </div>
          )}
          <PreviewColumn photoCount={photos.length} byId={byId} reviewing={!settled} />
          {dialog.buildError && (
            <p className="flow-error" role="alert">
              {t('autoflow.preview.error')}: {dialog.buildError}
            </p>
          )}
          {settings.photoCountMode === 'topN' && leftOut.length > 0 && (
            <section data-testid="autoflow-left-out">
              <h4>{t('autoflow.leftOut', { count: leftOut.length })}</h4>
              <p className="flow-hint">{t('autoflow.leftOutHint')}</p>
              <div className="flow-strip">
                {leftOut.slice(0, LEFT_OUT_SHOWN).map((id) => (
                  <button key={id} type="button" className="flow-strip__photo" title={t(leftOutReason(id))} onClick={() => putBack(id)}>
                    <img src={byId.get(id)?.thumbUrl} alt="" loading="lazy" />
                  </button>
                ))}
              </div>
              {leftOut.length > LEFT_OUT_SHOWN && <p>{t('autoflow.leftOutMore', { count: leftOut.length - LEFT_OUT_SHOWN })}</p>}
            </section>
          )}
        </div>
      </div>
    </DialogFrame>
  );
}

/**
 * The planned spreads of each chapter: how many spreads hold its photos, and whether all of
 * them also hold another chapter's photos (the chapter then shares a spread).
 */
export function chapterSpreadCounts(
  starts: readonly number[],
  photoOrder: readonly string[],
  spreads: readonly (readonly string[])[],
): { count: number; shares: boolean }[] {
  const position = new Map(photoOrder.map((id, i) => [id, i]));
  const chapterOf = (id: string) => {
    const at = position.get(id);
    if (at === undefined) return -1;
    let c = -1;
    for (let i = 0; i < starts.length; i++) if (starts[i] <= at) c = i;
    return c;
  };
  const out = starts.map(() => ({ count: 0, mixed: 0 }));
  for (const ids of spreads) {
    const chapters = new Set(ids.map(chapterOf).filter((c) => c >= 0));
    for (const c of chapters) {
      out[c].count++;
      if (chapters.size > 1) out[c].mixed++;
    }
  }
  return out.map((o) => ({ count: o.count, shares: o.count > 0 && o.mixed === o.count }));
}

function ChapterEditor({
  plan,
  moments,
  photoOrder,
  spreads,
  segments,
  rowSpreads,
  ceiling,
  onTotal,
}: {
  plan: ChapterPlanEntry[];
  moments: FlowSegment[];
  photoOrder: string[];
  spreads: string[][];
  segments: FlowSegment[];
  /** The plan's spreads per chapter, when it plans them chapter by chapter. */
  rowSpreads: number[] | null;
  ceiling: number;
  onTotal: (total: number) => void;
}) {
  const t = useT();
  const rule = currentSpreadRule();
  const step = (i: number, delta: 1 | -1) => {
    if (!rowSpreads) return;
    const next = changeChapterSpreads(plan, rowSpreads, i, delta, rule, ceiling);
    editChapterPlan(next.plan);
    if (next.total !== null) onTotal(next.total);
  };
  const total = rowSpreads?.reduce((a, b) => a + b, 0) ?? 0;
  const regional = useAutoFlow((s) => s.settings.regionalDensity);
  const overall = useAutoFlow((s) => s.settings.targetPhotosPerSpread);
  const position = new Map(photoOrder.map((id, i) => [id, i]));
  const starts = plan.map((c) => position.get(c.startPhotoId) ?? 0);
  const counts = chapterSpreadCounts(starts, photoOrder, spreads);
  // A chapter's own density is the density of the scenes that start inside it.
  const scenesOf = (i: number) =>
    segments.filter((g) => {
      const at = position.get(g.photoIds[0] ?? '') ?? -1;
      return at >= starts[i] && at < (starts[i + 1] ?? photoOrder.length);
    });
  const momentIndex = (photoId: string) => moments.findIndex((m) => m.photoIds[0] === photoId);
  return (
    <section data-testid="autoflow-chapters">
      <h3>{t('autoflow.chapters')}</h3>
      <p className="flow-hint">{plan.length ? t('autoflow.chapters.count', { count: plan.length }) : t('autoflow.chapters.none')}</p>
      <p className="flow-hint">{t('autoflow.chapters.hint')}</p>
      {plan.map((chapter, i) => (
        <div key={chapter.id} className="flow-row" data-testid="autoflow-chapter">
          <input
            aria-label={t('storyboard.chapter.name')}
            value={chapter.titleKey !== undefined ? t(chapter.titleKey) : chapter.title}
            list="autoflow-chapter-titles"
            onChange={(e) =>
              editChapterPlan(
                plan.map((c) => (c.id === chapter.id ? { id: c.id, startPhotoId: c.startPhotoId, title: e.target.value } : c)),
              )
            }
          />
          <span>{t('autoflow.photoCount', { count: (starts[i + 1] ?? photoOrder.length) - starts[i] })}</span>
          {rowSpreads ? (
            <span className="flow-row" data-testid="autoflow-chapter-spreads">
              <Button
                small
                aria-label={t('autoflow.chapters.fewer')}
                title={t('autoflow.chapters.fewer')}
                data-testid="autoflow-chapter-fewer"
                disabled={(chapter.spreadCount ?? rowSpreads[i]) <= 1}
                onClick={() => step(i, -1)}
              >
                −
              </Button>
              <span data-testid="autoflow-chapter-spread-count">
                {rowSpreads[i] === 0 ? t('autoflow.chapters.shares') : t('autoflow.chapters.spreads', { count: rowSpreads[i] })}
              </span>
              <Button
                small
                aria-label={t('autoflow.chapters.more')}
                title={t('autoflow.chapters.more')}
                data-testid="autoflow-chapter-more"
                disabled={total + 1 > Math.min(rule.max, ceiling)}
                onClick={() => step(i, 1)}
              >
                +
              </Button>
              {chapter.spreadCount !== undefined && chapter.spreadCount !== rowSpreads[i] && (
                <span className="flow-hint" data-testid="autoflow-chapter-not-built">
                  {t('autoflow.chapters.notBuilt', { typed: chapter.spreadCount, used: rowSpreads[i] })}
                </span>
              )}
            </span>
          ) : (
            spreads.length > 0 && (
              <span className="flow-hint" data-testid="autoflow-chapter-spreads">
                {counts[i].shares ? t('autoflow.chapters.shares') : t('autoflow.chapters.spreads', { count: counts[i].count })}
              </span>
            )
          )}
          {scenesOf(i).length > 0 && (
            <label className="flow-row">
              <span>{t('autoflow.chapters.density')}</span>
              <RangeInput
                min={1}
                max={6}
                data-testid="autoflow-chapter-density"
                value={regional[scenesOf(i)[0].id] ?? overall}
                onValue={(v) => scenesOf(i).forEach((g) => setRegionalDensity(g.id, v))}
              />
              <span>{t('autoflow.density.value', { count: regional[scenesOf(i)[0].id] ?? overall })}</span>
              <Button
                disabled={!scenesOf(i).some((g) => regional[g.id] !== undefined)}
                onClick={() => scenesOf(i).forEach((g) => clearRegionalDensity(g.id))}
              >
                {t('autoflow.chapters.sameAsAlbum')}
              </Button>
            </label>
          )}
          <ChapterMenu
            chapterId={chapter.id}
            moment={momentIndex(chapter.startPhotoId)}
            moments={moments.length}
            canMove={(step) => shiftPlanChapter(plan, chapter.id, step, moments).some((c, n) => c.startPhotoId !== plan[n].startPhotoId)}
            onMove={(step) => editChapterPlan(shiftPlanChapter(plan, chapter.id, step, moments))}
            onRemove={() => editChapterPlan(plan.filter((c) => c.id !== chapter.id))}
          />
        </div>
      ))}
      <datalist id="autoflow-chapter-titles">
        {CHAPTER_PRESET_TITLE_KEYS.map((key) => (
          <option key={key} value={t(key)} />
        ))}
      </datalist>
      <Button
        data-testid="autoflow-add-chapter"
        disabled={!canAddPlanChapter(plan, moments)}
        onClick={() => editChapterPlan(addPlanChapter(plan, moments, t('chapters.defaultTitle')))}
      >
        {t('autoflow.chapters.add')}
      </Button>
    </section>
  );
}

/**
 * A chapter's menu, opened from the moment it starts at: that moment, a move by one moment
 * either way (never onto or past a neighbour's start) and removing the chapter.
 */
function ChapterMenu({
  chapterId,
  moment,
  moments,
  canMove,
  onMove,
  onRemove,
}: {
  chapterId: string;
  moment: number;
  moments: number;
  canMove: (step: 1 | -1) => boolean;
  onMove: (step: 1 | -1) => void;
  onRemove: () => void;
}) {
  const t = useT();
  const at = t('autoflow.chapters.moment', { number: moment + 1, total: moments });
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger asChild>
        <Button small data-testid={`autoflow-chapter-menu-${chapterId}`}>
          {at}
        </Button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu flow-chapter-menu" align="start" sideOffset={4}>
          <DropdownMenu.Label className="menu__item flow-chapter-menu__label">
            <span>{t('autoflow.chapters.startsAt')}</span>
            <span data-testid="autoflow-chapter-menu-moment">{at}</span>
          </DropdownMenu.Label>
          <DropdownMenu.Item
            className="menu__item"
            data-testid="autoflow-chapter-earlier"
            disabled={!canMove(-1)}
            onSelect={() => onMove(-1)}
          >
            {t('autoflow.chapters.earlier')}
          </DropdownMenu.Item>
          <DropdownMenu.Item className="menu__item" data-testid="autoflow-chapter-later" disabled={!canMove(1)} onSelect={() => onMove(1)}>
            {t('autoflow.chapters.later')}
          </DropdownMenu.Item>
          <DropdownMenu.Separator className="menu__separator" />
          <DropdownMenu.Item className="menu__item menu__item--danger" data-testid="autoflow-chapter-remove" onSelect={onRemove}>
            {t('autoflow.chapters.remove')}
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

/** The pagination and the print safety of single photos of the album the flow built. */
function FlowStatistics({ album, faces, gutter }: { album: Album; faces?: FaceSafetyCounts; gutter?: FlowGutterSafety }) {
  const t = useT();
  const pages = useMemo(() => flowPagination(album), [album]);
  const singles = useMemo(() => flowSinglePhotoSafety(album), [album]);
  return (
    <div className="flow-statistics" data-testid="autoflow-statistics">
      {faces && faces.frames > 0 && (
        <p data-testid="autoflow-stats-faces">
          {t('autoflow.stats.faces', {
            frames: faces.frames,
            whole: faces.none,
            rescued: faces.slot + faces.template + faces.neighbor,
            matted: faces.matted,
          })}
        </p>
      )}
      <p data-testid="autoflow-stats-pagination">
        {t('autoflow.stats.pagination', {
          placed: pages.placedPhotos,
          average: formatFixed(pages.averagePhotosPerSpread, 1),
          max: pages.maxPhotosPerSpread,
        })}
      </p>
      {pages.emptySpreads > 0 && <p data-testid="autoflow-stats-empty">{t('autoflow.stats.empty', { count: pages.emptySpreads })}</p>}
      {singles.smallestSinglePhotoAreaPct !== null && (
        <p data-testid="autoflow-stats-singles">
          {t('autoflow.stats.singles', { count: singles.singlePhotoSpreads, smallest: formatFixed(singles.smallestSinglePhotoAreaPct, 0) })}
        </p>
      )}
      {singles.smallSinglePhotoSpreads > 0 && (
        <p className="flow-warning" data-testid="autoflow-stats-small-singles">
          {t('autoflow.stats.smallSingles', { count: singles.smallSinglePhotoSpreads, minimum: singles.minimumSinglePhotoAreaPct })}
        </p>
      )}
      {gutter && gutter.gutterFaces === 0 && gutter.gutterSubjects === 0 && (
        <p data-testid="autoflow-stats-gutter-clear">{t('autoflow.stats.gutterClear')}</p>
      )}
      {gutter && gutter.gutterFaces > 0 && (
        <p className="flow-warning" data-testid="autoflow-stats-gutter-faces">
          {t('autoflow.stats.gutterFaces', { count: gutter.gutterFaces })}
        </p>
      )}
      {gutter && gutter.gutterSubjects > 0 && (
        <p className="flow-warning" data-testid="autoflow-stats-gutter-subjects">
          {t('autoflow.stats.gutterSubjects', { count: gutter.gutterSubjects })}
        </p>
      )}
    </div>
  );
}

function PreviewColumn({
  photoCount,
  byId,
  reviewing,
}: {
  photoCount: number;
  byId: ReadonlyMap<string, LibraryPhoto>;
  /** Photo analyses are being prepared: the preview waits for them. */
  reviewing: boolean;
}) {
  const t = useT();
  const status = useAutoFlow((s) => s.previewStatus);
  const preview = useAutoFlow((s) => s.preview);
  const error = useAutoFlow((s) => s.previewError);
  if (reviewing) return <p data-testid="autoflow-preview-reviewing">{t('autoflow.preview.reviewing')}</p>;
  if (photoCount === 0) return <p data-testid="autoflow-preview-empty">{t('autoflow.preview.empty')}</p>;
  if (status === 'error')
    return (
      <p className="flow-error" data-testid="autoflow-preview-error">
        {error ?? t('autoflow.preview.error')}
      </p>
    );
  if (status !== 'ready' || !preview) return <p data-testid="autoflow-preview-working">{t('autoflow.preview.working')}</p>;
  const chapters = new Map((preview.album.chapters ?? []).map((c) => [c.firstSpreadId, c.title]));
  return (
    <div data-testid="autoflow-preview">
      <div className="flow-row">
        <span>{t('autoflow.preview.ready', { spreads: preview.album.spreads.length, photos: preview.lastResult.placedPhotoCount })}</span>
        <Button data-testid="autoflow-shuffle-again" onClick={shuffleSeed}>
          {t('autoflow.preview.shuffleAgain')}
        </Button>
      </div>
      {preview.lastResult.unusedPhotoCount > 0 && <p>{t('autoflow.preview.outside', { count: preview.lastResult.unusedPhotoCount })}</p>}
      <FlowStatistics album={preview.album} faces={preview.lastResult.faceSafety} gutter={preview.lastResult.gutterSafety} />
      <div className="flow-preview-grid">
        {preview.album.spreads.map((spread, i) => {
          const ids = gridSlotImages(spread)
            .map((e) => e.photoId ?? '')
            .filter(Boolean);
          return (
            <figure key={spread.id} className="flow-preview-card" data-testid="autoflow-preview-spread">
              <div className="flow-preview-card__photos">
                {ids.slice(0, 6).map((id, n) => (
                  <img key={`${id}-${n}`} src={byId.get(id)?.thumbUrl} alt="" loading="lazy" />
                ))}
              </div>
              <figcaption>
                {chapters.get(spread.id) ?? t('autoflow.preview.spread', { number: i + 1 })} ·{' '}
                {t('autoflow.photoCount', { count: ids.length })}
              </figcaption>
            </figure>
          );
        })}
      </div>
    </div>
  );
}

/** The notice under the plan's summary line, with the button that acts on it. */
function PlanInfo({
  notice,
  chapterTitle,
  analyzing,
  fitOffersRaise,
}: {
  notice: PlanNotice;
  chapterTitle: (index: number) => string;
  analyzing: boolean;
  /** The fit notice below already offers more spreads: one such button on screen is enough. */
  fitOffersRaise: boolean;
}) {
  const t = useT();
  const raise = (raiseTo: number | null) =>
    raiseTo !== null && (
      <Button data-testid="autoflow-plan-raise" onClick={() => chooseSpreads('custom', raiseTo)}>
        {t('autoflow.fit.raise', { count: raiseTo })}
      </Button>
    );
  let body: ReactNode;
  switch (notice.kind) {
    case 'fixedShortfall':
      body = (
        <>
          <p>
            {t('autoflow.plan.fixedShortfall', {
              spreads: notice.spreads,
              perSpread: notice.perSpread,
              needed: notice.needed,
              usable: notice.usable,
            })}
          </p>
          {notice.use !== null && (
            <Button data-testid="autoflow-plan-use-spreads" onClick={() => chooseSpreadCount(notice.use as number)}>
              {t('autoflow.plan.useSpreads', { spreads: notice.use })}
            </Button>
          )}
        </>
      );
      break;
    case 'overflow': {
      const empty = notice.requested !== null && notice.spreads < notice.requested ? notice.requested - notice.spreads : 0;
      body = (
        <>
          <p>
            {t('autoflow.plan.overflow', { capacity: notice.capacity, spreads: notice.spreads, remaining: notice.remaining })}
            {empty > 0 && ` ${t('autoflow.plan.notBuilt', { empty, requested: notice.requested as number })}`}
          </p>
          {!fitOffersRaise && raise(notice.raiseTo)}
        </>
      );
      break;
    }
    case 'merged':
      body = (
        <>
          <p>
            {notice.pairs.length === 1
              ? t('autoflow.plan.merged', {
                  chapters: notice.chapters,
                  spreads: notice.spreads,
                  first: chapterTitle(notice.pairs[0].leftIndex),
                  second: chapterTitle(notice.pairs[0].rightIndex),
                })
              : t('autoflow.plan.mergedMany', { count: notice.pairs.length })}
          </p>
          {raise(notice.raiseTo)}
        </>
      );
      break;
    case 'scarce':
    case 'autoRaised':
      body = (
        <p>
          {notice.kind === 'scarce'
            ? t('autoflow.plan.scarce', { spreads: notice.spreads, photos: notice.photos })
            : t('autoflow.plan.autoRaised', { spreads: notice.spreads, photos: notice.photos })}
        </p>
      );
      break;
    case 'analysis':
      body = (
        <>
          <p>{t('autoflow.plan.analysisMissing')}</p>
          <Button
            data-testid="autoflow-plan-analyze"
            disabled={analyzing}
            onClick={() => void analyzePhotos(notice.missing, projectStore.get().currentProjectPath ?? null, assetsFor(notice.missing))}
          >
            {t('autoflow.plan.analyze')}
          </Button>
        </>
      );
      break;
  }
  return (
    <div className="flow-notice flow-notice--info" data-testid="autoflow-plan-notice" data-kind={notice.kind}>
      {body}
    </div>
  );
}

// The culling workspace: top bar, error strips, the end-of-flow banner, filter panel,
// filmstrip, the main view, inspector and status bar. It also keeps the native picture queue
// told what is on screen and loads the neighbours' pictures ahead.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { hasTranslation, useT } from '../../i18n';
import { bestFrame, facePictureUrl, isEngineReject, pictureUrl, seriesOf, wantedFrames } from '../../engine/culling/frameModel';
import { useChangedSinceOutput, useOutputPercent } from '../../state/culling/cullOutputStore';
import { useCullModel, useCullStudioStore, type CullView } from '../../state/culling/cullStudioStore';
import { membersOf, openSeriesView } from '../../state/culling/decisions';
import { useCullLayoutStore, useCullSizesStore } from '../../state/culling/layoutStores';
import { useStudioStore } from '../../state/studio/studioStore';
import { useWelcomeStore } from '../../state/welcome/welcomeStore';
import { appActions, isProvided, useAppFacts, useProvidedActions } from '../../state/world/appWorld';
import { notYetProps } from '../../components/actions/Gated';
import { useCullKeys } from './cullKeys';
import { BottomFilmstrip, LeftFilmstrip } from './Filmstrip';
import { FilterPanel } from './FilterPanel';
import { GridView } from './GridView';
import { Inspector } from './Inspector';
import { ReviewView, useFittedLevel } from './ReviewView';
import { CompareView, SeriesView } from './SeriesCompare';
import { errorMessageKey, STRICTNESS_KEYS, useWindowWidth } from './texts';
import { RangeInput } from '../../components/fields/RangeInput';

/** Tells the native queue which frames are on screen, whenever that changes. */
function useFocus(): void {
  const model = useCullModel();
  const session = useCullStudioStore((s) => s.session);
  const view = useCullStudioStore((s) => s.view);
  const active = useCullStudioStore((s) => s.activeInspectorId);
  const selected = useCullStudioStore((s) => s.selectedIds);
  const zoomed = useCullStudioStore((s) => s.zoom !== null);
  const shownId = view === 'loupe' ? (active ?? model.visible[0]?.id ?? null) : active;
  const first: number[] = [];
  if (view === 'compare')
    first.push(
      ...model.items
        .filter((i) => selected.includes(i.id))
        .slice(0, 4)
        .map((i) => i.entry.index),
    );
  if (view === 'series') {
    const item = active ? model.byId.get(active) : undefined;
    const series = item ? seriesOf(item) : null;
    if (series !== null) first.push(...membersOf(series).map((m) => m.entry.index));
  }
  const wanted = wantedFrames(model.visible, shownId, first);
  const shownIndex = shownId ? (model.byId.get(shownId)?.entry.index ?? null) : null;
  const signature = `${session?.generation}|${shownIndex}|${wanted.join(',')}`;
  useEffect(() => {
    if (!session) return;
    void invoke('cull_focus', { generation: session.generation, active: shownIndex, wanted }).catch(() => undefined);
  }, [signature]); // eslint-disable-line react-hooks/exhaustive-deps

  // Load the neighbours' pictures ahead, 120 ms after the last change.
  useEffect(() => {
    if (!session || shownId === null) return;
    const timer = setTimeout(() => {
      const at = model.visible.findIndex((i) => i.id === shownId);
      if (at < 0) return;
      const load = (url: string) => {
        const image = new Image();
        image.decoding = 'async';
        image.src = url;
      };
      if (zoomed) {
        for (const d of [1, -1]) {
          const n = model.visible[at + d];
          if (n) load(pictureUrl(session.generation, 'full', n.entry.index));
        }
      }
      for (let d = 1; d <= 3; d++) {
        for (const n of [model.visible[at + d], model.visible[at - d]]) {
          if (!n) continue;
          load(pictureUrl(session.generation, 'view', n.entry.index));
          if (n.result?.faces.length) load(facePictureUrl(session.generation, n.entry.index, 0));
        }
      }
    }, 120);
    return () => clearTimeout(timer);
  }, [session?.generation, shownId, model.visible, zoomed]); // eslint-disable-line react-hooks/exhaustive-deps
}

function ErrorStrip() {
  const t = useT();
  const error = useCullStudioStore((s) => s.error);
  const remeasuring = useCullStudioStore((s) => s.session?.remeasuring ?? false);
  const measuring = useCullStudioStore((s) => s.progress !== null);
  const [open, setOpen] = useState(false);
  if (error) {
    const vision = error.startsWith('vision:');
    return (
      <div className="cull-strip-message cull-strip-message--error" role="alert" data-testid="cull-error-strip">
        <strong>
          {vision ? t('cullWindow.visionFailed') : t('cullWindow.error', { message: t(errorMessageKey(error, (k) => hasTranslation(k))) })}
        </strong>
        {!vision && (
          <button type="button" className="cull-link" onClick={() => setOpen((o) => !o)}>
            {t('error.details')}
          </button>
        )}
        <button type="button" onClick={() => void useCullStudioStore.getState().analyze()}>
          {t('common.retry')}
        </button>
        {open && !vision && <pre className="cull-strip-message__detail">{error}</pre>}
      </div>
    );
  }
  if (remeasuring && measuring) {
    return (
      <div className="cull-strip-message" role="status">
        {t('cullWindow.remeasuring')}
      </div>
    );
  }
  return null;
}

function ViewMenu() {
  const t = useT();
  const [open, setOpen] = useState(false);
  const layout = useCullLayoutStore();
  const sizes = useCullSizesStore();
  const settings = useCullStudioStore((s) => s.settings);
  const view = useCullStudioStore((s) => s.view);
  const advance = useCullStudioStore((s) => s.advance);
  const warnings = useCullStudioStore((s) => s.warnings);
  const store = useCullStudioStore.getState;
  const sizeKind = view === 'grid' ? 'grid' : 'card';
  return (
    <div className="cull-menu">
      <button
        type="button"
        className="cull-menu__button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        data-testid="cull-view-menu"
      >
        {t('cullWindow.view.label')}
      </button>
      {open && (
        <div className="cull-menu__list cull-menu__list--wide" role="menu">
          <label>
            <input type="radio" checked={layout.strip === 'left'} onChange={() => layout.setStrip('left')} /> {t('cull.view.stripLeft')}
          </label>
          <label>
            <input type="radio" checked={layout.strip === 'bottom'} onChange={() => layout.setStrip('bottom')} />{' '}
            {t('cull.view.stripBottom')}
          </label>
          <label>
            <input type="checkbox" checked={layout.filterPanel} onChange={(e) => layout.setFilterPanel(e.target.checked)} />{' '}
            {t('cull.view.filterPanel')}
          </label>
          <div className="cull-menu__group">
            {(['strict', 'balanced', 'lenient'] as const).map((id) => (
              <label key={id}>
                <input
                  type="radio"
                  checked={settings.strictness === id}
                  data-testid={`cull-strictness-${id}`}
                  onChange={() => store().setSettings({ strictness: id })}
                />{' '}
                {t(STRICTNESS_KEYS[id])}
              </label>
            ))}
          </div>
          <label title={t('cullWindow.series.hint')}>
            {t('cullWindow.series.label')}
            <RangeInput
              min={0.1}
              max={0.3}
              step={0.05}
              value={settings.seriesDist}
              onValue={(v) => store().setSettings({ seriesDist: v })}
            />
          </label>
          <div className="cull-menu__group">
            <button type="button" onClick={() => sizes.step(sizeKind, 1)}>
              {view === 'grid' ? t('cull.view.gridLarger') : t('cull.view.cardsLarger')}
            </button>
            <button type="button" onClick={() => sizes.step(sizeKind, -1)}>
              {view === 'grid' ? t('cull.view.gridSmaller') : t('cull.view.cardsSmaller')}
            </button>
            <button type="button" onClick={() => sizes.step('film', 1)}>
              {t('cull.view.stripWider')}
            </button>
            <button type="button" onClick={() => sizes.step('film', -1)}>
              {t('cull.view.stripNarrower')}
            </button>
          </div>
          <label>
            <input type="checkbox" checked={advance} onChange={(e) => store().setAdvance(e.target.checked)} /> {t('cull.view.advance')}
          </label>
          <label>
            <input type="checkbox" checked={warnings} onChange={(e) => store().setWarnings(e.target.checked)} /> {t('cull.view.helpers')}
          </label>
          <label>
            <input type="checkbox" checked={layout.locationMap} onChange={(e) => layout.setLocationMap(e.target.checked)} />{' '}
            {t('cull.view.locationMap')}
          </label>
        </div>
      )}
    </div>
  );
}

function TopBar() {
  const t = useT();
  const session = useCullStudioStore((s) => s.session)!;
  const past = useCullStudioStore((s) => s.past.length);
  const future = useCullStudioStore((s) => s.future.length);
  const measuring = useCullStudioStore((s) => s.progress !== null);
  const { counts } = useCullModel();
  const galleries = useAppFacts((s) => s.galleriesConfigured);
  useProvidedActions((s) => s.version);
  const outputReady = isProvided('openCullOutput');
  const outputPercent = useOutputPercent();
  const changed = useChangedSinceOutput();
  const [menu, setMenu] = useState(false);
  const store = useCullStudioStore.getState;
  const measured = session.frames.length - counts.pending;
  const locked = measuring || measured === 0;
  const pendingCount = counts.pending;
  return (
    <div className="cull-topbar" data-testid="cull-topbar">
      <button type="button" onClick={() => useStudioStore.getState().showCullHome(true)} data-testid="cull-shoots-button">
        {t('shell.shoots')}
      </button>
      <div className="cull-menu">
        <button type="button" className="cull-menu__button cull-topbar__folder" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
          {session.folderName}
        </button>
        {menu && (
          <div className="cull-menu__list" role="menu">
            <button type="button" onClick={() => useStudioStore.getState().showCullHome(true)}>
              {t('shell.allShoots')}
            </button>
            {!measuring && pendingCount > 0 && pendingCount < session.frames.length && (
              <button type="button" onClick={() => void store().analyze()}>
                {t('cullWindow.resume', { count: pendingCount })}
              </button>
            )}
            <button
              type="button"
              onClick={() => {
                store().close();
                useStudioStore.getState().showCullHome(true);
              }}
            >
              {t('cullWindow.close')}
            </button>
          </div>
        )}
      </div>
      <button type="button" disabled={past === 0} onClick={() => store().undo()} data-testid="cull-undo">
        {t('cullWindow.undo')}
      </button>
      <button type="button" disabled={future === 0} onClick={() => store().redo()} data-testid="cull-redo">
        {t('cullWindow.redo')}
      </button>
      <ViewMenu />
      <span className="cull-topbar__spacer" />
      {galleries &&
        (isProvided('openSendDialog') ? (
          <button
            type="button"
            disabled={locked}
            data-testid="cull-send-to-client"
            onClick={() =>
              void store()
                .flushMarks()
                .then(() => appActions().openSendDialog('cull'))
            }
          >
            {t('shell.sendToClient')}
          </button>
        ) : (
          <button type="button" {...notYetProps(t)} onClick={(e) => e.preventDefault()}>
            {t('shell.sendToClient')}
          </button>
        ))}
      {outputReady ? (
        <button type="button" disabled={locked} onClick={() => appActions().openCullOutput()} data-testid="cull-output-button">
          {outputPercent !== null
            ? t('cullOutput.openWriting', { percent: outputPercent })
            : changed !== null && changed > 0
              ? t('shell.exportChanged', { count: changed })
              : t('export.button')}
        </button>
      ) : (
        <button type="button" {...notYetProps(t)} onClick={(e) => e.preventDefault()} data-testid="cull-output-button">
          {t('export.button')}
        </button>
      )}
    </div>
  );
}

function FlowEndBanner({ shownId }: { shownId: string | null }) {
  const t = useT();
  const model = useCullModel();
  const filter = useCullStudioStore((s) => s.filter);
  if (filter !== 'all' || !shownId) return null;
  const at = model.visible.findIndex((i) => i.id === shownId);
  const atEnd = at === model.visible.length - 1 || model.visible.every((i) => i.reviewed);
  const count = model.items.filter((i) => isEngineReject(i) && !i.reviewed).length;
  if (!atEnd || count === 0) return null;
  return (
    <div className="cull-strip-message" data-testid="cull-flow-end">
      {t('cull.flowEnd.text', { count })}
      <button type="button" onClick={() => useCullStudioStore.getState().setFilter('engine')}>
        {t('cull.flowEnd.show')}
      </button>
    </div>
  );
}

function StatusBar() {
  const t = useT();
  const progress = useCullStudioStore((s) => s.progress);
  const { counts, items } = useCullModel();
  const width = useWindowWidth();
  return (
    <footer className="cull-status" data-testid="cull-status">
      {progress ? (
        <>
          <span data-testid="cull-progress">
            {progress.total > 0 ? t('cull.top.analysis', { done: progress.done, total: progress.total }) : t('cullWindow.preparing')}
          </span>
          <div className="cull-bar cull-status__bar">
            <div className="cull-bar__fill" style={{ width: `${progress.total > 0 ? (progress.done / progress.total) * 100 : 0}%` }} />
          </div>
          <button type="button" onClick={() => void useCullStudioStore.getState().cancel()}>
            {t('cullWindow.cancel')}
          </button>
        </>
      ) : counts.pending > 0 && counts.pending < items.length ? (
        <span>{t('cullStudio.card.notAnalysed', { count: counts.pending })}</span>
      ) : null}
      <span className="cull-topbar__spacer" />
      <span>{t('cull.count.picked', { count: counts.keep })}</span>
      <span>{t('cull.count.rejected', { count: counts.reject })}</span>
      {width >= 1200 && <span>{t('cull.count.edit', { count: counts.edit })}</span>}
      <span data-testid="cull-remaining">{t('cull.count.remaining', { count: counts.all })}</span>
    </footer>
  );
}

const VIEWS: Array<{ view: CullView; key: string; labelKey: string }> = [
  { view: 'loupe', key: 'E', labelKey: 'cullStudio.view.review' },
  { view: 'grid', key: 'G', labelKey: 'cullStudio.view.grid' },
  { view: 'compare', key: 'C', labelKey: 'cullStudio.view.compare' },
  { view: 'series', key: 'T', labelKey: 'cullStudio.view.series' },
];

function PhotoBar({ shownId }: { shownId: string | null }) {
  const t = useT();
  const model = useCullModel();
  const view = useCullStudioStore((s) => s.view);
  const selected = useCullStudioStore((s) => s.selectedIds.length);
  const zoom = useCullStudioStore((s) => s.zoom);
  const warnings = useCullStudioStore((s) => s.warnings);
  const item = shownId ? model.byId.get(shownId) : undefined;
  const series = item ? seriesOf(item) : null;
  const at = shownId ? model.visible.findIndex((i) => i.id === shownId) : -1;
  const store = useCullStudioStore.getState;
  const members = series === null ? [] : membersOf(series);
  const fitted = useFittedLevel((f) => f.level);
  return (
    <div className="cull-photobar" data-testid="cull-photobar">
      <div className="cull-photobar__views" role="group">
        {VIEWS.map((v) => (
          <button
            key={v.view}
            type="button"
            className={view === v.view ? 'is-on' : ''}
            disabled={v.view === 'compare' && (selected < 2 || selected > 4)}
            title={v.key}
            data-testid={`cull-view-${v.view}`}
            onClick={() => (v.view === 'series' ? openSeriesView() : store().setView(v.view))}
          >
            {t(v.labelKey)}
          </button>
        ))}
      </div>
      {series !== null && (
        <span className="cull-badge">
          {t('cullStudio.seriesBadge', { count: members.length })}
          {bestFrame(members)?.id === item?.id ? ` · ${t('cull.bar.seriesBest')}` : ''}
        </span>
      )}
      {item?.clientPicked && <span className="cull-badge">{t('cullWindow.clientPicked')}</span>}
      {at >= 0 && (
        <span className="cull-muted">
          {at + 1} / {model.visible.length}
        </span>
      )}
      <span className="cull-topbar__spacer" />
      {view === 'loupe' && (
        <>
          <button type="button" className={zoom ? '' : 'is-on'} onClick={() => store().setZoom(null)}>
            {t('cullStudio.zoom.fit')}
          </button>
          <button
            type="button"
            className={zoom && Math.abs(zoom.level - 1) < 0.01 ? 'is-on' : ''}
            onClick={() => store().setZoom({ level: 1, cx: zoom?.cx ?? 0.5, cy: zoom?.cy ?? 0.5, face: zoom?.face ?? null })}
          >
            100 %
          </button>
          <span className="cull-muted" data-testid="cull-zoom-level">
            {Math.round((zoom ? zoom.level : fitted) * 100)} %
          </span>
        </>
      )}
      <label className="cull-switch">
        <input type="checkbox" checked={warnings} onChange={(e) => store().setWarnings(e.target.checked)} /> {t('cull.view.helpers')}
      </label>
    </div>
  );
}

function OpeningCard() {
  const t = useT();
  const session = useCullStudioStore((s) => s.session)!;
  const progress = useCullStudioStore((s) => s.progress);
  return (
    <div className="cull-opening" data-testid="cull-opening-card">
      <h2>{t('cullStudio.statusCard.title', { name: session.folderName })}</h2>
      <p>{t('cullStudio.statusCard.frames', { count: session.frames.length })}</p>
      <p>
        {progress && progress.total > 0
          ? t('cullWindow.analyzing', { done: progress.done, total: progress.total })
          : t('cullWindow.preparing')}
      </p>
      <p className="cull-muted">{t('cullStudio.statusCard.hint')}</p>
    </div>
  );
}

export function CullWorkspace() {
  const t = useT();
  const session = useCullStudioStore((s) => s.session);
  const view = useCullStudioStore((s) => s.view);
  const active = useCullStudioStore((s) => s.activeInspectorId);
  const selected = useCullStudioStore((s) => s.selectedIds.length);
  const pictureShown = useCullStudioStore((s) => s.pictureShown);
  const strip = useCullLayoutStore((s) => s.strip);
  const filterPanel = useCullLayoutStore((s) => s.filterPanel);
  const studio = useStudioStore((s) => s.studio);
  const cullHome = useStudioStore((s) => s.cullHome);
  const galleriesOpen = useAppFacts((s) => s.galleriesOpen);
  const settingsOpen = useAppFacts((s) => s.settingsOpen);
  const hubOpen = useWelcomeStore((s) => s.isOpen);
  const model = useCullModel();
  const root = useRef<HTMLDivElement>(null);
  const shown = studio === 'cull' && !cullHome && !galleriesOpen && !settingsOpen && !hubOpen && session !== null;
  useCullKeys(shown);
  useFocus();
  if (!session) return null;
  const shownId = view === 'loupe' ? (active ?? model.visible[0]?.id ?? null) : active;
  const item = shownId ? (model.byId.get(shownId) ?? null) : null;
  let main;
  if (session.frames.length === 0) main = <p className="cull-empty">{t('cullWindow.emptyFolder')}</p>;
  else if (view === 'series') main = <SeriesView />;
  else if (view === 'compare' && selected >= 2) main = <CompareView />;
  else if (view === 'grid') main = <GridView />;
  else
    main = (
      <>
        <ReviewView item={item} />
        {strip === 'bottom' && <BottomFilmstrip />}
      </>
    );
  const showPanel = filterPanel && !(view === 'loupe' && strip === 'left');
  return (
    <div className="cull-studio" ref={root} data-testid="culling-workspace" data-view={view}>
      <ErrorStrip />
      <TopBar />
      {view === 'loupe' && <FlowEndBanner shownId={shownId} />}
      <div className="cull-body">
        {showPanel && <FilterPanel />}
        {view === 'loupe' && strip === 'left' && session.frames.length > 0 && <LeftFilmstrip />}
        <main className="cull-main">
          <PhotoBar shownId={shownId} />
          <div className="cull-main__view">
            {main}
            {!pictureShown && view === 'loupe' && session.frames.length > 0 && <OpeningCard />}
          </div>
        </main>
        <Inspector />
      </div>
      <StatusBar />
    </div>
  );
}

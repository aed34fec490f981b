// The home page laid over the studios.
import { useCallback, useEffect, useRef, useState } from 'react';
import { FolderOpen, Image as ImageIcon, Images } from 'lucide-react';
import { useLatest } from '../../state/hooks/useLatest';
import { isBeta, languageName, setLanguage, supportedLanguages, useLanguage, useT } from '../../i18n';
import { appActions, useAppFacts, type RecentProject, type RecentShoot } from '../../state/world/appWorld';
import { actionManager, useAction, useActionAvailable } from '../../commands/actionManager';
import { actionChordText, type ActionId } from '../../commands/actions';
import { ActionButton, GatedButton, useProvided } from '../../components/actions/Gated';
import { useStudioStore } from '../../state/studio/studioStore';
import { useWindowWidth } from '../../components/layout/useWindowWidth';
import { newAlbumFlow, newCullingFlow, openPrintStepFlow, startTourFlow } from '../../state/welcome/flows';
import { ProductLockup } from '../../components/brand/ProductLockup';
import { HomeStart } from './HomeStart';
import { useHubSlots } from '../../state/welcome/hubSlots';
import {
  WIDE_WINDOW,
  albumRowDetail,
  gridColumns,
  greeting,
  rowLimit,
  shootDone,
  shootPercent,
  shootProgressText,
} from '../../state/welcome/hubModel';
import { RowContextMenu, RowMenuButton } from './RecentRowMenu';
import { useWelcomeStore } from '../../state/welcome/welcomeStore';
import type { StepId } from '../../state/welcome/gettingStarted';
import { Button } from '../../components/actions/Button';

type Action = () => Promise<boolean | void> | boolean | void;

function useHubActions() {
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const busyRef = useRef(false);
  const run = useCallback(async (action: Action) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setFailed(false);
    try {
      const result = await action();
      if (result !== false) useWelcomeStore.getState().close();
    } catch {
      setFailed(true);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, failed, run };
}

const openProject = (path?: string) => appActions().openProject(path);
const runAction = (id: ActionId) => void actionManager.run(id, 'ui');
const openSample = async () => {
  appActions().closeGalleries();
  useStudioStore.getState().setStudio('album');
  return appActions().openSample();
};
const openGalleries = (galleryId?: string | null) => {
  appActions().openGalleries(galleryId ?? null);
  return true;
};

function anyMenuOrDialogOpen(): boolean {
  return document.querySelector('[role="dialog"],[role="alertdialog"],[role="menu"]') !== null;
}

const STEP_ACTIONS: Record<Exclude<StepId, 'print'>, ActionId> = {
  cull: 'file.newCulling',
  gallery: 'view.studio.galleries',
  album: 'file.newAlbum',
};

function Cover({ url }: { url?: string }) {
  const [broken, setBroken] = useState(false);
  if (!url || broken) {
    return (
      <span className="recent-row__cover recent-row__cover--placeholder" aria-hidden="true">
        <ImageIcon size={16} />
      </span>
    );
  }
  return <img className="recent-row__cover" src={url} alt="" onError={() => setBroken(true)} />;
}

export function WelcomeHub() {
  const t = useT();
  const language = useLanguage();
  const width = useWindowWidth();
  const wide = width >= WIDE_WINDOW;
  const limit = rowLimit(width);
  const openedFromStudio = useWelcomeStore((s) => s.openedFromStudio);
  const facts = useAppFacts();
  const slots = useHubSlots();
  const { busy, failed, run } = useHubActions();
  const [selected, setSelected] = useState(0);

  useEffect(() => {
    void appActions()
      .refreshRecentShoots()
      .catch(() => undefined);
    void appActions()
      .refreshRecentProjects()
      .catch(() => undefined);
  }, []);

  const newCulling = () => run(newCullingFlow);
  const newAlbum = () => run(newAlbumFlow);
  const open = (path?: string) => run(() => openProject(path));
  const sample = () => run(openSample);
  const tour = () => run(startTourFlow);

  useAction('file.newAlbum', () => void newAlbum(), !busy);
  useAction('file.open', () => void open(), !busy);
  useAction('file.openSample', () => void sample(), !busy);
  useAction('file.newCulling', () => void newCulling(), !busy);
  useAction('help.quickTour', () => void tour(), !busy);
  useAction('view.studio.galleries', () => void run(() => openGalleries(null)), !busy);

  const stepAvailable: Record<StepId, boolean> = {
    cull: useActionAvailable(STEP_ACTIONS.cull),
    gallery: useActionAvailable(STEP_ACTIONS.gallery),
    album: useActionAvailable(STEP_ACTIONS.album),
    print: useProvided('openPrintExport'),
  };
  const canOpenShoot = useProvided('openRecentShoot');
  const canForgetShoot = useProvided('forgetRecentShoot');

  const projects = facts.recentProjects;
  const visibleProjects = projects.slice(0, limit);
  const shoots = facts.recentShoots;
  const visibleShoots = shoots.slice(0, limit);

  const startStep = (step: StepId) => {
    if (step === 'print') void run(openPrintStepFlow);
    else runAction(STEP_ACTIONS[step]);
  };

  const openShoot = (shoot: RecentShoot) =>
    run(async () => {
      appActions().closeGalleries();
      await appActions().openRecentShoot(shoot.folderPath);
      useStudioStore.getState().showCullHome(false);
    });
  const allShoots = () =>
    run(() => {
      appActions().closeGalleries();
      useStudioStore.getState().showCullHome(true);
    });

  const stateRef = useLatest({ busy, openedFromStudio, visibleProjects, selected });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = stateRef.current;
      if (event.defaultPrevented || state.busy || anyMenuOrDialogOpen()) return;
      const primary = event.ctrlKey || event.metaKey;
      if (state.openedFromStudio) {
        if ((event.key === 'Escape' && !primary) || (primary && event.key === '[' && !event.shiftKey && !event.altKey)) {
          event.preventDefault();
          useWelcomeStore.getState().close();
          return;
        }
      }
      const rows = state.visibleProjects.length;
      if (rows === 0 || primary) return;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        setSelected((current) => {
          const at = Math.min(current, rows - 1);
          return event.key === 'ArrowDown' ? Math.min(rows - 1, at + 1) : Math.max(0, at - 1);
        });
      } else if (event.key === 'Enter') {
        const focused = document.activeElement;
        if (focused instanceof HTMLElement && (focused.tagName === 'BUTTON' || focused.tagName === 'SELECT')) {
          if (!focused.closest('[data-recent-project]')) return;
        }
        const project = state.visibleProjects[Math.min(state.selected, rows - 1)];
        if (project) {
          event.preventDefault();
          void open(project.path);
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
    // The handler reads the latest state through the ref; the flows are stable per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const Recovery = slots.recovery;
  const Contribute = slots.contribute;
  const GalleriesCard = slots.galleriesCard;
  const GalleriesStrip = slots.galleriesStrip;
  const onOpenGalleries = (galleryId?: string | null) => void run(() => openGalleries(galleryId));
  const selectedRow = Math.min(selected, Math.max(0, visibleProjects.length - 1));

  return (
    <div className="welcome-hub" data-testid="welcome-hub" {...(wide ? { 'data-wide': '' } : {})} aria-busy={busy || undefined}>
      <div className="welcome-hub__inner">
        <header className="welcome-hub__header">
          <ProductLockup height={wide ? 44 : 32} />
          <h1 className="welcome-hub__greeting" data-testid="welcome-greeting">
            {greeting(facts.accountName, projects.length, shoots.length, facts.recoverySlots, t)}
          </h1>
          <p className="welcome-hub__question">{t('home.question')}</p>
          <select
            className="select"
            data-testid="home-language"
            aria-label={t('preferences.language')}
            value={language}
            onChange={(e) => {
              setLanguage(e.target.value);
              appActions().setLanguagePreference(e.target.value);
            }}
          >
            {supportedLanguages().map((code) => (
              <option key={code} value={code}>
                {isBeta(code) ? t('settings.language.betaItem', { language: languageName(code) }) : languageName(code)}
              </option>
            ))}
          </select>
        </header>

        {facts.recoverySlots > 0 && Recovery && <Recovery />}
        {facts.cull.opening && (
          <p className="welcome-hub__status" role="status" data-testid="welcome-culling-opening">
            {t('cullStudio.opening')}
          </p>
        )}
        {failed && (
          <div className="banner banner--error" role="alert" data-testid="welcome-action-error">
            {t('welcome.error')}
          </div>
        )}

        <HomeStart busy={busy} available={stepAvailable} onStart={startStep} onTour={() => runAction('help.quickTour')} />
        {Contribute && <Contribute />}

        <div className="welcome-hub__cards" style={{ gridTemplateColumns: `repeat(${gridColumns(width)}, minmax(0, 1fr))` }}>
          <section className="hub-card" data-testid="home-cull-card" aria-labelledby="home-cull-title">
            <h2 id="home-cull-title" className="hub-card__title">
              <Images size={16} aria-hidden="true" /> {t('studio.cull')}
            </h2>
            <p className="hub-card__body">{t('home.cull.body')}</p>
            <div className="hub-card__buttons">
              <ActionButton
                action="file.newCulling"
                className="button button--primary"
                data-testid="welcome-open-culling"
                disabled={busy}
                onClick={() => runAction('file.newCulling')}
              >
                {t('cullStudio.new')}
              </ActionButton>
            </div>
            <h3 className="hub-card__list-title">{t('cullStudio.recent')}</h3>
            {shoots.length === 0 ? (
              <p className="empty-note" data-testid="home-cull-empty">
                {t('home.cull.emptyDrop')}
              </p>
            ) : (
              <ul className="recent-list">
                {visibleShoots.map((shoot, index) => {
                  const rowId = `cull-${index}`;
                  const actions = {
                    rowId,
                    disabled: !shoot.available || busy,
                    revealDisabled: !shoot.available,
                    notYet: { open: !canOpenShoot, remove: !canForgetShoot },
                    onOpen: () => void openShoot(shoot),
                    onReveal: () => appActions().revealInFileManager(shoot.folderPath),
                    onRemove: () =>
                      void appActions()
                        .forgetRecentShoot(shoot.folderPath)
                        .catch(() => undefined),
                  };
                  return (
                    <RowContextMenu key={shoot.folderPath} actions={actions}>
                      <li
                        className="recent-row"
                        data-testid={`home-cull-row-${index}`}
                        data-row={`home-recent-row-${rowId}`}
                        aria-disabled={!shoot.available || undefined}
                      >
                        <Cover url={shoot.coverUrl} />
                        <div className="recent-row__text" data-testid={`home-recent-row-${rowId}`}>
                          <strong>{shoot.folderName}</strong>
                          <span>{shootProgressText(shoot, t)}</span>
                          <span className="progress" aria-hidden="true">
                            <span className="progress__bar" style={{ width: `${shootPercent(shoot)}%` }} />
                          </span>
                        </div>
                        <GatedButton
                          available={canOpenShoot}
                          className="button button--small"
                          data-testid={`home-cull-open-${index}`}
                          disabled={!shoot.available || busy}
                          onClick={() => void openShoot(shoot)}
                        >
                          {t(shootDone(shoot) ? 'cullStudio.card.open' : 'cullStudio.card.continue')}
                        </GatedButton>
                        <RowMenuButton actions={actions} label={t('titlebar.more')} />
                      </li>
                    </RowContextMenu>
                  );
                })}
              </ul>
            )}
            <Button look="link" data-testid="home-cull-all" disabled={busy} onClick={() => void allShoots()}>
              {t('home.cull.allShoots')} →
            </Button>
          </section>

          <section className="hub-card" data-testid="home-album-card" aria-labelledby="home-album-title">
            <h2 id="home-album-title" className="hub-card__title">
              <FolderOpen size={16} aria-hidden="true" /> {t('studio.album')}
            </h2>
            <p className="hub-card__body">{t('home.album.body')}</p>
            <div className="hub-card__buttons">
              <ActionButton
                action="file.open"
                className="button"
                data-testid="welcome-open-project"
                disabled={busy}
                onClick={() => runAction('file.open')}
              >
                {t('welcome.openProject')}
              </ActionButton>
              <ActionButton
                action="file.newAlbum"
                className="button button--primary"
                data-testid="welcome-new-album"
                disabled={busy}
                onClick={() => runAction('file.newAlbum')}
              >
                {t('welcome.newAlbum')}
              </ActionButton>
            </div>
            <h3 className="hub-card__list-title">{t('welcome.recent.title')}</h3>
            {facts.recentProjectsState === 'error' && (
              <p className="banner banner--error" data-testid="welcome-recent-error">
                {t('welcome.recent.error')}
              </p>
            )}
            {facts.recentProjectsState === 'loading' && (
              <p className="empty-note" data-testid="welcome-recent-loading">
                {t('welcome.recent.loading')}
              </p>
            )}
            {facts.recentProjectsState === 'idle' && projects.length === 0 && (
              <div className="empty-note" data-testid="home-album-empty">
                <p>{t('home.album.emptyDrop')}</p>
                <ActionButton
                  action="file.openSample"
                  className="button"
                  data-testid="welcome-open-sample"
                  disabled={busy}
                  onClick={() => runAction('file.openSample')}
                >
                  {t('home.album.openSample')}
                </ActionButton>
              </div>
            )}
            {projects.length > 0 && (
              <>
                <ul className="recent-list">
                  {visibleProjects.map((project: RecentProject, index) => {
                    const rowId = `album-${index}`;
                    const actions = {
                      rowId,
                      disabled: busy,
                      onOpen: () => void open(project.path),
                      onReveal: () => appActions().revealInFileManager(project.path),
                      onRemove: () =>
                        void appActions()
                          .removeRecentProject(project.path)
                          .catch(() => undefined),
                    };
                    return (
                      <RowContextMenu key={project.path} actions={actions}>
                        <li
                          className="recent-row"
                          data-testid={`welcome-recent-${index}`}
                          data-recent-project=""
                          data-selected={index === selectedRow ? 'true' : 'false'}
                          aria-current={index === selectedRow ? 'true' : undefined}
                          onClick={() => setSelected(index)}
                        >
                          <Cover url={project.coverUrl} />
                          <div className="recent-row__text" data-testid={`home-recent-row-${rowId}`}>
                            <strong>{project.title}</strong>
                            <span data-testid={`welcome-recent-detail-${index}`}>{albumRowDetail(project, projects, facts.units, t)}</span>
                          </div>
                          <Button
                            small
                            data-testid={`home-album-open-${index}`}
                            aria-label={t('welcome.recent.open', { title: project.title })}
                            disabled={busy}
                            onClick={() => void open(project.path)}
                          >
                            {t('cullStudio.card.open')}
                          </Button>
                          <RowMenuButton actions={actions} label={t('titlebar.more')} />
                        </li>
                      </RowContextMenu>
                    );
                  })}
                </ul>
                <ActionButton
                  action="file.openSample"
                  className="button button--link"
                  data-testid="welcome-open-sample"
                  disabled={busy}
                  onClick={() => runAction('file.openSample')}
                >
                  {t('home.album.openSample')} →
                </ActionButton>
              </>
            )}
          </section>

          {wide ? (
            <section className="hub-card" data-testid="home-gallery-card">
              {GalleriesCard ? (
                <GalleriesCard onOpen={onOpenGalleries} />
              ) : (
                <>
                  <h2 className="hub-card__title">{t('shell.pillar.galleries')}</h2>
                  <p className="hub-card__body">{t('home.gallery.body')}</p>
                </>
              )}
              <ActionButton
                action="view.studio.galleries"
                className="button"
                data-testid="home-open-galleries"
                disabled={busy}
                onClick={() => onOpenGalleries(null)}
              >
                {t('home.gallery.open')}
              </ActionButton>
            </section>
          ) : (
            <section className="hub-strip" data-testid="home-gallery-strip">
              {GalleriesStrip ? <GalleriesStrip onOpen={onOpenGalleries} /> : <span>{t('shell.pillar.galleries')}</span>}
              <ActionButton
                action="view.studio.galleries"
                className="button"
                data-testid="home-open-galleries"
                disabled={busy}
                onClick={() => onOpenGalleries(null)}
              >
                {t('home.gallery.open')}
              </ActionButton>
            </section>
          )}
        </div>

        <footer className="welcome-hub__footer">
          <span>{t('home.footerNote')}</span>
          <Button look="quiet" data-testid="home-shortcuts" onClick={() => runAction('help.shortcuts')}>
            {t('shortcuts.title')} <kbd className="key-cap">{actionChordText('help.shortcuts')}</kbd>
          </Button>
        </footer>
      </div>
    </div>
  );
}

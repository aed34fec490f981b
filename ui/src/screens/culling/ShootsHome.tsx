// The shoots home: the recent culling sessions with their covers and progress, the summary of
// the chosen shoot with its pipeline, and resuming, removing, showing in Files and deleting.
import { useEffect, useState } from 'react';
import { invoke, type CullRecentSession } from '../../bridge';
import { tkey, useT, type TranslateFn } from '../../i18n';
import { itemLevel, pictureUrl } from '../../engine/culling/frameModel';
import { useCullRecentStore } from '../../state/culling/binding';
import { cullModel, useCullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { askConfirm } from '../../state/dialogs/store';
import { useStudioStore } from '../../state/studio/studioStore';
import { appActions, isProvided, useAppFacts, useProvidedActions } from '../../state/world/appWorld';
import { notYetProps } from '../../components/actions/Gated';
import { useChangedSinceOutput } from '../../state/culling/cullOutputStore';
import { useGalleriesStore } from '../../state/galleries/galleriesStore';
import { shootGallery, type ShootGallery } from '../../engine/galleries/derive';
import { useWindowWidth } from './texts';
import { Button } from '../../components/actions/Button';

interface LiveValues {
  frames: number;
  reviewed: number;
  picked: number;
  analysing: number | null;
  notMeasured: number;
  remaining: number;
  rejected: number;
  edit: number;
}

function useLive(): { key: string | null; live: LiveValues | null } {
  const session = useCullStudioStore((s) => s.session);
  const progress = useCullStudioStore((s) => s.progress);
  const { items, counts } = useCullModel();
  if (!session) return { key: null, live: null };
  return {
    key: session.key,
    live: {
      frames: items.length,
      reviewed: counts.reviewed,
      picked: counts.keep,
      analysing: progress ? (progress.total > 0 ? Math.round((progress.done / progress.total) * 100) : 0) : null,
      notMeasured: progress ? 0 : counts.pending,
      remaining: counts.all,
      rejected: counts.reject,
      edit: counts.edit,
    },
  };
}

type Status = { kind: 'missing' | 'analysing' | 'done' | 'progress'; text: string };

export function shootStatus(shoot: CullRecentSession, live: LiveValues | null, t: TranslateFn): Status {
  if (!shoot.available && !live) return { kind: 'missing', text: t('shoots.row.missing') };
  if (live && live.analysing !== null) return { kind: 'analysing', text: t('cullStudio.card.analysing', { percent: live.analysing }) };
  const frames = live?.frames ?? shoot.frames;
  const reviewed = live?.reviewed ?? shoot.reviewed;
  const picked = live?.picked ?? shoot.picked;
  if (frames > 0 && reviewed >= frames) return { kind: 'done', text: t('shoots.row.done', { count: picked }) };
  const notMeasured = live ? live.notMeasured : Math.max(0, shoot.frames - shoot.measured);
  if (notMeasured > 0) return { kind: 'progress', text: t('shoots.row.partAnalysed', { count: reviewed, frames, pending: notMeasured }) };
  return { kind: 'progress', text: t('cullStudio.card.progress', { reviewed, frames }) };
}

function formatDay(ms: number, withYear = true): string {
  const d = new Date(ms);
  return d.toLocaleDateString(
    undefined,
    withYear ? { day: 'numeric', month: 'short', year: 'numeric' } : { day: 'numeric', month: 'short' },
  );
}

export function ShootsHome() {
  const t = useT();
  const { list, loaded, load } = useCullRecentStore();
  const opening = useCullStudioStore((s) => s.opening);
  const { key: openKey, live } = useLive();
  const [chosen, setChosen] = useState<string | null>(null);
  const [openFailed, setOpenFailed] = useState(false);
  const [deleteFailed, setDeleteFailed] = useState(false);
  const width = useWindowWidth();
  useProvidedActions((s) => s.version);
  const galleries = useAppFacts((s) => s.galleriesConfigured);

  useEffect(() => {
    void load();
  }, [openKey, load]);

  const chosenShoot = list.find((s) => s.key === chosen) ?? list.find((s) => s.key === openKey) ?? list[0] ?? null;

  const newCull = async () => {
    setOpenFailed(false);
    const folder = await appActions().pickFolder(t('cullWindow.pickFolder'));
    if (!folder) return;
    try {
      await useCullStudioStore.getState().open(folder);
      useStudioStore.getState().showCullHome(false);
    } catch {
      setOpenFailed(true);
    }
  };
  const resume = async (shoot: CullRecentSession): Promise<boolean> => {
    setOpenFailed(false);
    if (shoot.key === openKey) {
      useStudioStore.getState().showCullHome(false);
      return true;
    }
    if (!shoot.available) return false;
    try {
      await useCullStudioStore.getState().openRecent(shoot.key);
      useStudioStore.getState().showCullHome(false);
      return true;
    } catch {
      setOpenFailed(true);
      return false;
    }
  };
  const forget = async (shoot: CullRecentSession) => {
    await invoke('cull_forget_recent', { key: shoot.key }).catch(() => undefined);
    await load();
  };
  const remove = async (shoot: CullRecentSession) => {
    setDeleteFailed(false);
    const yes = await askConfirm({
      title: t('cullStudio.card.deleteTitle'),
      message: t('cullStudio.card.deleteMessage', { name: shoot.folderName }),
      confirmLabel: t('cullStudio.card.deleteYes'),
      cancelLabel: t('common.cancel'),
    });
    if (!yes) return;
    try {
      if (shoot.key === openKey) await useCullStudioStore.getState().closeWritten();
      await invoke('cull_delete_record', { key: shoot.key });
    } catch {
      setDeleteFailed(true);
    }
    await load();
  };

  const statusLines = (
    <>
      {opening && <p className="cull-muted">{t('cullStudio.opening')}</p>}
      {openFailed && (
        <p className="cull-error" role="alert" data-testid="shoots-open-failed">
          {t('cullWindow.openFailed')}
        </p>
      )}
      {deleteFailed && (
        <p className="cull-error" role="alert">
          {t('cullStudio.card.deleteFailed')}
        </p>
      )}
    </>
  );

  if (loaded && list.length === 0) {
    return (
      <div className="shoots-home shoots-home--empty" data-testid="culling-home">
        <div className="shoots-intro">
          <p>{t('cullStudio.intro')}</p>
          <button type="button" className="cull-primary" onClick={() => void newCull()} disabled={opening} data-testid="shoots-new">
            {t('cullStudio.new')}
          </button>
          {statusLines}
          <p className="cull-muted">{t('shoots.safeNote')}</p>
        </div>
      </div>
    );
  }

  const columnWidth = width >= 1920 ? 320 : width >= 1200 ? 296 : 240;
  const cover = width >= 1920 ? { width: 84, height: 56 } : { width: 60, height: 40 };
  return (
    <div className="shoots-home" data-testid="culling-home">
      <aside className="shoots-list" style={{ width: columnWidth }}>
        <h2>{t('cullStudio.home')}</h2>
        <button type="button" className="cull-primary" onClick={() => void newCull()} disabled={opening} data-testid="shoots-new">
          {t('cullStudio.new')}
        </button>
        <div className="shoots-list__rows" role="listbox">
          {list.map((shoot) => {
            const status = shootStatus(shoot, shoot.key === openKey ? live : null, t);
            const frames = shoot.key === openKey && live ? live.frames : shoot.frames;
            const reviewed = shoot.key === openKey && live ? live.reviewed : shoot.reviewed;
            return (
              <div
                key={shoot.key}
                role="option"
                tabIndex={0}
                aria-selected={chosenShoot?.key === shoot.key}
                className={`shoots-row${status.kind === 'missing' ? ' is-missing' : ''}`}
                data-testid="shoots-row"
                onClick={() => setChosen(shoot.key)}
                onDoubleClick={() => status.kind !== 'missing' && void resume(shoot)}
              >
                {shoot.cover ? (
                  <img className="shoots-row__cover" src={shoot.cover} alt="" style={cover} />
                ) : (
                  <span className="shoots-row__cover shoots-row__cover--none" style={cover} aria-hidden>
                    ▦
                  </span>
                )}
                <span className="shoots-row__text">
                  <strong>{shoot.folderName}</strong>
                  <span className="cull-muted">{status.text}</span>
                  <span className="cull-bar">
                    <span
                      className={`cull-bar__fill${status.kind === 'done' ? ' is-done' : ''}`}
                      style={{ width: `${frames > 0 ? Math.min(1, reviewed / frames) * 100 : 0}%` }}
                    />
                  </span>
                </span>
              </div>
            );
          })}
        </div>
        {statusLines}
        <p className="cull-muted shoots-list__note">{t('shoots.safeNote')}</p>
      </aside>
      {chosenShoot && (
        <Summary
          shoot={chosenShoot}
          live={chosenShoot.key === openKey ? live : null}
          opening={opening}
          galleries={galleries}
          onResume={resume}
          onForget={forget}
          onDelete={remove}
          wide={width >= 1920}
        />
      )}
    </div>
  );
}

interface SummaryProps {
  shoot: CullRecentSession;
  live: LiveValues | null;
  opening: boolean;
  galleries: boolean;
  wide: boolean;
  onResume(shoot: CullRecentSession): Promise<boolean>;
  onForget(shoot: CullRecentSession): Promise<void>;
  onDelete(shoot: CullRecentSession): Promise<void>;
}

function Summary({ shoot, live, opening, galleries, wide, onResume, onForget, onDelete }: SummaryProps) {
  const t = useT();
  const status = shootStatus(shoot, live, t);
  const missing = status.kind === 'missing';
  const outputReady = isProvided('openCullOutput');
  const numbers: Array<[string, number | null]> = [
    [tkey('cullWindow.filter.all'), live?.remaining ?? shoot.remaining],
    [tkey('cull.count.pickedLabel'), live?.picked ?? shoot.picked],
    [tkey('cull.count.rejectedLabel'), live?.rejected ?? shoot.rejected],
    [tkey('cullWindow.needsEdit'), live?.edit ?? shoot.edit],
  ];
  const cullStep = status.kind !== 'done' && !missing;
  const records = useGalleriesStore((s) => s.records);
  const lastPoll = useGalleriesStore((s) => s.lastPoll);
  // The home's time moves on with each poll of the galleries.
  const [shownAt] = useState(() => Date.now());
  const gallery = shootGallery(records, shoot.key, Math.max(shownAt, lastPoll));
  const changedOpen = useChangedSinceOutput();
  // The live count belongs to the open shoot only.
  const changed = live ? changedOpen : null;
  return (
    <section className="shoots-summary" data-testid="shoots-summary">
      {missing && (
        <p className="cull-error" role="alert">
          {t('cullStudio.card.missing')}
        </p>
      )}
      <h1>{shoot.folderName}</h1>
      <p className="cull-muted">
        {t('shoots.summary.meta', {
          frames: t('cullWindow.frames', { count: live?.frames ?? shoot.frames }),
          date: formatDay(shoot.openedMs),
        })}
      </p>
      <div className="shoots-summary__actions">
        {outputReady ? (
          <button
            type="button"
            disabled={missing || opening}
            onClick={() => void onResume(shoot).then((ok) => ok && appActions().openCullOutput())}
          >
            {t('export.button')}
          </button>
        ) : (
          <button type="button" {...notYetProps(t)} onClick={(e) => e.preventDefault()}>
            {t('export.button')}
          </button>
        )}
        <button
          type="button"
          className="cull-primary"
          disabled={(missing && !live) || opening}
          title={missing ? t('shoots.resume.missing') : undefined}
          onClick={() => void onResume(shoot)}
          data-testid="shoots-open"
        >
          {status.kind === 'done' ? t('shoots.open') : t('shoots.resume')}
        </button>
      </div>
      <ol className="shoots-pipeline">
        <li className={cullStep ? 'is-current' : ''}>
          <strong>{t('shoots.line.cull')}</strong> <span className="cull-muted">{status.text}</span>
        </li>
        {galleries && (
          <li className={!cullStep && gallery !== null ? 'is-current' : ''} data-testid="shoots-line-gallery">
            <strong>{t('shoots.line.gallery')}</strong>{' '}
            <span className="cull-muted">{gallery === null ? t('shoots.line.notSent') : galleryState(gallery, t)}</span>
          </li>
        )}
        <li>
          <strong>{t('shoots.line.album')}</strong>{' '}
          <span className="cull-muted">
            {shoot.exportedMs ? t('shoots.export.last', { date: formatDay(shoot.exportedMs, false) }) : t('shoots.line.notExported')}
          </span>
        </li>
      </ol>
      <dl className="shoots-numbers">
        {numbers.map(([key, value]) =>
          value === null || value === undefined ? null : (
            <div key={key}>
              <dt>{t(key)}</dt>
              <dd>{value}</dd>
            </div>
          ),
        )}
      </dl>
      {galleries && <GalleryBox gallery={gallery} />}
      <p className="shoots-box" data-testid="shoots-export-box">
        {shoot.exportedMs ? t('shoots.export.last', { date: formatDay(shoot.exportedMs, false) }) : t('shoots.export.none')}
        {shoot.exportedMs && changed !== null && changed > 0 && (
          <>
            {' · '}
            <span className="shoots-box__changed" data-testid="shoots-export-changed">
              {t('shoots.export.changed', { count: changed })}
            </span>
          </>
        )}
      </p>
      <ContactSheet shoot={shoot} live={live !== null} wide={wide} />
      <div className="shoots-summary__actions">
        <button type="button" title={t('cullStudio.card.forgetHint')} onClick={() => void onForget(shoot)} data-testid="shoots-forget">
          {t('cullStudio.card.forget')}
        </button>
        <button
          type="button"
          disabled={missing}
          onClick={() => void invoke('cull_reveal_recent', { key: shoot.key }).catch(() => undefined)}
        >
          {t('cullStudio.card.reveal')}
        </button>
        <button type="button" className="cull-danger" onClick={() => void onDelete(shoot)} data-testid="shoots-delete">
          {t('cullStudio.card.delete')}
        </button>
      </div>
    </section>
  );
}

function galleryState(gallery: ShootGallery, t: TranslateFn): string {
  return gallery.phase === 'open'
    ? t('shoots.gallery.state', { date: formatDay(gallery.expiresAt, false) })
    : t(`gallery.phase.${gallery.phase}`);
}

/** The newest gallery sent from the shoot: its state, the client's answer and the way to it. */
function GalleryBox({ gallery }: { gallery: ShootGallery | null }) {
  const t = useT();
  if (gallery === null) {
    return (
      <p className="shoots-box" data-testid="shoots-gallery-box">
        {t('shoots.gallery.notSent')}
      </p>
    );
  }
  return (
    <div className="shoots-box" data-testid="shoots-gallery-box" data-phase={gallery.phase}>
      <span>{galleryState(gallery, t)}</span>
      {' · '}
      <span data-testid="shoots-gallery-answer">
        {gallery.answer === null
          ? t('gallery.result.noSelection')
          : t('shoots.gallery.answer', { count: gallery.answer.selected, notes: gallery.answer.withNote })}
      </span>{' '}
      <Button small data-testid="shoots-gallery-show" onClick={() => appActions().openGalleries(gallery.id)}>
        {t('shoots.gallery.show')}
      </Button>
    </div>
  );
}

function ContactSheet({ shoot, live, wide }: { shoot: CullRecentSession; live: boolean; wide: boolean }) {
  const session = useCullStudioStore((s) => s.session);
  if (live && session) {
    const items = cullModel(useCullStudioStore.getState()).items.slice(0, wide ? 36 : 8);
    return (
      <div className="shoots-sheet" style={{ gridTemplateColumns: `repeat(${wide ? 6 : 4}, 1fr)` }}>
        {items.map((item) => {
          const level = itemLevel(item);
          return (
            <span key={item.id} className="shoots-sheet__cell">
              <img src={pictureUrl(session.generation, 'thumb', item.entry.index)} alt="" loading="lazy" />
              {(level === 'keep' || level === 'reject') && <span className={`cull-dot cull-dot--${level}`} />}
            </span>
          );
        })}
      </div>
    );
  }
  return shoot.cover ? <img className={`shoots-sheet__cover${shoot.available ? '' : ' is-missing'}`} src={shoot.cover} alt="" /> : null;
}

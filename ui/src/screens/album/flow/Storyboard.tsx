// The storyboard: every spread as a card under its chapter, at a card size the photographer
// picks. Cards are dragged to reorder spreads (Cmd or Ctrl to swap), chapters are renamed,
// moved, split, added, deleted and rebuilt from their headings. Only the rows on screen are
// drawn, so a long album scrolls as smoothly as a short one.
import { SpreadNotesBadge } from '../clientNotes/ClientNotes';
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { gridSlotImages, spreadLockState, spreadSurface, type Album, type Spread } from '../../../engine/album';
import { makeHero, SPREAD_PHOTO_LIMIT } from '../../../engine/layout';
import { useT } from '../../../i18n';
import { currentSpreadRule } from '../../../state/album/spreadRule';
import { openReflow, regenerateChapter, useAutoFlow } from '../../../state/album/autoFlowStore';
import { hasOpening, toggleChapterOpening, type OpeningContext } from './chapterOpening';
import { useCulling } from '../../../state/library/cullingStore';
import { showNotice, useAlbumDocument } from '../../../state/album/documentStore';
import { addPhotosToSpread, reportAddedPhotos } from '../../../state/album/addPhotos';
import { HERO_REFUSAL_KEYS, makeHeroOfFrame, mirrorActiveSpread } from '../../../state/album/layerOperations';
import { LIBRARY_PHOTOS_DRAG_TYPE, parseDroppedPhotos, photoAnalysis } from '../../../state/album/photoSource';
import { report } from '../inspector/controls';
import { librarySettings, usePhotoLibrary } from '../../../state/library/libraryStore';
import { commitPhotoMove, movePhotoToSpread, removePhotoFromSpread, swapPhotosAcrossSpreads } from './photoMoves';
import { addSpread, deleteSpread, removeEmptyLastSpread, setActiveSpreadLocked } from '../../../state/album/editPath';
import { goToCover, goToSpread } from '../../../state/album/navigation';
import {
  addChapterAt,
  boundarySteps,
  canAddChapterAt,
  CHAPTER_LABELS,
  commitChapterEdit,
  deleteChapter,
  moveChapterBoundary,
  renameChapter,
  splitChapter,
} from './chapterOperations';
import {
  boardRows,
  CARD_SIZE,
  closeStoryboard,
  dropCard,
  occurrenceNumbers,
  setCardSize,
  spreadGroups,
  useStoryboard,
  visibleRows,
  type SpreadGroup,
} from './storyboardStore';
import { Button } from '../../../components/actions/Button';
import { RangeInput } from '../../../components/fields/RangeInput';

const SPREAD_TYPE = 'application/x-corvane-spread';
const SCROLL_BAND_PX = 200;
const PHOTO_TYPE = 'application/x-corvane-spread-photo';
const album = () => useAlbumDocument.getState().album;

/** Runs a chapter edit on the current album as one undo step. */
/** What an opening spread is made from: the rule, the library's photos and marks, the auto-flow's smart-crop choice. */
function openingContext(): OpeningContext {
  const flow = useAutoFlow.getState();
  return {
    rule: currentSpreadRule(),
    marks: useCulling.getState().entries,
    photos: new Map(usePhotoLibrary.getState().assets.map((p) => [p.id, p])),
    smartCrop: flow.settings.useSmartCrop !== false,
  };
}

function chapterEdit(edit: (a: Album) => Album, label: string): void {
  const before = album();
  commitChapterEdit(before, edit(before), label);
}

/** What a drop on spread `index` would do, as a catalog key; `source` is the dragged card's or photo's spread. */
function dropHint(a: Album, index: number, kind: 'spread' | 'photo' | 'library', cmd: boolean, source: string | null): string | null {
  const spread = a.spreads[index];
  if (!spread) return null;
  if (kind === 'spread') {
    if (source === spread.id) return null;
    const other = a.spreads.find((s) => s.id === source);
    if (spreadLockState(spread) !== null || (other && spreadLockState(other) !== null)) return 'storyboard.drop.locked';
    return cmd ? 'storyboard.drop.swapSpreads' : 'storyboard.drop.insert';
  }
  if (spreadLockState(spread) !== null) return 'storyboard.drop.locked';
  if (kind === 'photo' && source === spread.id) return null;
  if (gridSlotImages(spread).length >= SPREAD_PHOTO_LIMIT) return 'storyboard.drop.full';
  if (kind === 'library') return 'storyboard.drop.add';
  return cmd ? 'storyboard.drop.swapPhoto' : 'storyboard.drop.move';
}

type Menu = { x: number; y: number; index: number; elementId?: string } | { x: number; y: number; chapterId: string } | null;
export type BoardMenuRequest = NonNullable<Menu>;

export function Storyboard() {
  const t = useT();
  const doc = useAlbumDocument((s) => s.album);
  const active = useAlbumDocument((s) => s.activeSpreadIndex);
  const size = useStoryboard((s) => s.cardSize);
  const library = usePhotoLibrary((s) => s.assets);
  const scroller = useRef<HTMLDivElement>(null);
  // The scroll position in bands: the board draws again only when a band is crossed.
  const [view, setView] = useState({ band: 0, height: 800, width: 1200 });
  const [menu, setMenu] = useState<Menu>(null);
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [dropAt, setDropAt] = useState<number | null>(null);
  const [hint, setHint] = useState<string | null>(null);
  // The spread a drag started from (read while dragging, when the payload is not readable).
  const dragSource = useRef<string | null>(null);
  const [picked, setPicked] = useState<{ spreadId: string; elementId: string } | null>(null);
  const reviewing = useAutoFlow((s) => (s.reviewEmptySpreads ? s.emptySpreadNotice : null));
  const reviewed = useMemo(() => new Set(reviewing?.indices ?? []), [reviewing]);

  useLayoutEffect(() => {
    const node = scroller.current;
    if (!node) return;
    let band = Math.floor(node.scrollTop / SCROLL_BAND_PX);
    const measure = () => {
      band = Math.floor(node.scrollTop / SCROLL_BAND_PX);
      setView({ band, height: node.clientHeight, width: node.clientWidth });
    };
    measure();
    // A plain passive listener: a scroll within the band costs no React work at all.
    const onScroll = () => {
      const next = Math.floor(node.scrollTop / SCROLL_BAND_PX);
      if (next === band) return;
      band = next;
      setView((v) => ({ ...v, band: next }));
    };
    node.addEventListener('scroll', onScroll, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(node);
    return () => {
      node.removeEventListener('scroll', onScroll);
      observer?.disconnect();
    };
  }, []);

  const thumbs = useMemo(() => new Map(library.map((p) => [p.id, p.thumbUrl])), [library]);
  const page = doc.settings.pageDimensions;
  const aspect = page.heightMm / Math.max(1, 2 * page.widthMm);
  const groups = useMemo(() => spreadGroups(doc), [doc]);
  const { rows, height } = useMemo(() => boardRows(groups, view.width, size, aspect), [groups, view.width, size, aspect]);
  const shown = visibleRows(rows, view.band * SCROLL_BAND_PX, view.height + SCROLL_BAND_PX);
  const placed = useMemo(() => new Set(doc.spreads.flatMap((s) => gridSlotImages(s).map((e) => e.photoId ?? '')).filter(Boolean)), [doc]);
  const unused = library.filter((p) => !placed.has(p.id)).length;
  const chapterCount = doc.chapters?.length ?? 0;
  const canAdd = canAddChapterAt(doc, active);

  // Stable handlers, so that a card draws again only when its own spread or state changes.
  const drag = useMemo(
    () => ({
      onDragStart: (event: DragEvent, index: number) => {
        dragSource.current = album().spreads[index]?.id ?? null;
        event.dataTransfer.setData(SPREAD_TYPE, String(index));
        event.dataTransfer.effectAllowed = 'move';
        setDragFrom(index);
      },
      onDragOver: (event: DragEvent, index: number) => {
        const types = event.dataTransfer.types;
        if (!types.includes(SPREAD_TYPE) && !types.includes(PHOTO_TYPE) && !types.includes(LIBRARY_PHOTOS_DRAG_TYPE)) return;
        event.preventDefault();
        setDropAt(index);
        setHint(
          dropHint(
            album(),
            index,
            types.includes(SPREAD_TYPE) ? 'spread' : types.includes(PHOTO_TYPE) ? 'photo' : 'library',
            event.metaKey || event.ctrlKey,
            dragSource.current,
          ),
        );
      },
      onDrop: (event: DragEvent, to: number, onPhotoElementId?: string) => {
        event.preventDefault();
        event.stopPropagation();
        setDragFrom(null);
        setDropAt(null);
        setHint(null);
        dragSource.current = null;
        const swap = event.metaKey || event.ctrlKey;
        const library = parseDroppedPhotos(event.dataTransfer.getData(LIBRARY_PHOTOS_DRAG_TYPE));
        if (library.ids.length > 0) {
          reportAddedPhotos(addPhotosToSpread(library.ids, to, library.records));
          return;
        }
        const photo = event.dataTransfer.getData(PHOTO_TYPE);
        if (photo) {
          const from = JSON.parse(photo) as { spreadId: string; elementId: string };
          const target = album().spreads[to];
          if (!target) return;
          if (swap && onPhotoElementId) {
            commitPhotoMove(
              (a) => swapPhotosAcrossSpreads(a, from.spreadId, from.elementId, target.id, onPhotoElementId),
              'ws.history.swapPhotosAcrossSpreads',
            );
          } else if (swap) showNotice({ kind: 'info', key: 'storyboard.move.chooseSwap' });
          else commitPhotoMove((a) => movePhotoToSpread(a, from.spreadId, from.elementId, target.id), 'ws.history.movePhotoToSpread');
          return;
        }
        const from = Number(event.dataTransfer.getData(SPREAD_TYPE));
        if (event.dataTransfer.getData(SPREAD_TYPE) !== '' && Number.isInteger(from)) dropCard(album(), from, to, swap);
      },
      onPhotoDragStart: (event: DragEvent, spreadId: string, elementId: string) => {
        event.stopPropagation();
        dragSource.current = spreadId;
        event.dataTransfer.setData(PHOTO_TYPE, JSON.stringify({ spreadId, elementId }));
        event.dataTransfer.effectAllowed = 'move';
      },
      onPhotoSelect: (spreadId: string, elementId: string) => setPicked({ spreadId, elementId }),
      onDragEnd: () => {
        setDragFrom(null);
        setDropAt(null);
        setHint(null);
        dragSource.current = null;
      },
    }),
    [],
  );
  const onCardMenu = useCallback((x: number, y: number, index: number, elementId?: string) => setMenu({ x, y, index, elementId }), []);

  return (
    <div
      className="storyboard"
      data-testid="storyboard"
      role="region"
      aria-label={t('storyboard.title')}
      tabIndex={-1}
      onKeyDown={(e) => {
        if (!picked || (e.key !== 'Delete' && e.key !== 'Backspace') || e.metaKey || e.ctrlKey || e.altKey || e.shiftKey) return;
        if ((e.target as HTMLElement).tagName === 'INPUT') return;
        e.preventDefault();
        e.stopPropagation();
        commitPhotoMove((a) => removePhotoFromSpread(a, picked.spreadId, picked.elementId), 'ws.history.removePhotoFromSpread');
        setPicked(null);
      }}
    >
      <header className="storyboard__header">
        <span className="storyboard__title">{t('storyboard.title')}</span>
        <span className="storyboard__facts" data-testid="storyboard-facts">
          {[
            t('storyboard.spreadCount', { count: doc.spreads.length }),
            ...(chapterCount ? [t('storyboard.chapterCount', { count: chapterCount })] : []),
            t('storyboard.placedCount', { count: placed.size }),
          ].join(' · ')}
          {' · '}
          <button
            type="button"
            className="storyboard__link"
            data-testid="storyboard-unused"
            disabled={unused === 0}
            title={t('storyboard.unusedTip', { count: unused })}
            onClick={() => {
              librarySettings.setUsageFilter('unused');
              closeStoryboard();
            }}
          >
            {t('storyboard.unusedCount', { count: unused })}
          </button>
          {dragFrom !== null && ` · ${t('storyboard.dragHint')}`}
          {hint && (
            <span className="storyboard__drop-hint" data-testid="storyboard-drop-hint">
              {` · ${t(hint)}`}
            </span>
          )}
        </span>
        <label className="flow-row">
          <span>{t('storyboard.cardSize')}</span>
          <RangeInput
            data-testid="storyboard-card-size"
            min={CARD_SIZE.min}
            max={CARD_SIZE.max}
            step={CARD_SIZE.step}
            value={size}
            onValue={setCardSize}
          />
          <span>{t('storyboard.cardSizeValue', { size })}</span>
        </label>
        <Button
          data-testid="storyboard-add-chapter"
          disabled={!canAdd}
          title={canAdd ? undefined : t('storyboard.addChapterTaken')}
          onClick={() =>
            chapterEdit(
              (a) => addChapterAt(a, useAlbumDocument.getState().activeSpreadIndex, t('storyboard.chapter.newTitle')),
              CHAPTER_LABELS.add,
            )
          }
        >
          {t('storyboard.addChapter')}
        </Button>
        <Button data-testid="storyboard-back" onClick={closeStoryboard}>
          {t('storyboard.back')}
        </Button>
      </header>
      {chapterCount === 0 && <p className="flow-hint storyboard__hint">{t('autoflow.chapters.none')}</p>}
      <div className="storyboard__cover">
        <Button
          data-testid="storyboard-cover"
          onClick={() => {
            goToCover();
            closeStoryboard();
          }}
        >
          <span>{t('cover.nav.title')}</span>
          <span className="storyboard__cover-mode" data-testid="storyboard-cover-mode">
            {doc.cover ? t(`cover.mode.${(doc.cover as { mode: string }).mode}`) : t('cover.nav.add')}
          </span>
        </Button>
      </div>
      <div className="storyboard__scroller" ref={scroller} data-testid="storyboard-scroller" onClick={() => setMenu(null)}>
        <div style={{ height, position: 'relative' }}>
          {shown.map((row) =>
            row.kind === 'group' ? (
              <GroupHeading
                key={`g-${row.group.chapterId ?? 'lead'}-${row.group.title}`}
                group={row.group}
                top={row.top}
                onMenu={(x, y, chapterId) => setMenu({ x, y, chapterId })}
              />
            ) : (
              <div key={`r-${row.indices[0]}`} className="storyboard__row" style={{ top: row.top, height: row.height }}>
                {row.indices.map((index) => (
                  <SpreadCard
                    key={doc.spreads[index].id}
                    spread={doc.spreads[index]}
                    index={index}
                    size={size}
                    aspect={aspect}
                    active={index === active}
                    dropTarget={dropAt === index && dragFrom !== null && dragFrom !== index}
                    emptyReview={reviewed.has(index) && gridSlotImages(doc.spreads[index]).length === 0}
                    thumbs={thumbs}
                    drag={drag}
                    picked={picked?.spreadId === doc.spreads[index].id ? picked.elementId : null}
                    onMenu={onCardMenu}
                  />
                ))}
              </div>
            ),
          )}
        </div>
      </div>
      <EndControls album={doc} />
      {menu && <BoardMenu menu={menu} onClose={() => setMenu(null)} />}
    </div>
  );
}

/** After the last card: add a spread, and remove the last one while it is empty. */
function EndControls({ album }: { album: Album }) {
  const t = useT();
  const rule = currentSpreadRule();
  const count = album.spreads.length;
  const last = album.spreads[count - 1];
  const atMax = count >= rule.max;
  const lastLocked = !!last && spreadLockState(last) !== null;
  const atMin = count <= rule.min;
  const removeTip = lastLocked ? t('spread.notice.locked') : atMin ? t('spread.notice.min', { count: rule.min, min: rule.min }) : undefined;
  return (
    <div className="storyboard__end" data-testid="storyboard-end">
      <Button
        data-testid="storyboard-add-spread"
        data-tip={atMax ? t('spread.notice.max', { max: rule.max }) : t('spread.add')}
        onClick={() => void addSpread(rule)}
      >
        {t('spread.add')}
      </Button>
      <span className="storyboard__count" data-testid="storyboard-spread-count">
        {t('spread.countOf', { count, max: rule.max })}
      </span>
      {last && last.elements.length === 0 && (
        <Button
          data-testid="storyboard-remove-empty"
          disabled={lastLocked || atMin}
          data-tip={removeTip}
          onClick={() => void removeEmptyLastSpread(rule)}
        >
          {t('spread.removeEmpty')}
        </Button>
      )}
    </div>
  );
}

function GroupHeading({
  group,
  top,
  onMenu,
}: {
  group: SpreadGroup;
  top: number;
  onMenu: (x: number, y: number, chapterId: string) => void;
}) {
  const t = useT();
  const [title, setTitle] = useState(group.title);
  const id = group.chapterId;
  if (id === null) {
    return (
      <div className="storyboard__group" style={{ top, height: 34 }}>
        {t('storyboard.leadGroup')}
      </div>
    );
  }
  const commit = () => chapterEdit((a) => renameChapter(a, id, title), CHAPTER_LABELS.rename);
  return (
    <div className="storyboard__group" style={{ top, height: 34 }} data-testid="storyboard-chapter" data-chapter-id={id}>
      <input
        aria-label={t('storyboard.chapter.name')}
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
          if (e.key === 'Escape') setTitle(group.title);
        }}
      />
      <span className="flow-hint">{t('storyboard.spreadCount', { count: group.end - group.start })}</span>
      <Button
        data-testid="storyboard-chapter-menu"
        aria-label={t('storyboard.chapter.menu')}
        onClick={(e) => {
          e.stopPropagation();
          onMenu(e.clientX, e.clientY, id);
        }}
      >
        ⋯
      </Button>
    </div>
  );
}

interface CardProps {
  spread: Spread;
  index: number;
  size: number;
  aspect: number;
  active: boolean;
  dropTarget: boolean;
  /** Left empty by the last auto-flow while its empty-spreads review is open. */
  emptyReview?: boolean;
  thumbs: ReadonlyMap<string, string>;
  picked: string | null;
  drag: {
    onDragStart: (event: DragEvent, index: number) => void;
    onDragOver: (event: DragEvent, index: number) => void;
    onDrop: (event: DragEvent, index: number, onPhotoElementId?: string) => void;
    onPhotoDragStart: (event: DragEvent, spreadId: string, elementId: string) => void;
    onPhotoSelect: (spreadId: string, elementId: string) => void;
    onDragEnd: () => void;
  };
  onMenu: (x: number, y: number, index: number, elementId?: string) => void;
}

const SpreadCard = memo(function SpreadCard({
  spread,
  index,
  size,
  aspect,
  active,
  dropTarget,
  emptyReview,
  thumbs,
  drag,
  picked,
  onMenu,
}: CardProps) {
  const t = useT();
  const trim = spreadSurface(spread).trimRectMm;
  const images = gridSlotImages(spread).filter((e) => typeof e.photoId === 'string' && e.photoId !== '');
  const numbers = occurrenceNumbers(images.map((e) => e.photoId as string));
  const locked = spreadLockState(spread) !== null;
  const width = size - 18;
  const background = spread.background?.colorHex;
  return (
    <div
      className={`storyboard-card${active ? ' storyboard-card--active' : ''}${dropTarget ? ' storyboard-card--drop' : ''}${emptyReview ? ' storyboard-card--empty' : ''}`}
      data-empty-review={emptyReview ? 'true' : undefined}
      style={{ width: size }}
      data-testid="storyboard-card"
      data-spread-id={spread.id}
      data-index={index}
      draggable={!locked}
      title={t('storyboard.card.pages', { left: spread.leftPage?.pageNumber ?? '', right: spread.rightPage?.pageNumber ?? '' })}
      onDragStart={(e) => drag.onDragStart(e, index)}
      onDragOver={(e) => drag.onDragOver(e, index)}
      onDrop={(e) => drag.onDrop(e, index)}
      onDragEnd={drag.onDragEnd}
      onClick={() => goToSpread(index)}
      onDoubleClick={() => {
        goToSpread(index);
        closeStoryboard();
      }}
      onContextMenu={(e: ReactMouseEvent) => {
        e.preventDefault();
        onMenu(e.clientX, e.clientY, index);
      }}
    >
      <div className="storyboard-card__preview" style={{ width, height: Math.round(width * aspect), background: background ?? '#fff' }}>
        {images.map((e, n) => (
          <div
            key={e.id}
            className={`storyboard-card__photo${picked === e.id ? ' storyboard-card__photo--picked' : ''}`}
            data-testid="storyboard-photo"
            data-element-id={e.id}
            data-photo-id={e.photoId as string}
            draggable={!locked}
            onDragStart={(event) => drag.onPhotoDragStart(event, spread.id, e.id)}
            onDrop={(event) => drag.onDrop(event, index, e.id)}
            onClick={(event) => {
              event.stopPropagation();
              drag.onPhotoSelect(spread.id, e.id);
            }}
            onContextMenu={(event) => {
              event.preventDefault();
              event.stopPropagation();
              onMenu(event.clientX, event.clientY, index, e.id);
            }}
            style={{
              left: `${((e.xMm - trim.xMm) / trim.widthMm) * 100}%`,
              top: `${((e.yMm - trim.yMm) / trim.heightMm) * 100}%`,
              width: `${(e.widthMm / trim.widthMm) * 100}%`,
              height: `${(e.heightMm / trim.heightMm) * 100}%`,
              backgroundImage: thumbs.get(e.photoId as string) ? `url("${thumbs.get(e.photoId as string)}")` : undefined,
            }}
          >
            {numbers[n] > 1 && (
              <span className="storyboard-card__occurrence" data-testid="storyboard-occurrence">
                {t('storyboard.card.occurrence', { number: numbers[n] })}
              </span>
            )}
          </div>
        ))}
      </div>
      <div className="storyboard-card__meta">
        <span>{t('storyboard.card.title', { number: index + 1 })}</span>
        <SpreadNotesBadge spreadId={spread.id} />
        <span>{locked ? t('storyboard.card.locked') : t('autoflow.photoCount', { count: images.length })}</span>
      </div>
    </div>
  );
});

/** The context menu of a card (also the spread strip's) or of a chapter heading. */
export function BoardMenu({ menu, onClose }: { menu: NonNullable<Menu>; onClose: () => void }) {
  const t = useT();
  const doc = useAlbumDocument((s) => s.album);
  const run = (action: () => void) => () => {
    onClose();
    action();
  };
  if ('chapterId' in menu) {
    const id = menu.chapterId;
    const steps = boundarySteps(doc, id);
    return (
      <div className="storyboard__menu" role="menu" style={{ left: menu.x, top: menu.y }} data-testid="storyboard-chapter-actions">
        <button
          type="button"
          role="menuitem"
          disabled={!steps.back}
          onClick={run(() => chapterEdit((a) => moveChapterBoundary(a, id, -1), CHAPTER_LABELS.move))}
        >
          {t('storyboard.chapter.startEarlier')}
        </button>
        <button
          type="button"
          role="menuitem"
          disabled={!steps.forward}
          onClick={run(() => chapterEdit((a) => moveChapterBoundary(a, id, 1), CHAPTER_LABELS.move))}
        >
          {t('storyboard.chapter.startLater')}
        </button>
        <button
          type="button"
          role="menuitem"
          data-testid="storyboard-chapter-split"
          onClick={run(() => chapterEdit((a) => splitChapter(a, id, t('storyboard.chapter.newTitle')), CHAPTER_LABELS.add))}
        >
          {t('storyboard.chapter.split')}
        </button>
        <button
          type="button"
          role="menuitem"
          data-testid="storyboard-chapter-opening"
          onClick={run(() => void toggleChapterOpening(id, openingContext()))}
        >
          {t(hasOpening(doc, id) ? 'storyboard.chapter.openingOff' : 'storyboard.chapter.openingOn')}
        </button>
        <button
          type="button"
          role="menuitem"
          onClick={run(() => {
            void regenerateChapter(id, { spreadRule: currentSpreadRule() }).then((outcome) => {
              if (!outcome.ok && !('cancelled' in outcome)) showNotice({ kind: 'error', key: 'storyboard.notice.rebuildFailed' });
            });
          })}
        >
          {t('storyboard.chapter.rebuild')}
        </button>
        <button
          type="button"
          role="menuitem"
          data-testid="storyboard-chapter-delete"
          onClick={run(() => chapterEdit((a) => deleteChapter(a, id), CHAPTER_LABELS.remove))}
        >
          {t('storyboard.chapter.delete')}
        </button>
      </div>
    );
  }
  const spread = doc.spreads[menu.index];
  if (!spread) return null;
  const locked = spread.locked === true;
  const index = menu.index;
  const elementId = menu.elementId;
  const hero = elementId ? makeHero(doc, index, elementId, true, photoAnalysis) : null;
  const heroRefusal = hero && 'refusal' in hero ? hero.refusal : null;
  return (
    <div className="storyboard__menu" role="menu" style={{ left: menu.x, top: menu.y }} data-testid="storyboard-card-menu">
      <strong className="flow-hint">{t('storyboard.card.title', { number: index + 1 })}</strong>
      <button type="button" role="menuitem" onClick={run(() => (goToSpread(index), closeStoryboard()))}>
        {t('storyboard.menu.open')}
      </button>
      <button
        type="button"
        role="menuitem"
        data-testid="storyboard-menu-lock"
        onClick={run(() => {
          goToSpread(index);
          setActiveSpreadLocked(!locked);
        })}
      >
        {locked ? t('storyboard.menu.unlock') : t('storyboard.menu.lock')}
      </button>
      <button
        type="button"
        role="menuitem"
        onClick={run(() => {
          goToSpread(index);
          report(mirrorActiveSpread());
        })}
      >
        {t('storyboard.menu.mirror')}
      </button>
      {elementId && (
        <button
          type="button"
          role="menuitem"
          disabled={heroRefusal !== null}
          title={heroRefusal ? t(HERO_REFUSAL_KEYS[heroRefusal]) : undefined}
          onClick={run(() => {
            goToSpread(index);
            report(makeHeroOfFrame(elementId));
          })}
        >
          {t('album.hero.action')}
        </button>
      )}
      <button
        type="button"
        role="menuitem"
        data-testid="storyboard-menu-reflow"
        title={t('storyboard.menu.reflowHint')}
        onClick={run(() => openReflow(index))}
      >
        {t('storyboard.menu.reflow')}
      </button>
      <button
        type="button"
        role="menuitem"
        disabled={spreadLockState(spread) !== null}
        onClick={run(() => void deleteSpread(index, currentSpreadRule()))}
      >
        {t('storyboard.menu.delete')}
      </button>
    </div>
  );
}

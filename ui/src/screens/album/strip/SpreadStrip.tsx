// The spread strip under the canvas: the album summary, Storyboard and 3D Preview, then the
// cover tile and the spread thumbnails grouped by chapter; a thumbnail is a tab that makes
// its spread active. The wheel and a drag scroll the row sideways.
import { SpreadNotesBadge } from '../clientNotes/ClientNotes';
import { ChevronLeft, ChevronRight, Lock, Plus } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type PointerEvent, type WheelEvent } from 'react';
import { actionManager, useActionAvailable } from '../../../commands/actionManager';
import { actionChordText } from '../../../commands/actions';
import { isImage, type Album, type CoverSpec } from '../../../engine/album';
import { tkey, useT } from '../../../i18n';
import { useBookPreviewStore } from '../../../state/studio/studioStore';
import { useWindowWidth } from '../../../components/layout/useWindowWidth';
import { currentSpreadRule } from '../../../state/album/spreadRule';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { addSpread } from '../../../state/album/editPath';
import { FramePreview, spreadFrames } from '../../../components/preview/FramePreview';
import { BoardMenu, type BoardMenuRequest } from '../flow/Storyboard';
import { spreadGroups } from '../flow/storyboardStore';
import { goToCover, goToSpread } from '../../../state/album/navigation';
import { secondRowStart, stripMetrics, thumbHeight } from './bookModel';
import './strip.css';
import { Button } from '../../../components/actions/Button';

const COVER_MODE_KEYS: Record<string, string> = {
  wrap: tkey('strip.coverMode.wrap'),
  front_panel: tkey('strip.coverMode.frontPanel'),
  window: tkey('strip.coverMode.window'),
};

/** Distinct photos placed on the spreads and the cover. */
function placedPhotoCount(album: Album): number {
  const ids = new Set<string>();
  const cover = album.cover as CoverSpec | null;
  for (const e of [...album.spreads.flatMap((s) => s.elements), ...(cover?.elements ?? [])])
    if (isImage(e) && typeof e.photoId === 'string' && e.photoId) ids.add(e.photoId);
  return ids.size;
}

export function SpreadStrip() {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const activeIndex = useAlbumDocument((s) => s.activeSpreadIndex);
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const windowWidth = useWindowWidth();
  const storyboard = useActionAvailable('view.storyboard');
  const scroller = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; left: number; moved: boolean } | null>(null);
  const [stripWidth, setStripWidth] = useState<number | null>(null);
  const [edges, setEdges] = useState({ overflow: false, atStart: true, atEnd: true });
  const measure = () => {
    const node = scroller.current;
    if (!node) return;
    const next = {
      overflow: node.scrollWidth > node.clientWidth + 1,
      atStart: node.scrollLeft <= 0,
      atEnd: node.scrollLeft + node.clientWidth >= node.scrollWidth - 1,
    };
    setEdges((e) => (e.overflow === next.overflow && e.atStart === next.atStart && e.atEnd === next.atEnd ? e : next));
  };
  useEffect(() => {
    const node = scroller.current;
    if (!node || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      setStripWidth(node.clientWidth);
      measure();
    });
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  const [menu, setMenu] = useState<BoardMenuRequest | null>(null);
  useEffect(() => {
    if (!menu) return;
    const outside = (event: Event) => {
      if (!(event.target instanceof Element && event.target.closest('.storyboard__menu'))) setMenu(null);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setMenu(null);
    };
    window.addEventListener('pointerdown', outside, true);
    window.addEventListener('keydown', escape, true);
    return () => {
      window.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('keydown', escape, true);
    };
  }, [menu]);
  const page = (direction: 1 | -1) =>
    scroller.current?.scrollBy?.({ left: direction * 0.8 * scroller.current.clientWidth, behavior: 'smooth' });
  const metrics = stripMetrics(windowWidth);
  const height = thumbHeight(metrics.thumbWidth, album.spreads[0]?.geometryMm.spreadTrimRectMm ?? null);
  const groups = useMemo(() => spreadGroups(album), [album]);
  const split = secondRowStart(
    windowWidth,
    stripWidth ?? windowWidth,
    album.spreads.length,
    album.chapters?.length ?? 0,
    (groups[groups.length - 1]?.end ?? 0) - 1,
  );
  const photos = useMemo(() => placedPhotoCount(album), [album]);
  const cover = album.cover as CoverSpec | null;
  useEffect(() => {
    scroller.current?.querySelector('[aria-selected="true"]')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [activeIndex, onCover]);
  const onWheel = (event: WheelEvent) => {
    if (Math.abs(event.deltaY) > Math.abs(event.deltaX) && scroller.current) scroller.current.scrollLeft += event.deltaY;
  };
  const onPointerDown = (event: PointerEvent) => {
    if (event.button === 0 && scroller.current) drag.current = { x: event.clientX, left: scroller.current.scrollLeft, moved: false };
  };
  const onPointerMove = (event: PointerEvent) => {
    const d = drag.current;
    if (!d || !scroller.current || !(event.buttons & 1)) return;
    if (Math.abs(event.clientX - d.x) >= 4) d.moved = true;
    if (d.moved) scroller.current.scrollLeft = d.left - (event.clientX - d.x);
  };
  const swallowDragClick = (event: React.MouseEvent) => {
    if (drag.current?.moved) {
      event.stopPropagation();
      event.preventDefault();
    }
    drag.current = null;
  };
  const tile = (index: number) => {
    const spread = album.spreads[index];
    const pages = spread.rightPage
      ? t('strip.pagesOf', { left: spread.spreadNumber * 2 - 1, right: spread.spreadNumber * 2 })
      : t('strip.pageOf', { page: spread.spreadNumber * 2 - 1 });
    const active = !onCover && index === activeIndex;
    return (
      <button
        key={spread.id}
        type="button"
        role="tab"
        aria-selected={active}
        className={`strip-thumb${active ? ' strip-thumb--active' : ''}`}
        style={{ width: metrics.thumbWidth, marginRight: metrics.gap }}
        data-tip={t('strip.thumbTip', { number: spread.spreadNumber, pages })}
        data-testid="strip-thumb"
        onClick={() => goToSpread(index)}
        onContextMenu={(event) => {
          event.preventDefault();
          setMenu({ x: event.clientX, y: event.clientY, index });
        }}
      >
        <FramePreview
          geometry={spread.geometryMm}
          frames={spreadFrames(spread.elements)}
          width={metrics.thumbWidth - 4}
          background={String(album.settings.backgroundColor ?? '#ffffff')}
        />
        <span className="strip-thumb__number">
          {spread.spreadNumber}
          {spread.locked === true && <Lock size={9} aria-hidden />}
        </span>
        <SpreadNotesBadge spreadId={spread.id} />
      </button>
    );
  };
  const row = (from: number, to: number) =>
    groups
      .filter((g) => g.end > from && g.start <= to)
      .map((g) => (
        <div
          key={`${g.chapterId ?? 'lead'}-${from}`}
          className={`strip-group${activeIndex >= g.start && activeIndex < g.end && !onCover ? ' strip-group--active' : ''}`}
          style={{ marginRight: metrics.chapterGap }}
        >
          <span className="strip-group__title">{g.chapterId ? g.title : ''}</span>
          <div className="strip-group__tiles">
            {Array.from({ length: Math.min(g.end - 1, to) - Math.max(g.start, from) + 1 }, (_, k) => tile(Math.max(g.start, from) + k))}
          </div>
        </div>
      ));
  const last = album.spreads.length - 1;
  const rule = currentSpreadRule();
  const atMax = album.spreads.length >= rule.max;
  const chord = actionChordText('album.addSpread');
  const addLabel = atMax ? t('spread.notice.max', { max: rule.max }) : t('spread.add');
  // The "+" tile follows the last spread; at the limit it stays pressable and says why it refuses.
  const addTile = (
    <button
      type="button"
      className="strip-add"
      style={{ width: metrics.addTile }}
      aria-label={addLabel}
      data-tip={chord ? `${addLabel} (${chord})` : addLabel}
      data-testid="strip-add-spread"
      onClick={() => void addSpread(rule)}
    >
      <Plus size={16} aria-hidden />
    </button>
  );
  return (
    <div className="spread-strip" data-testid="spread-strip" style={{ ['--strip-thumb-height' as string]: `${height}px` }}>
      <div className="spread-strip__bar">
        <span className="spread-strip__summary" data-testid="strip-summary">
          {[
            t('storyboard.spreads', { count: album.spreads.length }),
            t('strip.pages', { count: Number(album.settings.pageCount ?? album.spreads.length * 2) }),
            t('storyboard.photos', { count: photos }),
          ].join(' · ')}
        </span>
        <Button
          small
          data-testid="strip-storyboard"
          disabled={!storyboard}
          data-tip={storyboard ? undefined : t('strip.storyboardUnavailable')}
          onClick={() => actionManager.run('view.storyboard', 'ui')}
        >
          {t('strip.storyboard')}
        </Button>
        {edges.overflow && (
          <>
            <button
              type="button"
              className="icon-button"
              aria-label={t('strip.back')}
              data-testid="strip-back"
              disabled={edges.atStart}
              onClick={() => page(-1)}
            >
              <ChevronLeft size={14} />
            </button>
            <button
              type="button"
              className="icon-button"
              aria-label={t('strip.forward')}
              data-testid="strip-forward"
              disabled={edges.atEnd}
              onClick={() => page(1)}
            >
              <ChevronRight size={14} />
            </button>
          </>
        )}
        <Button small data-testid="strip-book-preview" onClick={() => useBookPreviewStore.getState().setOpen(true)}>
          {t('strip.bookPreview')}
        </Button>
      </div>
      <div
        ref={scroller}
        className="spread-strip__rows"
        role="tablist"
        aria-label={t('strip.label')}
        onWheel={onWheel}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onClickCapture={swallowDragClick}
        onScroll={measure}
      >
        <div className="spread-strip__row">
          <div className="strip-group" style={{ marginRight: metrics.chapterGap }}>
            <span className="strip-group__title">{t('strip.cover')}</span>
            <button
              type="button"
              role="tab"
              aria-selected={onCover}
              className={`strip-thumb strip-thumb--cover${onCover ? ' strip-thumb--active' : ''}`}
              style={{ width: metrics.thumbWidth }}
              data-testid="strip-cover"
              onClick={goToCover}
            >
              <span>{cover ? t(COVER_MODE_KEYS[cover.mode] ?? COVER_MODE_KEYS.wrap) : t('strip.addCover')}</span>
              <SpreadNotesBadge spreadId="cover" />
            </button>
          </div>
          {row(0, split === null ? last : split - 1)}
          {split === null && addTile}
        </div>
        {split !== null && (
          <div className="spread-strip__row">
            {row(split, last)}
            {addTile}
          </div>
        )}
      </div>
      {menu && <BoardMenu menu={menu} onClose={() => setMenu(null)} />}
    </div>
  );
}

// The photo library pane of the album workspace: the toolbar (add folder, search, sort and
// the marks filters, series), the import progress with its stop button and summary, and a
// virtualised grid that renders only the rows in view (plus three on either side), so a
// library of tens of thousands of photos scrolls as lightly as a small one. Cards show the
// thumbnail address only, never the original. The grid has a marquee, a context menu per
// card, the culling keys, and opens the large preview and the info panel.
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
} from 'react';
import { Info, Layers, Plus, Star } from 'lucide-react';
import { useAction } from '../../commands/actionManager';
import { provideActions, provideCommands } from '../../state/world/appWorld';
import { useT } from '../../i18n';
import { chapterPhotoIds } from '../../engine/album';
import { useAlbumDocument } from '../../state/album/documentStore';
import { LIBRARY_PHOTOS_DRAG_TYPE } from '../../state/album/photoSource';
import { preferencesStore } from '../../state/settings/preferencesStore';
import { markForKey } from './cullingKeys';
import { culling, DEFAULT_FILTER, useCulling, type MarkEntry } from '../../state/library/cullingStore';
import { FilterMenu } from './FilterMenu';
import { addFolder, cancelScan } from '../../state/library/importFlow';
import { LibraryMoreMenu } from './LibraryMoreMenu';
import { AnalysisBadge } from './AnalysisControls';
import { ScanNotices, SkippedFilesDialog } from './ScanNotices';
import { actionTargets, addToAlbum, deleteFromLibrary, keyTargets, removeFromAlbum } from '../../state/library/libraryActions';
import { PhotoAssetsRepairBanner } from './PhotoAssetsRepairBanner';
import {
  clearSelection,
  librarySettings,
  restorePreviousSelection,
  selectAllVisible,
  selectPhoto,
  setSelection,
  usePhotoLibrary,
  type SortField,
} from '../../state/library/libraryStore';
import { PhotoContextMenu, type PhotoMenuRequest } from './PhotoContextMenu';
import { PhotoInfoPanel } from './PhotoInfoPanel';
import { PhotoLoupe } from './PhotoLoupe';
import type { LibraryPhoto } from '../../state/library/photos';
import { photoUsage } from '../../state/library/photoUsage';
import { findStacks, foldStacks, photoStacks, stackIndex, usePhotoStacks, type StackInfo } from '../../state/library/stacks';
import {
  activeFilterCount,
  cellPosition,
  cellsInRect,
  gridGeometry,
  renderedRows,
  visiblePhotos,
  type ContentRect,
} from '../../state/library/visiblePhotos';
import './library.css';
import { AddToSpreadButton } from './AddToSpreadButton';
import { Button } from '../../components/actions/Button';
import { IconButton } from '../../components/actions/IconButton';

/** The visible list before and after folding stacks, and the album's use of each photo. */
function useVisible(): { unfolded: LibraryPhoto[]; photos: LibraryPhoto[]; usage: Map<string, number>; chapterPhotos: Set<string> | null } {
  const assets = usePhotoLibrary((s) => s.assets);
  const searchQuery = usePhotoLibrary((s) => s.searchQuery);
  const orientationFilter = usePhotoLibrary((s) => s.orientationFilter);
  const formatFilter = usePhotoLibrary((s) => s.formatFilter);
  const usageFilter = usePhotoLibrary((s) => s.usageFilter);
  const sortField = usePhotoLibrary((s) => s.sortField);
  const sortOrder = usePhotoLibrary((s) => s.sortOrder);
  const marks = useCulling((s) => s.entries);
  const filter = useCulling((s) => s.filter);
  const album = useAlbumDocument((s) => s.album);
  const stacksOn = usePhotoStacks((s) => s.enabled);
  const expanded = usePhotoStacks((s) => s.expanded);
  const activeSpread = useAlbumDocument((s) => s.activeSpreadIndex);
  const usage = useMemo(() => photoUsage(album), [album]);
  const chapterPhotos = useMemo(() => chapterPhotoIds(album, activeSpread), [album, activeSpread]);
  const unfolded = useMemo(
    () =>
      visiblePhotos({
        library: { assets, searchQuery, orientationFilter, formatFilter, usageFilter, sortField, sortOrder },
        marks,
        filter,
        usage,
        chapterPhotos,
      }),
    [assets, searchQuery, orientationFilter, formatFilter, usageFilter, sortField, sortOrder, marks, filter, usage, chapterPhotos],
  );
  const index = useMemo(
    () => (stacksOn ? stackIndex(findStacks(unfolded, marks)) : new Map<string, StackInfo>()),
    [stacksOn, unfolded, marks],
  );
  useEffect(() => photoStacks.setStackIndex(index), [index]);
  const photos = useMemo(() => (stacksOn ? foldStacks(unfolded, index, expanded) : unfolded), [stacksOn, unfolded, index, expanded]);
  return { unfolded, photos, usage, chapterPhotos };
}

/** Puts library photos on a drag: the records the canvas reads, and the ids as text. */
function startPhotoDrag(event: DragEvent, photos: readonly LibraryPhoto[], image: HTMLImageElement | null): void {
  const records = photos.map((p) => ({ id: p.id, widthPx: p.widthPx, heightPx: p.heightPx, capturedAtIso: p.capturedAtIso }));
  event.dataTransfer.setData(LIBRARY_PHOTOS_DRAG_TYPE, JSON.stringify(records));
  const payload = photos.length === 1 ? { kind: 'photo', photoId: photos[0].id } : { kind: 'photos', photoIds: photos.map((p) => p.id) };
  event.dataTransfer.setData('text/plain', JSON.stringify(payload));
  event.dataTransfer.effectAllowed = 'copy';
  if (!image || typeof event.dataTransfer.setDragImage !== 'function') return;
  const ghost = document.createElement('img');
  ghost.src = image.currentSrc || image.src;
  Object.assign(ghost.style, {
    position: 'fixed',
    top: '-200px',
    left: '-200px',
    width: '96px',
    height: '96px',
    objectFit: 'cover',
    borderRadius: '6px',
    opacity: '0.9',
  });
  document.body.appendChild(ghost);
  event.dataTransfer.setDragImage(ghost, 48, 48);
  const remove = () => ghost.remove();
  window.setTimeout(remove, 5000);
  event.currentTarget.addEventListener('dragend', remove, { once: true });
}

interface CardProps {
  photo: LibraryPhoto;
  index: number;
  top: number;
  left: number;
  size: number;
  selected: boolean;
  inspected: boolean;
  mark: MarkEntry | undefined;
  used: number;
  stack: StackInfo | undefined;
  stackOpen: boolean;
  showFormat: boolean;
  onPick: (event: MouseEvent, id: string) => void;
  onOpen: (id: string) => void;
  onMenu: (event: MouseEvent, id: string) => void;
  onDragStart: (event: DragEvent, id: string, image: HTMLImageElement | null) => void;
  onInfo: (id: string) => void;
}

const Card = memo(function Card({
  photo,
  index,
  top,
  left,
  size,
  selected,
  inspected,
  mark,
  used,
  stack,
  stackOpen,
  showFormat,
  onPick,
  onOpen,
  onMenu,
  onDragStart,
  onInfo,
}: CardProps) {
  const t = useT();
  const image = useRef<HTMLImageElement>(null);
  const rejected = mark?.flag === 'reject';
  const closedStack = stack && !stackOpen && stack.heroId === photo.id;
  return (
    <div
      role="gridcell"
      aria-selected={selected}
      className={`photo-card${closedStack ? ' photo-card--stack' : ''}`}
      data-testid={`photo-card-${index}`}
      data-photo-id={photo.id}
      data-selected={selected ? 'true' : 'false'}
      style={{ top, left, width: size, height: size }}
      draggable
      onClick={(event) => onPick(event, photo.id)}
      onDoubleClick={() => onOpen(photo.id)}
      onContextMenu={(event) => onMenu(event, photo.id)}
      onDragStart={(event) => onDragStart(event, photo.id, image.current)}
      title={photo.fileName}
    >
      <img
        ref={image}
        className="photo-card__thumb"
        src={photo.thumbUrl}
        alt={photo.fileName}
        fetchPriority={index === 0 ? 'high' : 'auto'}
        decoding="async"
        draggable={false}
        style={{ opacity: photo.readPermissionPending ? 0.3 : rejected ? 0.4 : 1 }}
      />
      {photo.readPermissionPending && <span className="photo-card__overlay">{t('browser.grid.permissionPending')}</span>}
      {mark && (mark.rating > 0 || mark.flag !== 'none' || mark.colorLabel) && (
        <span className="photo-card__marks" data-testid={`photo-card-marks-${index}`}>
          {mark.flag !== 'none' && (
            <span className={`photo-card__flag photo-card__flag--${mark.flag}`}>{mark.flag === 'pick' ? '✓' : '✕'}</span>
          )}
          {mark.rating > 0 && (
            <span className="photo-card__stars" data-rating={mark.rating}>
              {mark.rating}
              <Star size={10} aria-hidden="true" />
            </span>
          )}
          {mark.colorLabel && <span className={`photo-card__label photo-card__label--${mark.colorLabel}`} data-label={mark.colorLabel} />}
        </span>
      )}
      {used > 0 && (
        <span className="photo-card__usage" data-testid={`photo-card-usage-${index}`} title={t('browser.grid.usageTitle', { count: used })}>
          {used}×
        </span>
      )}
      {stack && (
        <button
          type="button"
          className="photo-card__stack"
          data-testid={`photo-card-stack-${index}`}
          title={t(stackOpen ? 'culling.stack.collapse' : 'culling.stack.expand', { count: stack.count })}
          onClick={(event) => {
            event.stopPropagation();
            photoStacks.toggleExpanded(stack.stackId);
          }}
        >
          <Layers size={10} aria-hidden="true" />
          {stack.count}
        </button>
      )}
      {showFormat && <span className="photo-card__format">{photo.format.toUpperCase()}</span>}
      {selected && <span className={inspected ? 'photo-card__inspected' : 'photo-card__tick'} aria-hidden="true" />}
      <span className="photo-card__hover">
        <IconButton
          className="icon-button"
          data-testid={`photo-card-add-${index}`}
          label={t('browser.grid.addToAlbum')}

          onClick={(event) => {
            event.stopPropagation();
            addToAlbum([photo.id]);
          }}
        >
          <Plus size={12} aria-hidden="true" />
        </IconButton>
        <IconButton
          className="icon-button"
          data-testid={`photo-card-info-${index}`}
          label={t('culling.menu.photoInfo')}

          onClick={(event) => {
            event.stopPropagation();
            onInfo(photo.id);
          }}
        >
          <Info size={12} aria-hidden="true" />
        </IconButton>
      </span>
    </div>
  );
});

interface Marquee {
  startX: number;
  startY: number;
  x: number;
  y: number;
  mode: 'add' | 'replace';
  pointerId: number;
}

function VirtualGrid({
  photos,
  usage,
  onInfo,
}: {
  photos: LibraryPhoto[];
  usage: ReadonlyMap<string, number>;
  onInfo: (id: string) => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState({ width: 320, height: 680 });
  const [scrollTop, setScrollTop] = useState(0);
  const [menu, setMenu] = useState<PhotoMenuRequest | null>(null);
  const [marquee, setMarquee] = useState<Marquee | null>(null);
  const size = usePhotoLibrary((s) => s.thumbnailSizePx);
  const selectedIds = usePhotoLibrary((s) => s.selectedIds);
  const inspectedId = usePhotoLibrary((s) => s.activeInspectorId);
  const marks = useCulling((s) => s.entries);
  const stackOf = usePhotoStacks((s) => (s.enabled ? s.stackOf : null));
  const expanded = usePhotoStacks((s) => s.expanded);
  const selected = useMemo(() => new Set(selectedIds), [selectedIds]);
  const ids = useMemo(() => photos.map((p) => p.id), [photos]);
  const byId = useMemo(() => new Map(photos.map((p) => [p.id, p])), [photos]);
  const showFormat = useMemo(() => new Set(photos.map((p) => p.format)).size > 1, [photos]);

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setBox({ width: element.clientWidth || 320, height: element.clientHeight || 680 });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const geometry = gridGeometry(box.width, box.height, size, photos.length);

  const onPick = useCallback(
    (event: MouseEvent, id: string) => {
      ref.current?.focus();
      selectPhoto(id, event.shiftKey ? 'range' : event.metaKey || event.ctrlKey ? 'toggle' : 'single', ids);
    },
    [ids],
  );
  const onOpen = useCallback((id: string) => {
    selectPhoto(id, 'single', []);
    librarySettings.setLoupePhotoId(id);
  }, []);
  const onMenu = useCallback(
    (event: MouseEvent, id: string) => {
      event.preventDefault();
      setMenu({ x: event.clientX, y: event.clientY, photoId: id, targets: actionTargets(id, ids) });
    },
    [ids],
  );
  const onDragStart = useCallback(
    (event: DragEvent, id: string, image: HTMLImageElement | null) => {
      const { selectedIds: current } = usePhotoLibrary.getState();
      const dragged = current.includes(id) ? [...new Set(current)] : [id];
      startPhotoDrag(
        event,
        dragged.map((d) => byId.get(d) ?? usePhotoLibrary.getState().assets.find((p) => p.id === d)).filter((p): p is LibraryPhoto => !!p),
        image,
      );
    },
    [byId],
  );
  const closeMenu = useCallback(() => setMenu(null), []);

  const [firstRow, lastRow] = renderedRows(geometry, scrollTop, box.height);
  const cards = [];
  for (let i = firstRow * geometry.columns; i < Math.min(photos.length, lastRow * geometry.columns); i++) {
    const photo = photos[i];
    const { top, left } = cellPosition(geometry, i);
    const stack = stackOf?.get(photo.id);
    cards.push(
      <Card
        key={photo.id}
        photo={photo}
        index={i}
        top={top}
        left={left}
        size={geometry.cell}
        selected={selected.has(photo.id)}
        inspected={inspectedId === photo.id}
        mark={marks.get(photo.id)}
        used={usage.get(photo.id) ?? 0}
        stack={stack}
        stackOpen={!!stack && stack.stackId === expanded}
        showFormat={showFormat}
        onPick={onPick}
        onOpen={onOpen}
        onMenu={onMenu}
        onDragStart={onDragStart}
        onInfo={onInfo}
      />,
    );
  }

  const contentPoint = (event: PointerEvent) => {
    const rect = ref.current!.getBoundingClientRect();
    return { x: event.clientX - rect.left + ref.current!.scrollLeft, y: event.clientY - rect.top + ref.current!.scrollTop };
  };
  // The marquee lives in a ref too, so pointer events that arrive before a render see it.
  const marqueeRef = useRef<Marquee | null>(null);
  const drawMarquee = (next: Marquee | null) => {
    marqueeRef.current = next;
    setMarquee(next);
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const target = event.target as HTMLElement;
    if (target.closest('.photo-card, button, input, select, [role="menu"]')) return;
    const grid = ref.current!;
    const rect = grid.getBoundingClientRect();
    // A press on the scroll bar is not on the content.
    if (event.clientX - rect.left >= grid.clientWidth || event.clientY - rect.top >= grid.clientHeight) return;
    const { x, y } = contentPoint(event);
    grid.focus();
    try {
      grid.setPointerCapture?.(event.pointerId);
    } catch {
      // A pointer the page does not track cannot be captured; the marquee still follows it.
    }
    drawMarquee({
      startX: x,
      startY: y,
      x,
      y,
      mode: event.shiftKey || event.metaKey || event.ctrlKey ? 'add' : 'replace',
      pointerId: event.pointerId,
    });
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = marqueeRef.current;
    if (!current || event.pointerId !== current.pointerId) return;
    const { x, y } = contentPoint(event);
    drawMarquee({ ...current, x, y });
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const current = marqueeRef.current;
    if (!current || event.pointerId !== current.pointerId) return;
    const { x, y } = contentPoint(event);
    drawMarquee(null);
    const rect: ContentRect = { left: current.startX, top: current.startY, right: x, bottom: y };
    if (rect.left === rect.right || rect.top === rect.bottom) return;
    const hits = cellsInRect(geometry, photos.length, rect).map((i) => ids[i]);
    if (hits.length > 0 || current.mode === 'replace') setSelection(hits, current.mode);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const state = usePhotoLibrary.getState();
    const command = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    if (command && event.shiftKey && !event.altKey && (key === 'd' || event.code === 'KeyD')) {
      event.preventDefault();
      restorePreviousSelection();
      return;
    }
    if (command && !event.altKey && key === 'a') {
      event.preventDefault();
      selectAllVisible(ids);
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      clearSelection();
      return;
    }
    if (command || event.altKey) return;
    if (event.key === 'Delete' || event.key === 'Backspace') {
      event.preventDefault();
      const targets = keyTargets();
      if (event.shiftKey) void deleteFromLibrary(targets);
      else removeFromAlbum(targets);
      return;
    }
    if (event.key === ' ') {
      event.preventDefault();
      if (state.activeInspectorId) librarySettings.setLoupePhotoId(state.activeInspectorId);
      return;
    }
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -geometry.columns, ArrowDown: geometry.columns }[event.key];
    if (step !== undefined) {
      event.preventDefault();
      const at = ids.indexOf(state.activeInspectorId ?? '');
      const next = ids[Math.max(0, Math.min(ids.length - 1, at < 0 ? 0 : at + step))];
      if (next) {
        selectPhoto(next, event.shiftKey ? 'range' : 'single', ids);
        scrollIntoView(ids.indexOf(next));
      }
      return;
    }
    const targets = keyTargets();
    if (targets.length === 0) return;
    const change = markForKey(event, targets.map(culling.entry));
    if (!change) return;
    event.preventDefault();
    culling.apply(targets, change);
    if (event.shiftKey || event.getModifierState?.('CapsLock')) {
      const at = ids.indexOf(state.activeInspectorId ?? '');
      const next = ids[Math.min(ids.length - 1, at + 1)];
      if (next) selectPhoto(next, 'single', ids);
    }
  };

  const scrollIntoView = (index: number) => {
    const grid = ref.current;
    if (!grid || index < 0) return;
    const { top } = cellPosition(geometry, index);
    if (top < grid.scrollTop) grid.scrollTop = top - 12;
    else if (top + geometry.cell > grid.scrollTop + box.height) grid.scrollTop = top + geometry.cell - box.height + 12;
  };

  const marqueeBox = marquee && {
    left: Math.min(marquee.startX, marquee.x),
    top: Math.min(marquee.startY, marquee.y),
    width: Math.abs(marquee.x - marquee.startX),
    height: Math.abs(marquee.y - marquee.startY),
  };

  return (
    <div
      ref={ref}
      className="photo-grid"
      role="grid"
      aria-multiselectable="true"
      tabIndex={0}
      data-testid="virtual-photo-grid"
      data-columns={geometry.columns}
      data-rendered={cards.length}
      onScroll={(event) => {
        // Render again only when the window of rendered rows moves.
        const top = event.currentTarget.scrollTop;
        const [first, last] = renderedRows(geometry, top, box.height);
        if (first !== firstRow || last !== lastRow) setScrollTop(top);
      }}
      onKeyDown={onKeyDown}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={() => drawMarquee(null)}
    >
      <div className="photo-grid__content" style={{ height: geometry.contentHeight }}>
        {cards}
        {marqueeBox && <div className="selection-marquee" data-testid="selection-marquee" style={marqueeBox} />}
      </div>
      {menu && <PhotoContextMenu request={menu} onClose={closeMenu} onInfo={onInfo} />}
    </div>
  );
}

function StackBar() {
  const t = useT();
  const open = usePhotoStacks((s) => {
    if (!s.enabled || !s.expanded) return null;
    for (const stack of s.stackOf.values()) if (stack.stackId === s.expanded) return stack;
    return null;
  });
  if (!open) return null;
  return (
    <div className="selection-bar" data-testid="library-stack-bar">
      <span>{t('culling.stack.bar', { count: open.count })}</span>
      <Button small data-testid="library-stack-close" aria-label={t('culling.stack.closeAria')} onClick={photoStacks.closeStacks}>
        {t('culling.stack.close')}
      </Button>
    </div>
  );
}

function ScanStatus() {
  const t = useT();
  const status = usePhotoLibrary((s) => s.scanStatus);
  const progress = usePhotoLibrary((s) => s.scanProgress);
  const summary = usePhotoLibrary((s) => s.importSummary);
  const percent = Math.min(100, Math.round((progress.processedCount / Math.max(1, progress.totalSupported)) * 100));
  return (
    <>
      {(status === 'scanning' || status === 'cancelled') && (
        <div className="scan-progress" data-testid="scan-progress-banner">
          <div className="scan-progress__bar" style={{ width: `${percent}%` }} data-percent={percent} />
          <div className="scan-progress__line" data-testid="scan-status">
            <span>
              {t(status === 'scanning' ? 'browser.scan.processing' : 'browser.scan.cancelled', {
                processed: progress.processedCount,
                total: progress.totalSupported,
              })}
            </span>
            {status === 'scanning' && (
              <Button small data-testid="scan-cancel-button" onClick={() => void cancelScan()}>
                {t('browser.scan.cancelJob')}
              </Button>
            )}
          </div>
        </div>
      )}
      <ScanNotices />
      <PhotoAssetsRepairBanner />
      {summary && (
        <div className="banner" role="status" data-testid="import-summary-banner">
          <span>
            {[
              t('browser.importSummary.added', { count: summary.importedCount }),
              ...(summary.alreadyInLibraryCount > 0 ? [t('browser.importSummary.already', { count: summary.alreadyInLibraryCount })] : []),
              ...(summary.skippedRawCount > 0 ? [t('browser.importSummary.raw', { count: summary.skippedRawCount })] : []),
              ...(summary.unreadableCount > 0 ? [t('browser.importSummary.errors', { count: summary.unreadableCount })] : []),
            ].join(' · ')}
          </span>
          <Button small data-testid="import-summary-dismiss" onClick={librarySettings.dismissImportSummary}>
            {t('common.close')}
          </Button>
        </div>
      )}
    </>
  );
}

const SORTS: { field: SortField; key: string }[] = [
  { field: 'capturedAt', key: 'browser.toolbar.sortCapturedAt' },
  { field: 'fileName', key: 'browser.toolbar.sortFilename' },
  { field: 'aspectRatio', key: 'browser.toolbar.sortAspectRatio' },
  { field: 'fileSize', key: 'browser.toolbar.sortFileSize' },
];

/** Clear Filters: search, format, usage and orientation, and the marks filter. */
function clearAllFilters(): void {
  librarySettings.clearFilters();
  culling.setFilter(DEFAULT_FILTER);
}

/** The scope switch (All, Unused with its count, This Chapter when the spread is in one), the
 * sort direction and the active filters as chips with Clear Filters. */
function ScopeAndChips({ usage, chapterPhotos }: { usage: ReadonlyMap<string, number>; chapterPhotos: Set<string> | null }) {
  const t = useT();
  const scope = usePhotoLibrary((s) => s.usageFilter);
  const order = usePhotoLibrary((s) => s.sortOrder);
  const format = usePhotoLibrary((s) => s.formatFilter);
  const orientation = usePhotoLibrary((s) => s.orientationFilter);
  const unused = usePhotoLibrary((s) => s.assets.filter((p) => (usage.get(p.id) ?? 0) === 0).length);
  const filter = useCulling((s) => s.filter);
  const chips: { id: string; text: string }[] = [];
  if (format !== 'all') chips.push({ id: 'format', text: `${t('library.filter.format')}: ${format.toUpperCase()}` });
  if (scope === 'used') chips.push({ id: 'usage', text: t('library.filter.usedInAlbum') });
  if (orientation !== 'all')
    chips.push({ id: 'orientation', text: `${t('library.filter.orientation')}: ${t(`orientation.${orientation}`)}` });
  if (filter.minRating > 0)
    chips.push({ id: 'rating', text: `${t('culling.filter.rating')}: ${filter.exactRating ? '=' : '≥'} ${filter.minRating}★` });
  if (filter.labels.length > 0)
    chips.push({ id: 'labels', text: `${t('culling.filter.label')}: ${filter.labels.map((l) => t(`culling.label.${l}`)).join(', ')}` });
  if (filter.flag !== 'all') chips.push({ id: 'flag', text: `${t('culling.filter.flag')}: ${t(`culling.filter.flag.${filter.flag}`)}` });
  const scopes: [typeof scope, string][] = [
    ['all', t('library.scope.all')],
    ['unused', `${t('library.scope.unused')} (${unused})`],
    ...(chapterPhotos ? [['chapter', t('library.scope.chapter')] as [typeof scope, string]] : []),
  ];
  return (
    <div className="library-toolbar library-toolbar--second">
      <div className="settings-segmented library-scope" role="group" aria-label={t('library.scope.label')} data-testid="library-scope">
        {scopes.map(([value, text]) => (
          <button
            key={value}
            type="button"
            aria-pressed={scope === value}
            data-testid={`library-scope-${value}`}
            onClick={() => librarySettings.setUsageFilter(value)}
          >
            {text}
          </button>
        ))}
      </div>
      <label className="library-toolbar__toggle">
        <input
          type="checkbox"
          data-testid="library-sort-descending"
          checked={order === 'desc'}
          onChange={librarySettings.toggleSortOrder}
        />
        {t('library.sort.descending')}
      </label>
      {chips.length > 0 && (
        <div
          className="library-chips"
          data-testid="library-active-filters"
          data-count={activeFilterCount({ formatFilter: format, usageFilter: scope, orientationFilter: orientation }, filter)}
        >
          {chips.map((chip) => (
            <span key={chip.id} className="library-chip" data-testid={`active-filter-${chip.id}`}>
              {chip.text}
            </span>
          ))}
          <Button small data-testid="library-clear-filters" onClick={clearAllFilters}>
            {t('browser.filters.clearAll')}
          </Button>
        </div>
      )}
    </div>
  );
}

export function LibraryPane() {
  const t = useT();
  const [infoOpen, setInfoOpen] = useState(false);
  useAction('file.addFolder', () => void addFolder());
  useEffect(() => {
    provideActions({
      toggleLibraryPanel: () =>
        preferencesStore.change((d) => {
          d.layout.libraryOpen = !(d.layout.libraryOpen !== false);
        }),
    });
  }, []);
  // Undo and redo of marks, run by the Edit menu while the library has the keyboard scope;
  // Edit › Restore Previous Selection brings back the library's last selection.
  useEffect(
    () =>
      provideCommands({
        'library.undo': () => void culling.undo(),
        'library.redo': () => void culling.redo(),
        'edit.reselect': () => void restorePreviousSelection(),
      }),
    [],
  );
  const { unfolded, photos, usage, chapterPhotos } = useVisible();
  const count = usePhotoLibrary((s) => s.assets.length);
  const folder = usePhotoLibrary((s) => s.folderPath);
  const scanning = usePhotoLibrary((s) => s.scanStatus === 'scanning');
  const query = usePhotoLibrary((s) => s.searchQuery);
  const sortField = usePhotoLibrary((s) => s.sortField);
  const selectedCount = usePhotoLibrary((s) => s.selectedIds.length);
  const loupeOpen = usePhotoLibrary((s) => s.loupePhotoId !== null);
  const minRating = useCulling((s) => s.filter.minRating);
  const stacksOn = usePhotoStacks((s) => s.enabled);
  const showInfo = useCallback((id: string) => {
    if (!usePhotoLibrary.getState().selectedIds.includes(id)) selectPhoto(id, 'single', []);
    else usePhotoLibrary.setState({ activeInspectorId: id });
    setInfoOpen(true);
  }, []);
  const takeScope = () => {
    if (useAlbumDocument.getState().keyboardScope !== 'library') useAlbumDocument.setState({ keyboardScope: 'library' });
  };
  const onRegionKeyDown = (event: KeyboardEvent) => {
    if (event.defaultPrevented || !(event.metaKey || event.ctrlKey) || event.altKey || event.key.toLowerCase() !== 'z') return;
    if ((event.target as HTMLElement).closest('input, textarea, [contenteditable="true"]')) return;
    event.preventDefault();
    if (event.shiftKey) culling.redo();
    else culling.undo();
  };
  return (
    <section
      className="library-pane"
      data-testid="photo-library"
      data-photo-browser-region=""
      onPointerDownCapture={takeScope}
      onFocusCapture={takeScope}
      onKeyDown={onRegionKeyDown}
    >
      <div className="library-toolbar" data-testid="photo-toolbar">
        <h2 className="library-toolbar__title" data-testid="library-title" title={folder ?? undefined}>
          {t('library.title')} <span data-testid="library-count">{count}</span>
        </h2>
        <Button small data-testid="library-add-folder" disabled={scanning} onClick={() => void addFolder()}>
          {t('browser.toolbar.openFolder')}
        </Button>
        <LibraryMoreMenu />
        <AnalysisBadge />
        <input
          className="library-toolbar__search"
          type="search"
          data-testid="library-search"
          aria-label={t('browser.toolbar.searchLabel')}
          placeholder={t('browser.toolbar.searchPlaceholder')}
          value={query}
          onChange={(event) => librarySettings.setSearchQuery(event.target.value)}
        />
        <select
          data-testid="library-sort"
          aria-label={t('library.sort.label')}
          value={sortField}
          onChange={(event) => librarySettings.setSortField(event.target.value as SortField)}
        >
          {SORTS.map((s) => (
            <option key={s.field} value={s.field}>
              {t(s.key)}
            </option>
          ))}
        </select>
        <select
          data-testid="library-rating-filter"
          aria-label={t('library.filter.starsAtLeast', { count: minRating })}
          value={minRating}
          onChange={(event) => culling.setFilter({ minRating: Number(event.target.value) })}
        >
          {[0, 1, 2, 3, 4, 5].map((n) => (
            <option key={n} value={n}>
              {n === 0 ? t('library.filter.anyRating') : t('library.filter.starsAtLeast', { count: n })}
            </option>
          ))}
        </select>
        <FilterMenu />
        <label className="library-toolbar__toggle">
          <input type="checkbox" data-testid="library-stack-toggle" checked={stacksOn} onChange={photoStacks.toggleEnabled} />
          {t('library.filter.groupSeries')}
        </label>
      </div>
      <ScopeAndChips usage={usage} chapterPhotos={chapterPhotos} />
      <ScanStatus />
      <StackBar />
      {selectedCount > 0 && (
        <div className="selection-bar" data-testid="selection-bar">
          <span>{t('library.selection.count', { count: selectedCount })}</span>
          <AddToSpreadButton />
          <Button small data-testid="selection-clear" title={t('library.selection.clearHint')} onClick={clearSelection}>
            {t('library.selection.clear')}
          </Button>
        </div>
      )}
      {count === 0 && !scanning ? (
        <div className="library-empty" data-testid="library-empty">
          <strong>{t('browser.grid.emptyTitle')}</strong>
          <p className="empty-note">{t('browser.grid.emptyBody')}</p>
          <Button data-testid="library-empty-choose-folder" onClick={() => void addFolder()}>
            {t('browser.grid.chooseFolder')}
          </Button>
        </div>
      ) : photos.length === 0 && !scanning ? (
        <div className="library-empty" data-testid="photo-grid-no-results">
          <strong>{t('browser.grid.noResultsTitle')}</strong>
          <p className="empty-note">{t('browser.grid.noResultsBody')}</p>
          <Button data-testid="photo-grid-clear-filters" onClick={clearAllFilters}>
            {t('browser.filters.clearAll')}
          </Button>
        </div>
      ) : (
        <VirtualGrid photos={photos} usage={usage} onInfo={showInfo} />
      )}
      {infoOpen && <PhotoInfoPanel onClose={() => setInfoOpen(false)} />}
      {loupeOpen && <PhotoLoupe unfolded={unfolded} />}
      <SkippedFilesDialog />
    </section>
  );
}

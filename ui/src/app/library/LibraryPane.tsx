// The photo library pane of the album workspace: the toolbar (add folder, search, sort and
// the stars filter), the import progress with its stop button and summary, and a virtualised
// grid that renders only the rows in view (plus three on either side), so a library of tens
// of thousands of photos scrolls as lightly as a small one. Cards show the thumbnail address
// only, never the original.
import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { Star } from 'lucide-react';
import { useAction } from '../../commands/actionManager';
import { provideActions } from '../../commands/appWorld';
import { useT } from '../../i18n';
import { preferencesStore } from '../settings/preferencesStore';
import { culling, useCulling, type ColorLabel, type MarkChange, type MarkEntry } from './cullingStore';
import { addFolder, cancelScan } from './importFlow';
import { clearSelection, librarySettings, selectAllVisible, selectPhoto, usePhotoLibrary, type SortField } from './libraryStore';
import type { LibraryPhoto } from './photos';
import { cellPosition, gridGeometry, renderedRows, visiblePhotos } from './visiblePhotos';
import './library.css';

const LABEL_KEYS: Record<string, ColorLabel> = { '6': 'red', '7': 'yellow', '8': 'green', '9': 'blue' };

/** The mark a culling key sets on the targets, or null for other keys. */
export function markForKey(key: string, targets: readonly MarkEntry[]): MarkChange | null {
  if (/^[0-5]$/.test(key)) return { rating: Number(key) };
  const label = LABEL_KEYS[key];
  if (label) return { colorLabel: targets.length > 0 && targets.every((e) => e.colorLabel === label) ? null : label };
  const k = key.toLowerCase();
  if (k === 'p') return { flag: 'pick' };
  if (k === 'x') return { flag: 'reject' };
  if (k === 'u') return { flag: 'none' };
  return null;
}

function useVisible(): LibraryPhoto[] {
  const assets = usePhotoLibrary((s) => s.assets);
  const searchQuery = usePhotoLibrary((s) => s.searchQuery);
  const orientationFilter = usePhotoLibrary((s) => s.orientationFilter);
  const formatFilter = usePhotoLibrary((s) => s.formatFilter);
  const usageFilter = usePhotoLibrary((s) => s.usageFilter);
  const sortField = usePhotoLibrary((s) => s.sortField);
  const sortOrder = usePhotoLibrary((s) => s.sortOrder);
  const marks = useCulling((s) => s.entries);
  const filter = useCulling((s) => s.filter);
  return useMemo(
    () => visiblePhotos({ library: { assets, searchQuery, orientationFilter, formatFilter, usageFilter, sortField, sortOrder }, marks, filter }),
    [assets, searchQuery, orientationFilter, formatFilter, usageFilter, sortField, sortOrder, marks, filter],
  );
}

const Card = memo(function Card({
  photo,
  index,
  top,
  left,
  size,
  selected,
  mark,
  onPick,
}: {
  photo: LibraryPhoto;
  index: number;
  top: number;
  left: number;
  size: number;
  selected: boolean;
  mark: MarkEntry | undefined;
  onPick: (event: MouseEvent, id: string) => void;
}) {
  const t = useT();
  const rejected = mark?.flag === 'reject';
  return (
    <div
      role="gridcell"
      aria-selected={selected}
      className="photo-card"
      data-testid={`photo-card-${index}`}
      data-photo-id={photo.id}
      data-selected={selected ? 'true' : 'false'}
      style={{ top, left, width: size, height: size }}
      onClick={(event) => onPick(event, photo.id)}
      title={photo.fileName}
    >
      <img
        className="photo-card__thumb"
        src={photo.thumbUrl}
        alt={photo.fileName}
        loading="lazy"
        decoding="async"
        draggable={false}
        style={{ opacity: photo.readPermissionPending ? 0.3 : rejected ? 0.4 : 1 }}
      />
      {photo.readPermissionPending && <span className="photo-card__overlay">{t('browser.grid.permissionPending')}</span>}
      {mark && (mark.rating > 0 || mark.flag !== 'none' || mark.colorLabel) && (
        <span className="photo-card__marks" data-testid={`photo-card-marks-${index}`}>
          {mark.flag !== 'none' && <span className={`photo-card__flag photo-card__flag--${mark.flag}`}>{mark.flag === 'pick' ? '✓' : '✕'}</span>}
          {mark.rating > 0 && (
            <span className="photo-card__stars" data-rating={mark.rating}>
              {mark.rating}
              <Star size={10} aria-hidden="true" />
            </span>
          )}
          {mark.colorLabel && <span className={`photo-card__label photo-card__label--${mark.colorLabel}`} data-label={mark.colorLabel} />}
        </span>
      )}
    </div>
  );
});

function VirtualGrid({ photos }: { photos: LibraryPhoto[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState({ width: 320, height: 680 });
  const [scrollTop, setScrollTop] = useState(0);
  const size = usePhotoLibrary((s) => s.thumbnailSizePx);
  const selectedIds = usePhotoLibrary((s) => s.selectedIds);
  const marks = useCulling((s) => s.entries);
  const selected = useMemo(() => new Set(selectedIds), [selectedIds]);
  const ids = useMemo(() => photos.map((p) => p.id), [photos]);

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
  const [firstRow, lastRow] = renderedRows(geometry, scrollTop, box.height);
  const cards = [];
  for (let i = firstRow * geometry.columns; i < Math.min(photos.length, lastRow * geometry.columns); i++) {
    const photo = photos[i];
    const { top, left } = cellPosition(geometry, i);
    cards.push(
      <Card key={photo.id} photo={photo} index={i} top={top} left={left} size={geometry.cell} selected={selected.has(photo.id)} mark={marks.get(photo.id)} onPick={onPick} />,
    );
  }

  function onPick(event: MouseEvent, id: string) {
    ref.current?.focus();
    selectPhoto(id, event.shiftKey ? 'range' : event.metaKey || event.ctrlKey ? 'toggle' : 'single', ids);
  }

  const onKeyDown = (event: KeyboardEvent) => {
    const state = usePhotoLibrary.getState();
    if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      selectAllVisible(ids);
      return;
    }
    if (event.key === 'Escape') {
      clearSelection();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const targets = state.selectedIds.length > 0 ? state.selectedIds : state.activeInspectorId ? [state.activeInspectorId] : [];
    if (targets.length === 0) return;
    const change = markForKey(event.key.length === 1 ? event.key : '', targets.map(culling.entry));
    if (!change) return;
    event.preventDefault();
    culling.apply(targets, change);
    if (event.shiftKey || event.getModifierState?.('CapsLock')) {
      const at = ids.indexOf(state.activeInspectorId ?? '');
      const next = ids[Math.min(ids.length - 1, at + 1)];
      if (next) selectPhoto(next, 'single', ids);
    }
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
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
      onKeyDown={onKeyDown}
    >
      <div className="photo-grid__content" style={{ height: geometry.contentHeight }}>
        {cards}
      </div>
    </div>
  );
}

function ScanStatus() {
  const t = useT();
  const status = usePhotoLibrary((s) => s.scanStatus);
  const progress = usePhotoLibrary((s) => s.scanProgress);
  const summary = usePhotoLibrary((s) => s.importSummary);
  const error = usePhotoLibrary((s) => s.errorMessage);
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
              <button type="button" className="button button--small" data-testid="scan-cancel-button" onClick={() => void cancelScan()}>
                {t('browser.scan.cancelJob')}
              </button>
            )}
          </div>
        </div>
      )}
      {error && (
        <div className="banner banner--error" role="alert" data-testid="library-error">
          {t('browser.rawBanner.error', { message: error })}
        </div>
      )}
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
          <button type="button" className="button button--small" data-testid="import-summary-dismiss" onClick={librarySettings.dismissImportSummary}>
            {t('common.close')}
          </button>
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

export function LibraryPane() {
  const t = useT();
  useAction('file.addFolder', () => void addFolder());
  useEffect(() => {
    provideActions({
      toggleLibraryPanel: () =>
        preferencesStore.change((d) => {
          d.layout.libraryOpen = !(d.layout.libraryOpen !== false);
        }),
    });
  }, []);
  const photos = useVisible();
  const count = usePhotoLibrary((s) => s.assets.length);
  const folder = usePhotoLibrary((s) => s.folderPath);
  const scanning = usePhotoLibrary((s) => s.scanStatus === 'scanning');
  const query = usePhotoLibrary((s) => s.searchQuery);
  const sortField = usePhotoLibrary((s) => s.sortField);
  const selectedCount = usePhotoLibrary((s) => s.selectedIds.length);
  const minRating = useCulling((s) => s.filter.minRating);
  return (
    <section className="library-pane" data-testid="photo-library" data-photo-browser-region="">
      <div className="library-toolbar" data-testid="photo-toolbar">
        <h2 className="library-toolbar__title" data-testid="library-title" title={folder ?? undefined}>
          {t('library.title')} <span data-testid="library-count">{count}</span>
        </h2>
        <button type="button" className="button button--small" data-testid="library-add-folder" disabled={scanning} onClick={() => void addFolder()}>
          {t('browser.toolbar.openFolder')}
        </button>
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
      </div>
      <ScanStatus />
      {selectedCount > 0 && (
        <div className="selection-bar" data-testid="selection-bar">
          <span>{t('library.selection.count', { count: selectedCount })}</span>
          <button type="button" className="button button--small" data-testid="selection-clear" onClick={clearSelection}>
            {t('library.selection.clear')}
          </button>
        </div>
      )}
      {count === 0 && !scanning ? (
        <div className="library-empty" data-testid="library-empty">
          <strong>{t('browser.grid.emptyTitle')}</strong>
          <p className="empty-note">{t('browser.grid.emptyBody')}</p>
          <button type="button" className="button" data-testid="library-empty-choose-folder" onClick={() => void addFolder()}>
            {t('browser.grid.chooseFolder')}
          </button>
        </div>
      ) : photos.length === 0 && !scanning ? (
        <div className="library-empty" data-testid="photo-grid-no-results">
          <strong>{t('browser.grid.noResultsTitle')}</strong>
          <p className="empty-note">{t('browser.grid.noResultsBody')}</p>
          <button
            type="button"
            className="button"
            data-testid="photo-grid-clear-filters"
            onClick={() => {
              librarySettings.clearFilters();
              culling.setFilter({ minRating: 0, exactRating: false, labels: [], flag: 'all' });
            }}
          >
            {t('browser.filters.clearAll')}
          </button>
        </div>
      ) : (
        <VirtualGrid photos={photos} />
      )}
    </section>
  );
}

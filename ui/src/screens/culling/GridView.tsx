// The grid: every visible frame as a cell, in time sections with a rail for large shoots and
// with series folded into their suggested frame. Only the rows meeting the view (and three on
// each side) are drawn.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useT } from '../../i18n';
import {
  foldedCells,
  FOLD_MIN_FRAMES,
  itemLevel,
  needsEdit,
  pictureUrl,
  seriesMembers,
  seriesOf,
  timeSections,
  type GridCell,
} from '../../engine/culling/frameModel';
import { cellsTouched, GRID_HEAD, gridGeometry, rectBetween, rectSelection, rowsInView, type Rect } from '../../engine/culling/geometry';
import { useCullStudioStore, useCullModel } from '../../state/culling/cullStudioStore';
import { goTo } from '../../state/culling/decisions';
import { useCullLayoutStore, useCullSizesStore } from '../../state/culling/layoutStores';
import { CullPicture } from './CullPicture';
import { FILTER_KEYS, REASON_KEYS } from './texts';
import { RangeInput } from '../../components/fields/RangeInput';

type Row = { kind: 'head'; label: string; count: number; section: number } | { kind: 'cells'; cells: GridCell[]; section: number };

function sectionLabel(time: number, multiDay: boolean): string {
  const d = new Date(time * 1000);
  const hm = `${String(d.getUTCHours()).padStart(2, '0')}:${String(d.getUTCMinutes()).padStart(2, '0')}`;
  return multiDay ? `${d.getUTCDate()}.${d.getUTCMonth() + 1}. ${hm}` : hm;
}

export function GridView() {
  const t = useT();
  const model = useCullModel();
  const session = useCullStudioStore((s) => s.session)!;
  const filter = useCullStudioStore((s) => s.filter);
  const expanded = useCullStudioStore((s) => s.expandedSeries);
  const selected = useCullStudioStore((s) => s.selectedIds);
  const active = useCullStudioStore((s) => s.activeInspectorId);
  const fold = useCullLayoutStore((s) => s.foldSeries);
  const setFold = useCullLayoutStore((s) => s.setFoldSeries);
  const gridFactor = useCullSizesStore((s) => s.grid);
  const setSize = useCullSizesStore((s) => s.set);
  const scroller = useRef<HTMLDivElement>(null);
  const [area, setArea] = useState({ width: 1000, height: 700 });
  const [range, setRange] = useState<[number, number]>([0, 20]);
  const [currentSection, setCurrentSection] = useState(0);
  const large = model.items.length >= FOLD_MIN_FRAMES;

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setArea({ width: el.clientWidth || 1000, height: el.clientHeight || 700 });
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);

  const geometry = gridGeometry(area.width, gridFactor);
  const surplusBySeries = useMemo(() => {
    const map = new Map<number, number>();
    for (const [series, members] of seriesMembers(model.items)) map.set(series, members.filter((m) => itemLevel(m) === 'surplus').length);
    return map;
  }, [model.items]);

  const { rows, tops, heights, sections } = useMemo(() => {
    const cells = foldedCells(model.visible, model.items, expanded, fold);
    const sections = large ? timeSections(model.visible) : [];
    const multiDay = new Set(sections.map((s) => Math.floor(s.firstTime / 86400))).size > 1;
    const rows: Row[] = [];
    const push = (list: GridCell[], section: number) => {
      for (let i = 0; i < list.length; i += geometry.columns)
        rows.push({ kind: 'cells', cells: list.slice(i, i + geometry.columns), section });
    };
    if (sections.length === 0) push(cells, 0);
    else {
      const sectionOf = new Map<string, number>();
      sections.forEach((s, n) => model.visible.slice(s.start, s.start + s.count).forEach((i) => sectionOf.set(i.id, n)));
      sections.forEach((s, n) => {
        rows.push({ kind: 'head', label: sectionLabel(s.firstTime, multiDay), count: s.count, section: n });
        push(
          cells.filter((c) => (sectionOf.get(c.item.id) ?? 0) === n),
          n,
        );
      });
    }
    const tops: number[] = [];
    const heights: number[] = [];
    let y = geometry.padding;
    for (const row of rows) {
      const h = row.kind === 'head' ? GRID_HEAD : geometry.cellHeight + geometry.gap;
      tops.push(y);
      heights.push(h);
      y += h;
    }
    return { rows, tops, heights, sections };
  }, [model.visible, model.items, expanded, fold, large, geometry.columns, geometry.cellHeight, geometry.gap, geometry.padding]);
  const totalHeight = (tops[tops.length - 1] ?? 0) + (heights[heights.length - 1] ?? 0) + geometry.padding;

  const update = () => {
    const el = scroller.current;
    if (!el) return;
    // Redraw only when the rows to draw or the current section change.
    const next = rowsInView(tops, heights, el.scrollTop, el.clientHeight || area.height, 3);
    setRange((r) => (r[0] === next[0] && r[1] === next[1] ? r : next));
    const line = el.scrollTop + (el.clientHeight || area.height) / 3;
    let section = 0;
    rows.forEach((r, i) => {
      if (r.kind === 'head' && tops[i]! <= line) section = r.section;
    });
    setCurrentSection(section);
  };
  useEffect(update, [rows, tops, heights, area.height]);

  // Keep the active cell in view.
  useEffect(() => {
    const el = scroller.current;
    if (!el || !active) return;
    const at = rows.findIndex((r) => r.kind === 'cells' && r.cells.some((c) => c.item.id === active));
    if (at < 0) return;
    const top = tops[at]!;
    if (top < el.scrollTop) el.scrollTop = top - geometry.padding;
    else if (top + heights[at]! > el.scrollTop + el.clientHeight) el.scrollTop = top + heights[at]! - el.clientHeight;
  }, [active]); // eslint-disable-line react-hooks/exhaustive-deps

  const store = useCullStudioStore.getState;

  // Dragging on empty space draws a rectangle; the cells it touches are shown selected while it
  // is drawn and become the selection (added to it with Shift or Ctrl) when the button is let go.
  const content = useRef<HTMLDivElement>(null);
  const lasso = useRef<{ x: number; y: number; before: string[]; additive: boolean; moved: boolean } | null>(null);
  const [band, setBand] = useState<{ rect: Rect; ids: string[] } | null>(null);
  const cellRows = useMemo(
    () => rows.flatMap((r, i) => (r.kind === 'cells' ? [{ top: tops[i]!, ids: r.cells.map((c) => c.item.id) }] : [])),
    [rows, tops],
  );
  const pointAt = (e: ReactPointerEvent) => {
    const box = content.current!.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };
  const onLassoDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest('.cull-cell')) return;
    const p = pointAt(e);
    e.currentTarget.setPointerCapture?.(e.pointerId);
    lasso.current = { ...p, before: store().selectedIds, additive: e.shiftKey || e.ctrlKey || e.metaKey, moved: false };
  };
  const onLassoMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const l = lasso.current;
    if (!l) return;
    const p = pointAt(e);
    if (!l.moved && Math.hypot(p.x - l.x, p.y - l.y) < 4) return;
    l.moved = true;
    const rect = rectBetween(l.x, l.y, p.x, p.y);
    setBand({ rect, ids: rectSelection(l.before, cellsTouched(cellRows, geometry, rect), l.additive) });
  };
  const onLassoUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const l = lasso.current;
    lasso.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    if (!l?.moved) return;
    const p = pointAt(e);
    const ids = rectSelection(l.before, cellsTouched(cellRows, geometry, rectBetween(l.x, l.y, p.x, p.y)), l.additive);
    setBand(null);
    // An additive drag that touched nothing new leaves the selection and the active frame alone.
    if (l.additive && ids.length === l.before.length) return;
    store().setSelection(ids, 'replace');
  };
  const shownSelected = band ? band.ids : selected;
  const rowsDrawn = rows.slice(range[0], range[1] + 1);

  return (
    <div className="cull-grid" data-testid="cull-grid">
      <div className="cull-grid__head">
        <span className="cull-grid__title">{t('cull.grid.title', { filter: t(FILTER_KEYS[filter]), count: model.visible.length })}</span>
        {large && (
          <label className="cull-switch">
            <input type="checkbox" checked={fold} onChange={(e) => setFold(e.target.checked)} /> {t('cull.grid.foldSeries')}
          </label>
        )}
        <label className="cull-grid__size">
          {t('cull.view.size')}
          <RangeInput min={1} max={1.5} step={0.05} value={gridFactor} onValue={(v) => setSize('grid', v)} />
        </label>
      </div>
      <div className="cull-grid__body">
        {sections.length > 0 && (
          <nav className="cull-rail" style={{ width: area.width < 1200 ? 120 : 150 }} data-testid="cull-time-rail">
            {rows.map((r, i) =>
              r.kind === 'head' ? (
                <button
                  key={i}
                  type="button"
                  className={`cull-rail__item${r.section === currentSection ? ' is-current' : ''}`}
                  onClick={() => scroller.current && (scroller.current.scrollTop = tops[i]!)}
                >
                  <span>{r.label}</span> <span className="cull-muted">{t('cullWindow.frames', { count: r.count })}</span>
                </button>
              ) : null,
            )}
          </nav>
        )}
        <div className="cull-grid__scroll" ref={scroller} onScroll={update}>
          {model.visible.length === 0 ? (
            <p className="cull-empty">{t('cullWindow.empty')}</p>
          ) : (
            <div
              ref={content}
              style={{ height: totalHeight, minHeight: '100%', position: 'relative' }}
              onPointerDown={onLassoDown}
              onPointerMove={onLassoMove}
              onPointerUp={onLassoUp}
              onPointerCancel={() => {
                lasso.current = null;
                setBand(null);
              }}
              data-testid="cull-grid-content"
            >
              {band && (
                <div
                  className="cull-lasso"
                  style={{ left: band.rect.x, top: band.rect.y, width: band.rect.width, height: band.rect.height }}
                  data-testid="cull-lasso"
                />
              )}
              {/* One flat list keyed by frame: a cell still in view after a scroll keeps its
                  element and its loaded picture, where rows nested by position would be made anew. */}
              {rowsDrawn.flatMap((row, n) => {
                const index = range[0] + n;
                const top = tops[index]!;
                if (row.kind === 'head') {
                  // A file name never holds a NUL, so a section's key meets no frame's.
                  return [
                    <div key={`\0${index}`} className="cull-grid__section" style={{ top, height: GRID_HEAD }}>
                      {row.label} <span className="cull-muted">{t('cullWindow.frames', { count: row.count })}</span>
                    </div>,
                  ];
                }
                return row.cells.map((cell, c) => {
                  const { item } = cell;
                  const level = itemLevel(item);
                  const series = seriesOf(item);
                  const stack =
                    cell.folded > 0
                      ? cell.folded + (filter === 'all' ? (surplusBySeries.get(series!) ?? 0) : 0)
                      : level !== 'surplus' && series !== null
                        ? (surplusBySeries.get(series) ?? 0)
                        : 0;
                  const unfolded = series !== null && expanded.has(series);
                  const reason = item.result?.reasons[0];
                  return (
                    <div
                      key={item.id}
                      className={`cull-cell${shownSelected.includes(item.id) ? ' is-selected' : ''}${active === item.id ? ' is-active' : ''}`}
                      data-testid="cull-cell"
                      data-name={item.id}
                      style={{
                        top,
                        left: geometry.padding + c * (geometry.cellWidth + geometry.gap),
                        width: geometry.cellWidth,
                        height: geometry.cellHeight,
                      }}
                      onClick={(e) => store().click(item.id, e.shiftKey ? 'range' : e.ctrlKey || e.metaKey ? 'toggle' : 'single')}
                      onDoubleClick={() => {
                        goTo(item.id);
                        store().setView('loupe');
                      }}
                    >
                      <div className="cull-cell__thumb" style={{ height: geometry.cellHeight - 34, opacity: level === 'reject' ? 0.6 : 1 }}>
                        <CullPicture src={pictureUrl(session.generation, 'thumb', item.entry.index)} lazy />
                        {(stack > 0 || (unfolded && large && fold)) && series !== null && (
                          <button
                            type="button"
                            className="cull-cell__stack"
                            title={unfolded ? t('cullWindow.seriesCollapse') : t('cullWindow.seriesExpand', { count: stack })}
                            onClick={(e) => {
                              e.stopPropagation();
                              store().toggleSeries(series);
                            }}
                          >
                            {t('cullWindow.frames', { count: stack + 1 })}
                          </button>
                        )}
                        {item.clientPicked && <span className="cull-badge">{t('cullWindow.clientPicked')}</span>}
                        {item.candidate && (
                          <span className="cull-badge cull-badge--candidate" title={t('cullWindow.candidate.reason')}>
                            {t('cullWindow.candidate.label')}
                          </span>
                        )}
                        {level === 'reject' && (
                          <button
                            type="button"
                            className="cull-cell__restore"
                            title={t('cullWindow.restoreHint')}
                            onClick={(e) => {
                              e.stopPropagation();
                              store().mark([item.id], { level: 'keep' });
                            }}
                          >
                            {t('cullWindow.restore')}
                          </button>
                        )}
                      </div>
                      <div className="cull-cell__line">
                        <span className={`cull-dot cull-dot--${needsEdit(item) ? 'edit' : level}`} />
                        <span className="cull-cell__text">
                          {reason ? t(REASON_KEYS[reason] ?? 'cullWindow.reason.unreadable') : item.id}
                        </span>
                        {item.mark?.label && <span className={`cull-label cull-label--${item.mark.label}`} />}
                        {item.mark?.rating ? <span className="cull-stars">{'★'.repeat(item.mark.rating)}</span> : null}
                      </div>
                    </div>
                  );
                });
              })}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

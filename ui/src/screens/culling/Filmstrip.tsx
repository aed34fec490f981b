// The filmstrips: the left one in rows of one or two columns with its filter menu and paging
// buttons, the bottom one a single row kept centred on the current frame. Each draws only the
// rows in view (six to spare) and the eight rows on each side of the current frame.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useT } from '../../i18n';
import { itemLevel, needsEdit, pictureUrl, seriesPlaces, type CullFrameItem } from '../../engine/culling/frameModel';
import { bottomStrip, leftStrip, RESIZE_BASE } from '../../engine/culling/geometry';
import { useCullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { goTo } from '../../state/culling/decisions';
import { useCullSizesStore } from '../../state/culling/layoutStores';
import { CullPicture } from './CullPicture';
import { FilterMenu } from './FilterPanel';
import { ResizeHandle } from './ResizeHandle';
import { useWindowWidth } from './texts';
import { IconButton } from '../../components/actions/IconButton';

/** The row spans to draw: the view's rows ±6 and the current row ±8, merged when they meet. */
export function stripSpans(rows: number, firstInView: number, lastInView: number, current: number): Array<[number, number]> {
  if (rows === 0) return [];
  const a: [number, number] = [Math.max(0, firstInView - 6), Math.min(rows - 1, lastInView + 6)];
  if (current < 0) return [a];
  const b: [number, number] = [Math.max(0, current - 8), Math.min(rows - 1, current + 8)];
  if (b[0] <= a[1] + 1 && a[0] <= b[1] + 1) return [[Math.min(a[0], b[0]), Math.max(a[1], b[1])]];
  return a[0] < b[0] ? [a, b] : [b, a];
}

function Thumb({
  item,
  generation,
  width,
  height,
  place,
  active,
}: {
  item: CullFrameItem;
  generation: number;
  width: number;
  height: number;
  place: ReturnType<typeof seriesPlaces> extends Map<string, infer P> ? P | undefined : never;
  active: boolean;
}) {
  const t = useT();
  const level = itemLevel(item);
  return (
    <button
      type="button"
      className={`cull-thumb${active ? ' is-active' : ''}`}
      style={{ width, height }}
      onClick={() => goTo(item.id)}
      data-testid="cull-strip-thumb"
      data-name={item.id}
      aria-label={item.id}
    >
      <CullPicture
        src={pictureUrl(generation, 'thumb', item.entry.index)}
        lazy
        style={{ opacity: level === 'reject' || level === 'surplus' ? 0.45 : 1 }}
      />
      {place && <span className={`cull-thumb__band cull-thumb__band--${place.tone}`} />}
      {place?.best && (
        <span className="cull-thumb__best" title={t('cullStudio.seriesBest')}>
          ★
        </span>
      )}
      <span className={`cull-dot cull-thumb__dot cull-dot--${level}`} />
      {item.reviewed && <span className="cull-thumb__reviewed" />}
      {item.clientPicked && (
        <span className="cull-thumb__client" title={t('cullWindow.clientPicked')}>
          {t('cull.thumb.client')}
        </span>
      )}
      {(level === 'reject' || level === 'surplus' || needsEdit(item)) && (
        <span className="cull-thumb__tag">
          {level === 'reject' ? 'X' : level === 'surplus' ? t('cullStudio.tag.surplus') : t('cullStudio.tag.edit')}
        </span>
      )}
    </button>
  );
}

export function LeftFilmstrip() {
  const t = useT();
  const model = useCullModel();
  const session = useCullStudioStore((s) => s.session)!;
  const active = useCullStudioStore((s) => s.activeInspectorId);
  const film = useCullSizesStore((s) => s.film);
  const windowWidth = useWindowWidth();
  const g = leftStrip(windowWidth, film);
  const rowHeight = g.thumbHeight + g.gap;
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<[number, number]>([0, 12]);
  const rows = Math.ceil(model.visible.length / g.columns);
  const places = useMemo(() => seriesPlaces(model.visible, model.items), [model.visible, model.items]);
  const currentRow = Math.floor(model.visible.findIndex((i) => i.id === active) / g.columns);

  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    const next: [number, number] = [
      Math.floor(el.scrollTop / rowHeight),
      Math.floor((el.scrollTop + (el.clientHeight || 600)) / rowHeight),
    ];
    setView((v) => (v[0] === next[0] && v[1] === next[1] ? v : next));
  };
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || currentRow < 0) return;
    el.scrollTop = Math.max(0, currentRow * rowHeight + g.padding - (el.clientHeight - rowHeight) / 2);
    onScroll();
  }, [active, rowHeight]); // eslint-disable-line react-hooks/exhaustive-deps

  const page = (direction: 1 | -1) => {
    const el = scroller.current;
    if (el) el.scrollTop += direction * Math.max(rowHeight, el.clientHeight - rowHeight);
  };
  const spans = stripSpans(rows, view[0], view[1], currentRow);
  return (
    <aside className="cull-strip cull-strip--left" style={{ width: g.width }} data-testid="cull-left-strip">
      <div className="cull-strip__head">
        <FilterMenu />
        <IconButton label={t('cullStudio.scroll.back')} onClick={() => page(-1)}>
          ▲
        </IconButton>
        <IconButton label={t('cullStudio.scroll.forward')} onClick={() => page(1)}>
          ▼
        </IconButton>
      </div>
      <div className="cull-strip__scroll" ref={scroller} onScroll={onScroll}>
        <div style={{ height: rows * rowHeight + 2 * g.padding, position: 'relative' }}>
          {spans.flatMap(([from, to]) =>
            model.visible.slice(from * g.columns, (to + 1) * g.columns).map((item, n) => {
              const index = from * g.columns + n;
              const row = Math.floor(index / g.columns);
              const col = index % g.columns;
              return (
                <div
                  key={item.id}
                  style={{ position: 'absolute', top: g.padding + row * rowHeight, left: g.padding + col * (g.thumbWidth + g.gap) }}
                >
                  <Thumb
                    item={item}
                    generation={session.generation}
                    width={g.thumbWidth}
                    height={g.thumbHeight}
                    place={places.get(item.id)}
                    active={item.id === active}
                  />
                </div>
              );
            }),
          )}
        </div>
      </div>
      <ResizeHandle kind="film" base={leftStrip(windowWidth, 1).width} direction="across" />
    </aside>
  );
}

export function BottomFilmstrip() {
  const model = useCullModel();
  const session = useCullStudioStore((s) => s.session)!;
  const active = useCullStudioStore((s) => s.activeInspectorId);
  const film = useCullSizesStore((s) => s.film);
  const g = bottomStrip(film);
  const step = g.thumbWidth + g.gap;
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<[number, number]>([0, 20]);
  const places = useMemo(() => seriesPlaces(model.visible, model.items), [model.visible, model.items]);
  const current = model.visible.findIndex((i) => i.id === active);
  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    const next: [number, number] = [Math.floor(el.scrollLeft / step), Math.floor((el.scrollLeft + (el.clientWidth || 1000)) / step)];
    setView((v) => (v[0] === next[0] && v[1] === next[1] ? v : next));
  };
  useEffect(() => {
    const el = scroller.current;
    if (!el || current < 0) return;
    el.scrollLeft = Math.max(0, current * step - (el.clientWidth - g.thumbWidth) / 2);
    onScroll();
  }, [active, step]); // eslint-disable-line react-hooks/exhaustive-deps
  const spans = stripSpans(model.visible.length, view[0], view[1], current);
  return (
    <div className="cull-strip-wrap">
      <ResizeHandle kind="film" base={RESIZE_BASE.bottomStrip} direction="up" />
      <div
        className="cull-strip cull-strip--bottom"
        style={{ height: g.height }}
        ref={scroller}
        onScroll={onScroll}
        data-testid="cull-bottom-strip"
      >
        <div style={{ width: model.visible.length * step, height: '100%', position: 'relative' }}>
          {spans.flatMap(([from, to]) =>
            model.visible.slice(from, to + 1).map((item, n) => (
              <div key={item.id} style={{ position: 'absolute', left: (from + n) * step, top: 12 }}>
                <Thumb
                  item={item}
                  generation={session.generation}
                  width={g.thumbWidth}
                  height={g.thumbHeight}
                  place={places.get(item.id)}
                  active={item.id === active}
                />
              </div>
            )),
          )}
        </div>
      </div>
    </div>
  );
}

// The review view: the active frame's picture fitted or zoomed (click, drag, Ctrl+wheel), the
// face helpers over it, the navigator while zoomed, and the face strip with its face cards.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type WheelEvent as ReactWheelEvent,
} from 'react';
import { create } from 'zustand';
import { useT } from '../../i18n';
import {
  facePictureUrl,
  faceSummary,
  itemLevel,
  needsEdit,
  pictureUrl,
  sortedFaces,
  type CullFrameItem,
  type FaceView,
} from '../../engine/culling/frameModel';
import { clampZoomLevel, faceBand, faceCard, fitLevel, placePicture, RESIZE_BASE, type Size } from '../../engine/culling/geometry';
import { useCullStudioStore } from '../../state/culling/cullStudioStore';
import { zoomToFace } from '../../state/culling/decisions';
import { useCullLayoutStore, useCullSizesStore } from '../../state/culling/layoutStores';
import { CullPicture } from './CullPicture';
import { ResizeHandle } from './ResizeHandle';
import { LEVEL_KEYS, WARN_KEYS } from './texts';

const VIEW_EDGE = 1616;

/** The level at which the review view fits its picture, for the photo bar's percentage. */
export const useFittedLevel = create<{ level: number }>(() => ({ level: 1 }));

function aspectOf(item: CullFrameItem | null, loaded: Size | null, last: number | null): number {
  if (loaded && loaded.height > 0) return loaded.width / loaded.height;
  if (item?.result && item.result.height > 0) return item.result.width / item.result.height;
  return last ?? 1.5;
}

export function ReviewView({ item }: { item: CullFrameItem | null }) {
  const t = useT();
  const session = useCullStudioStore((s) => s.session)!;
  const zoom = useCullStudioStore((s) => s.zoom);
  const warnings = useCullStudioStore((s) => s.warnings);
  const locationMap = useCullLayoutStore((s) => s.locationMap);
  const area = useRef<HTMLDivElement>(null);
  const [areaSize, setAreaSize] = useState<Size>({ width: 1000, height: 700 });
  const [loaded, setLoaded] = useState<{ src: string; size: Size } | null>(null);
  const [lastAspect, setLastAspect] = useState<number | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [slowSrc, setSlowSrc] = useState<string | null>(null);
  const [fullLoaded, setFullLoaded] = useState<string | null>(null);
  const drag = useRef<{ x: number; y: number; cx: number; cy: number; moved: boolean } | null>(null);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    const measure = () => setAreaSize({ width: el.clientWidth || 1000, height: el.clientHeight || 700 });
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);

  const src = item ? pictureUrl(session.generation, 'view', item.entry.index) : null;
  const fullSrc = item ? pictureUrl(session.generation, 'full', item.entry.index) : null;
  const isLoaded = loaded?.src === src;
  useEffect(() => {
    const timer = setTimeout(() => setSlowSrc(src), 300);
    return () => clearTimeout(timer);
  }, [src]);
  const slow = slowSrc === src;

  const aspect = aspectOf(item, isLoaded ? loaded.size : null, lastAspect);
  const viewSize: Size = isLoaded
    ? loaded.size
    : aspect >= 1
      ? { width: VIEW_EDGE, height: VIEW_EDGE / aspect }
      : { width: VIEW_EDGE * aspect, height: VIEW_EDGE };
  const full: Size =
    item?.result && item.result.width > 0
      ? { width: item.result.width, height: item.result.height }
      : { width: viewSize.width * 4, height: viewSize.height * 4 };
  const dpr = typeof window === 'undefined' ? 1 : window.devicePixelRatio || 1;
  const fitted = fitLevel(full, areaSize) * dpr;
  const level = zoom ? clampZoomLevel(zoom.level, fitted) : fitted;
  useEffect(() => useFittedLevel.setState({ level: fitted }), [fitted]);
  const place = placePicture(full, areaSize, level / dpr, zoom?.cx ?? 0.5, zoom?.cy ?? 0.5);
  const faces = sortedFaces(item?.result ?? null);
  const showHelpers = warnings && isLoaded && faces.some((f) => f.tone === 'bad' || f.tone === 'warn');

  const store = useCullStudioStore.getState;
  const pointToFraction = (clientX: number, clientY: number) => {
    const rect = area.current!.getBoundingClientRect();
    return { fx: (clientX - rect.left - place.x) / place.width, fy: (clientY - rect.top - place.y) / place.height };
  };
  const onPointerDown = (e: ReactPointerEvent) => {
    drag.current = { x: e.clientX, y: e.clientY, cx: zoom?.cx ?? 0.5, cy: zoom?.cy ?? 0.5, moved: false };
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d || !zoom) return;
    const dx = e.clientX - d.x;
    const dy = e.clientY - d.y;
    if (!d.moved && Math.hypot(dx, dy) < 4) return;
    d.moved = true;
    const clamp = (v: number) => Math.min(1, Math.max(0, v));
    store().setZoom({ ...zoom, cx: clamp(d.cx - dx / place.width), cy: clamp(d.cy - dy / place.height), face: null });
  };
  const onPointerUp = (e: ReactPointerEvent) => {
    const d = drag.current;
    drag.current = null;
    if (!d || d.moved) return;
    if (zoom) {
      store().setZoom(null);
      return;
    }
    const { fx, fy } = pointToFraction(e.clientX, e.clientY);
    if (fx < 0 || fx > 1 || fy < 0 || fy > 1) return;
    store().setZoom({ level: 1, cx: fx, cy: fy, face: null });
  };
  const onWheel = (e: ReactWheelEvent) => {
    if (e.ctrlKey) {
      const next = level * Math.exp(-0.01 * e.deltaY);
      if (next <= fitted * 1.01) {
        store().setZoom(null);
        return;
      }
      const { fx, fy } = pointToFraction(e.clientX, e.clientY);
      const clamp = (v: number) => Math.min(1, Math.max(0, v));
      store().setZoom({ level: clampZoomLevel(next, fitted), cx: clamp(fx), cy: clamp(fy), face: zoom?.face ?? null });
    } else if (zoom) {
      const clamp = (v: number) => Math.min(1, Math.max(0, v));
      store().setZoom({ ...zoom, cx: clamp(zoom.cx + e.deltaX / place.width), cy: clamp(zoom.cy + e.deltaY / place.height), face: null });
    }
  };

  return (
    <div className="cull-review" data-testid="cull-review">
      <div
        className="cull-review__area"
        ref={area}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onWheel={onWheel}
        data-zoomed={zoom ? 'true' : 'false'}
      >
        {item && src && (
          <div className="cull-review__picture" style={{ left: place.x, top: place.y, width: place.width, height: place.height }}>
            {failed === src ? (
              <div className="cull-picture cull-picture--failed" data-testid="cull-picture-failed">
                {t('cullStudio.picture.failed')}
              </div>
            ) : (
              <img
                key={src}
                src={src}
                alt=""
                draggable={false}
                data-testid="cull-view-picture"
                style={{ opacity: isLoaded ? 1 : slow ? 0.4 : 1 }}
                onLoad={(e) => {
                  const size = { width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight };
                  setLoaded({ src, size });
                  if (size.height > 0) setLastAspect(size.width / size.height);
                  store().setPictureShown();
                }}
                onError={() => {
                  setFailed(src);
                  store().setPictureShown();
                }}
              />
            )}
            {zoom && fullSrc && (
              <img
                key={fullSrc}
                src={fullSrc}
                alt=""
                draggable={false}
                className="cull-review__full"
                style={{ opacity: fullLoaded === fullSrc ? 1 : 0 }}
                onLoad={() => setFullLoaded(fullSrc)}
              />
            )}
            {showHelpers &&
              faces.map((f) => (
                <div
                  key={f.index}
                  className={`cull-facebox cull-facebox--${f.tone}`}
                  style={{
                    left: `${f.face.rect.x * 100}%`,
                    top: `${f.face.rect.y * 100}%`,
                    width: `${f.face.rect.width * 100}%`,
                    height: `${f.face.rect.height * 100}%`,
                    opacity: zoom?.face !== null && zoom?.face !== undefined && zoom.face !== f.index ? 0.35 : 1,
                  }}
                >
                  {(f.tone === 'bad' || f.tone === 'warn') && f.warnings.length > 0 && (
                    <span className="cull-facebox__label">
                      {f.warnings
                        .slice(0, 2)
                        .map((w) => t(WARN_KEYS[w]))
                        .join(' · ')}
                    </span>
                  )}
                </div>
              ))}
          </div>
        )}
        {item && !isLoaded && slow && failed !== src && <span className="cull-review__loading">{t('cullStudio.picture.loading')}</span>}
        {zoom && locationMap && src && <Navigator src={src} aspect={aspect} place={place} area={areaSize} />}
      </div>
      {item && <FaceStrip item={item} faces={faces} />}
    </div>
  );
}

function Navigator({
  src,
  aspect,
  place,
  area,
}: {
  src: string;
  aspect: number;
  place: { x: number; y: number; width: number; height: number };
  area: Size;
}) {
  const t = useT();
  const boxW = 180;
  const boxH = 120;
  const w = aspect >= boxW / boxH ? boxW : boxH * aspect;
  const h = w / aspect;
  const vx = Math.max(0, -place.x / place.width);
  const vy = Math.max(0, -place.y / place.height);
  const vw = Math.min(1, area.width / place.width);
  const vh = Math.min(1, area.height / place.height);
  const move = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.buttons !== 1 && e.type !== 'pointerdown') return;
    e.stopPropagation();
    const rect = e.currentTarget.getBoundingClientRect();
    const zoom = useCullStudioStore.getState().zoom;
    if (!zoom) return;
    const clamp = (v: number) => Math.min(1, Math.max(0, v));
    useCullStudioStore
      .getState()
      .setZoom({ ...zoom, cx: clamp((e.clientX - rect.left) / w), cy: clamp((e.clientY - rect.top) / h), face: null });
  };
  return (
    <div
      className="cull-navigator"
      title={t('cull.view.locationMapHint')}
      style={{ width: boxW, height: boxH }}
      onPointerUp={(e) => e.stopPropagation()}
    >
      <div style={{ position: 'relative', width: w, height: h }} onPointerDown={move} onPointerMove={move}>
        <img src={src} alt="" draggable={false} style={{ width: w, height: h }} />
        <div className="cull-navigator__view" style={{ left: vx * w, top: vy * h, width: vw * w, height: vh * h }} />
      </div>
    </div>
  );
}

/** Cards laid out from the middle: the worst face in the centre, the next ones to its sides. */
function centreOut<T>(list: readonly T[]): T[] {
  const left: T[] = [];
  const right: T[] = [];
  list.forEach((v, i) => {
    if (i === 0) return;
    if (i % 2 === 1) left.unshift(v);
    else right.push(v);
  });
  return list.length === 0 ? [] : [...left, list[0]!, ...right];
}

function FaceStrip({ item, faces }: { item: CullFrameItem; faces: FaceView[] }) {
  const t = useT();
  const session = useCullStudioStore((s) => s.session)!;
  const warnings = useCullStudioStore((s) => s.warnings);
  const progress = useCullStudioStore((s) => s.progress);
  const focused = useCullStudioStore((s) => s.zoom?.face ?? null);
  const cardFactor = useCullSizesStore((s) => s.card);
  const card = faceCard(cardFactor);
  const row = useRef<HTMLDivElement>(null);
  const level = itemLevel(item);
  useEffect(() => {
    const el = row.current;
    if (el) el.scrollLeft = (el.scrollWidth - el.clientWidth) / 2;
  }, [item.id]);

  let summary: string;
  if (!item.result) {
    summary = progress ? t('cullStudio.faceStrip.pending', { done: progress.done, total: progress.total }) : t('cullWindow.faces.pending');
  } else {
    const parts: string[] = [
      faces.length === 0 ? t('cullStudio.faceStrip.noFaces') : t('cullStudio.faceStrip.faceCount', { count: faces.length }),
    ];
    if (faceSummary(faces)?.kind === 'clean') parts.push(t('cullStudio.faceStrip.clean'));
    const kinds = new Map<string, number>();
    for (const f of faces) for (const w of f.warnings) kinds.set(w, (kinds.get(w) ?? 0) + 1);
    for (const [kind, count] of kinds)
      parts.push(t('cullStudio.faceStrip.count', { count, warning: t(WARN_KEYS[kind as keyof typeof WARN_KEYS]) }));
    const unread = faces.filter((f) => f.tone === 'unmeasured').length;
    const small = faces.filter((f) => f.tone === 'unjudged').length;
    if (unread > 0) parts.push(t('cullStudio.faceStrip.unread', { count: unread }));
    if (small > 0) parts.push(t('cullStudio.faceStrip.small', { count: small }));
    summary = parts.join(' · ');
  }
  const aspect = item.result && item.result.height > 0 ? item.result.width / item.result.height : 1.5;

  return (
    <div className="cull-facestrip" style={{ height: card.stripHeight }} data-testid="cull-face-strip">
      <ResizeHandle kind="card" base={RESIZE_BASE.faceStrip} direction="up" />
      <div className="cull-facestrip__head">
        <span className={`cull-dot cull-dot--${level}`} />
        <span>{t(LEVEL_KEYS[level])}</span>
        {level === 'keep' && needsEdit(item) && <span className="cull-muted">{t('cullWindow.needsEdit')}</span>}
        <span className="cull-muted">{summary}</span>
        <span className="cull-facestrip__hint cull-muted">
          {!warnings ? t('cullStudio.faceStrip.hidden') : faces.length > 0 ? t('cullStudio.faceStrip.hint') : null}
        </span>
      </div>
      <div className="cull-facestrip__row" ref={row} style={{ maxWidth: card.rowWidth }}>
        {centreOut(faces).map((f) => {
          const band = faceBand(f.face, aspect);
          const scaleX = card.width / band.width;
          const scaleY = card.height / band.height;
          const imgStyle = { width: scaleX, height: scaleY, left: -band.x * scaleX, top: -band.y * scaleY };
          return (
            <button
              key={f.index}
              type="button"
              className={`cull-facecard cull-facecard--${f.tone}${focused === f.index ? ' is-focused' : ''}`}
              style={{ width: card.width + 4 }}
              title={t('cullStudio.faceStrip.zoom')}
              data-testid="cull-face-card"
              onClick={() => {
                useCullStudioStore.getState().logEvent('faceCard', f.index);
                zoomToFace(f.index);
              }}
            >
              <span className="cull-facecard__pic" style={{ width: card.width, height: card.height }}>
                <img src={pictureUrl(session.generation, 'view', item.entry.index)} alt="" draggable={false} style={imgStyle} />
                <CullPicture
                  src={facePictureUrl(session.generation, item.entry.index, f.index)}
                  className="cull-facecard__face"
                  style={{
                    width: band.crop.width * scaleX,
                    height: band.crop.height * scaleY,
                    left: (band.crop.x - band.x) * scaleX,
                    top: (band.crop.y - band.y) * scaleY,
                  }}
                />
              </span>
              <span className="cull-facecard__label">
                {f.warnings.length > 0
                  ? f.warnings
                      .slice(0, 2)
                      .map((w) => t(WARN_KEYS[w]))
                      .join(' · ')
                  : t(WARN_KEYS[f.tone === 'ok' || f.tone === 'unjudged' || f.tone === 'unmeasured' ? f.tone : 'ok'])}
              </span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

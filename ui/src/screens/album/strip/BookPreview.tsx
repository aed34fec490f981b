// The book preview ("3D Preview"): the album as a bound book on the photo surround, whose
// leaves turn with ← → Home End, the buttons, a click or a drag. A turn of one position
// animates (instant when the system asks for reduced motion); longer jumps are instant.
import { ChevronLeft, ChevronRight, X } from 'lucide-react';
import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { coverAsSpread, coverFrontRegion, effectiveLabSelection, type CoverSpec, type RectMm, type Spread } from '../../../engine/album';
import { formatFixed, tkey, useT } from '../../../i18n';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { useBookPreviewStore } from '../../../state/studio/studioStore';
import { BUNDLED_CATALOG } from '../../../state/labs/labCatalog';
import { useCoverLabContext } from '../../../state/album/cover/coverLab';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { FramePreview, spreadFrames } from '../../../components/preview/FramePreview';
import {
  blockSides,
  bookCounter,
  bookScale,
  bookShift,
  clampPosition,
  dragAngle,
  dragCompletes,
  easeInOutCubic,
  easeOutCubic,
  leafFaces,
  spineOf,
  turnDuration,
  turnShade,
  visibleLeaves,
  type FaceContent,
} from './bookModel';
import './book.css';

export const prefersReducedMotion = () =>
  typeof window !== 'undefined' && window.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;

/** The leaf that is turning or dragged, with its angle (0° flat on the right, −180° turned). */
interface Motion {
  leaf: number;
  angle: number;
  from: number;
  to: number;
  target: number;
  start: number;
  duration: number;
  ease: (t: number) => number;
}

function useBookTurning(count: number) {
  const [position, setPosition] = useState(0);
  const [motion, setMotion] = useState<Motion | null>(null);
  const frame = useRef(0);
  const live = useRef<Motion | null>(null);
  const stop = () => cancelAnimationFrame(frame.current);
  const finish = useCallback(() => {
    stop();
    const m = live.current;
    live.current = null;
    setMotion(null);
    if (m) setPosition(m.target);
  }, []);
  const animate = useCallback(
    (given: Motion) => {
      const m = { ...given, start: performance.now() };
      live.current = m;
      if (m.duration <= 0) {
        finish();
        return;
      }
      const tick = (now: number) => {
        const cur = live.current;
        if (!cur) return;
        const t = Math.min(1, (now - cur.start) / cur.duration);
        const next = { ...cur, angle: cur.from + (cur.to - cur.from) * cur.ease(t) };
        live.current = next;
        setMotion(next);
        if (t < 1) frame.current = requestAnimationFrame(tick);
        else finish();
      };
      setMotion(m);
      frame.current = requestAnimationFrame(tick);
    },
    [finish],
  );
  useEffect(() => stop, []);
  const at = useRef(0);
  useEffect(() => {
    at.current = position;
  }, [position]);
  const turnTo = useCallback(
    (target: number) => {
      if (live.current) finish();
      const p = live.current ? live.current.target : at.current;
      const to = clampPosition(target, count);
      if (to === p) return;
      if (Math.abs(to - p) > 1) {
        setPosition(to);
        return;
      }
      const forward = to > p;
      const from = forward ? 0 : -180;
      const end = forward ? -180 : 0;
      animate({
        leaf: forward ? p : p - 1,
        angle: from,
        from,
        to: end,
        target: to,
        start: 0,
        duration: turnDuration(180, prefersReducedMotion()),
        ease: easeInOutCubic,
      });
    },
    [animate, count, finish],
  );
  return { position, motion, turnTo, animate, setMotion, live, finish };
}

const sameFace = (a: FaceContent, b: FaceContent) =>
  a.kind === b.kind && (a.kind !== 'page' || (b.kind === 'page' && a.spreadIndex === b.spreadIndex && a.side === b.side));

// A face redraws only when what it shows changes, not on every frame of a turn.
const Face = memo(
  function Face({
    content,
    spreads,
    cover,
    background,
    widthPx,
    live,
  }: {
    content: FaceContent;
    spreads: readonly Spread[];
    cover: CoverSpec | null;
    background: string;
    widthPx: number;
    heightPx: number;
    live: boolean;
  }) {
    if (!live) return <div className="book-face__paper" />;
    if (content.kind === 'page') {
      const spread = spreads[content.spreadIndex];
      if (!spread) return <div className="book-face__paper" />;
      const page = content.side === 'left' ? spread.geometryMm.leftPageTrimRectMm : spread.geometryMm.rightPageTrimRectMm;
      const view: RectMm = spread.rightPage ? page : spread.geometryMm.spreadTrimRectMm;
      return (
        <FramePreview
          geometry={spread.geometryMm}
          view={view}
          frames={spreadFrames(spread.elements, 60, { pxPerMm: widthPx / view.widthMm, texts: true })}
          width={widthPx}
          background={String(spread.background?.colorHex ?? background)}
        />
      );
    }
    if (!cover) return <div className="book-face__board" />;
    const asSpread = coverAsSpread(cover, background);
    const g = cover.geometryMm as unknown as { frontRect?: RectMm; backRect?: RectMm };
    const view =
      content.kind === 'frontCover'
        ? cover.mode === 'wrap' && g.frontRect
          ? g.frontRect
          : coverFrontRegion(cover)
        : cover.mode === 'wrap' && g.backRect
          ? g.backRect
          : null;
    if (!view) return <div className="book-face__board" />;
    return (
      <FramePreview
        geometry={asSpread.geometryMm}
        view={view}
        frames={spreadFrames(asSpread.elements, 60, { pxPerMm: widthPx / view.widthMm, texts: true })}
        width={widthPx}
        background={String(asSpread.background?.colorHex ?? background)}
      />
    );
  },
  (a, b) =>
    sameFace(a.content, b.content) &&
    a.spreads === b.spreads &&
    a.cover === b.cover &&
    a.background === b.background &&
    a.widthPx === b.widthPx &&
    a.heightPx === b.heightPx &&
    a.live === b.live,
);

export function BookPreview() {
  const open = useBookPreviewStore((s) => s.open);
  const setOpen = useBookPreviewStore((s) => s.setOpen);
  return open ? <BookView onClose={() => setOpen(false)} /> : null;
}

function BookView({ onClose }: { onClose: () => void }) {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const spreads = album.spreads;
  const n = spreads.length;
  const cover = (album.cover as CoverSpec | null) ?? null;
  const background = String(album.settings.backgroundColor ?? '#ffffff');
  const { position, motion, turnTo, animate, setMotion, live, finish } = useBookTurning(n);
  const [area, setArea] = useState({ width: window.innerWidth, height: window.innerHeight - 120 });
  const drag = useRef<{ x: number; forward: boolean; moved: boolean; leaf: number } | null>(null);
  useEffect(() => {
    const resize = () => setArea({ width: window.innerWidth, height: window.innerHeight - 120 });
    window.addEventListener('resize', resize);
    return () => window.removeEventListener('resize', resize);
  }, []);
  const first = spreads[0];
  const pageMm = first
    ? { widthMm: first.geometryMm.singlePageWidthMm, heightMm: first.geometryMm.singlePageHeightMm }
    : (album.settings.pageDimensions as { widthMm: number; heightMm: number });
  const scale = bookScale(area.width, area.height, pageMm);
  const leafW = Math.round(pageMm.widthMm * scale);
  const leafH = Math.round(pageMm.heightMm * scale);
  const lab = useCoverLabContext(album);
  const selection = effectiveLabSelection(album);
  // The built-in generic catalog names no real paper, so its caliper is not the lab's.
  const labCaliperMm = selection && selection.catalogId !== BUNDLED_CATALOG ? (lab.spec?.sheetCaliperMm ?? null) : null;
  const spine = spineOf({ spreadCount: n, wrapSpineMm: cover?.mode === 'wrap' ? cover.spineWidthMm : null, labCaliperMm });
  const fractional = motion ? motion.leaf + -motion.angle / 180 : position;
  const shiftOf = (p: number) => (p <= 1 ? -0.5 * (1 - Math.min(1, p)) : p >= n ? 0.5 * Math.min(1, p - n) : bookShift(p, n));
  const shift = shiftOf(fractional) * leafW;
  const sides = blockSides(spine.blockMm, n, position);
  const counter = bookCounter(position, n);
  const keys = (event: KeyboardEvent) => {
    if (event.metaKey || event.ctrlKey || event.altKey) {
      if (event.altKey && (event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'b') {
        event.preventDefault();
        onClose();
      }
      return;
    }
    const to = { ArrowRight: position + 1, ArrowLeft: position - 1, Home: 0, End: n + 1 }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    turnTo(to);
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const rect = event.currentTarget.getBoundingClientRect();
    const forward = event.clientX >= rect.left + rect.width / 2;
    if ((forward && position >= n + 1) || (!forward && position <= 0)) return;
    if (live.current) finish();
    drag.current = { x: event.clientX, forward, moved: false, leaf: forward ? position : position - 1 };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = event.clientX - d.x;
    if (!d.moved && Math.abs(dx) < 4) return;
    d.moved = true;
    const angle = dragAngle(dx, leafW, d.forward);
    setMotion({ leaf: d.leaf, angle, from: angle, to: angle, target: position, start: 0, duration: 0, ease: easeOutCubic });
  };
  const release = (cancelled: boolean) => {
    const d = drag.current;
    drag.current = null;
    if (!d) return;
    if (!d.moved) {
      if (!cancelled) turnTo(position + (d.forward ? 1 : -1));
      return;
    }
    const angle = motion?.angle ?? (d.forward ? 0 : -180);
    const completes = !cancelled && dragCompletes(angle, d.forward);
    const end = completes === d.forward ? -180 : 0;
    const target = completes ? position + (d.forward ? 1 : -1) : position;
    animate({
      leaf: d.leaf,
      angle,
      from: angle,
      to: end,
      target,
      start: 0,
      duration: turnDuration(end - angle, prefersReducedMotion()),
      ease: easeOutCubic,
    });
  };
  const leaves = visibleLeaves(position, n);
  if (motion && !leaves.some((l) => l.index === motion.leaf))
    leaves.push({ index: motion.leaf, turned: false, zIndex: 0, liveFront: true, liveBack: true });
  const spineTip =
    spine.source === 'cover'
      ? t('book.spine.cover')
      : t(spine.source === 'catalog' ? tkey('book.spine.catalog') : tkey('book.spine.default'), {
          leaves: n,
          caliper: `${spine.caliperMm} mm`,
        });
  const edge = (mm: number) => mm * scale * 0.5;
  return (
    <DialogFrame
      open
      fullScreen
      bare
      opaqueBackdrop
      title={t('strip.bookPreview')}
      hideTitle
      onClose={onClose}
      testId="book-preview"
      contentProps={{ onKeyDown: keys }}
    >
      <div className="book-preview">
        <div className="book-preview__bar">
          <button
            type="button"
            className="icon-button"
            aria-label={t('book.previous')}
            data-testid="book-previous"
            disabled={position <= 0}
            onClick={() => turnTo(position - 1)}
          >
            <ChevronLeft size={16} />
          </button>
          <span className="book-preview__counter" data-testid="book-counter">
            {counter.key === 'book.spreadOf' ? t(counter.key, { current: counter.current, total: counter.total }) : t(counter.key)}
          </span>
          <button
            type="button"
            className="icon-button"
            aria-label={t('book.next')}
            data-testid="book-next"
            disabled={position >= n + 1}
            onClick={() => turnTo(position + 1)}
          >
            <ChevronRight size={16} />
          </button>
          <span className="book-preview__spine" data-tip={spineTip} data-testid="book-spine">
            {t('book.spineSize', { size: `${formatFixed(spine.spineMm, 1)} mm` })}
          </span>
          <button type="button" className="icon-button" aria-label={t('common.close')} data-testid="book-close" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="book-preview__stage">
          <div
            className="book"
            data-testid="book"
            data-position={position}
            style={{ width: 2 * leafW, height: leafH, transform: `translateX(${shift}px)` }}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={() => release(false)}
            onPointerCancel={() => release(true)}
          >
            {position > 0 && position < n + 1 && (
              <div className="book__boards" style={{ background: cover ? '#5a4636' : '#3b3a38', inset: `${-3 * scale}px` }} />
            )}
            {position > 1 && edge(sides.left) >= 0.5 && <div className="book__edge book__edge--left" style={{ width: edge(sides.left) }} />}
            {position < n && position > 0 && edge(sides.right) >= 0.5 && (
              <div className="book__edge book__edge--right" style={{ width: edge(sides.right) }} />
            )}
            {leaves.map((l) => {
              const turning = motion?.leaf === l.index;
              const angle = turning ? motion.angle : l.turned ? -180 : 0;
              const faces = leafFaces(l.index, n);
              const shade = turning ? turnShade(-angle / 180) : 0;
              return (
                <div
                  key={l.index}
                  className="book-leaf"
                  data-leaf={l.index}
                  style={{ width: leafW, height: leafH, zIndex: turning ? 100000 : l.zIndex, transform: `rotateY(${angle}deg)` }}
                >
                  <div className="book-face book-face--front">
                    <Face
                      content={faces.front}
                      spreads={spreads}
                      cover={cover}
                      background={background}
                      widthPx={leafW}
                      heightPx={leafH}
                      live={l.liveFront || turning}
                    />
                    {shade > 0 && <div className="book-face__shade" style={{ opacity: shade }} />}
                  </div>
                  <div className="book-face book-face--back">
                    <Face
                      content={faces.back}
                      spreads={spreads}
                      cover={cover}
                      background={background}
                      widthPx={leafW}
                      heightPx={leafH}
                      live={l.liveBack || turning}
                    />
                    {shade > 0 && <div className="book-face__shade" style={{ opacity: shade }} />}
                  </div>
                </div>
              );
            })}
          </div>
        </div>
        <p className="book-preview__hint">{t('book.hint')}</p>
      </div>
    </DialogFrame>
  );
}

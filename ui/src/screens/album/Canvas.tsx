// The canvas: the active surface's canvas rectangle at pxPerMm, centred in its container and
// shifted by the pan; guides; the visible elements in paint order; handles on the primary
// selection. Pointer gestures go through interactions.ts, each drag one undo step.
import {
  memo,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type DragEvent as ReactDragEvent,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import {
  coverAsSpread,
  type CoverSpec,
  CORNER_HANDLES,
  formatLength,
  HANDLES,
  handleCursor,
  handlePosition,
  isImage,
  LOCK_MESSAGE_KEYS,
  paintOrder,
  pointInRotatedRect,
  printZoneWarnings,
  ROTATION_HANDLE_OFFSET_PX,
  type EditingSurface,
  type Handle,
  type ImageElement,
  type RectMm,
  type SpreadElement,
  type TextElement,
  straightenedCrop,
} from '../../engine/album';
import { backgroundCss, elementLook, keylineLook, photoLook } from './elementLook';
import { CanvasMenu } from './CanvasMenu';
import { InlineTextEditor } from './text/InlineTextEditor';
import { TextView } from '../../components/text/TextView';
import { TextToolbar } from './text/TextToolbar';
import { getLanguage, languageTag, useT } from '../../i18n';
import { showNotice, surfaceFor, useAlbumDocument } from '../../state/album/documentStore';
import { addPhotosToSpread, reportAddedPhotos } from '../../state/album/addPhotos';
import { swapFramesByDrag } from '../../state/album/frameOperations';
import { replaceAndTell } from './replacePhoto';
import { report } from './inspector/controls';
import { usePhotoRevision } from '../../state/library/liveSync';
import {
  isPhotoMissing,
  LIBRARY_PHOTOS_DRAG_TYPE,
  libraryPhotos,
  parseDroppedPhotos,
  photoAddress,
  turnedAddress,
} from '../../state/album/photoSource';
import { ImageOff } from 'lucide-react';
import {
  beginMove,
  beginResize,
  beginRotate,
  endDrag,
  updateMove,
  updateResize,
  updateRotate,
  type FrameDrag,
  type MoveDrag,
} from '../../state/album/interactions';
import { panBy, updateContainerSize, wheel } from '../../state/album/navigation';
import { clearAllSelections, photoSelection, textSelection, usePhotoSelection, useTextSelection } from '../../state/album/selection';
import { CoverOverlays } from './cover/CoverOverlays';
import { clickWhileArmed, FRAME_DRAG_TYPE, swapByPointer, SWAP_DRAG_START_PX } from './swapGestures';

const SNAP_PX = 6;

type Gesture =
  | { type: 'move'; drag: MoveDrag; x: number; y: number }
  | { type: 'frame'; drag: FrameDrag; x: number; y: number }
  | { type: 'pan'; x: number; y: number }
  | { type: 'swap'; source: string; x: number; y: number; started: boolean; target: string | null };

function box(r: RectMm, canvas: RectMm, scale: number): CSSProperties {
  return {
    left: (r.xMm - canvas.xMm) * scale,
    top: (r.yMm - canvas.yMm) * scale,
    width: r.widthMm * scale,
    height: r.heightMm * scale,
  };
}

function Guides({ surface, scale }: { surface: EditingSurface; scale: number }) {
  const guides = useAlbumDocument((s) => s.guides);
  const canvas = surface.canvasRectMm;
  return (
    <>
      {guides.showBleed && (
        <div className="album-guide album-guide--trim" style={box(surface.trimRectMm, canvas, scale)} data-guide="trim" />
      )}
      {guides.showSafeArea &&
        surface.safeRectsMm.map((r, i) => (
          <div key={i} className="album-guide album-guide--safe" style={box(r, canvas, scale)} data-guide="safe" />
        ))}
      {guides.showGutter &&
        surface.foldLines.map((f, i) => (
          <div
            key={i}
            className="album-guide album-guide--gutter"
            data-guide="gutter"
            style={box(
              { xMm: f.atMm - f.widthMm / 2, yMm: surface.trimRectMm.yMm, widthMm: f.widthMm, heightMm: surface.trimRectMm.heightMm },
              canvas,
              scale,
            )}
          />
        ))}
    </>
  );
}

// Memoised: during a drag only the moved elements are new records, so only they render again.
const ElementView = memo(function ElementView({
  element,
  canvas,
  scale,
  selected,
  warned,
  editing,
}: {
  element: SpreadElement;
  canvas: RectMm;
  scale: number;
  selected: boolean;
  warned: boolean;
  editing: boolean;
}) {
  const kind = element.kind;
  const style: CSSProperties = {
    ...box(element, canvas, scale),
    transform: element.rotationDeg ? `rotate(${element.rotationDeg}deg)` : undefined,
    opacity: element.opacity,
    zIndex: 1,
    ...elementLook(element, scale),
  };
  const keyline = isImage(element) ? keylineLook(element, scale) : null;
  return (
    <div
      className={`album-element album-element--${kind}`}
      style={style}
      data-element-id={element.id}
      data-selected={selected ? 'true' : undefined}
      data-locked={element.locked ? 'true' : undefined}
      data-warned={warned ? 'true' : undefined}
      data-photo-id={isImage(element) && typeof element.photoId === 'string' ? element.photoId : undefined}
    >
      {kind === 'text' && <TextView text={element as TextElement} scale={scale} hidden={editing} />}
      {isImage(element) && <FramePhoto image={element} scale={scale} />}
      {keyline && <div className="album-element__keyline" style={keyline} />}
    </div>
  );
});

/** The photo inside a frame, placed so that its crop fills the frame ("fill") or fits inside it ("fit"). */
function FramePhoto({ image, scale }: { image: ImageElement; scale: number }) {
  // Drawn again when live sync brings a new version of the photo's file.
  usePhotoRevision(image.photoId);
  const width = image.widthMm * scale;
  const height = image.heightMm * scale;
  const address =
    typeof image.photoId === 'string' && image.photoId ? photoAddress(image.photoId, Math.ceil(width), Math.ceil(height)) : null;
  const [failed, setFailed] = useState<string | null>(null);
  // A photo the library knows is gone, or whose picture cannot be served, shows the missing state;
  // the frame itself stays an ordinary element that can be moved and deleted.
  if (typeof image.photoId === 'string' && image.photoId && (isPhotoMissing(image.photoId) || (address !== null && failed === address)))
    return <MissingPhoto />;
  if (!address) return null;
  const straighten = image.fitMode === 'fit' ? 0 : (image.straightenDeg ?? 0);
  const look = photoLook(image, scale);
  // A straightened or mirrored photo comes as a turned view drawn natively at the frame's size.
  const ratio = globalThis.devicePixelRatio || 1;
  const view =
    image.fitMode !== 'fit' && (straighten !== 0 || image.flipH === true || image.flipV === true)
      ? turnedAddress({
          photoId: image.photoId as string,
          crop: image.crop,
          angleDeg: straighten,
          flipH: image.flipH === true,
          flipV: image.flipV === true,
          widthPx: Math.ceil(width * ratio),
          heightPx: Math.ceil(height * ratio),
          key: `frame:${image.id}`,
        })
      : null;
  if (view) {
    return (
      <div className="album-element__window" style={look}>
        <img
          className="album-element__photo"
          src={view}
          alt=""
          draggable={false}
          style={{ width: '100%', height: '100%' }}
          onLoad={(event) => {
            event.currentTarget.style.visibility = '';
          }}
          onError={(event) => {
            event.currentTarget.style.visibility = 'hidden';
            setFailed(address);
          }}
        />
      </div>
    );
  }
  const crop = straighten ? straightenedCrop(image.crop, straighten, image.widthMm, image.heightMm) : image.crop;
  const style: CSSProperties =
    image.fitMode === 'fit'
      ? { width: '100%', height: '100%', objectFit: 'contain' }
      : {
          position: 'absolute',
          width: width / crop.width,
          height: height / crop.height,
          left: (-crop.x * width) / crop.width,
          top: (-crop.y * height) / crop.height,
        };
  const turns = [image.flipH ? 'scaleX(-1)' : '', image.flipV ? 'scaleY(-1)' : ''].filter(Boolean).join(' ');
  // Until the picture is served (or when it cannot be), the frame keeps its placeholder.
  const photo = (
    <img
      className="album-element__photo"
      src={address}
      alt=""
      draggable={false}
      style={{ ...style, ...(turns ? { transform: turns } : {}) }}
      onLoad={(event) => {
        event.currentTarget.style.visibility = '';
      }}
      onError={(event) => {
        event.currentTarget.style.visibility = 'hidden';
        setFailed(address);
      }}
    />
  );
  return (
    <div className="album-element__window" style={{ ...look, ...(straighten ? { transform: `rotate(${-straighten}deg)` } : {}) }}>
      {photo}
    </div>
  );
}

function MissingPhoto() {
  const t = useT();
  return (
    <div className="album-element__missing" data-testid="frame-missing-photo" role="img" aria-label={t('album.frame.missing')}>
      <ImageOff size={16} aria-hidden="true" />
      <span>{t('album.frame.missing')}</span>
    </div>
  );
}

function Handles({ element, canvas, scale, cornersOnly }: { element: SpreadElement; canvas: RectMm; scale: number; cornersOnly: boolean }) {
  const angle = element.rotationDeg || 0;
  const style: CSSProperties = { ...box(element, canvas, scale), transform: angle ? `rotate(${angle}deg)` : undefined };
  return (
    <div className="album-handles" style={style} data-handles-for={element.id}>
      {(cornersOnly ? CORNER_HANDLES : HANDLES).map((h) => {
        const p = handlePosition(h);
        return (
          <div
            key={h}
            className="album-handle"
            data-handle={h}
            style={{ left: `${p.left * 100}%`, top: `${p.top * 100}%`, cursor: handleCursor(h, angle) }}
          />
        );
      })}
      <div className="album-handle-stem" style={{ height: ROTATION_HANDLE_OFFSET_PX, top: -ROTATION_HANDLE_OFFSET_PX }} />
      <div className="album-handle album-handle--rotate" data-handle="rotate" style={{ left: '50%', top: -ROTATION_HANDLE_OFFSET_PX }} />
    </div>
  );
}

/** `proofLayer` is drawn over the spread under its elements (the soft proof, handed in by the app). */
export function Canvas({ proofLayer }: { proofLayer?: ReactNode } = {}) {
  const t = useT();
  const container = useRef<HTMLDivElement>(null);
  const album = useAlbumDocument((s) => s.album);
  const activeSpreadIndex = useAlbumDocument((s) => s.activeSpreadIndex);
  const activeSurfaceKind = useAlbumDocument((s) => s.activeSurfaceKind);
  const viewport = useAlbumDocument((s) => s.viewport);
  const showDimensions = useAlbumDocument((s) => s.guides.showDimensions);
  const frameIds = usePhotoSelection((s) => s.selectedPlacementIds);
  const primaryFrame = usePhotoSelection((s) => s.selectedPlacementId);
  const aspectLocked = usePhotoSelection((s) => s.aspectLocked);
  const textIds = useTextSelection((s) => s.selectedTextIds);
  const primaryText = useTextSelection((s) => s.selectedTextId);
  const editingTextId = useTextSelection((s) => s.editingTextId);
  const gesture = useRef<Gesture | null>(null);
  const [spaceHeld, setSpaceHeld] = useState(false);
  const [swapTarget, setSwapTarget] = useState<string | null>(null);
  const surface = surfaceFor({ album, activeSpreadIndex, activeSurfaceKind });
  const cover = album.cover as CoverSpec | null;
  const spread =
    activeSurfaceKind === 'spread'
      ? album.spreads[activeSpreadIndex]
      : cover
        ? coverAsSpread(cover, album.settings.backgroundColor)
        : undefined;

  useEffect(() => {
    const node = container.current;
    if (!node) return;
    const measure = () => updateContainerSize(node.clientWidth, node.clientHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const node = container.current;
    if (!node) return;
    const onWheel = (event: WheelEvent) => {
      const rect = node.getBoundingClientRect();
      const changed = wheel(
        { ctrlKey: event.ctrlKey, metaKey: event.metaKey, deltaX: event.deltaX, deltaY: event.deltaY },
        event.clientX - rect.left - rect.width / 2,
        event.clientY - rect.top - rect.height / 2,
      );
      if (changed || event.ctrlKey) event.preventDefault();
    };
    node.addEventListener('wheel', onWheel, { passive: false });
    return () => node.removeEventListener('wheel', onWheel);
  }, []);

  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.code === 'Space' && e.target === container.current) setSpaceHeld(true);
    };
    const up = (e: KeyboardEvent) => {
      if (e.code === 'Space') setSpaceHeld(false);
    };
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
    };
  }, []);

  if (!surface) {
    // The cover view of an album without a cover yet, or an album without spreads.
    const onCover = activeSurfaceKind === 'cover';
    return (
      <div className="album-canvas" ref={container} data-testid="album-canvas">
        <div className="album-canvas__empty" data-testid="album-canvas-empty" data-surface={activeSurfaceKind}>
          <strong>{t(onCover ? 'cover.canvas.none' : 'album.canvas.noSurface')}</strong>
          <p>{t(onCover ? 'cover.canvas.noneHint' : 'album.canvas.noSurfaceHint')}</p>
        </div>
      </div>
    );
  }

  const scale = viewport.pxPerMm;
  const length = (mm: number) =>
    formatLength(mm, album.settings.unit, languageTag(getLanguage()), { mm: t('unit.mm'), inch: t('unit.inch') });
  const canvas = surface.canvasRectMm;
  const stageStyle: CSSProperties = {
    width: canvas.widthMm * scale,
    height: canvas.heightMm * scale,
    transform: `translate(calc(-50% + ${viewport.panX}px), calc(-50% + ${viewport.panY}px))`,
    background: backgroundCss(spread?.background),
  };
  const elements = paintOrder(spread?.elements ?? []);
  const primaryId = primaryFrame ?? primaryText;
  const primary = elements.find((e) => e.id === primaryId) ?? null;
  const isSelected = (id: string) => frameIds.has(id) || textIds.has(id);
  const editingElement = editingTextId
    ? (spread?.elements.find((e) => e.id === editingTextId && e.kind === 'text') as TextElement | undefined)
    : undefined;
  const editing = editingElement && !editingElement.locked ? editingElement : undefined;
  // The floating text toolbar: exactly one text and nothing else selected.
  const onlyText =
    frameIds.size === 0 && textIds.size === 1 ? spread?.elements.find((e) => textIds.has(e.id) && e.kind === 'text') : undefined;
  const toolbarText = onlyText as TextElement | undefined;

  const onDoubleClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    const id = (event.target as HTMLElement).closest<HTMLElement>('[data-element-id]')?.dataset.elementId;
    const element = elements.find((e) => e.id === id);
    if (!element || element.kind !== 'text') return;
    if (element.locked) {
      showNotice({ kind: 'error', key: LOCK_MESSAGE_KEYS['layer-locked'] });
      return;
    }
    photoSelection.clearSelection();
    textSelection.beginInlineEdit(element.id);
  };

  const toMm = (clientX: number, clientY: number) => {
    const stage = container.current?.querySelector('.album-stage')?.getBoundingClientRect();
    if (!stage) return { x: 0, y: 0 };
    return { x: canvas.xMm + (clientX - stage.left) / scale, y: canvas.yMm + (clientY - stage.top) / scale };
  };

  const select = (element: SpreadElement, additive: boolean) => {
    const frame = isImage(element);
    if (additive) {
      if (frame) photoSelection.togglePlacement(element.id);
      else textSelection.toggleText(element.id);
      return;
    }
    if (isSelected(element.id)) return;
    if (frame) {
      textSelection.clearSelection();
      photoSelection.selectPlacement(element.id);
    } else {
      photoSelection.clearSelection();
      textSelection.selectText(element.id);
    }
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    container.current?.focus({ preventScroll: true });
    const target = event.target as HTMLElement;
    if (event.button === 1 || spaceHeld) {
      gesture.current = { type: 'pan', x: event.clientX, y: event.clientY };
    } else if (event.button === 0) {
      const handle = target.closest<HTMLElement>('[data-handle]')?.dataset.handle;
      const elementId = target.closest<HTMLElement>('[data-element-id]')?.dataset.elementId;
      if (handle && primary) {
        const drag =
          handle === 'rotate' ? beginRotate(primary.id, toMm(event.clientX, event.clientY)) : beginResize(primary.id, handle as Handle);
        if (drag) gesture.current = { type: 'frame', drag, x: event.clientX, y: event.clientY };
      } else if (elementId) {
        const element = elements.find((e) => e.id === elementId);
        if (!element) return;
        if (isImage(element)) {
          const armed = clickWhileArmed(element.id);
          if (armed) {
            report(armed);
            return;
          }
          // Cmd (Ctrl) alone on a photo frame starts a swap drag when there is another frame to swap with.
          const modifier = (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey;
          if (modifier && elements.filter(isImage).length > 1) {
            gesture.current = { type: 'swap', source: element.id, x: event.clientX, y: event.clientY, started: false, target: null };
            (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
            return;
          }
        }
        select(element, event.shiftKey);
        if (!event.shiftKey) {
          const ids = [...usePhotoSelection.getState().selectedPlacementIds, ...useTextSelection.getState().selectedTextIds];
          const drag = beginMove(ids);
          if (drag) gesture.current = { type: 'move', drag, x: event.clientX, y: event.clientY };
        }
      } else {
        clearAllSelections();
        return;
      }
    } else {
      return;
    }
    if (gesture.current) (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g) return;
    const dx = event.clientX - g.x;
    const dy = event.clientY - g.y;
    if (g.type === 'swap') {
      const started = g.started || Math.abs(dx) + Math.abs(dy) >= SWAP_DRAG_START_PX;
      const point = toMm(event.clientX, event.clientY);
      const target = started
        ? [...elements].reverse().find((e) => isImage(e) && e.id !== g.source && pointInRotatedRect(point, e, e.rotationDeg || 0))
        : undefined;
      gesture.current = { ...g, started, target: target?.id ?? null };
      setSwapTarget(target?.id ?? null);
    } else if (g.type === 'pan') {
      panBy(dx, dy);
      gesture.current = { ...g, x: event.clientX, y: event.clientY };
    } else if (g.type === 'move') {
      updateMove(g.drag, dx / scale, dy / scale, event.altKey ? null : SNAP_PX / scale);
    } else if (g.drag.kind === 'resize') {
      updateResize(g.drag, dx, dy, aspectLocked || event.shiftKey);
    } else {
      updateRotate(g.drag, toMm(event.clientX, event.clientY), event.shiftKey);
    }
  };

  const onPointerUp = () => {
    const g = gesture.current;
    gesture.current = null;
    if (g?.type === 'swap') {
      setSwapTarget(null);
      if (g.started && g.target) report(swapByPointer(g.source, g.target));
      else if (!g.started) photoSelection.togglePlacement(g.source);
    } else if (g && g.type !== 'pan') endDrag();
  };

  const warned = new Set(
    elements.filter((e) => isImage(e) && printZoneWarnings(e, surface, e.rotationDeg || 0).some((w) => w.code === 'FOLD')).map((e) => e.id),
  );

  const onDragOver = (event: ReactDragEvent<HTMLDivElement>) => {
    if (event.dataTransfer.types.includes(FRAME_DRAG_TYPE)) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'move';
    } else if (activeSurfaceKind === 'spread' && event.dataTransfer.types.includes(LIBRARY_PHOTOS_DRAG_TYPE)) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    }
  };

  const onDrop = (event: ReactDragEvent<HTMLDivElement>) => {
    // A frame dragged onto another frame trades photos with it; onto itself or beside the frames, nothing.
    const draggedFrame = event.dataTransfer.types.includes(FRAME_DRAG_TYPE) ? event.dataTransfer.getData(FRAME_DRAG_TYPE) : '';
    if (draggedFrame) {
      event.preventDefault();
      const at = toMm(event.clientX, event.clientY);
      const onto = [...elements].reverse().find((e) => isImage(e) && pointInRotatedRect(at, e, e.rotationDeg || 0));
      if (onto && onto.id !== draggedFrame) report(swapFramesByDrag(draggedFrame, onto.id));
      return;
    }
    if (activeSurfaceKind !== 'spread') return;
    const dropped = parseDroppedPhotos(event.dataTransfer.getData(LIBRARY_PHOTOS_DRAG_TYPE));
    const ids = dropped.ids;
    if (ids.length === 0) return;
    event.preventDefault();
    const point = toMm(event.clientX, event.clientY);
    const target = [...elements].reverse().find((e) => isImage(e) && pointInRotatedRect({ x: point.x, y: point.y }, e, e.rotationDeg || 0));
    const record = dropped.records.find((p) => p.id === ids[0]) ?? libraryPhotos().find((p) => p.id === ids[0]);
    if (ids.length === 1 && target && record) {
      replaceAndTell(target.id, { id: record.id, widthPx: record.widthPx, heightPx: record.heightPx });
      return;
    }
    reportAddedPhotos(addPhotosToSpread(ids, activeSpreadIndex, dropped.records));
  };

  const onContextMenu = (event: ReactMouseEvent<HTMLDivElement>) => {
    const id = (event.target as HTMLElement).closest<HTMLElement>('[data-element-id]')?.dataset.elementId;
    const element = elements.find((e) => e.id === id);
    if (element) select(element, false);
    else clearAllSelections();
  };

  return (
    <CanvasMenu>
      <div
        className="album-canvas"
        ref={container}
        tabIndex={0}
        onContextMenuCapture={onContextMenu}
        onDragOver={onDragOver}
        onDrop={onDrop}
        data-testid="album-canvas"
        data-panning={spaceHeld ? 'true' : undefined}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onDoubleClick={onDoubleClick}
      >
        <div className="album-stage" style={stageStyle} data-testid="album-stage" data-spread-id={spread?.id}>
          <Guides surface={surface} scale={scale} />
          {proofLayer}
          {elements.map((e) => (
            <ElementView
              key={e.id}
              element={e}
              canvas={canvas}
              scale={scale}
              selected={isSelected(e.id)}
              warned={warned.has(e.id)}
              editing={e.id === editingTextId}
            />
          ))}
          {activeSurfaceKind === 'cover' && cover && <CoverOverlays cover={cover} canvas={canvas} scale={scale} />}
          {editing && <InlineTextEditor key={editing.id} text={editing} canvas={canvas} scale={scale} />}
          {toolbarText && <TextToolbar text={toolbarText} canvas={canvas} trim={surface.trimRectMm} scale={scale} />}
          {swapTarget &&
            (() => {
              const target = elements.find((e) => e.id === swapTarget);
              return target ? (
                <div className="album-swap-target" data-testid="album-swap-target" style={box(target, canvas, scale)} />
              ) : null;
            })()}
          {primary && !primary.locked && <Handles element={primary} canvas={canvas} scale={scale} cornersOnly={false} />}
          {showDimensions && (
            <div className="album-dimensions" data-testid="album-dimensions">
              {t('album.canvas.dimensions', {
                width: length(surface.pageSizeMm.widthMm),
                height: length(surface.pageSizeMm.heightMm),
              })}
            </div>
          )}
        </div>
      </div>
    </CanvasMenu>
  );
}

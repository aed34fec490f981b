// The album workspace with the photo library beside the studio: on the left (a drawer over the
// canvas in a narrow window) or at the bottom, with a divider that drags or steps the library's
// size. The size follows the pointer or the keys at once and is saved to the layout preferences
// when the drag or the key press ends.
import { useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import { useT } from '../../i18n';
import { useWindowWidth } from '../../components/layout/useWindowWidth';
import { usePreferences } from '../../state/settings/preferencesStore';
import { LibraryPane } from './LibraryPane';
import {
  DRAWER_BELOW_PX,
  HEIGHT_LIMITS,
  WIDTH_LIMITS,
  dividerDragSize,
  dividerKeySize,
  libraryHeightPercent,
  libraryWidth,
  saveLibrarySize,
  type LibraryPlacement,
} from '../../state/library/dockSize';

export function LibraryWorkspace({ studio }: { studio: ReactNode }) {
  const t = useT();
  const layout = usePreferences((s) => s.preferences.layout);
  const windowWidth = useWindowWidth();
  const workspace = useRef<HTMLDivElement>(null);
  const open = layout.libraryOpen !== false;
  const placement: LibraryPlacement = layout.browserAtBottom === true ? 'bottom' : 'left';
  const drawer = placement === 'left' && windowWidth < DRAWER_BELOW_PX;
  const sizeOf = (l: typeof layout, width: number) =>
    placement === 'left' ? libraryWidth(l.libraryWidthPx, width) : libraryHeightPercent(l.browserHeightPercent);
  const stored = sizeOf(layout, windowWidth);
  // The stored size as it is now, for events that come before the next render.
  const storedNow = () => sizeOf(usePreferences.getState().preferences.layout, window.innerWidth);
  // The size while a drag or a key press is under way; null once it is saved. The ref holds it
  // too, so events that come before the next render (a held key) build on the newest size.
  const [moving, setMovingState] = useState<number | null>(null);
  const movingNow = useRef<number | null>(null);
  const setMoving = (value: number | null) => {
    movingNow.current = value;
    setMovingState(value);
  };
  const dragging = useRef<number | null>(null);
  const dragged = useRef<number | null>(null);
  const size = moving ?? stored;
  const { min, max } = placement === 'left' ? WIDTH_LIMITS : HEIGHT_LIMITS;

  const box = () => {
    const r = workspace.current!.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    dragging.current = event.pointerId;
    dragged.current = null;
    try {
      event.currentTarget.setPointerCapture?.(event.pointerId);
    } catch {
      // An untracked pointer cannot be captured; the drag still follows its moves.
    }
    setMoving(size);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging.current !== event.pointerId) return;
    dragged.current = dividerDragSize(placement, { x: event.clientX, y: event.clientY }, box());
    setMoving(dragged.current);
  };
  const endDrag = (event: PointerEvent<HTMLDivElement>, keep: boolean) => {
    if (dragging.current !== event.pointerId) return;
    dragging.current = null;
    // A press without a move leaves the size as it was.
    const final = keep ? dragged.current : null;
    if (final !== null && final !== storedNow()) saveLibrarySize(placement, final);
    setMoving(null);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = dividerKeySize(placement, event.key, movingNow.current ?? storedNow());
    if (next === null) return;
    event.preventDefault();
    setMoving(next);
  };
  const onKeyUp = () => {
    const final = movingNow.current;
    if (final === null || dragging.current !== null) return;
    if (final !== storedNow()) saveLibrarySize(placement, final);
    setMoving(null);
  };

  const divider = open && (
    <div
      className={`library-divider library-divider--${placement}`}
      role="separator"
      tabIndex={0}
      aria-orientation={placement === 'left' ? 'vertical' : 'horizontal'}
      aria-label={t('library.place.divider')}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={size}
      data-testid="library-divider"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={(event) => endDrag(event, true)}
      onPointerCancel={(event) => endDrag(event, false)}
      onKeyDown={onKeyDown}
      onKeyUp={onKeyUp}
    />
  );
  const paneStyle = placement === 'left' ? { width: size } : { height: `${size}%` };
  const pane = open && (
    <div
      className={`library-dock library-dock--${placement}${drawer ? ' library-dock--drawer' : ''}`}
      style={paneStyle}
      data-testid="library-dock"
      data-placement={placement}
      data-drawer={drawer ? 'true' : undefined}
    >
      <LibraryPane />
      {divider}
    </div>
  );
  return (
    <div ref={workspace} className={`album-workspace album-workspace--${placement}`} data-testid="album-workspace">
      {placement === 'left' && pane}
      {studio}
      {placement === 'bottom' && pane}
    </div>
  );
}

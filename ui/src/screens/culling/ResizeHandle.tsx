// A resize handle for a filmstrip or the face strip: dragging sets the size factor to its value
// at the start plus the movement over the base size, the arrow keys nudge it by 0.05 and a
// double click puts it back to 1. The sizes store clamps and keeps the value.
import { useRef, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useT } from '../../i18n';
import { draggedFactor, nudgedFactor } from '../../engine/culling/geometry';
import { useCullSizesStore, type SizeKind } from '../../state/culling/layoutStores';

interface Props {
  kind: SizeKind;
  /** The px of movement that add 1 to the factor. */
  base: number;
  /** "across": dragging right widens; "up": dragging up grows. */
  direction: 'across' | 'up';
  className?: string;
}

export function ResizeHandle({ kind, base, direction, className }: Props) {
  const t = useT();
  const value = useCullSizesStore((s) => s[kind]);
  const start = useRef<{ x: number; y: number; factor: number } | null>(null);
  const set = (v: number) => useCullSizesStore.getState().set(kind, v);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    start.current = { x: e.clientX, y: e.clientY, factor: useCullSizesStore.getState()[kind] };
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const s = start.current;
    if (!s) return;
    const movement = direction === 'across' ? e.clientX - s.x : s.y - e.clientY;
    set(draggedFactor(s.factor, movement, base));
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    start.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
  };
  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const grow = direction === 'across' ? 'ArrowRight' : 'ArrowUp';
    const shrink = direction === 'across' ? 'ArrowLeft' : 'ArrowDown';
    if (e.key !== grow && e.key !== shrink) return;
    e.preventDefault();
    set(nudgedFactor(useCullSizesStore.getState()[kind], e.key === grow ? 1 : -1));
  };

  return (
    <div
      role="separator"
      tabIndex={0}
      aria-orientation={direction === 'across' ? 'vertical' : 'horizontal'}
      aria-valuemin={1}
      aria-valuemax={1.5}
      aria-valuenow={value}
      aria-label={t('cullStudio.resize')}
      title={t('cullStudio.resize')}
      className={`cull-resize cull-resize--${direction}${className ? ` ${className}` : ''}`}
      data-testid={`cull-resize-${kind}`}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onDoubleClick={() => set(1)}
      onKeyDown={onKeyDown}
    />
  );
}

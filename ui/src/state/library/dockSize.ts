// Where the library sits in the album workspace and how big it is. On the left its width stays
// within 240 to 480 pixels (268 by default, 400 on a window at least 1920 wide); at the bottom its
// height stays within 20 to 50 percent of the workspace (32 by default). The divider moves by
// 8 pixels or 2 percent per arrow key and Home and End jump to the limits. A window narrower
// than 1200 pixels shows the left library as a drawer over the canvas.

import { preferencesStore } from '../settings/preferencesStore';

export type LibraryPlacement = 'left' | 'bottom';

export const WIDTH_LIMITS = { min: 240, max: 480 } as const;
export const HEIGHT_LIMITS = { min: 20, max: 50 } as const;
export const DRAWER_BELOW_PX = 1200;
const WIDE_WINDOW_PX = 1920;
const WIDTH_STEP_PX = 8;
const HEIGHT_STEP_PERCENT = 2;

const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));

/** The left library's width: the stored one held to the limits, else the window's default. */
export function libraryWidth(stored: unknown, windowWidth: number): number {
  if (typeof stored === 'number' && Number.isFinite(stored)) return Math.round(clamp(stored, WIDTH_LIMITS.min, WIDTH_LIMITS.max));
  return windowWidth >= WIDE_WINDOW_PX ? 400 : 268;
}

/** The bottom library's height in percent of the workspace. */
export function libraryHeightPercent(stored: unknown): number {
  if (typeof stored === 'number' && Number.isFinite(stored)) return clamp(stored, HEIGHT_LIMITS.min, HEIGHT_LIMITS.max);
  return 32;
}

function limits(placement: LibraryPlacement) {
  return placement === 'left' ? WIDTH_LIMITS : HEIGHT_LIMITS;
}

/** The size after a key press on the divider, or null for a key the divider leaves alone.
 * On the left the arrows right and left widen and narrow it; at the bottom up and down. */
export function dividerKeySize(placement: LibraryPlacement, key: string, size: number): number | null {
  const { min, max } = limits(placement);
  const step = placement === 'left' ? WIDTH_STEP_PX : HEIGHT_STEP_PERCENT;
  const grow = placement === 'left' ? 'ArrowRight' : 'ArrowUp';
  const shrink = placement === 'left' ? 'ArrowLeft' : 'ArrowDown';
  if (key === 'Home') return min;
  if (key === 'End') return max;
  if (key === grow) return clamp(size + step, min, max);
  if (key === shrink) return clamp(size - step, min, max);
  return null;
}

export interface WorkspaceBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The size the divider gives at a pointer position: the distance from the workspace's left
 * edge on the left, the share of the workspace below the pointer at the bottom. */
export function dividerDragSize(placement: LibraryPlacement, pointer: { x: number; y: number }, box: WorkspaceBox): number {
  if (placement === 'left') return Math.round(clamp(pointer.x - box.left, WIDTH_LIMITS.min, WIDTH_LIMITS.max));
  const share = box.height > 0 ? ((box.top + box.height - pointer.y) / box.height) * 100 : HEIGHT_LIMITS.min;
  return Math.round(clamp(share, HEIGHT_LIMITS.min, HEIGHT_LIMITS.max));
}

/** Saves the library's size on its side to the layout preferences. */
export function saveLibrarySize(placement: LibraryPlacement, size: number): void {
  preferencesStore.change((d) => {
    if (placement === 'left') d.layout.libraryWidthPx = size;
    else d.layout.browserHeightPercent = size;
  });
}

/** Moves the library to the left or to the bottom of the workspace. */
export function setLibraryPlacement(placement: LibraryPlacement): void {
  preferencesStore.change((d) => void (d.layout.browserAtBottom = placement === 'bottom'));
}

// The editor viewport: the scale and pan at which the active surface's canvas is shown, and
// the rules for fitting, zooming (buttons, percent, wheel) and panning. Pure functions; the
// album document store holds the record.
import type { RectMm } from './types';
import { MAX_ZOOM_PERCENT, MIN_ZOOM_PERCENT, PX_PER_MM_AT_100 } from './units';

export type FitMode = 'fit' | '100%' | 'custom';

export interface EditorViewport {
  pxPerMm: number;
  zoomPercent: number;
  panX: number;
  panY: number;
  fitMode: FitMode;
  containerWidthPx: number;
  containerHeightPx: number;
}

export const FIT_PADDING_PX = 36;
export const PAN_MARGIN_PX = 48;
export const INITIAL_CONTAINER = { width: 872, height: 600 } as const;

const round2 = (v: number) => Math.round(v * 100) / 100 + 0;
const clampPercent = (p: number) => Math.min(MAX_ZOOM_PERCENT, Math.max(MIN_ZOOM_PERCENT, p));
const scaleOf = (percent: number) => (percent / 100) * PX_PER_MM_AT_100;

export function fitViewport(canvas: RectMm, width: number, height: number, padding = FIT_PADDING_PX): EditorViewport {
  const usableW = Math.max(120, width - 2 * padding);
  const usableH = Math.max(120, height - 2 * padding);
  const pxPerMm = Math.min(usableW / Math.max(1, canvas.widthMm), usableH / Math.max(1, canvas.heightMm));
  return {
    pxPerMm,
    zoomPercent: clampPercent(Math.round((pxPerMm / PX_PER_MM_AT_100) * 100)),
    panX: 0,
    panY: 0,
    fitMode: 'fit',
    containerWidthPx: width,
    containerHeightPx: height,
  };
}

export function fitPercent(canvas: RectMm | null, width: number, height: number): number {
  return canvas ? fitViewport(canvas, width, height).zoomPercent : MIN_ZOOM_PERCENT;
}

export function viewportAt100Percent(width: number, height: number): EditorViewport {
  return {
    pxPerMm: PX_PER_MM_AT_100,
    zoomPercent: 100,
    panX: 0,
    panY: 0,
    fitMode: '100%',
    containerWidthPx: width,
    containerHeightPx: height,
  };
}

export function zoomViewportAt(v: EditorViewport, percent: number, anchorX: number, anchorY: number): EditorViewport {
  const p = clampPercent(Math.round(percent));
  const pxPerMm = scaleOf(p);
  const k = pxPerMm / v.pxPerMm;
  return {
    ...v,
    pxPerMm,
    zoomPercent: p,
    panX: round2(anchorX - (anchorX - v.panX) * k),
    panY: round2(anchorY - (anchorY - v.panY) * k),
    fitMode: 'custom',
  };
}

export function clampZoomPercent(percent: number, fit: number): number {
  const low = Math.max(MIN_ZOOM_PERCENT, Math.round(fit));
  return Math.max(low, Math.min(MAX_ZOOM_PERCENT, Math.round(percent)));
}

export function clampViewportPan(v: EditorViewport, canvas: RectMm, margin = PAN_MARGIN_PX): EditorViewport {
  const fit = fitViewport(canvas, v.containerWidthPx, v.containerHeightPx).zoomPercent;
  if (v.zoomPercent <= fit) return { ...v, panX: 0, panY: 0 };
  const axis = (pan: number, sizeMm: number, container: number) => {
    const onScreen = sizeMm * v.pxPerMm;
    if (onScreen <= container) return 0;
    const limit = (onScreen - container) / 2 + margin;
    return round2(Math.min(limit, Math.max(-limit, pan)));
  };
  return { ...v, panX: axis(v.panX, canvas.widthMm, v.containerWidthPx), panY: axis(v.panY, canvas.heightMm, v.containerHeightPx) };
}

export interface WheelInput {
  ctrlKey: boolean;
  metaKey: boolean;
  deltaX: number;
  deltaY: number;
}

export function applyWheelToViewport(
  wheel: WheelInput,
  v: EditorViewport,
  fit: number,
  canvas: RectMm,
  cursorX = 0,
  cursorY = 0,
): EditorViewport {
  if (wheel.ctrlKey || wheel.metaKey) {
    const request = Math.round(v.zoomPercent * (wheel.deltaY < 0 ? 1.08 : 0.92));
    const d = clampZoomPercent(request, fit);
    if (d <= fit && v.zoomPercent <= fit) {
      return { ...v, zoomPercent: fit, pxPerMm: scaleOf(fit), panX: 0, panY: 0, fitMode: 'fit' };
    }
    return clampViewportPan(zoomViewportAt(v, d, cursorX, cursorY), canvas);
  }
  if (v.zoomPercent > fit) {
    return clampViewportPan({ ...v, panX: round2(v.panX - wheel.deltaX), panY: round2(v.panY - wheel.deltaY), fitMode: 'custom' }, canvas);
  }
  return v;
}

function zoomStep(current: number, direction: 'in' | 'out'): number {
  const small = direction === 'in' ? current < 50 : current <= 50;
  return small ? 10 : 15;
}

/** One zoom-button step; reaching the fit zoom going out fits. */
export function stepZoom(v: EditorViewport, canvas: RectMm | null, direction: 'in' | 'out', anchorX = 0, anchorY = 0): EditorViewport {
  const step = zoomStep(v.zoomPercent, direction);
  return zoomToPercentIn(v, canvas, direction === 'in' ? v.zoomPercent + step : v.zoomPercent - step, anchorX, anchorY, direction === 'in');
}

/** Zooms to a percent; at or below the fit zoom the viewport fits (unless zooming in). */
export function zoomToPercentIn(
  v: EditorViewport,
  canvas: RectMm | null,
  percent: number,
  anchorX = 0,
  anchorY = 0,
  zoomingIn = false,
): EditorViewport {
  const fit = fitPercent(canvas, v.containerWidthPx, v.containerHeightPx);
  const p = clampZoomPercent(percent, fit);
  if (!zoomingIn && p <= fit) {
    return canvas ? fitViewport(canvas, v.containerWidthPx, v.containerHeightPx) : { ...v, zoomPercent: fit, panX: 0, panY: 0 };
  }
  const zoomed = zoomViewportAt(v, p, anchorX, anchorY);
  return canvas ? clampViewportPan(zoomed, canvas) : zoomed;
}

export function panViewportBy(v: EditorViewport, canvas: RectMm, dx: number, dy: number): EditorViewport {
  const fit = fitPercent(canvas, v.containerWidthPx, v.containerHeightPx);
  if (v.zoomPercent <= fit) return v.panX === 0 && v.panY === 0 ? v : { ...v, panX: 0, panY: 0 };
  const moved = {
    ...v,
    panX: round2(v.panX + dx),
    panY: round2(v.panY + dy),
    fitMode: v.fitMode === 'fit' ? ('custom' as const) : v.fitMode,
  };
  return clampViewportPan(moved, canvas);
}

/** After the container was measured: refit in "fit" mode, else keep scale and pan. */
export function resizeContainer(v: EditorViewport, canvas: RectMm | null, width: number, height: number): EditorViewport {
  if (!(width > 0 && height > 0) || !canvas) return v;
  if (v.fitMode === 'fit') return fitViewport(canvas, width, height);
  return { ...v, containerWidthPx: width, containerHeightPx: height };
}

/** Switching between a spread and the cover: refit in "fit" mode, else keep the zoom and centre. */
export function refitForSurface(v: EditorViewport, canvas: RectMm | null): EditorViewport {
  if (!canvas || v.containerWidthPx <= 0) return v;
  if (v.fitMode === 'fit') return fitViewport(canvas, v.containerWidthPx, v.containerHeightPx);
  return { ...v, panX: 0, panY: 0 };
}

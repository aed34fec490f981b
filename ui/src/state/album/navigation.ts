// Moving between spreads and the cover, and the viewport operations of the album document
// store. The viewport is interface state only: undo neither records nor restores it.
import {
  applyWheelToViewport,
  fitPercent,
  fitViewport,
  panViewportBy,
  refitForSurface,
  resizeContainer,
  stepZoom,
  viewportAt100Percent,
  zoomToPercentIn,
  type EditorViewport,
  type WheelInput,
} from '../../engine/album';
import { surfaceFor, useAlbumDocument, type CanvasGuides } from './documentStore';

const get = () => useAlbumDocument.getState();

function activeCanvas() {
  return surfaceFor(get())?.canvasRectMm ?? null;
}

function setViewport(viewport: EditorViewport): void {
  if (viewport !== get().viewport) useAlbumDocument.setState({ viewport });
}

export function goToSpread(index: number): void {
  const state = get();
  const count = state.album.spreads.length;
  if (count === 0) return;
  const target = Math.max(0, Math.min(Math.trunc(index) || 0, count - 1));
  const fromCover = state.activeSurfaceKind === 'cover';
  if (!fromCover && target === state.activeSpreadIndex) return;
  useAlbumDocument.setState({ activeSpreadIndex: target, activeSurfaceKind: 'spread' });
  if (fromCover) setViewport(refitForSurface(get().viewport, activeCanvas()));
}

export const firstSpread = () => goToSpread(0);
export const lastSpread = () => goToSpread(get().album.spreads.length - 1);
export function prevSpread(): void {
  const state = get();
  if (state.activeSurfaceKind === 'cover') return;
  goToSpread(state.activeSpreadIndex - 1);
}
export function nextSpread(): void {
  const state = get();
  goToSpread(state.activeSurfaceKind === 'cover' ? 0 : state.activeSpreadIndex + 1);
}

/** The cover becomes the surface once its model provides one. */
export function goToCover(): void {
  if (get().activeSurfaceKind === 'cover') return;
  useAlbumDocument.setState({ activeSurfaceKind: 'cover' });
  setViewport(refitForSurface(get().viewport, activeCanvas()));
}

export function updateContainerSize(width: number, height: number): void {
  setViewport(resizeContainer(get().viewport, activeCanvas(), width, height));
}

export function fitToScreen(): void {
  const canvas = activeCanvas();
  const v = get().viewport;
  if (canvas) setViewport(fitViewport(canvas, v.containerWidthPx, v.containerHeightPx));
}

export function zoomTo100Percent(): void {
  const v = get().viewport;
  setViewport(viewportAt100Percent(v.containerWidthPx, v.containerHeightPx));
}

export function zoomIn(anchorX = 0, anchorY = 0): void {
  setViewport(stepZoom(get().viewport, activeCanvas(), 'in', anchorX, anchorY));
}

export function zoomOut(anchorX = 0, anchorY = 0): void {
  setViewport(stepZoom(get().viewport, activeCanvas(), 'out', anchorX, anchorY));
}

export function zoomToPercent(percent: number, anchorX = 0, anchorY = 0): void {
  setViewport(zoomToPercentIn(get().viewport, activeCanvas(), percent, anchorX, anchorY));
}

export function panBy(dx: number, dy: number): void {
  const canvas = activeCanvas();
  if (canvas) setViewport(panViewportBy(get().viewport, canvas, dx, dy));
}

/** A wheel over the canvas; true when zoom or pan changed. */
export function wheel(input: WheelInput, cursorX: number, cursorY: number): boolean {
  const canvas = activeCanvas();
  if (!canvas) return false;
  const v = get().viewport;
  const next = applyWheelToViewport(input, v, fitPercent(canvas, v.containerWidthPx, v.containerHeightPx), canvas, cursorX, cursorY);
  const changed = next.zoomPercent !== v.zoomPercent || next.panX !== v.panX || next.panY !== v.panY || next.pxPerMm !== v.pxPerMm;
  if (changed) setViewport(next);
  return changed;
}

export function toggleGuide(name: keyof CanvasGuides): void {
  const guides = get().guides;
  useAlbumDocument.setState({ guides: { ...guides, [name]: !guides[name] } });
}

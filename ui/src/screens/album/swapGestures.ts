// The photo-swap gestures of the canvas and the keyboard: "Swap Photos" (X) with two frames
// swaps them, with one arms a swap that the next frame clicked completes; a Cmd-drag from one
// frame to another swaps them too.
import { type FrameOpResult, swapPlacementPhotos } from '../../state/album/frameOperations';
import { showNotice, useAlbumDocument } from '../../state/album/documentStore';
import { photoSelection, usePhotoSelection, useTextSelection } from '../../state/album/selection';

/** Swaps and selects the second frame; a failure is returned for the caller to show. */
function swapAndSelect(a: string, b: string): FrameOpResult {
  const result = swapPlacementPhotos(a, b);
  if (result.ok) photoSelection.selectPlacement(b);
  return result;
}

/** "Swap Photos": two frames swap at once, one arms (or disarms) the swap; anything else does nothing. */
export function runSwapCommand(): FrameOpResult | null {
  const texts = useTextSelection.getState();
  if (texts.selectedTextIds.size > 0 || texts.selectedTextId !== null) return null;
  const { selectedPlacementIds, selectedPlacementId, swapSourceId } = usePhotoSelection.getState();
  const ids = selectedPlacementIds.size > 0 ? [...selectedPlacementIds] : selectedPlacementId ? [selectedPlacementId] : [];
  if (ids.length === 2) {
    photoSelection.disarmSwap();
    return swapAndSelect(ids[0], ids[1]);
  }
  if (ids.length === 1) {
    if (swapSourceId === ids[0]) {
      photoSelection.disarmSwap();
      if (useAlbumDocument.getState().notice?.code === 'swap_armed') showNotice(null);
    } else {
      photoSelection.armSwap(ids[0]);
      showNotice({ kind: 'info', code: 'swap_armed', key: 'album.swap.armed' });
    }
  }
  return null;
}

/** A click on a frame while a swap is armed: the source disarms it, another frame completes it. Null when no swap is armed. */
export function clickWhileArmed(frameId: string): FrameOpResult | null {
  const source = usePhotoSelection.getState().swapSourceId;
  if (source === null) return null;
  photoSelection.disarmSwap();
  if (useAlbumDocument.getState().notice?.code === 'swap_armed') showNotice(null);
  if (source === frameId) return { ok: true, warnings: [] };
  return swapAndSelect(source, frameId);
}

/** The end of a Cmd-drag from one frame onto another. */
export const swapByPointer = (source: string, target: string) => swapAndSelect(source, target);

/** A Cmd-drag starts once the pointer has moved this far (horizontal plus vertical). */
export const SWAP_DRAG_START_PX = 4;

/** The drag type of a photo frame dragged onto another frame (its element id). */
export const FRAME_DRAG_TYPE = 'application/x-corvane-frame';

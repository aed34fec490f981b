// Re-fitting crops when a placed photo's file changed its pixel size: a crop stays when the
// aspect ratio moved by less than 0.5 %; otherwise it keeps its zoom and centre on the new
// photo's fill crop.
import { recentredCrop } from '../../engine/album';
import type { Crop } from '../../engine/album/types';

/** The centred fill crop's size of a source for a frame. */
function fillSize(sourceW: number, sourceH: number, frameW: number, frameH: number) {
  const source = sourceW / sourceH;
  const frame = frameW / frameH;
  return source >= frame ? { width: frame / source, height: 1 } : { width: 1, height: source / frame };
}

export function refitCrop(
  crop: Crop,
  frameWidthMm: number,
  frameHeightMm: number,
  oldSize: { width: number; height: number },
  newSize: { width: number; height: number },
): Crop {
  const oldAspect = oldSize.width / oldSize.height;
  const newAspect = newSize.width / newSize.height;
  if (!(frameWidthMm > 0 && frameHeightMm > 0 && oldAspect > 0 && newAspect > 0)) return crop;
  if (Math.abs(newAspect / oldAspect - 1) < 0.005) return crop;
  const oldFill = fillSize(oldSize.width, oldSize.height, frameWidthMm, frameHeightMm);
  const newFill = fillSize(newSize.width, newSize.height, frameWidthMm, frameHeightMm);
  const zoom = Math.max(1, crop.width > 0 ? oldFill.width / crop.width : 1);
  const width = newFill.width / zoom;
  const height = newFill.height / zoom;
  return recentredCrop(crop, width, height);
}

export function sameCrop(a: Crop, b: Crop): boolean {
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

// Laying one spread out again for a set of photos: the best layout candidate becomes the
// spread's grid-slot frames (frames that already showed a photo keep their id and look);
// free layers, texts and shapes stay. Used when photos are added to a spread.
import { applyLayoutPlacements, gridSlotImages, isImage, type PhotoPlacement, type Spread } from '../album';
import { generateLayoutCandidates } from './candidates';
import type { LayoutCandidate, LayoutPhotoInput } from './types';

export const SPREAD_PHOTO_LIMIT = 12;

/**
 * The spread laid out with these photos in this order; null when the engine finds no layout.
 * `stats` (when given) adds up the candidates the engine scored.
 */
export function relayoutSpread(
  spread: Spread,
  photos: readonly LayoutPhotoInput[],
  smartCrop = true,
  stats?: { candidatesScored: number },
): Spread | null {
  if (photos.length === 0 || photos.length > SPREAD_PHOTO_LIMIT) return null;
  const result = generateLayoutCandidates({
    photos,
    spreadGeometryMm: spread.geometryMm,
    constraints: { hasRightPage: spread.rightPage !== null && spread.rightPage !== undefined, preservePhotoOrder: true },
    smartCrop,
    maxCandidates: 1,
  });
  if (stats) stats.candidatesScored += result.candidatesScored ?? 0;
  const best = result.ok ? result.candidates[0] : undefined;
  return best ? candidateOnSpread(spread, best, photos) : null;
}

/** The spread with the frames of a layout candidate for these photos (see the module comment). */
export function candidateOnSpread(spread: Spread, best: LayoutCandidate, photos: readonly LayoutPhotoInput[]): Spread {
  const existing = new Map(
    gridSlotImages(spread)
      .filter((e) => typeof e.photoId === 'string')
      .map((e) => [e.photoId as string, e]),
  );
  const sizes = new Map(photos.map((p) => [p.id, p]));
  const placements: PhotoPlacement[] = best.slots.map((slot) => {
    const photo = sizes.get(slot.photoId);
    const rect = slot.crop.visibleSourceRect;
    return {
      id: existing.get(slot.photoId)?.id ?? `${spread.id}__af__${best.id}__slot_${slot.slotIndex}`,
      photoId: slot.photoId,
      slotIndex: slot.slotIndex,
      xMm: slot.x,
      yMm: slot.y,
      widthMm: slot.width,
      heightMm: slot.height,
      zIndex: slot.zIndex,
      rotation: slot.rotation,
      crop: { x: rect.x, y: rect.y, width: rect.width, height: rect.height },
      sourceWidthPx: photo?.width ?? 0,
      sourceHeightPx: photo?.height ?? 0,
      effectiveDpi: slot.effectiveDpi,
      anchorZone: slot.anchorZone,
    };
  });
  const laid = applyLayoutPlacements(spread, placements);
  const templateIds = new Set(placements.map((p) => p.id));
  return {
    ...laid,
    elements: laid.elements.map((e) =>
      isImage(e) && templateIds.has(e.id) ? { ...e, layoutMeta: { ...(e.layoutMeta ?? {}), templateId: best.templateId } } : e,
    ),
  };
}

// Photo placements, the layout engine's unit, and the image elements they become: the two
// conversions, applying a layout to a spread, and building text elements.
import { clampStraighten, cropDpi } from './crop';
import { commonElementDefaults, normalizeElement, normalizeSpread } from './elements';
import { isFreeLayer, isGridSlot, isImage } from './locks';
import type { Crop, ImageElement, Spread, SpreadElement, TextElement, TextStyle } from './types';
import { roundMm } from './units';

export interface PhotoPlacement {
  id: string;
  photoId: string;
  slotIndex: number;
  xMm: number;
  yMm: number;
  widthMm: number;
  heightMm: number;
  zIndex: number;
  rotation: number;
  crop: Crop;
  sourceWidthPx: number;
  sourceHeightPx: number;
  effectiveDpi: number;
  anchorZone: string;
  flipH?: boolean;
  flipV?: boolean;
  straightenDeg?: number;
}

function orientationExtras(p: { flipH?: boolean; flipV?: boolean; straightenDeg?: number }) {
  const straighten = clampStraighten(p.straightenDeg);
  return {
    ...(p.flipH === true ? { flipH: true } : {}),
    ...(p.flipV === true ? { flipV: true } : {}),
    ...(straighten !== 0 ? { straightenDeg: straighten } : {}),
  };
}

/** What a placement sets on its image: the frame, turn, stacking, crop and source size. */
function placedValues(p: PhotoPlacement) {
  return {
    xMm: p.xMm,
    yMm: p.yMm,
    widthMm: p.widthMm,
    heightMm: p.heightMm,
    rotationDeg: p.rotation,
    zIndex: p.zIndex,
    crop: { ...p.crop },
    sourceWidthPx: p.sourceWidthPx,
    sourceHeightPx: p.sourceHeightPx,
  };
}

export function imageFromPlacement(p: PhotoPlacement): ImageElement {
  return {
    id: p.id,
    kind: 'image',
    ...placedValues(p),
    locked: false,
    opacity: 1,
    layoutMeta: { slotIndex: p.slotIndex, anchorZone: p.anchorZone, effectiveDpi: p.effectiveDpi },
    ...commonElementDefaults,
    photoId: p.photoId,
    fitMode: 'fill',
    slotRole: 'grid_slot',
    cornerRadiusMm: 0,
    feather: null,
    toneFilter: null,
    clipToElementId: null,
    ...orientationExtras(p),
  };
}

export function placementFromImage(image: ImageElement): PhotoPlacement {
  const straightened = clampStraighten(image.straightenDeg) !== 0;
  const computed = cropDpi(image, image.crop);
  const stored = image.layoutMeta?.effectiveDpi;
  return {
    id: image.id,
    photoId: typeof image.photoId === 'string' ? image.photoId : '',
    slotIndex: image.layoutMeta?.slotIndex ?? 0,
    xMm: image.xMm,
    yMm: image.yMm,
    widthMm: image.widthMm,
    heightMm: image.heightMm,
    zIndex: image.zIndex,
    rotation: image.rotationDeg,
    crop: { ...image.crop },
    sourceWidthPx: image.sourceWidthPx ?? 0,
    sourceHeightPx: image.sourceHeightPx ?? 0,
    effectiveDpi: straightened && image.fitMode !== 'fit' ? computed : (stored ?? computed),
    anchorZone: image.layoutMeta?.anchorZone ?? 'canvas',
    ...orientationExtras(image),
  };
}

const sameCrop = (a: Crop, b: Crop) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

function updateFreeLayer(image: ImageElement, p: PhotoPlacement): ImageElement {
  const photoId = p.photoId === '' ? null : p.photoId;
  const same =
    image.xMm === p.xMm &&
    image.yMm === p.yMm &&
    image.widthMm === p.widthMm &&
    image.heightMm === p.heightMm &&
    image.rotationDeg === p.rotation &&
    image.zIndex === p.zIndex &&
    (image.photoId ?? null) === photoId &&
    sameCrop(image.crop, p.crop) &&
    image.sourceWidthPx === p.sourceWidthPx &&
    image.sourceHeightPx === p.sourceHeightPx &&
    (!image.layoutMeta || image.layoutMeta.effectiveDpi === p.effectiveDpi);
  if (same) return image;
  return {
    ...image,
    ...placedValues(p),
    photoId,
    ...(image.layoutMeta ? { layoutMeta: { ...image.layoutMeta, effectiveDpi: p.effectiveDpi } } : {}),
  };
}

/** A grid slot from a placement, keeping what the previous element with that id had. */
function mergeGridSlot(p: PhotoPlacement, previous: ImageElement | undefined): ImageElement {
  let base: ImageElement = previous ?? imageFromPlacement(p);
  if (previous && (previous.photoId ?? null) !== (p.photoId || null)) {
    const { adjust: _a, flipH: _h, flipV: _v, straightenDeg: _s, ...rest } = previous;
    base = { ...(rest as ImageElement), ...orientationExtras(p) };
  }
  return {
    ...base,
    id: p.id,
    ...placedValues(p),
    photoId: p.photoId,
    slotRole: 'grid_slot',
    opacity: previous?.opacity ?? 1,
    fitMode: previous?.fitMode ?? 'fill',
    layoutMeta: {
      slotIndex: p.slotIndex,
      anchorZone: p.anchorZone,
      effectiveDpi: p.effectiveDpi,
      ...(previous?.layoutMeta?.templateId !== undefined ? { templateId: previous.layoutMeta.templateId } : {}),
    },
  };
}

/** The spread with a layout applied: grid slots follow the placements, free layers and texts stay. */
export function applyLayoutPlacements(spread: Spread, placements: readonly PhotoPlacement[]): Spread {
  const byId = new Map(placements.map((p) => [p.id, p]));
  const elements: SpreadElement[] = [];
  const seen = new Set<string>();
  for (const element of spread.elements) {
    if (!isImage(element)) {
      elements.push(element);
      continue;
    }
    seen.add(element.id);
    const placement = byId.get(element.id);
    if (isFreeLayer(element)) elements.push(placement ? updateFreeLayer(element, placement) : element);
    else if (isGridSlot(element) && placement) elements.push(mergeGridSlot(placement, element));
  }
  for (const p of placements) if (!seen.has(p.id)) elements.push(mergeGridSlot(p, undefined));
  return normalizeSpread({ ...spread, elements });
}

export function textElementFrom(values: {
  id: string;
  xMm: number;
  yMm: number;
  widthMm: number;
  heightMm: number;
  content: string;
  style: TextStyle;
  rotationDeg?: number;
  zIndex?: number;
  locked?: boolean;
  opacity?: number;
  infoRole?: string;
}): TextElement {
  const text: TextElement = {
    id: values.id,
    kind: 'text',
    xMm: roundMm(values.xMm),
    yMm: roundMm(values.yMm),
    widthMm: roundMm(values.widthMm),
    heightMm: roundMm(values.heightMm),
    rotationDeg: values.rotationDeg ?? 0,
    zIndex: values.zIndex ?? 0,
    locked: values.locked ?? false,
    opacity: values.opacity ?? 1,
    ...commonElementDefaults,
    content: values.content,
    style: values.style,
    ...(values.infoRole !== undefined ? { infoRole: values.infoRole } : {}),
  };
  return normalizeElement(text) as TextElement;
}

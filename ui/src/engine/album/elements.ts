// The element model: the defaults filled into elements, the spread normaliser every edited
// spread passes, paint order and the small queries the editor uses. A record that needs no
// change is returned as the very same object.
import { repairedCrop } from './crop';
import { isGridSlot, isImage } from './locks';
import type { Background, ImageElement, Spread, SpreadElement, TextElement } from './types';
import { isFiniteNumber, isRecord } from './types';

export const commonElementDefaults = { visible: true, groupId: null, blendMode: 'normal', shadow: null } as const;
const imageDefaults = { slotRole: 'grid_slot', cornerRadiusMm: 0, feather: null, toneFilter: null, clipToElementId: null } as const;
const ALLOWED_WEIGHTS = [300, 400, 500, 600, 700];
const positive = (v: unknown) => isFiniteNumber(v) && v > 0;

function fillMissing<T extends object>(target: T, defaults: Record<string, unknown>): T {
  let copy: T | null = null;
  for (const [key, value] of Object.entries(defaults)) {
    if (!(key in target)) {
      copy ??= { ...target };
      (copy as Record<string, unknown>)[key] = value;
    }
  }
  return copy ?? target;
}

function normalizeImage(image: ImageElement): ImageElement {
  let next = fillMissing(image, imageDefaults);
  const patch: Record<string, unknown> = {};
  if (!positive(next.cornerRadiusMm)) {
    if (next.cornerRadiusMm !== 0) patch.cornerRadiusMm = 0;
  }
  const feather = next.feather;
  if (isRecord(feather) && !positive(feather.radiusMm) && feather.radiusMm !== 0) patch.feather = { ...feather, radiusMm: 0 };
  const border = next.border;
  if (isRecord(border) && !positive(border.widthMm) && border.widthMm !== 0) patch.border = { ...border, widthMm: 0 };
  if (Object.keys(patch).length) next = { ...next, ...patch };
  const crop = repairedCrop(next);
  return crop === next.crop ? next : { ...next, crop };
}

function normalizeText(text: TextElement): TextElement {
  const style = isRecord(text.style) ? text.style : {};
  const needed = ['stroke', 'autoFit', 'weight', 'italic', 'underline'];
  if (style === text.style && needed.every((key) => key in style)) return text;
  return {
    ...text,
    style: {
      ...style,
      weight: ALLOWED_WEIGHTS.includes(style.weight as number) ? style.weight : 400,
      italic: typeof style.italic === 'boolean' ? style.italic : false,
      underline: typeof style.underline === 'boolean' ? style.underline : false,
      stroke: 'stroke' in style ? style.stroke : null,
      autoFit: 'autoFit' in style ? style.autoFit : false,
    },
  };
}

const FRAME_KEYS = ['xMm', 'yMm', 'widthMm', 'heightMm', 'rotationDeg', 'zIndex', 'opacity'] as const;

/** Completes an element. Frame values of the wrong type (a broken document) become 0 so screens never see NaN. */
export function normalizeElement(element: SpreadElement): SpreadElement {
  let next = fillMissing(element, commonElementDefaults);
  const broken = FRAME_KEYS.filter((key) => !isFiniteNumber(next[key]));
  if (broken.length) {
    next = { ...next };
    for (const key of broken) (next as Record<string, unknown>)[key] = key === 'opacity' ? 1 : 0;
  }
  if (typeof next.locked !== 'boolean') next = { ...next, locked: next.locked === true };
  if (isImage(next)) {
    const image = isRecord(next.crop) ? next : { ...next, crop: { x: 0, y: 0, width: 1, height: 1 } };
    return normalizeImage(image as ImageElement);
  }
  if (next.kind === 'text') return normalizeText(next as TextElement);
  return next;
}

/** Sets groupId to null on members of groups with fewer than two elements. */
export function dissolveSingletonGroups(elements: readonly SpreadElement[]): SpreadElement[] {
  const counts = new Map<string, number>();
  for (const e of elements) if (typeof e.groupId === 'string') counts.set(e.groupId, (counts.get(e.groupId) ?? 0) + 1);
  return elements.map((e) => (typeof e.groupId === 'string' && (counts.get(e.groupId) ?? 0) < 2 ? { ...e, groupId: null } : e));
}

export function fallbackColour(spread: Pick<Spread, 'leftPage' | 'rightPage'>, albumColour?: string): string {
  return spread.leftPage?.backgroundColor ?? spread.rightPage?.backgroundColor ?? albumColour ?? '#FFFFFF';
}

// A colour the renderer draws: "#" and 3, 6 or 8 hexadecimal digits, blanks around them allowed.
const DRAWABLE_HEX = /^\s*#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})\s*$/;

function normalizeBackground(background: unknown, fallback: string): Background {
  if (!isRecord(background) || typeof background.kind !== 'string') return { kind: 'solid', colorHex: fallback };
  if (background.kind === 'texture') {
    // A texture the renderer can draw is kept as it is, so the next save does not lose it;
    // one without a drawable tint, or with a wrong-typed preset or opacity, becomes its tint
    // (or the fallback colour) as a solid colour.
    const tint = typeof background.tintHex === 'string' && DRAWABLE_HEX.test(background.tintHex) ? background.tintHex : null;
    const opacityOk = background.opacity === undefined || (typeof background.opacity === 'number' && Number.isFinite(background.opacity));
    const presetOk = background.presetId === undefined || typeof background.presetId === 'string';
    if (tint !== null && opacityOk && presetOk) return background as Background;
    return { kind: 'solid', colorHex: tint?.trim() ?? fallback };
  }
  return background as Background;
}

function imageFromLegacyPlacement(p: Record<string, unknown>): ImageElement {
  return {
    id: String(p.id),
    kind: 'image',
    xMm: Number(p.xMm),
    yMm: Number(p.yMm),
    widthMm: Number(p.widthMm),
    heightMm: Number(p.heightMm),
    rotationDeg: Number(p.rotation ?? 0),
    zIndex: Number(p.zIndex ?? 0),
    locked: false,
    opacity: 1,
    layoutMeta: { slotIndex: p.slotIndex as number, anchorZone: p.anchorZone as string, effectiveDpi: p.effectiveDpi as number },
    ...commonElementDefaults,
    photoId: typeof p.photoId === 'string' ? p.photoId : null,
    crop: isRecord(p.crop) ? ({ ...p.crop } as unknown as ImageElement['crop']) : { x: 0, y: 0, width: 1, height: 1 },
    fitMode: 'fill',
    sourceWidthPx: Number(p.sourceWidthPx ?? 0),
    sourceHeightPx: Number(p.sourceHeightPx ?? 0),
    ...imageDefaults,
    ...(p.flipH === true ? { flipH: true } : {}),
    ...(p.flipV === true ? { flipV: true } : {}),
    ...(isFiniteNumber(p.straightenDeg) && p.straightenDeg !== 0 ? { straightenDeg: p.straightenDeg } : {}),
  };
}

/** The spread with complete elements, legacy placements converted and a usable background. */
export function normalizeSpread(spread: Spread, albumColour?: string): Spread {
  const source = Array.isArray(spread.elements) ? spread.elements : [];
  let changed = !Array.isArray(spread.elements);
  const elements = source.filter(isRecord).map((e) => {
    const n = normalizeElement(e as SpreadElement);
    if (n !== e) changed = true;
    return n;
  });
  if (elements.length !== source.length) changed = true;
  const hasPlacements = 'placements' in spread;
  if (Array.isArray(spread.placements)) {
    const ids = new Set(elements.filter(isImage).map((e) => e.id));
    for (const p of spread.placements) {
      if (!isRecord(p) || ids.has(String(p.id))) continue;
      ids.add(String(p.id));
      elements.push(normalizeElement(imageFromLegacyPlacement(p)));
      changed = true;
    }
  }
  const background = normalizeBackground(spread.background, fallbackColour(spread, albumColour));
  if (!changed && !hasPlacements && background === spread.background) return spread;
  const { placements: _legacy, ...rest } = spread;
  return { ...rest, elements: changed ? elements : spread.elements, background } as Spread;
}

/** Visible elements in the order they are painted: ascending zIndex, list order breaking ties. */
export function paintOrder(elements: readonly SpreadElement[]): SpreadElement[] {
  return elements
    .map((element, index) => ({ element, index }))
    .filter(({ element }) => element.visible !== false)
    .sort((a, b) => a.element.zIndex - b.element.zIndex || a.index - b.index)
    .map(({ element }) => element);
}

export function imageElements(spread: Spread): ImageElement[] {
  return spread.elements.filter(isImage);
}

export function gridSlotImages(spread: Spread): ImageElement[] {
  return spread.elements.filter(isGridSlot);
}

export function textElements(spread: Spread): TextElement[] {
  return spread.elements.filter((e): e is TextElement => e.kind === 'text');
}

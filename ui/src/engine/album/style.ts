// Image style editing: the style patch of a photo frame, its cleaning and merging, the style
// snapshot that Copy Style takes, the reset sections, the Quick Adjust values, flips and the
// straightening angle. Pure functions; the store turns them into undo steps.
import { isValidCrop, coverCrop, setStraighten, clampStraighten } from './crop';
import { isImage } from './locks';
import type { ImageElement, SpreadElement } from './types';
import { isFiniteNumber, isRecord } from './types';

export type AdjustKey = 'exposure' | 'contrast' | 'temperature' | 'tint';
export const ADJUST_KEYS: readonly AdjustKey[] = ['exposure', 'contrast', 'temperature', 'tint'];
export type ImageAdjust = Partial<Record<AdjustKey, number>>;

export interface FeatherSpec {
  radiusMm: number;
  edges: { top: boolean; right: boolean; bottom: boolean; left: boolean };
}
export interface ToneFilterSpec {
  preset: string;
  intensity: number;
}
export interface DropShadowSpec {
  colorHex: string;
  opacity: number;
  offsetXMm: number;
  offsetYMm: number;
  blurMm: number;
  spreadMm: number;
}
export interface ImageBorderSpec {
  widthMm: number;
  colorHex: string;
}

export interface StylePatch {
  opacity?: number;
  blendMode?: string;
  cornerRadiusMm?: number;
  feather?: FeatherSpec | null;
  toneFilter?: ToneFilterSpec | null;
  shadow?: DropShadowSpec | null;
  border?: ImageBorderSpec | null;
  frameShape?: string;
  adjust?: ImageAdjust | null;
  fitMode?: 'fill' | 'fit';
}

export const STYLE_SECTIONS = ['tone', 'adjust', 'feather', 'border', 'shadow'] as const;
export type StyleSection = (typeof STYLE_SECTIONS)[number];

export const TONE_PRESETS = ['none', 'warm_editorial', 'matte_film', 'mono_classic', 'mono_high_contrast'] as const;
export const BLEND_MODES = ['normal', 'multiply', 'screen', 'overlay', 'soft_light', 'hard_light', 'darken', 'lighten'] as const;
export const ALL_EDGES = { top: true, right: true, bottom: true, left: true } as const;
export const DEFAULT_BORDER: ImageBorderSpec = { widthMm: 2, colorHex: '#FFFFFF' };
export const DEFAULT_PHOTO_SHADOW: DropShadowSpec = {
  colorHex: '#000000',
  opacity: 0.35,
  offsetXMm: 2,
  offsetYMm: 3,
  blurMm: 4,
  spreadMm: 0,
};

const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));

/** One Quick Adjust value: whole, halves upwards, -100..100, never -0; not finite gives 0. */
export function normalizeAdjustValue(value: unknown): number {
  if (!isFiniteNumber(value)) return 0;
  return clamp(Math.floor(value + 0.5), -100, 100) + 0;
}

export function normalizeAdjust(adjust: unknown): ImageAdjust {
  const source = isRecord(adjust) ? adjust : {};
  const out: ImageAdjust = {};
  for (const key of ADJUST_KEYS) {
    const v = normalizeAdjustValue(source[key]);
    if (key !== 'tint' || v !== 0) out[key] = v;
  }
  return out;
}

export function isNeutralAdjust(adjust: unknown): boolean {
  const n = normalizeAdjust(adjust);
  return ADJUST_KEYS.every((key) => (n[key] ?? 0) === 0);
}

const opacityRule = (v: unknown) => (isFiniteNumber(v) ? clamp(v, 0, 1) : 1);
const radiusRule = (v: unknown, max: number) => (isFiniteNumber(v) && v > 0 ? Math.min(v, max) : 0);
const softRule = (v: unknown) => (isFiniteNumber(v) ? clamp(v, 0, 20) : 0);
const offsetRule = (v: unknown) => (isFiniteNumber(v) ? v : 0);

export function normalizeShadow(shadow: DropShadowSpec): DropShadowSpec {
  return {
    colorHex: shadow.colorHex,
    opacity: opacityRule(shadow.opacity),
    offsetXMm: offsetRule(shadow.offsetXMm),
    offsetYMm: offsetRule(shadow.offsetYMm),
    blurMm: softRule(shadow.blurMm),
    spreadMm: softRule(shadow.spreadMm),
  };
}

/** Cleans a patch key by key; keys not in the patch stay out, so an empty result is no change. */
export function normalizeStylePatch(patch: StylePatch): StylePatch {
  const out: StylePatch = {};
  if ('opacity' in patch) out.opacity = opacityRule(patch.opacity);
  if ('blendMode' in patch) out.blendMode = patch.blendMode;
  if ('cornerRadiusMm' in patch) out.cornerRadiusMm = radiusRule(patch.cornerRadiusMm, 50);
  if ('feather' in patch)
    out.feather = patch.feather ? { radiusMm: radiusRule(patch.feather.radiusMm, 50), edges: { ...patch.feather.edges } } : null;
  if ('toneFilter' in patch)
    out.toneFilter = patch.toneFilter ? { preset: patch.toneFilter.preset, intensity: opacityRule(patch.toneFilter.intensity) } : null;
  if ('shadow' in patch) out.shadow = patch.shadow ? normalizeShadow(patch.shadow) : null;
  if ('border' in patch)
    out.border = patch.border ? { widthMm: radiusRule(patch.border.widthMm, 20), colorHex: patch.border.colorHex } : null;
  if ('frameShape' in patch) out.frameShape = patch.frameShape === 'ellipse' ? 'ellipse' : 'rect';
  if ('adjust' in patch) out.adjust = patch.adjust == null || isNeutralAdjust(patch.adjust) ? null : normalizeAdjust(patch.adjust);
  if ('fitMode' in patch) out.fitMode = patch.fitMode;
  return out;
}

export const isEmptyPatch = (patch: StylePatch) => Object.keys(patch).length === 0;

/** Writes a normalised patch over a frame; "rect", a null border and a null adjust remove their keys. */
export function mergeStylePatch(image: ImageElement, patch: StylePatch): ImageElement {
  const { border, frameShape, adjust, ...plain } = patch;
  const next: Record<string, unknown> = { ...image, ...plain };
  if ('adjust' in patch) {
    if (adjust === null) delete next.adjust;
    else next.adjust = adjust;
  }
  if ('frameShape' in patch) {
    if (frameShape === 'ellipse') next.frameShape = 'ellipse';
    else delete next.frameShape;
  }
  if ('border' in patch) {
    if (border === null) delete next.border;
    else next.border = border;
  }
  const merged = next as ImageElement;
  if (merged.fitMode !== 'fit') {
    const sw = merged.sourceWidthPx ?? 0;
    const sh = merged.sourceHeightPx ?? 0;
    if (
      sw > 0 &&
      sh > 0 &&
      merged.widthMm > 0 &&
      merged.heightMm > 0 &&
      !isValidCrop(merged.crop, sw, sh, merged.widthMm, merged.heightMm)
    ) {
      return { ...merged, crop: coverCrop(sw, sh, merged.widthMm, merged.heightMm) };
    }
  }
  return merged;
}

/** True when merging the patch changes nothing (compared as JSON text). */
export function patchChanges(image: ImageElement, patch: StylePatch): boolean {
  return JSON.stringify(mergeStylePatch(image, patch)) !== JSON.stringify(image);
}

export type StyleSnapshot = Required<Omit<StylePatch, 'blendMode' | 'fitMode'>> & { fitMode?: 'fill' | 'fit' };

export function styleSnapshot(image: ImageElement): StyleSnapshot {
  const rec = image as Record<string, unknown>;
  return {
    opacity: isFiniteNumber(image.opacity) ? image.opacity : 1,
    cornerRadiusMm: isFiniteNumber(image.cornerRadiusMm) ? image.cornerRadiusMm : 0,
    feather: (rec.feather as FeatherSpec | null | undefined) ?? null,
    toneFilter: (rec.toneFilter as ToneFilterSpec | null | undefined) ?? null,
    shadow: (rec.shadow as DropShadowSpec | null | undefined) ?? null,
    border: (rec.border as ImageBorderSpec | null | undefined) ?? null,
    frameShape: rec.frameShape === 'ellipse' ? 'ellipse' : 'rect',
    adjust: isNeutralAdjust(rec.adjust) ? null : normalizeAdjust(rec.adjust),
    ...(image.fitMode !== undefined ? { fitMode: image.fitMode } : {}),
  };
}

export function sectionHasReset(image: ImageElement, section: StyleSection): boolean {
  const rec = image as Record<string, unknown>;
  switch (section) {
    case 'tone':
      return isRecord(rec.toneFilter);
    case 'adjust':
      return !isNeutralAdjust(rec.adjust);
    case 'feather':
      return isRecord(rec.feather);
    case 'border':
      return isRecord(rec.border);
    case 'shadow':
      return isRecord(rec.shadow);
  }
}

const SECTION_KEYS: Record<StyleSection, keyof StylePatch> = {
  tone: 'toneFilter',
  adjust: 'adjust',
  feather: 'feather',
  border: 'border',
  shadow: 'shadow',
};

/** The patch that resets the given sections of a frame (only those with something to reset). */
export function resetPatch(image: ImageElement, sections: readonly StyleSection[]): StylePatch {
  const patch: StylePatch = {};
  for (const section of sections) if (sectionHasReset(image, section)) (patch as Record<string, null>)[SECTION_KEYS[section]] = null;
  return patch;
}

export function hasResettableStyle(elements: readonly SpreadElement[]): boolean {
  return elements.some((e) => isImage(e) && !e.locked && STYLE_SECTIONS.some((s) => sectionHasReset(e, s)));
}

/** The adjustment with one value set; null when the result is neutral, undefined when nothing changes. */
export function adjustWithValue(image: ImageElement, key: AdjustKey, value: number): ImageAdjust | null | undefined {
  const current = normalizeAdjust((image as Record<string, unknown>).adjust);
  const v = normalizeAdjustValue(value);
  if ((current[key] ?? 0) === v) return undefined;
  const next = normalizeAdjust({ ...current, [key]: v });
  return isNeutralAdjust(next) ? null : next;
}

/** The feather for a new radius: 0 or less removes it; the frame's edges, else the remembered ones, else all. */
export function featherForRadius(image: ImageElement, radius: number, remembered?: FeatherSpec['edges']): FeatherSpec | null | undefined {
  const current = (image as Record<string, unknown>).feather as FeatherSpec | null | undefined;
  if (!(radius > 0)) return current ? null : undefined;
  if (current && current.radiusMm === radius) return undefined;
  return { radiusMm: radius, edges: { ...(current?.edges ?? remembered ?? ALL_EDGES) } };
}

export type FlipAxis = 'horizontal' | 'vertical';

/**
 * Flips the flippable frames (images with a photo, not locked) among the ordered ids to the
 * opposite of the first one's state; frames already there stay the same objects.
 */
export function flipElements(
  elements: readonly SpreadElement[],
  orderedIds: readonly string[],
  axis: FlipAxis,
): { elements: SpreadElement[]; changed: number; candidates: number } {
  const key = axis === 'horizontal' ? 'flipH' : 'flipV';
  const byId = new Map(elements.map((e) => [e.id, e]));
  const candidates = orderedIds
    .map((id) => byId.get(id))
    .filter((e): e is ImageElement => !!e && isImage(e) && typeof e.photoId === 'string' && e.photoId !== '');
  const flippable = candidates.filter((e) => !e.locked);
  if (flippable.length === 0) return { elements: elements.slice(), changed: 0, candidates: candidates.length };
  const target = !(flippable[0][key] === true);
  const ids = new Set(flippable.map((e) => e.id));
  let changed = 0;
  const next = elements.map((e) => {
    if (!ids.has(e.id) || (e[key] === true) === target) return e;
    changed++;
    if (target) return { ...e, [key]: true };
    const { [key]: _gone, ...rest } = e;
    return rest as SpreadElement;
  });
  return { elements: next, changed, candidates: candidates.length };
}

export type StraightenBlock = 'empty' | 'multi' | 'fit' | 'locked' | null;

export function straightenBlock(frame: ImageElement | null | undefined, selectedCount: number): StraightenBlock {
  if (!frame || typeof frame.photoId !== 'string' || frame.photoId === '') return 'empty';
  if (selectedCount > 1) return 'multi';
  if (frame.fitMode === 'fit') return 'fit';
  if (frame.locked) return 'locked';
  return null;
}

export { setStraighten, clampStraighten };

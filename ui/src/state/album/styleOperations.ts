// Image style operations: one path that cleans a style patch, merges it into each chosen
// unlocked photo frame and records one step under its label; the resets, Copy and Paste
// Style, Quick Adjust values, straightening and flips. A slider drag is one transaction.
import { useStyleClipboard } from './styleClipboard';
import {
  adjustWithValue,
  fail,
  featherForRadius,
  flipElements,
  isEmptyPatch,
  isImage,
  isNeutralAdjust,
  mergeStylePatch,
  normalizeAdjust,
  normalizeSpread,
  normalizeStylePatch,
  nowIso,
  ok,
  resetPatch,
  setStraighten,
  STYLE_SECTIONS,
  styleSnapshot,
  DEFAULT_BORDER,
  DEFAULT_PHOTO_SHADOW,
  type AdjustKey,
  type FlipAxis,
  type ImageAdjust,
  type ImageElement,
  type Result,
  type StylePatch,
  type StyleSection,
} from '../../engine/album';
import { beginHistoryTransaction, endHistoryTransaction, useAlbumDocument } from './documentStore';
import { activeSurface, editActiveSurface, lockRefusal, replaceSpreadElements } from './editPath';
import { selectedElementIds, selectedFrameIds } from './selection';

export const STYLE_MESSAGES = {
  clipboardEmpty: 'The style clipboard is empty.',
  selectFrame: 'Select at least one photo frame.',
  angle: 'The angle must be a number.',
  noPhotoToStraighten: 'No photo to straighten.',
  chooseFill: 'Choose “Fill” to straighten.',
  noPhotoToFlip: 'No photo to flip.',
  nothingSelected: 'Nothing is selected.',
} as const;

type PatchFor = (image: ImageElement) => StylePatch | null | undefined;

/** Merges each frame's own patch into the unlocked frames among the ids; the number changed. */
export function editImageStyles(ids: readonly string[], patchFor: PatchFor, label: string): Result<number> {
  if (ids.length === 0) return ok(0);
  const wanted = new Set(ids);
  let changed = 0;
  const result = editActiveSurface<number>(label, (album, index) => {
    const spread = album.spreads[index];
    changed = 0;
    const elements = spread.elements.map((e) => {
      if (!isImage(e) || !wanted.has(e.id) || e.locked) return e;
      const raw = patchFor(e);
      if (!raw) return e;
      const patch = normalizeStylePatch(raw);
      if (isEmptyPatch(patch)) return e;
      const merged = mergeStylePatch(e, patch);
      if (JSON.stringify(merged) === JSON.stringify(e)) return e;
      changed++;
      return merged;
    });
    if (changed === 0) return ok({ album, value: 0 });
    return ok({ album: replaceSpreadElements(album, index, elements), value: changed });
  });
  return result.ok ? ok(result.value ?? 0) : result;
}

export function applyImageStyle(ids: readonly string[], patch: StylePatch, label: string): Result<number> {
  const clean = normalizeStylePatch(patch);
  if (isEmptyPatch(clean)) return ok(0);
  return editImageStyles(ids, () => clean, label);
}

/** Opens one transaction for a slider drag, closed at the next pointer release anywhere. */
export function beginSliderStep(label: string): void {
  if (useAlbumDocument.getState().historyTransaction) return;
  beginHistoryTransaction(label);
  if (typeof window === 'undefined') return;
  const end = () => {
    window.removeEventListener('pointerup', end, true);
    window.removeEventListener('pointercancel', end, true);
    endHistoryTransaction();
  };
  window.addEventListener('pointerup', end, true);
  window.addEventListener('pointercancel', end, true);
}

const frameOf = (id: string): ImageElement | null => {
  const target = activeSurface();
  const e = target?.album.spreads[target.index]?.elements.find((x) => x.id === id);
  return e && isImage(e) ? e : null;
};

export const setFrameShape = (ids: readonly string[], shape: 'rect' | 'ellipse') =>
  applyImageStyle(ids, { frameShape: shape }, 'Frame shape');
export const setCornerRadius = (ids: readonly string[], value: unknown) =>
  applyImageStyle(
    ids,
    { cornerRadiusMm: typeof value === 'number' && Number.isFinite(value) ? value : Number(value) || 0 },
    'Corner radius',
  );
export const setOpacityPercent = (ids: readonly string[], percent: number) => applyImageStyle(ids, { opacity: percent / 100 }, 'Opacity');
export const setBorderOn = (ids: readonly string[], on: boolean) =>
  applyImageStyle(ids, { border: on ? { ...DEFAULT_BORDER } : null }, 'Photo border');
export const setShadowOn = (ids: readonly string[], on: boolean) =>
  applyImageStyle(ids, { shadow: on ? { ...DEFAULT_PHOTO_SHADOW } : null }, 'Drop shadow');
export const resetBlendMode = (ids: readonly string[]) => applyImageStyle(ids, { blendMode: 'normal' }, 'Blend mode');

export function setBorderValue(ids: readonly string[], change: { widthMm?: number; colorHex?: string }): Result<number> {
  return editImageStyles(
    ids,
    (e) => {
      const border = (e.border as StylePatch['border']) ?? null;
      return border ? { border: { ...border, ...change } } : null;
    },
    'Photo border',
  );
}

/** The undo label of a change to each drop-shadow value. */
export const SHADOW_LABELS = {
  offsetXMm: 'Shadow offset',
  offsetYMm: 'Shadow offset',
  blurMm: 'Shadow blur',
  spreadMm: 'Shadow spread',
  opacity: 'Shadow opacity',
  colorHex: 'Shadow colour',
} as const;

export function setShadowValue(ids: readonly string[], key: keyof typeof SHADOW_LABELS, value: number | string): Result<number> {
  return editImageStyles(
    ids,
    (e) => {
      const shadow = (e.shadow as StylePatch['shadow']) ?? null;
      return shadow ? { shadow: { ...shadow, [key]: value } } : null;
    },
    SHADOW_LABELS[key],
  );
}

export function setTonePreset(ids: readonly string[], preset: string): Result<number> {
  return editImageStyles(
    ids,
    (e) => {
      if (preset === 'none') return { toneFilter: null };
      const current = e.toneFilter as StylePatch['toneFilter'];
      return { toneFilter: { preset, intensity: current?.intensity ?? 1 } };
    },
    'Tone filter',
  );
}

export function setToneIntensity(ids: readonly string[], percent: number): Result<number> {
  return editImageStyles(
    ids,
    (e) => {
      const current = e.toneFilter as StylePatch['toneFilter'];
      return current ? { toneFilter: { ...current, intensity: percent / 100 } } : null;
    },
    'Tone intensity',
  );
}

/** Feather edges the panel saw last on each frame, so raising the radius again brings them back. */
const rememberedEdges = new Map<string, NonNullable<StylePatch['feather']>['edges']>();
export function rememberFeatherEdges(image: ImageElement): void {
  const feather = image.feather as StylePatch['feather'];
  if (feather) rememberedEdges.set(image.id, { ...feather.edges });
}
export function forgetFeatherEdges(): void {
  rememberedEdges.clear();
}

export function setFeatherRadius(ids: readonly string[], radius: number): Result<number> {
  return editImageStyles(
    ids,
    (e) => {
      const feather = featherForRadius(e, radius, rememberedEdges.get(e.id));
      return feather === undefined ? null : { feather };
    },
    'Feather',
  );
}

export function setFeatherEdge(ids: readonly string[], edge: 'top' | 'right' | 'bottom' | 'left', on: boolean): Result<number> {
  return editImageStyles(
    ids,
    (e) => {
      const feather = e.feather as StylePatch['feather'];
      if (!feather || feather.edges[edge] === on) return null;
      return { feather: { ...feather, edges: { ...feather.edges, [edge]: on } } };
    },
    'Feather edge',
  );
}

export function setQuickAdjustValue(ids: readonly string[], key: AdjustKey, value: number): Result<number> {
  return editImageStyles(
    ids,
    (e) => {
      const adjust = adjustWithValue(e, key, value);
      return adjust === undefined ? null : { adjust };
    },
    'Quick adjust',
  );
}

export function clearQuickAdjust(ids: readonly string[]): Result<number> {
  return editImageStyles(ids, (e) => ('adjust' in e ? { adjust: null } : null), 'Quick adjust');
}

export function setQuickAdjustValues(targets: ReadonlyMap<string, ImageAdjust>): Result<number> {
  return editImageStyles(
    [...targets.keys()],
    (e) => {
      const target = normalizeAdjust(targets.get(e.id));
      const present = normalizeAdjust(e.adjust);
      const same = (['exposure', 'contrast', 'temperature', 'tint'] as const).every((k) => (target[k] ?? 0) === (present[k] ?? 0));
      return same ? null : { adjust: isNeutralAdjust(target) ? null : target };
    },
    'Quick adjust',
  );
}

export function resetImageStyle(ids: readonly string[], sections: readonly StyleSection[]): Result<number> {
  const label =
    sections.length === STYLE_SECTIONS.length && STYLE_SECTIONS.every((s) => sections.includes(s))
      ? 'Reset all adjustments'
      : 'Reset style';
  return editImageStyles(ids, (e) => resetPatch(e, sections), label);
}

export const resetAllAdjustments = (ids: readonly string[]) => resetImageStyle(ids, STYLE_SECTIONS);

export { useStyleClipboard };

export function copyStyle(): number {
  const ids = new Set(selectedFrameIds());
  if (ids.size === 0) return 0;
  const target = activeSurface();
  const first = target?.album.spreads[target.index]?.elements.find((e) => isImage(e) && ids.has(e.id));
  if (!first || !isImage(first)) return 0;
  useStyleClipboard.setState({ snapshot: styleSnapshot(first), sourceId: first.id });
  return 1;
}

export function pasteStyle(): Result<number> {
  const { snapshot } = useStyleClipboard.getState();
  if (!snapshot) return fail(STYLE_MESSAGES.clipboardEmpty);
  const ids = selectedFrameIds();
  if (ids.length === 0) return fail(STYLE_MESSAGES.selectFrame);
  return applyImageStyle(ids, snapshot, 'Paste style');
}

/** Stores a straightening angle (clamped to ±15°, 0.1° steps; 0 removes it); the value is the frame's angle. */
export function straightenFrame(id: string, angle: number): Result<number> {
  if (!Number.isFinite(angle)) return fail(STYLE_MESSAGES.angle);
  let value = 0;
  const result = editActiveSurface<number>('Straighten', (album, index) => {
    const spread = album.spreads[index];
    const at = spread.elements.findIndex((e) => e.id === id);
    const image = spread.elements[at];
    if (!image || !isImage(image) || typeof image.photoId !== 'string' || image.photoId === '')
      return fail(STYLE_MESSAGES.noPhotoToStraighten);
    if (image.locked) return lockRefusal('layer-locked');
    if (image.fitMode === 'fit') return fail(STYLE_MESSAGES.chooseFill);
    let next = setStraighten(image, angle);
    value = next.straightenDeg ?? 0;
    if (next === image) return ok({ album, value });
    const smart = next.smartCrop as { mode?: string } | undefined;
    if (smart?.mode === 'auto') next = { ...next, smartCrop: { ...smart, mode: 'manual' } };
    const list = spread.elements.slice();
    list[at] = next;
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread({ ...spread, elements: list }, album.settings.backgroundColor);
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() }, value });
  });
  return result.ok ? ok(result.value ?? value) : result;
}

/** Flips the selected photos to the opposite of the first one's state (in selection order). */
export function flipFrames(axis: FlipAxis): Result<number> {
  const ids = selectedElementIds();
  if (ids.length === 0) return fail(STYLE_MESSAGES.nothingSelected);
  const result = editActiveSurface<number>(axis === 'horizontal' ? 'Flip horizontal' : 'Flip vertical', (album, index) => {
    const spread = album.spreads[index];
    const flipped = flipElements(spread.elements, ids, axis);
    if (flipped.changed === 0 && flipped.elements.every((e, i) => e === spread.elements[i])) {
      const flippable = ids.some((id) => {
        const e = spread.elements.find((x) => x.id === id);
        return e && isImage(e) && !e.locked && typeof e.photoId === 'string' && e.photoId !== '';
      });
      if (!flippable) return flipped.candidates > 0 ? lockRefusal('layer-locked') : fail(STYLE_MESSAGES.noPhotoToFlip);
      return ok({ album, value: 0 });
    }
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread({ ...spread, elements: flipped.elements }, album.settings.backgroundColor);
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() }, value: flipped.changed });
  });
  return result.ok ? ok(result.value ?? 0) : result;
}

export { frameOf };

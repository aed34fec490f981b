// Custom templates ("My Templates"): a spread's photo frames and texts kept as fractions of
// its trim, validated whenever one is read (local storage, a template file), saved from the
// active spread, applied to another spread as one undo step, and moved between machines as
// template files through the native commands.
import { create } from 'zustand';
import {
  applyLayoutPlacements,
  coverCrop,
  gridSlotImages,
  isFiniteNumber,
  isImage,
  isRecord,
  placementFromImage,
  roundMm,
  textElementFrom,
  textElements,
  type ImageElement,
  type PhotoPlacement,
  type Spread,
  type TextStyle,
} from '../../../engine/album';
import { invoke, isInShell } from '../../../bridge';
import { openOneDialog, saveDialog } from '../../../bridge/shell';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { editActiveSurface, replaceSpreadElements } from '../../../state/album/editPath';

export const TEMPLATE_FORMAT = 'folioharbor.template';
export const TEMPLATE_EXTENSION = 'albumtemplate';
export const STORAGE_KEY = 'folioharbor.customTemplates.v1';
const MAX_FRAMES = 12;

export interface TemplateRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface TemplateText extends TemplateRect {
  content: string;
  style: TextStyle;
}

export interface CustomTemplate {
  format: typeof TEMPLATE_FORMAT;
  version: 1;
  id: string;
  name: string;
  category: string;
  createdAtIso: string;
  spreadAspect: number;
  slots: TemplateRect[];
  texts: TemplateText[];
  previewSvg: string;
}

export type TemplateCode = 'invalid_json' | 'bad_format' | 'unsupported_version' | 'missing_name' | 'invalid_slots' | 'invalid_texts';
export type Outcome<T, E extends string> = { ok: true; value: T } | { ok: false; code: E; detail?: string };

const r6 = (v: number) => Math.round(v * 1e6) / 1e6 + 0;

export function validRect(r: unknown): r is TemplateRect {
  if (!isRecord(r)) return false;
  const { x, y, width, height } = r;
  return (
    isFiniteNumber(x) &&
    isFiniteNumber(y) &&
    isFiniteNumber(width) &&
    isFiniteNumber(height) &&
    x >= -0.05 &&
    y >= -0.05 &&
    width > 0 &&
    height > 0 &&
    x + width <= 1.05 &&
    y + height <= 1.05
  );
}

/** The schematic picture: 120 units wide, the height from the aspect, frames grey, texts dark. */
export function templatePreviewSvg(aspect: number, slots: readonly TemplateRect[], texts: readonly TemplateRect[]): string {
  const w = 120;
  const h = Math.round((120 / Math.max(0.2, aspect)) * 100) / 100;
  const rect = (r: TemplateRect, fill: string) =>
    `<rect x="${r6(r.x * w)}" y="${r6(r.y * h)}" width="${r6(r.width * w)}" height="${r6(r.height * h)}" fill="${fill}"/>`;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">` +
    `<rect x="0" y="0" width="${w}" height="${h}" fill="#FFFFFF" stroke="#D6D0C4"/>` +
    `<line x1="60" y1="0" x2="60" y2="${h}" stroke="#D6D0C4" stroke-dasharray="2 2"/>` +
    slots.map((s) => rect(s, '#8E8A82')).join('') +
    texts.map((s) => rect(s, '#2B2A28')).join('') +
    '</svg>'
  );
}

const aspectOf = (v: unknown) => (isFiniteNumber(v) && v > 0 ? v : 2);
const four = (r: TemplateRect): TemplateRect => ({ x: r.x, y: r.y, width: r.width, height: r.height });

/** A record checked in order, with the name trimmed and cut, the rectangles reduced and the preview made again. */
export function validateTemplate(value: unknown): Outcome<CustomTemplate, TemplateCode> {
  if (!isRecord(value) || value.format !== TEMPLATE_FORMAT) return { ok: false, code: 'bad_format' };
  if (value.version !== 1) return { ok: false, code: 'unsupported_version' };
  if (typeof value.id !== 'string' || typeof value.name !== 'string' || value.name.trim() === '')
    return { ok: false, code: 'missing_name' };
  const slots = Array.isArray(value.slots) ? value.slots : [];
  if (slots.length === 0 || slots.length > MAX_FRAMES || !slots.every(validRect)) return { ok: false, code: 'invalid_slots' };
  const texts = Array.isArray(value.texts) ? value.texts : [];
  if (
    texts.length > MAX_FRAMES ||
    !texts.every(
      (t) => validRect(t) && typeof (t as { content?: unknown }).content === 'string' && isRecord((t as { style?: unknown }).style),
    )
  ) {
    return { ok: false, code: 'invalid_texts' };
  }
  const aspect = aspectOf(value.spreadAspect);
  const kept = (slots as TemplateRect[]).map(four);
  const copied = (texts as TemplateText[]).map((t) => ({ ...four(t), content: t.content, style: { ...t.style } }));
  return {
    ok: true,
    value: {
      format: TEMPLATE_FORMAT,
      version: 1,
      id: value.id,
      name: value.name.trim().slice(0, 80),
      category: typeof value.category === 'string' ? value.category.slice(0, 40) : '',
      createdAtIso: typeof value.createdAtIso === 'string' ? value.createdAtIso : '',
      spreadAspect: aspect,
      slots: kept,
      texts: copied,
      previewSvg: templatePreviewSvg(aspect, kept, copied),
    },
  };
}

export function parseTemplate(text: string): Outcome<CustomTemplate, TemplateCode> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, code: 'invalid_json' };
  }
  return validateTemplate(value);
}

/** The file text: the keys in their fixed order, two-space indentation and a final line feed. */
export function templateJson(t: CustomTemplate): string {
  const ordered = {
    format: t.format,
    version: t.version,
    id: t.id,
    name: t.name,
    category: t.category,
    createdAtIso: t.createdAtIso,
    spreadAspect: t.spreadAspect,
    slots: t.slots,
    texts: t.texts,
    previewSvg: t.previewSvg,
  };
  return JSON.stringify(ordered, null, 2) + '\n';
}

const randomPart = () =>
  typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;
export const newTemplateId = () => `usertpl_${randomPart()}`;
const suffix = () => Math.random().toString(36).slice(2, 8);

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored list, keeping only valid records; unreadable storage gives an empty list. */
export function loadStoredTemplates(): CustomTemplate[] {
  try {
    const parsed: unknown = JSON.parse(storage()?.getItem(STORAGE_KEY) ?? '[]');
    if (!Array.isArray(parsed)) return [];
    return parsed.flatMap((v) => {
      const r = validateTemplate(v);
      return r.ok ? [r.value] : [];
    });
  } catch {
    return [];
  }
}

function store(list: CustomTemplate[]): void {
  useCustomTemplates.setState({ templates: list });
  try {
    storage()?.setItem(STORAGE_KEY, JSON.stringify(list));
  } catch {
    // A full or unavailable storage keeps the list for this session only.
  }
}

export const useCustomTemplates = create<{ templates: CustomTemplate[] }>(() => ({ templates: loadStoredTemplates() }));

export function reloadCustomTemplates(): void {
  useCustomTemplates.setState({ templates: loadStoredTemplates() });
}

function activeSpread(): Spread | null {
  const s = useAlbumDocument.getState();
  return s.activeSurfaceKind === 'spread' ? (s.album.spreads[s.activeSpreadIndex] ?? null) : null;
}

/** The spread's photo frames in slot order (the layout's slot index, then the stacking order). */
export function framesInSlotOrder(spread: Spread): ImageElement[] {
  return gridSlotImages(spread)
    .map((e, i) => ({ e, i }))
    .sort((a, b) => (a.e.layoutMeta?.slotIndex ?? 0) - (b.e.layoutMeta?.slotIndex ?? 0) || a.e.zIndex - b.e.zIndex || a.i - b.i)
    .map(({ e }) => e);
}

/** The spread's frames and texts as a template record (not stored). */
export function templateFromSpread(spread: Spread, name: string, category: string): CustomTemplate {
  const trim = spread.geometryMm.spreadTrimRectMm;
  const frac = (e: { xMm: number; yMm: number; widthMm: number; heightMm: number }): TemplateRect => ({
    x: r6((e.xMm - trim.xMm) / trim.widthMm),
    y: r6((e.yMm - trim.yMm) / trim.heightMm),
    width: r6(e.widthMm / trim.widthMm),
    height: r6(e.heightMm / trim.heightMm),
  });
  const slots = framesInSlotOrder(spread).map(frac);
  const texts = textElements(spread).map((t) => ({ ...frac(t), content: t.content, style: { ...t.style } }));
  const aspect = r6(trim.widthMm / trim.heightMm);
  return {
    format: TEMPLATE_FORMAT,
    version: 1,
    id: newTemplateId(),
    name: name.trim().slice(0, 80),
    category: category.trim().slice(0, 40),
    createdAtIso: new Date().toISOString(),
    spreadAspect: aspect,
    slots,
    texts,
    previewSvg: templatePreviewSvg(aspect, slots, texts),
  };
}

export function saveActiveSpread(name: string, category: string): Outcome<CustomTemplate, 'missing_name' | 'no_spread' | 'no_photos'> {
  if (name.trim() === '') return { ok: false, code: 'missing_name' };
  const spread = activeSpread();
  if (!spread) return { ok: false, code: 'no_spread' };
  if (gridSlotImages(spread).length === 0) return { ok: false, code: 'no_photos' };
  const template = templateFromSpread(spread, name, category);
  store([...useCustomTemplates.getState().templates, template]);
  return { ok: true, value: template };
}

export function removeTemplate(id: string): void {
  store(useCustomTemplates.getState().templates.filter((t) => t.id !== id));
}

/** A template from file text, stored under a new id; importing the same file twice gives two. */
export function importJson(text: string): Outcome<CustomTemplate, TemplateCode> {
  const parsed = parseTemplate(text);
  if (!parsed.ok) return parsed;
  const template = { ...parsed.value, id: newTemplateId() };
  store([...useCustomTemplates.getState().templates, template]);
  return { ok: true, value: template };
}

export type ApplyCode = 'not_found' | 'no_spread' | 'locked' | 'photo_count_mismatch' | 'failed';

/** Whether a custom template fits the spread, else why not. */
export function customTemplateReason(template: CustomTemplate, spread: Spread): 'locked' | 'tooManyPhotos' | null {
  if (spread.locked === true || gridSlotImages(spread).some((e) => e.locked === true && typeof e.photoId === 'string' && e.photoId !== ''))
    return 'locked';
  return gridSlotImages(spread).length > template.slots.length ? 'tooManyPhotos' : null;
}

/** The spread with a template applied: its frames take the slots in order ("auto") or stay out ("empty"). */
export function spreadWithTemplate(spread: Spread, template: CustomTemplate, mode: 'auto' | 'empty'): Spread | 'photo_count_mismatch' {
  const trim = spread.geometryMm.spreadTrimRectMm;
  const frames = mode === 'auto' ? framesInSlotOrder(spread) : [];
  if (frames.length > template.slots.length) return 'photo_count_mismatch';
  const mm = (r: TemplateRect) => ({
    xMm: roundMm(trim.xMm + r.x * trim.widthMm),
    yMm: roundMm(trim.yMm + r.y * trim.heightMm),
    widthMm: roundMm(r.width * trim.widthMm),
    heightMm: roundMm(r.height * trim.heightMm),
  });
  const emptyIds = new Set<string>();
  const placements: PhotoPlacement[] = template.slots.map((slot, i) => {
    const frame = mm(slot);
    const image = frames[i];
    if (image) {
      const base = placementFromImage(image);
      const sized = (image.sourceWidthPx ?? 0) > 0 && (image.sourceHeightPx ?? 0) > 0;
      return {
        ...base,
        ...frame,
        slotIndex: i,
        crop: sized ? coverCrop(image.sourceWidthPx!, image.sourceHeightPx!, frame.widthMm, frame.heightMm) : base.crop,
      };
    }
    const id = `frame_tpl${i}_${suffix()}`;
    emptyIds.add(id);
    return {
      id,
      photoId: '',
      slotIndex: i,
      ...frame,
      zIndex: i,
      rotation: 0,
      crop: { x: 0, y: 0, width: 1, height: 1 },
      sourceWidthPx: 0,
      sourceHeightPx: 0,
      effectiveDpi: 0,
      anchorZone: 'canvas',
    };
  });
  const laid = applyLayoutPlacements(spread, placements);
  const top = Math.max(10, ...laid.elements.map((e) => e.zIndex + 1));
  const texts = template.texts.map((t, i) =>
    textElementFrom({ id: `text_tpl${i}_${suffix()}`, ...mm(t), content: t.content, style: { ...t.style }, zIndex: top + i }),
  );
  return {
    ...laid,
    elements: [...laid.elements.map((e) => (isImage(e) && emptyIds.has(e.id) ? { ...e, photoId: null } : e)), ...texts],
  };
}

export function applyToActiveSpread(id: string, mode: 'auto' | 'empty'): Outcome<undefined, ApplyCode> {
  const template = useCustomTemplates.getState().templates.find((t) => t.id === id);
  if (!template) return { ok: false, code: 'not_found' };
  const spread = activeSpread();
  if (!spread) return { ok: false, code: 'no_spread' };
  if (customTemplateReason(template, spread) === 'locked') return { ok: false, code: 'locked' };
  const next = spreadWithTemplate(spread, template, mode);
  if (next === 'photo_count_mismatch') return { ok: false, code: next };
  const result = editActiveSurface('Apply custom template', (album, index) => ({
    ok: true,
    value: { album: replaceSpreadElements(album, index, next.elements) },
  }));
  return result.ok ? { ok: true, value: undefined } : { ok: false, code: 'failed' };
}

const FILTERS = [{ name: 'Corvane template', extensions: [TEMPLATE_EXTENSION] }];
const errorString = (error: unknown) => (typeof error === 'string' ? error : error instanceof Error ? error.message : String(error));

/** Writes a template file through a save dialog; the native side checks the outer format. */
export async function exportToFile(id: string): Promise<Outcome<string, 'not_found' | 'desktop_only' | 'cancelled' | 'native'>> {
  const template = useCustomTemplates.getState().templates.find((t) => t.id === id);
  if (!template) return { ok: false, code: 'not_found' };
  if (!isInShell()) return { ok: false, code: 'desktop_only' };
  const path = await saveDialog({ defaultPath: `${template.name}.${TEMPLATE_EXTENSION}`, filters: FILTERS });
  if (!path) return { ok: false, code: 'cancelled' };
  try {
    await invoke('save_album_template', { path, contents: templateJson(template) });
    return { ok: true, value: path };
  } catch (error) {
    return { ok: false, code: 'native', detail: errorString(error) };
  }
}

/** Reads a template file through an open dialog; a file the native side refuses is not added. */
export async function importFromFile(): Promise<Outcome<CustomTemplate, TemplateCode | 'desktop_only' | 'cancelled' | 'native'>> {
  if (!isInShell()) return { ok: false, code: 'desktop_only' };
  const path = await openOneDialog({ filters: FILTERS });
  if (!path) return { ok: false, code: 'cancelled' };
  let text: string;
  try {
    text = await invoke('read_album_template', { path });
  } catch (error) {
    return { ok: false, code: 'native', detail: errorString(error) };
  }
  return importJson(text);
}

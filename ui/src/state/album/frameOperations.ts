// Photo frame operations and frame commands: moving and resizing a frame, its crop (zoom,
// pan, centre, reset), swapping photos, putting a library photo in a frame, taking it out,
// empty frames, duplicates and the layout role. Each is one undo step through the edit path;
// argument checks come first, and a result equal to the frame records nothing.
import {
  centerCrop,
  editRejectedText,
  gridSlotImages,
  fail,
  isImage,
  moveFrameWithin,
  normalizeSpread,
  nowIso,
  ok,
  panCrop,
  printableBounds,
  printZoneWarnings,
  resetCrop,
  resizeFrameKeepingCrop,
  roundMm,
  validatePlacementEdit,
  zoomCrop,
  type Album,
  type EditingSurface,
  type ImageElement,
  type Result,
  type Spread,
  type SpreadElement,
} from '../../engine/album';
import { recropForPhoto, relayoutSpread, SPREAD_PHOTO_LIMIT } from '../../engine/layout';
import { libraryPhotos, photoAnalysis } from './photoSource';
import { activeSurface, editActiveSurface, lockRefusal, replaceSpreadElements } from './editPath';
import { photoSelection, selectedElementIds, textSelection } from './selection';
import { useAlbumDocument } from './documentStore';

export const FRAME_OP_MESSAGES = {
  coordinates: 'Frame coordinates must be finite.',
  geometry: 'Frame geometry must be finite.',
  positive: 'Frame width and height must be positive.',
  zoom: 'Crop zoom must be finite.',
  anchors: 'Crop zoom anchors must be finite.',
  pan: 'Crop pan delta must be finite.',
  gone: 'The selected photo is no longer on this spread.',
  invalid: 'Invalid photo edit.',
  swapSame: 'Choose two different photos to swap.',
  swapGone: 'Both photos must still be on the active spread.',
  dragSwapSame: 'Choose two different frames to swap.',
  dragSwapGone: 'Both frames must still be on the active spread.',
  dropFirst: 'Drop a recognized photograph first.',
  targetGone: 'The target photo frame is no longer on this spread.',
  frameGone: 'The photo frame is no longer on this spread.',
  freeGone: 'The free layer is no longer on this spread.',
  cannotTake: 'This spread cannot take another photo.',
  noLayout: 'No layout fits these photos.',
  alreadyEmpty: 'The frame is already empty.',
  alreadyFree: 'Already a free layer.',
  nothingSelected: 'Nothing is selected.',
  nothingToDuplicate: 'Nothing to duplicate.',
} as const;

export interface FrameOpResult {
  ok: boolean;
  error?: string;
  warnings?: string[];
}

const EQUAL_KEYS = ['photoId', 'xMm', 'yMm', 'widthMm', 'heightMm', 'rotationDeg', 'zIndex', 'sourceWidthPx', 'sourceHeightPx'] as const;

function sameFrame(a: ImageElement, b: ImageElement): boolean {
  return (
    EQUAL_KEYS.every((k) => a[k] === b[k]) &&
    a.crop.x === b.crop.x &&
    a.crop.y === b.crop.y &&
    a.crop.width === b.crop.width &&
    a.crop.height === b.crop.height &&
    (a.layoutMeta?.effectiveDpi ?? 0) === (b.layoutMeta?.effectiveDpi ?? 0)
  );
}

const cropChanged = (a: ImageElement, b: ImageElement) =>
  a.crop.x !== b.crop.x || a.crop.y !== b.crop.y || a.crop.width !== b.crop.width || a.crop.height !== b.crop.height;

/** An automatic smart crop becomes manual once the photographer changes the crop by hand. */
function manualSmartCrop(image: ImageElement): ImageElement {
  const smart = image.smartCrop as { mode?: string } | undefined;
  return smart && smart.mode === 'auto' ? { ...image, smartCrop: { ...smart, mode: 'manual' } } : image;
}

/** The photo edit path shared by the frame operations. */
function runPhotoEdit(id: string, label: string, edit: (image: ImageElement, surface: EditingSurface) => ImageElement): FrameOpResult {
  let warnings: string[] = [];
  let unchanged = false;
  const result = editActiveSurface(label, (album, index, surface) => {
    const elements = album.spreads[index].elements;
    const at = elements.findIndex((e) => e.id === id);
    if (at >= 0 && elements[at].locked) return lockRefusal('layer-locked');
    if (at < 0 || !isImage(elements[at])) return fail(FRAME_OP_MESSAGES.gone);
    const image = elements[at] as ImageElement;
    let next: ImageElement;
    try {
      next = edit(image, surface);
    } catch (error) {
      return fail(error instanceof Error ? error.message : FRAME_OP_MESSAGES.invalid);
    }
    if (sameFrame(image, next)) {
      unchanged = true;
      return ok({ album });
    }
    const check = validatePlacementEdit(next, surface);
    if (!check.valid) return fail(editRejectedText(check.issues));
    if (cropChanged(image, next)) next = manualSmartCrop(next);
    const list = elements.slice();
    list[at] = next;
    warnings = printZoneWarnings(next, surface, next.rotationDeg || 0).map((w) => w.message);
    return ok({ album: replaceSpreadElements(album, index, list) });
  });
  if (!result.ok) return { ok: false, error: result.error };
  return { ok: true, warnings: unchanged ? [] : warnings };
}

export function movePlacementTo(id: string, xMm: number, yMm: number): FrameOpResult {
  if (!Number.isFinite(xMm) || !Number.isFinite(yMm)) return { ok: false, error: FRAME_OP_MESSAGES.coordinates };
  return runPhotoEdit(id, 'Move photo', (image, surface) => ({
    ...image,
    ...moveFrameWithin(image, xMm, yMm, printableBounds(surface), image.rotationDeg || 0),
  }));
}

export function resizePlacementFrame(id: string, rect: { xMm: number; yMm: number; widthMm: number; heightMm: number }): FrameOpResult {
  if (![rect.xMm, rect.yMm, rect.widthMm, rect.heightMm].every(Number.isFinite)) return { ok: false, error: FRAME_OP_MESSAGES.geometry };
  if (rect.widthMm <= 0 || rect.heightMm <= 0) return { ok: false, error: FRAME_OP_MESSAGES.positive };
  return runPhotoEdit(id, 'Resize photo frame', (image) => ({
    ...resizeFrameKeepingCrop(image, rect.widthMm, rect.heightMm),
    xMm: rect.xMm,
    yMm: rect.yMm,
  }));
}

/** Zooms the crop about an anchor of the frame; on a mirrored axis the anchor is mirrored. */
export function zoomPlacementCrop(id: string, zoom: number, anchorX?: number, anchorY?: number): FrameOpResult {
  if (!Number.isFinite(zoom)) return { ok: false, error: FRAME_OP_MESSAGES.zoom };
  if ((anchorX !== undefined && !Number.isFinite(anchorX)) || (anchorY !== undefined && !Number.isFinite(anchorY))) {
    return { ok: false, error: FRAME_OP_MESSAGES.anchors };
  }
  return runPhotoEdit(id, 'Crop zoom', (image) => {
    const ax = anchorX === undefined ? 0.5 : image.flipH ? 1 - anchorX : anchorX;
    const ay = anchorY === undefined ? 0.5 : image.flipV ? 1 - anchorY : anchorY;
    return zoomCrop(image, zoom, ax, ay);
  });
}

export function panPlacementCrop(id: string, dx: number, dy: number): FrameOpResult {
  if (!Number.isFinite(dx) || !Number.isFinite(dy)) return { ok: false, error: FRAME_OP_MESSAGES.pan };
  return runPhotoEdit(id, 'Crop position', (image) => panCrop(image, image.flipH ? -dx : dx, image.flipV ? -dy : dy));
}

export const centerPlacementCrop = (id: string) => runPhotoEdit(id, 'Center crop', centerCrop);
export const resetPlacementCrop = (id: string) => runPhotoEdit(id, 'Reset crop', resetCrop);

/** A frame given another photo: its pixel size and the cover crop for the frame, moved to keep the photo's faces in view (inside the ellipse of an elliptical frame) when its analysis has them. */
function withPhoto(image: ImageElement, photoId: string | null, widthPx: number, heightPx: number): ImageElement {
  const next: ImageElement = { ...image, photoId, sourceWidthPx: widthPx, sourceHeightPx: heightPx };
  if (!photoId || !(widthPx > 0 && heightPx > 0))
    return { ...next, crop: { x: 0, y: 0, width: 1, height: 1 }, layoutMeta: { ...(image.layoutMeta ?? {}), effectiveDpi: 0 } };
  return recropForPhoto(next, photoAnalysis(photoId), image.frameShape === 'ellipse' ? 'ellipse' : 'rect');
}

/** "Swap Photos" of the store: each frame keeps its geometry, flips and straightening. */
export function swapPlacementPhotos(a: string, b: string): FrameOpResult {
  if (a === b) return { ok: false, error: FRAME_OP_MESSAGES.swapSame };
  let warnings: string[] = [];
  const result = editActiveSurface('Swap photos', (album, index, surface) => {
    const elements = album.spreads[index].elements;
    const ia = elements.findIndex((e) => e.id === a && isImage(e));
    const ib = elements.findIndex((e) => e.id === b && isImage(e));
    if ((ia >= 0 && elements[ia].locked) || (ib >= 0 && elements[ib].locked)) return lockRefusal('layer-locked');
    if (ia < 0 || ib < 0) return fail(FRAME_OP_MESSAGES.swapGone);
    const fa = elements[ia] as ImageElement;
    const fb = elements[ib] as ImageElement;
    const na = withPhoto(fa, fb.photoId ?? null, fb.sourceWidthPx ?? 0, fb.sourceHeightPx ?? 0);
    const nb = withPhoto(fb, fa.photoId ?? null, fa.sourceWidthPx ?? 0, fa.sourceHeightPx ?? 0);
    for (const n of [na, nb]) {
      const check = validatePlacementEdit(n, surface);
      if (!check.valid) return fail(`Swap rejected: ${check.issues.map((i) => i.message).join(' ')}`);
    }
    const list = elements.slice();
    // A grid slot whose photo changes drops its adjustments, as a layout change does.
    const dropAdjust = (e: ImageElement, before: ImageElement) => {
      if (e.photoId === before.photoId || e.slotRole === 'free_layer') return e;
      const { adjust: _a, ...rest } = e;
      return rest as ImageElement;
    };
    list[ia] = dropAdjust(na, fa);
    list[ib] = dropAdjust(nb, fb);
    warnings = [...printZoneWarnings(na, surface, na.rotationDeg || 0), ...printZoneWarnings(nb, surface, nb.rotationDeg || 0)].map(
      (w) => w.message,
    );
    return ok({ album: replaceSpreadElements(album, index, list) });
  });
  return result.ok ? { ok: true, warnings } : { ok: false, error: result.error };
}

export interface LibraryPhoto {
  id: string;
  widthPx: number;
  heightPx: number;
}

/** Where else the album shows a photo: the first spread (album order) other than the frame's own. */
export function photoUsedElsewhere(album: Album, photoId: string, exceptFrameId?: string): number | null {
  const at = album.spreads.findIndex((s) => s.elements.some((e) => isImage(e) && e.photoId === photoId && e.id !== exceptFrameId));
  return at < 0 ? null : at;
}

/** "Replace photo": a library photo into a frame; flips and straightening go, adjustments go with a new photo. */
export function replaceFramePhoto(frameId: string, photo: LibraryPhoto): Result<{ reusedOnSpread: number | null } | undefined> {
  const state = useAlbumDocument.getState();
  const current = state.album.spreads[state.activeSpreadIndex]?.elements.find((e) => e.id === frameId);
  const reused = current && isImage(current) && current.photoId === photo.id ? null : photoUsedElsewhere(state.album, photo.id, frameId);
  const result = editActiveSurface<{ reusedOnSpread: number | null }>('Replace photo', (album, index, surface) => {
    if (!photo.id || !(photo.widthPx > 0) || !(photo.heightPx > 0) || !Number.isFinite(photo.widthPx + photo.heightPx))
      return fail(FRAME_OP_MESSAGES.dropFirst);
    const elements = album.spreads[index].elements;
    const at = elements.findIndex((e) => e.id === frameId && isImage(e));
    if (at < 0) return fail(FRAME_OP_MESSAGES.targetGone);
    const image = elements[at] as ImageElement;
    if (image.locked) return lockRefusal('layer-locked');
    const placed = withPhoto(image, photo.id, photo.widthPx, photo.heightPx);
    const check = validatePlacementEdit(placed, surface);
    if (!check.valid) return fail(editRejectedText(check.issues));
    const { flipH: _h, flipV: _v, straightenDeg: _s, ...rest } = placed;
    let next = rest as ImageElement;
    if (image.photoId !== photo.id) {
      const { adjust: _a, ...noAdjust } = next;
      next = noAdjust as ImageElement;
    }
    const list = elements.slice();
    list[at] = next;
    return ok({ album: replaceSpreadElements(album, index, list), value: { reusedOnSpread: reused } });
  });
  if (result.ok) {
    textSelection.clearSelection();
    photoSelection.selectPlacement(frameId);
  }
  return result;
}

/** A frame dropped onto another: the two trade photos; both lose flips and straightening, and adjustments when the photos differ. */
export function swapFramesByDrag(source: string, target: string): Result<undefined> {
  if (source === target) return fail(FRAME_OP_MESSAGES.dragSwapSame);
  const result = editActiveSurface('Swap photos', (album, index, surface) => {
    const elements = album.spreads[index].elements;
    const is = elements.findIndex((e) => e.id === source && isImage(e));
    const it = elements.findIndex((e) => e.id === target && isImage(e));
    if (is < 0 || it < 0) return fail(FRAME_OP_MESSAGES.dragSwapGone);
    if (elements[is].locked || elements[it].locked) return lockRefusal('layer-locked');
    const fs = elements[is] as ImageElement;
    const ft = elements[it] as ImageElement;
    const trade = (frame: ImageElement, from: ImageElement): Result<ImageElement> => {
      const placed = withPhoto(frame, from.photoId ?? null, from.sourceWidthPx ?? 0, from.sourceHeightPx ?? 0);
      const check = validatePlacementEdit(placed, surface);
      if (!check.valid) return fail(editRejectedText(check.issues));
      const { flipH: _h, flipV: _v, straightenDeg: _s, ...rest } = placed;
      if (frame.photoId === from.photoId) return ok(rest as ImageElement);
      const { adjust: _a, ...noAdjust } = rest as ImageElement;
      return ok(noAdjust as ImageElement);
    };
    const ns = trade(fs, ft);
    if (!ns.ok) return ns;
    const nt = trade(ft, fs);
    if (!nt.ok) return nt;
    const list = elements.slice();
    list[is] = ns.value;
    list[it] = nt.value;
    return ok({ album: replaceSpreadElements(album, index, list) });
  });
  if (!result.ok) return result;
  textSelection.clearSelection();
  photoSelection.selectPlacement(target);
  return ok(undefined);
}

/** The path of the frame commands that change one frame of the spread and normalise it. */
function frameCommand(
  label: string,
  id: string,
  goneText: string,
  change: (image: ImageElement) => Result<ImageElement>,
): Result<undefined> {
  const result = editActiveSurface(label, (album, index) => {
    const spread = album.spreads[index];
    const at = spread.elements.findIndex((e) => e.id === id && isImage(e));
    if (at < 0) return fail(goneText);
    const image = spread.elements[at] as ImageElement;
    if (image.locked) return lockRefusal('layer-locked');
    const changed = change(image);
    if (!changed.ok) return changed;
    const list = spread.elements.slice();
    list[at] = changed.value;
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread({ ...spread, elements: list }, album.settings.backgroundColor);
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() } });
  });
  return result.ok ? ok(undefined) : result;
}

export function removeFramePhoto(id: string): Result<undefined> {
  return frameCommand('Remove photo', id, FRAME_OP_MESSAGES.frameGone, (image) => {
    if (typeof image.photoId !== 'string' || image.photoId === '') return fail(FRAME_OP_MESSAGES.alreadyEmpty);
    const { smartCrop: _c, flipH: _h, flipV: _v, straightenDeg: _s, ...rest } = image;
    return ok({ ...(rest as ImageElement), photoId: null, crop: { x: 0, y: 0, width: 1, height: 1 }, sourceWidthPx: 0, sourceHeightPx: 0 });
  });
}

const onCover = () => useAlbumDocument.getState().activeSurfaceKind === 'cover';
const COVER_REFUSAL = 'cover';

export function releaseFromLayout(id: string): Result<undefined> {
  if (onCover()) return fail(COVER_REFUSAL);
  return frameCommand('Release from layout', id, FRAME_OP_MESSAGES.frameGone, (image) =>
    image.slotRole === 'free_layer' ? fail(FRAME_OP_MESSAGES.alreadyFree) : ok({ ...image, slotRole: 'free_layer' }),
  );
}

const hasPhoto = (e: { photoId?: unknown }) => typeof e.photoId === 'string' && e.photoId !== '';

/** Why "Add to Layout" cannot run for a free frame, or null: no photo, or a spread with a full layout. */
export function addToLayoutBlock(spread: Spread | undefined, frame: ImageElement): 'no_photo' | 'full' | null {
  if (!hasPhoto(frame)) return 'no_photo';
  if (spread && gridSlotImages(spread).filter(hasPhoto).length >= SPREAD_PHOTO_LIMIT) return 'full';
  return null;
}

/** "Add to Layout": a free frame becomes a template slot and the spread is laid out again with its grid photos. */
export function addToLayout(id: string): Result<undefined> {
  if (onCover()) return fail(COVER_REFUSAL);
  const library = new Map(libraryPhotos().map((p) => [p.id, p]));
  const result = editActiveSurface('Add to layout', (album, index) => {
    const spread = album.spreads[index];
    const at = spread.elements.findIndex((e) => e.id === id && isImage(e));
    if (at < 0) return fail(FRAME_OP_MESSAGES.freeGone);
    const image = spread.elements[at] as ImageElement;
    if (image.locked) return lockRefusal('layer-locked');
    if (image.slotRole !== 'free_layer') return fail(FRAME_OP_MESSAGES.freeGone);
    if (addToLayoutBlock(spread, image)) return fail(FRAME_OP_MESSAGES.cannotTake);
    const list = spread.elements.slice();
    list[at] = { ...image, slotRole: 'grid_slot' };
    const marked = { ...spread, elements: list };
    const photos = gridSlotImages(marked)
      .filter(hasPhoto)
      .map((e) => {
        const record = library.get(e.photoId as string);
        return {
          id: e.photoId as string,
          width: record?.widthPx ?? e.sourceWidthPx ?? 0,
          height: record?.heightPx ?? e.sourceHeightPx ?? 0,
        };
      });
    const laid = relayoutSpread(marked, photos);
    if (!laid) return fail(FRAME_OP_MESSAGES.noLayout);
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread(laid, album.settings.backgroundColor);
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() } });
  });
  return result.ok ? ok(undefined) : result;
}

/** A random element id with the kind's prefix. */
export function newElementId(prefix: string): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return `${prefix}_${uuid}`;
  return `${prefix}_${Date.now()}_${Math.random().toString(36).slice(2, 10).padEnd(8, '0')}`;
}

/** The page a new element goes to: the first selected element's side, else the right page. */
export function pageForNewElement(elements: readonly SpreadElement[], surface: EditingSurface): { xMm: number; widthMm: number } {
  const trim = surface.trimRectMm;
  const pageWidth = surface.pageSizeMm.widthMm;
  const selected = new Set(selectedElementIds());
  const first = elements.find((e) => selected.has(e.id));
  const twoPages = trim.widthMm > pageWidth + 0.001;
  const left = { xMm: trim.xMm, widthMm: pageWidth };
  const right = { xMm: twoPages ? trim.xMm + pageWidth : trim.xMm, widthMm: pageWidth };
  if (first && first.xMm + first.widthMm / 2 < trim.xMm + pageWidth) return left;
  return right;
}

export function addEmptyFrame(): Result<string | undefined> {
  if (onCover()) return fail(COVER_REFUSAL);
  const id = newElementId('placement');
  const result = editActiveSurface<string>('Empty frame', (album, index, surface) => {
    const spread = album.spreads[index];
    const page = pageForNewElement(spread.elements, surface);
    const trim = surface.trimRectMm;
    const widthMm = roundMm(page.widthMm / 3);
    const heightMm = roundMm((widthMm * 2) / 3);
    const top = Math.max(0, ...spread.elements.map((e) => e.zIndex + 1));
    const frame: ImageElement = {
      id,
      kind: 'image',
      xMm: roundMm(page.xMm + (page.widthMm - widthMm) / 2),
      yMm: roundMm(trim.yMm + (trim.heightMm - heightMm) / 2),
      widthMm,
      heightMm,
      rotationDeg: 0,
      zIndex: top,
      locked: false,
      opacity: 1,
      photoId: null,
      crop: { x: 0, y: 0, width: 1, height: 1 },
      sourceWidthPx: 0,
      sourceHeightPx: 0,
      fitMode: 'fill',
      slotRole: 'free_layer',
    };
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread({ ...spread, elements: [...spread.elements, frame] }, album.settings.backgroundColor);
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() }, value: id });
  });
  if (result.ok) {
    textSelection.clearSelection();
    photoSelection.selectPlacement(id);
  }
  return result;
}

const PREFIX: Record<string, string> = { image: 'placement', text: 'text', shape: 'shape' };

/** "Duplicate": copies 5 mm right and down (left or up at the trim's edge), above everything, unlocked. */
export function duplicateSelection(): Result<number | undefined> {
  const ids = selectedElementIds();
  if (ids.length === 0) return fail(FRAME_OP_MESSAGES.nothingSelected);
  const copies: SpreadElement[] = [];
  const result = editActiveSurface<number>('Duplicate', (album, index, surface) => {
    const spread = album.spreads[index];
    const wanted = new Set(ids);
    if (surface.kind === 'cover' && spread.elements.some((e) => wanted.has(e.id) && isImage(e))) return fail(COVER_REFUSAL);
    const selected = spread.elements
      .map((e, i) => ({ e, i }))
      .filter(({ e }) => wanted.has(e.id))
      .sort((a, b) => a.e.zIndex - b.e.zIndex || a.i - b.i)
      .map(({ e }) => e);
    if (selected.length === 0) return fail(FRAME_OP_MESSAGES.nothingToDuplicate);
    const trim = surface.trimRectMm;
    const groupMembers = new Map<string, SpreadElement[]>();
    for (const e of selected) if (typeof e.groupId === 'string') groupMembers.set(e.groupId, [...(groupMembers.get(e.groupId) ?? []), e]);
    const newGroups = new Map<string, string>();
    for (const [group, members] of groupMembers) if (members.length >= 2) newGroups.set(group, newElementId('group'));
    let z = Math.max(-1, ...spread.elements.map((e) => e.zIndex));
    for (const e of selected) {
      const block = typeof e.groupId === 'string' && (groupMembers.get(e.groupId)?.length ?? 0) >= 2 ? groupMembers.get(e.groupId)! : [e];
      const right = Math.max(...block.map((m) => m.xMm + m.widthMm));
      const bottom = Math.max(...block.map((m) => m.yMm + m.heightMm));
      const dx = right + 5 > trim.xMm + trim.widthMm ? -5 : 5;
      const dy = bottom + 5 > trim.yMm + trim.heightMm ? -5 : 5;
      let copy: SpreadElement = {
        ...e,
        id: newElementId(PREFIX[e.kind] ?? e.kind),
        xMm: roundMm(e.xMm + dx),
        yMm: roundMm(e.yMm + dy),
        zIndex: ++z,
        locked: false,
        groupId: typeof e.groupId === 'string' ? (newGroups.get(e.groupId) ?? null) : null,
      };
      if (isImage(copy)) {
        const { smartCrop: _s, ...rest } = copy;
        copy = { ...rest, slotRole: 'free_layer' } as SpreadElement;
      }
      copies.push(copy);
    }
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread({ ...spread, elements: [...spread.elements, ...copies] }, album.settings.backgroundColor);
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() }, value: copies.length });
  });
  if (result.ok) {
    const images = copies.filter(isImage).map((e) => e.id);
    const others = copies.filter((e) => !isImage(e)).map((e) => e.id);
    photoSelection.selectAllPlacements(images);
    textSelection.selectAllTexts(others, images.length ? null : undefined);
  }
  return result;
}

export { activeSurface };

// "Smart crop" and "Pin face": the face-aware crop of one photo frame, built around the faces
// the photographer pinned (or the main faces when none is pinned), each one undoable step of
// the active spread or cover. The element's smartCrop record says how its crop came about.
import { applyCrop, clampStraighten, fail, isImage, normalizeSpread, ok, type Crop, type ImageElement } from '../../engine/album';
import { cropWindow, smartCropForFrame, type PhotoAnalysis, type SmartCropWarning } from '../../engine/layout';
import { create } from 'zustand';
import { t, tkey } from '../../i18n';
import { ensureAnalysis, useAnalyses } from '../analysis/analysisStore';
import { showNotice, useAlbumDocument } from './documentStore';
import { activeSurface, editActiveSurface, lockRefusal } from './editPath';

export const SMART_CROP_MESSAGES = {
  gone: 'The photo frame is no longer on this spread.',
  noAnalysis: 'Photo analysis is unavailable for this photograph.',
  unknownFace: 'That face is not part of this photograph analysis.',
} as const;

export interface SmartCropOutcome {
  ok: boolean;
  error?: string;
  crop?: Crop;
  usedFaces?: string[];
  warnings?: SmartCropWarning[];
  pinnedFaceIds?: string[];
}

/** The face ids pinned on a frame, in their order. */
export function pinnedFaceIdsOf(image: ImageElement): string[] {
  const record = image.smartCrop as { pinnedFaceIds?: unknown } | undefined;
  return Array.isArray(record?.pinnedFaceIds) ? record.pinnedFaceIds.filter((id): id is string => typeof id === 'string') : [];
}

/**
 * A straightened frame stores its unstraightened crop: the smart crop (made for the turned
 * frame) is grown about its centre towards the size of the frame's crop window, as far as the
 * photo allows on every side.
 */
function grownTowards(crop: Crop, w: number, h: number): Crop {
  const cx = crop.x + crop.width / 2;
  const cy = crop.y + crop.height / 2;
  const share = (room: number, size: number) => (size > 0 ? (2 * room) / size : 1);
  const t = Math.min(1, share(Math.min(cx, 1 - cx), w), share(Math.min(cy, 1 - cy), h));
  const width = Math.max(crop.width, w * t);
  const height = Math.max(crop.height, h * t);
  return { x: cx - width / 2, y: cy - height / 2, width, height };
}

function smartCropped(image: ImageElement, analysis: PhotoAnalysis | null | undefined, pinned: string[]) {
  const widthPx = image.sourceWidthPx ?? 0;
  const heightPx = image.sourceHeightPx ?? 0;
  const straighten = clampStraighten(image.straightenDeg);
  const result = smartCropForFrame({
    sourceWidthPx: widthPx,
    sourceHeightPx: heightPx,
    frameWidthMm: image.widthMm,
    frameHeightMm: image.heightMm,
    analysis,
    pinnedFaceIds: pinned,
    fitMode: image.fitMode === 'fit' ? 'fit' : 'fill',
    straightenDeg: straighten,
    flipH: image.flipH === true,
    flipV: image.flipV === true,
    frameShape: image.frameShape === 'ellipse' ? 'ellipse' : 'rect',
  });
  let crop: Crop = result.crop;
  if (straighten !== 0) {
    const win = cropWindow(widthPx, heightPx, image.widthMm, image.heightMm);
    crop = grownTowards(crop, win.width, win.height);
  }
  const record = pinned.length > 0 ? { mode: 'manual', pinnedFaceIds: pinned } : { mode: 'auto' };
  return { image: { ...applyCrop(image, crop), smartCrop: record } as ImageElement, result };
}

/** The shared edit path: find the frame, refuse a locked one, recrop it with the pinned faces that `pins` chooses. */
function runSmartCrop(
  label: string,
  id: string,
  analysis: PhotoAnalysis | null | undefined,
  pins: (image: ImageElement) => string[] | { error: string },
): SmartCropOutcome {
  let outcome: SmartCropOutcome = { ok: true };
  const result = editActiveSurface(label, (album, index) => {
    const spread = album.spreads[index];
    const at = spread.elements.findIndex((e) => e.id === id && isImage(e));
    if (at < 0) return fail(SMART_CROP_MESSAGES.gone);
    if (spread.elements[at].locked) return lockRefusal('layer-locked');
    const image = spread.elements[at] as ImageElement;
    const pinned = pins(image);
    if (!Array.isArray(pinned)) return fail(pinned.error);
    const { image: next, result: crop } = smartCropped(image, analysis, pinned);
    outcome = { ok: true, crop: next.crop, usedFaces: crop.usedFaces, warnings: crop.warnings, pinnedFaceIds: pinned };
    const before = JSON.stringify([image.crop, image.smartCrop ?? null]);
    if (before === JSON.stringify([next.crop, next.smartCrop])) return ok({ album });
    const elements = spread.elements.slice();
    elements[at] = next;
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread({ ...spread, elements }, album.settings.backgroundColor);
    return ok({ album: { ...album, spreads } });
  });
  return result.ok ? outcome : { ok: false, error: result.error };
}

/** "Smart crop": the frame's crop around its pinned faces, or its main faces when none is pinned. */
export function smartCropFrame(id: string, analysis: PhotoAnalysis | null | undefined): SmartCropOutcome {
  return runSmartCrop('Smart crop', id, analysis, pinnedFaceIdsOf);
}

/** "Pin face": pins a face of the photo's analysis (or unpins a pinned one) and crops around the pinned faces. */
export function pinFace(id: string, faceId: string, analysis: PhotoAnalysis | null | undefined): SmartCropOutcome {
  if (!analysis) return { ok: false, error: SMART_CROP_MESSAGES.noAnalysis };
  return runSmartCrop('Pin face', id, analysis, (image) => {
    const pinned = pinnedFaceIdsOf(image);
    if (pinned.includes(faceId)) return pinned.filter((f) => f !== faceId);
    const known = Array.isArray(analysis.faces) && analysis.faces.some((f) => f?.id === faceId);
    return known ? [...pinned, faceId] : { error: SMART_CROP_MESSAGES.unknownFace };
  });
}

/** The texts of the smart crop's warnings. */
export const SMART_CROP_WARNING_KEYS: Record<SmartCropWarning, string> = {
  pinned_face_missing: tkey('smartCrop.warning.pinned_face_missing'),
  face_too_large: tkey('smartCrop.warning.face_too_large'),
  no_analysis: tkey('smartCrop.warning.no_analysis'),
  straightened_face_cut: tkey('smartCrop.warning.straightened_face_cut'),
};

/** The warnings of the last smart crop, with the frame and the crop they belong to. */
export const useSmartCropWarnings = create<{ frameId: string | null; crop: Crop | null; warnings: SmartCropWarning[] }>(() => ({
  frameId: null,
  crop: null,
  warnings: [],
}));

/** The warnings of a frame's last smart crop while its crop is still the one they were made for. */
export function smartCropWarningsOf(state: ReturnType<typeof useSmartCropWarnings.getState>, image: ImageElement): SmartCropWarning[] {
  const same = (a: Crop | null | undefined, b: Crop | null | undefined) =>
    !!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
  return state.frameId === image.id && same(state.crop, image.crop) ? state.warnings : [];
}

function rememberWarnings(id: string, outcome: SmartCropOutcome): void {
  useSmartCropWarnings.setState({ frameId: id, crop: outcome.crop ?? null, warnings: outcome.warnings ?? [] });
}

/** The catalog keys of the commands' refusals; a refusal for a lock has shown its own notice. */
const REFUSAL_KEYS: Record<string, string> = {
  [SMART_CROP_MESSAGES.gone]: tkey('album.refusal.frameGone'),
  [SMART_CROP_MESSAGES.noAnalysis]: tkey('album.smartCrop.noAnalysis'),
  [SMART_CROP_MESSAGES.unknownFace]: tkey('album.smartCrop.unknownFace'),
  'No active spread to edit.': tkey('album.refusal.noSurface'),
};

function showRefusal(error: string | undefined, fallback: string): void {
  const shown = useAlbumDocument.getState().notice;
  if (shown && error && error === t(shown.key, shown.params)) return;
  showNotice({ kind: 'error', key: (error && REFUSAL_KEYS[error]) || fallback });
}

/** The analysis of the photo a frame of the active surface shows: fetched when stored, null when there is none. */
async function frameAnalysis(id: string): Promise<PhotoAnalysis | null> {
  const frame = activeSurface()?.album.spreads[activeSurface()?.index ?? -1]?.elements.find((e) => e.id === id);
  const photoId = frame && isImage(frame) && typeof frame.photoId === 'string' ? frame.photoId : '';
  if (photoId === '') return null;
  await ensureAnalysis(photoId);
  return (useAnalyses.getState().analyses[photoId] as unknown as PhotoAnalysis | undefined) ?? null;
}

/** "Smart crop" on a frame, as the menu and the inspector run it: one undo step, its refusal or warnings as a notice. */
export async function applySmartCrop(id: string): Promise<SmartCropOutcome> {
  const outcome = smartCropFrame(id, await frameAnalysis(id));
  if (outcome.ok) rememberWarnings(id, outcome);
  if (!outcome.ok) showRefusal(outcome.error, tkey('album.smartCrop.failed'));
  else if (outcome.warnings && outcome.warnings.length > 0)
    showNotice({ kind: 'limit', key: tkey('album.smartCrop.appliedWarnings'), params: { count: outcome.warnings.length } });
  return outcome;
}

/** "Pin face" on a frame: pins or unpins one face of its analysis and crops around the pinned faces. */
export async function togglePinnedFace(id: string, faceId: string): Promise<SmartCropOutcome> {
  const outcome = pinFace(id, faceId, await frameAnalysis(id));
  if (outcome.ok) rememberWarnings(id, outcome);
  if (!outcome.ok) showRefusal(outcome.error, tkey('album.smartCrop.pinFailed'));
  else if (outcome.warnings?.includes('face_too_large')) showNotice({ kind: 'limit', key: SMART_CROP_WARNING_KEYS.face_too_large });
  return outcome;
}

/** The faces of an analysis a frame can pin, in the analysis's order, and the badge of a frame's smart-crop record. */
export function pinnableFaces(analysis: PhotoAnalysis | null | undefined): { id: string; number: number }[] {
  const faces = Array.isArray(analysis?.faces) ? analysis.faces : [];
  return faces.flatMap((f, i) => (f && typeof f.id === 'string' && f.id !== '' ? [{ id: f.id, number: i + 1 }] : []));
}

export function smartCropBadgeKey(image: ImageElement): string {
  const mode = (image.smartCrop as { mode?: unknown } | undefined)?.mode;
  return mode === 'auto'
    ? tkey('album.smartCrop.badge.auto')
    : mode === 'manual'
      ? tkey('album.smartCrop.badge.manual')
      : tkey('album.smartCrop.badge.none');
}

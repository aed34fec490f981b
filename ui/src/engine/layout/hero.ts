// "Make Hero": the spread laid out again so that one photo gets a dominant frame, every photo
// keeping its framing and look and every slot its frame style (paired by rank).
import {
  areasDominant,
  clampStraighten,
  gridSlotImages,
  heroFrame,
  isGridSlot,
  isImage,
  nowIso,
  resizeFrameKeepingCrop,
  spreadLockState,
  type Album,
  type ImageElement,
  type SpreadElement,
} from '../album';
import { generateLayoutCandidates } from './candidates';
import { refitFacesAfterFrameChange } from './smartCrop';
import type { LayoutCandidate, PhotoAnalysis } from './types';

export type HeroRefusal = 'notPhoto' | 'locked' | 'alreadyHero' | 'duplicate' | 'noLayout';

export const HERO_REFUSAL_TEXTS: Record<HeroRefusal, string> = {
  notPhoto: 'Choose a photo frame.',
  locked: 'This spread is locked.',
  alreadyHero: 'This photo is already the hero.',
  duplicate: 'The same photo is on this spread more than once.',
  noLayout: 'No layout for this many photos gives one photo the lead.',
};

const photoOf = (e: ImageElement) => (typeof e.photoId === 'string' && e.photoId !== '' ? e.photoId : null);
const slotRank = (e: ImageElement) => e.layoutMeta?.slotIndex ?? Number.MAX_SAFE_INTEGER;

/** The refusal, or the frames and the hero's photo the layout search needs. */
export function heroCheck(
  album: Album,
  spreadIndex: number,
  elementId: string,
): { refusal: HeroRefusal } | { frames: ImageElement[]; heroPhotoId: string } {
  const spread = album.spreads[spreadIndex];
  if (!spread) return { refusal: 'notPhoto' };
  if (spreadLockState(spread) !== null) return { refusal: 'locked' };
  const frames = gridSlotImages(spread).filter((e) => photoOf(e) !== null);
  const chosen = frames.find((e) => e.id === elementId);
  if (!chosen) return { refusal: 'notPhoto' };
  if (heroFrame(spread)?.id === elementId) return { refusal: 'alreadyHero' };
  if (new Set(frames.map(photoOf)).size !== frames.length) return { refusal: 'duplicate' };
  return { frames, heroPhotoId: photoOf(chosen) as string };
}

function leads(candidate: LayoutCandidate, heroPhotoId: string): boolean {
  if (candidate.slots.length < 2) return false;
  const areas = candidate.slots.map((s) => s.width * s.height);
  if (!areasDominant(areas)) return false;
  const largest = candidate.slots.reduce((best, s) => (s.width * s.height > best.width * best.height ? s : best));
  return largest.photoId === heroPhotoId;
}

/** The album with the spread rebuilt around the hero, or the refusal. */
export function makeHero(
  album: Album,
  spreadIndex: number,
  elementId: string,
  smartCrop = true,
  analysisOf: (photoId: string) => PhotoAnalysis | null | undefined = () => null,
): { album: Album } | { refusal: HeroRefusal } {
  const check = heroCheck(album, spreadIndex, elementId);
  if ('refusal' in check) return check;
  const spread = album.spreads[spreadIndex];
  const { frames, heroPhotoId } = check;
  const photos = frames.map((e) => {
    const w = e.sourceWidthPx ?? 0;
    const h = e.sourceHeightPx ?? 0;
    const id = photoOf(e) as string;
    const analysis = analysisOf(id);
    return { id, width: w || 1500, height: h || 1000, aspectRatio: w > 0 && h > 0 ? w / h : 1.5, ...(analysis ? { analysis } : {}) };
  });
  const hero = photos.find((p) => p.id === heroPhotoId)!;
  const others = photos.filter((p) => p.id !== heroPhotoId);
  let best: LayoutCandidate | null = null;
  for (let at = 0; at <= others.length; at++) {
    const order = [...others.slice(0, at), hero, ...others.slice(at)];
    const result = generateLayoutCandidates({
      photos: order,
      spreadGeometryMm: spread.geometryMm,
      constraints: { hasRightPage: !!spread.rightPage, preservePhotoOrder: true, assignByFit: true, heroPhotoId },
      smartCrop,
    });
    const found = result.ok ? result.candidates.find((c) => leads(c, heroPhotoId)) : undefined;
    if (found && (!best || found.score.totalScore > best.score.totalScore)) best = found;
  }
  if (!best) return { refusal: 'noLayout' };
  const byPhoto = new Map(frames.map((e) => [photoOf(e) as string, e]));
  const oldByRank = frames.slice().sort((a, b) => slotRank(a) - slotRank(b));
  const newSlots = best.slots.slice().sort((a, b) => a.slotIndex - b.slotIndex);
  const built: SpreadElement[] = newSlots.map((slot, rank) => {
    const own = byPhoto.get(slot.photoId)!;
    const styleFrom = oldByRank[rank] ?? own;
    // The photo keeps its framing in the new frame; an unstraightened one whose faces the
    // resized crop would cut is cropped around them again (for the shape the slot keeps).
    const kept = resizeFrameKeepingCrop({ ...own, xMm: slot.x, yMm: slot.y }, slot.width, slot.height);
    const shape = styleFrom.frameShape === 'ellipse' ? 'ellipse' : 'rect';
    const resized =
      clampStraighten(own.straightenDeg) === 0 ? refitFacesAfterFrameChange(kept, analysisOf(slot.photoId), own.crop, shape) : kept;
    const look: Record<string, unknown> = {
      cornerRadiusMm: styleFrom.cornerRadiusMm ?? 0,
      feather: styleFrom.feather ?? null,
      shadow: styleFrom.shadow ?? null,
      opacity: styleFrom.opacity,
      blendMode: styleFrom.blendMode ?? 'normal',
      clipToElementId: styleFrom.clipToElementId ?? null,
      ...(styleFrom.border ? { border: styleFrom.border } : {}),
      ...(styleFrom.frameShape ? { frameShape: styleFrom.frameShape } : {}),
    };
    const { border: _b, frameShape: _f, adjust: _a, smartCrop: _s, ...base } = resized as Record<string, unknown>;
    return {
      ...base,
      ...look,
      id: `${spread.id}__af__${best!.id}__slot_${slot.slotIndex}`,
      xMm: slot.x,
      yMm: slot.y,
      widthMm: slot.width,
      heightMm: slot.height,
      rotationDeg: slot.rotation,
      zIndex: slot.zIndex,
      slotRole: 'grid_slot',
      fitMode: own.fitMode === 'fit' ? 'fit' : 'fill',
      toneFilter: own.toneFilter ?? null,
      visible: own.visible ?? true,
      ...(own.adjust ? { adjust: own.adjust } : {}),
      ...(own.smartCrop ? { smartCrop: own.smartCrop } : {}),
      layoutMeta: {
        slotIndex: slot.slotIndex,
        anchorZone: slot.anchorZone,
        effectiveDpi: resized.layoutMeta?.effectiveDpi ?? slot.effectiveDpi,
        templateId: best!.templateId,
      },
    } as unknown as SpreadElement;
  });
  const rest = spread.elements.filter((e) => !(isImage(e) && isGridSlot(e)));
  const spreads = album.spreads.slice();
  spreads[spreadIndex] = { ...spread, elements: [...built, ...rest] };
  return { album: { ...album, spreads, updatedAtIso: nowIso() } };
}

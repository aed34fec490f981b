// The spread layout of a planned partition: each planned spread laid out by the layout
// engine on the album's spread at that position (texts and free layers stay), locked spreads
// kept at their album index, empty spreads where a lock sits beyond the planned ones. Never
// changes the album it is given; reports progress and checks for cancellation between spreads.
import { gridSlotImages, isGridSlot, makeSpread, renumberPages, type Album, type Spread } from '../album';
import { DEFAULT_SPREAD_RULE } from '../album/spreadCount';
import { candidateOnSpread, generateLayoutCandidates } from '../layout';
import type { LayoutPhotoInput, PhotoAnalysis } from '../layout';
import { photoUtility } from './signals';
import { chooseFlowLayout, freshAntiRepetition, rememberLayout, type AntiRepetitionState } from './spreadLayout';
import { AutoFlowCancelledError, AutoFlowError, type CancelSignal } from './errors';
import { clampPlanCount, ECONOMY_SPREAD_COUNT, MANY_PHOTOS, STANDARD_SPREAD_COUNT } from './spreadPlan';
import { flowGutterSafety, type FlowGutterSafety } from './statistics';
import { fitSpreadBudget } from './targeting';
import type { FlowPhoto, FlowSegment, FlowWarning, PacingPreset, PartitionResult, PlannedSpread } from './types';

export interface AutoFlowRunInput {
  partition: PartitionResult;
  album: Album;
  photos: readonly FlowPhoto[];
  analyses?: Readonly<Record<string, PhotoAnalysis>>;
  seed: number;
  useSmartCrop: boolean;
  spreadRule?: { min: number; max: number } | null;
  targetSpreadCount?: number | null;
  /** Apply the automatic budget even without a rule. */
  enforceSpreadLimit?: boolean;
  unusedPhotoIds?: readonly string[];
  minPhotosPerSpread?: number;
  maxPhotosPerSpread?: number;
  segments?: readonly FlowSegment[];
  albumIndexOffset?: number;
  /** Start state of the anti-repetition memory; a fresh run passes none. */
  antiRepetition?: AntiRepetitionState;
  /** Also avoid repeating the frame signatures of recent spreads. */
  signatureDiversity?: boolean;
  /** Mixed mode: hero spreads get one dominant frame. */
  dominantFrame?: boolean;
  pacing?: PacingPreset;
}

export interface AutoFlowProgress {
  completed: number;
  total: number;
  stage: 'layout' | 'smart_crop' | 'complete';
  /** Album index of the spread just built, −1 before the first. */
  spreadIndex?: number;
  photoCount?: number;
  elapsedMs?: number;
  /** Elapsed time per spread times the spreads left; 0 before the first. */
  estimatedRemainingMs?: number;
}

/** How the new frames treat faces: per kind of rescue, and the frames that now fit their photo. */
export interface FaceSafetyCounts {
  frames: number;
  /** Nothing to rescue: the natural crop keeps every face. */
  none: number;
  /** Another crop in the same layout keeps the faces. */
  slot: number;
  /** Another layout keeps the faces. */
  template: number;
  /** The photograph moved to the next spread. */
  neighbor: number;
  /** The photograph is shown whole in a matted frame. */
  matted: number;
  fitFrames: number;
}

export const noFaceSafety = (): FaceSafetyCounts => ({ frames: 0, none: 0, slot: 0, template: 0, neighbor: 0, matted: 0, fitFrames: 0 });

export interface AutoFlowResult {
  album: Album;
  warnings: FlowWarning[];
  unusedPhotoIds: string[];
  spreadsAdded: number;
  durationMs: number;
  candidatesScored: number;
  /** Album indexes of the spreads left empty to keep locked spreads in place. */
  emptyIndices: number[];
  faceSafety: FaceSafetyCounts;
  /** Faces and subjects of the new album's placed photos that lie in the gutter. */
  gutterSafety: FlowGutterSafety;
}

/** The spread without its grid-slot frames; texts, shapes and free layers stay. */
const withoutGridSlots = (spread: Spread): Spread => ({ ...spread, elements: spread.elements.filter((e) => !isGridSlot(e)) });

// A turn of the event loop, so that a cancel message can arrive between spreads. A message
// channel hands back at once; a zero timeout waits at least a millisecond (4 ms once nested).
const channel = typeof MessageChannel === 'function' ? new MessageChannel() : null;
const waiting: (() => void)[] = [];
if (channel) {
  channel.port1.onmessage = () => waiting.shift()?.();
  // Node keeps a process alive while a port listens; the flow must not.
  (channel.port1 as { unref?: () => void }).unref?.();
}
const yieldToLoop = () =>
  new Promise<void>((resolve) => {
    if (!channel) {
      setTimeout(resolve, 0);
      return;
    }
    waiting.push(resolve);
    channel.port2.postMessage(null);
  });

function layoutInput(photo: FlowPhoto, analyses: AutoFlowRunInput['analyses']): LayoutPhotoInput {
  // The photo's own pixel size when it has one, else its aspect over a 4000-pixel height.
  const { widthPx, heightPx } = photo;
  const analysis = analyses?.[photo.id] ?? null;
  if (widthPx !== undefined && heightPx !== undefined) return { id: photo.id, width: widthPx, height: heightPx, analysis };
  return { id: photo.id, width: Math.round(photo.aspectRatio * 4000), height: 4000, analysis };
}

function checkPhotos(input: AutoFlowRunInput): Map<string, FlowPhoto> {
  const byId = new Map<string, FlowPhoto>();
  for (const photo of input.photos) {
    if (byId.has(photo.id))
      throw new AutoFlowError('AUTOFLOW_DUPLICATE_PHOTO', `Photograph ${photo.id} appears more than once in the flow input.`);
    if (!Number.isFinite(photo.aspectRatio) || photo.aspectRatio <= 0) {
      throw new AutoFlowError('AUTOFLOW_INVALID_PHOTO', `Photograph ${photo.id} has an invalid aspect ratio (${photo.aspectRatio}).`);
    }
    const { widthPx: width, heightPx: height } = photo;
    if (width !== undefined && height !== undefined && !(width > 0 && height > 0 && Number.isFinite(width) && Number.isFinite(height))) {
      throw new AutoFlowError('AUTOFLOW_INVALID_PHOTO', `Photograph ${photo.id} has invalid pixel dimensions (${width} × ${height}).`);
    }
    byId.set(photo.id, photo);
  }
  const planned = new Set<string>();
  for (const spread of input.partition.spreads) {
    for (const id of spread.photoIds) {
      if (!byId.has(id))
        throw new AutoFlowError(
          'AUTOFLOW_PHOTO_MISSING',
          `The partition references a photograph that is missing from the flow input (${id}).`,
        );
      if (planned.has(id)) throw new AutoFlowError('AUTOFLOW_DUPLICATE_PHOTO', `Photograph ${id} appears more than once in the partition.`);
      planned.add(id);
    }
  }
  return byId;
}

/**
 * Every lock must name one album position of its own that the album has: a lock that cannot be
 * kept in place is refused before any spread is built, never dropped or grown towards.
 */
function checkLocks(spreads: readonly PlannedSpread[], albumSpreads: number): void {
  const seen = new Set<number>();
  for (const lock of spreads) {
    if (!lock.isLocked) continue;
    const index: unknown = lock.lockedAlbumIndex;
    if (index === undefined || index === null)
      throw new AutoFlowError('AUTOFLOW_LOCK_INVALID', 'A locked spread in the partition has no album index.');
    if (typeof index !== 'number' || !Number.isInteger(index) || index < 0)
      throw new AutoFlowError('AUTOFLOW_LOCK_INVALID', `A locked spread in the partition has an invalid album index (${String(index)}).`);
    if (seen.has(index))
      throw new AutoFlowError('AUTOFLOW_LOCK_INVALID', `Two locked spreads in the partition share album index ${index}.`);
    seen.add(index);
  }
  for (const index of [...seen].sort((a, b) => a - b))
    if (index >= albumSpreads)
      throw new AutoFlowError('AUTOFLOW_LOCK_MISSING', `Locked spread ${index} has no album document to preserve.`);
}

/** The photo a hero spread leads with: hero mark, then rating, pick, utility and largest face. */
export function heroPhotoOf(photos: readonly FlowPhoto[]): FlowPhoto | undefined {
  const rank = (p: FlowPhoto) => [p.isHero ? 1 : 0, p.rating ?? 0, p.pick ? 1 : 0, photoUtility(p), p.largestFaceArea ?? 0];
  return photos.reduce<FlowPhoto | undefined>((best, p) => {
    if (!best) return p;
    const a = rank(p);
    const b = rank(best);
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] > b[i] ? p : best;
    return best;
  }, undefined);
}

export interface FlowSpreadOptions {
  analyses?: AutoFlowRunInput['analyses'];
  useSmartCrop: boolean;
  seed: number;
  position: number;
  state: AntiRepetitionState;
  signatureDiversity: boolean;
  hero: boolean;
  style: 'tight' | 'airy';
  heroesBefore: number;
}

/** The layout chosen for one planned spread on `spread` (its grid slots already removed), or none. */
export function layOutFlowSpread(spread: Spread, flowPhotos: readonly FlowPhoto[], options: FlowSpreadOptions) {
  const photos = flowPhotos.map((p) => layoutInput(p, options.analyses));
  const generated = generateLayoutCandidates({
    photos,
    spreadGeometryMm: spread.geometryMm,
    constraints: {
      hasRightPage: spread.rightPage !== null && spread.rightPage !== undefined,
      preservePhotoOrder: true,
      assignByFit: true,
      allowSinglePageTemplates: photos.length === 1,
      ...(options.hero ? { heroPhotoId: heroPhotoOf(flowPhotos)?.id } : {}),
    },
    smartCrop: options.useSmartCrop,
  });
  const aspect = new Map(photos.map((p) => [p.id, p.width / p.height]));
  const chosen = generated.ok
    ? chooseFlowLayout(generated.candidates, {
        seed: options.seed,
        position: options.position,
        state: options.state,
        signatureDiversity: options.signatureDiversity,
        hero: options.hero,
        aspect,
        geometry: spread.geometryMm,
        style: options.style,
        heroesBefore: options.heroesBefore,
      })
    : null;
  return {
    photos,
    chosen,
    aspect,
    candidatesScored: generated.candidatesScored ?? 0,
    errorCode: generated.errorCode,
    errorMessage: generated.errorMessage,
  };
}

/** Lays the planned spreads out into a new album (see the module comment). */
export async function runAutoFlowLayout(
  input: AutoFlowRunInput,
  onProgress?: (p: AutoFlowProgress) => void,
  signal?: CancelSignal,
): Promise<AutoFlowResult> {
  const started = Date.now();
  const byId = checkPhotos(input);
  checkLocks(input.partition.spreads, input.album.spreads.length);
  const warnings: FlowWarning[] = [...input.partition.warnings];
  const unused = [...(input.unusedPhotoIds ?? [])];
  const bounds = { minPhotosPerSpread: input.minPhotosPerSpread ?? 1, maxPhotosPerSpread: input.maxPhotosPerSpread ?? 6 };
  let planned = input.partition.spreads.filter((s) => !s.isLocked);
  const locks = input.partition.spreads.filter((s) => s.isLocked);
  // The spread budget: the wanted count held to the rule; without one, and with a rule (or the
  // limit enforced), the standard 10 spreads for 20 photos or more, else 5.
  const rule = input.spreadRule ?? DEFAULT_SPREAD_RULE;
  const wanted = input.targetSpreadCount;
  const budget =
    typeof wanted === 'number'
      ? clampPlanCount(rule, wanted)
      : wanted === null || input.spreadRule || input.enforceSpreadLimit
        ? clampPlanCount(rule, input.photos.length >= MANY_PHOTOS ? STANDARD_SPREAD_COUNT : ECONOMY_SPREAD_COUNT)
        : null;
  if (budget !== null) {
    const fitted = fitSpreadBudget(input.partition.spreads, input.photos, input.segments ?? [], budget, bounds);
    planned = fitted.spreads.filter((s) => !s.isLocked);
    if (fitted.droppedPhotoIds.length > 0) {
      unused.push(...fitted.droppedPhotoIds);
      if (!warnings.some((w) => w.code === 'spread_limit_reached')) {
        warnings.push({
          code: 'spread_limit_reached',
          message: `${fitted.droppedPhotoIds.length} selected photograph(s) do not fit the ${budget}-spread album rule and stay outside the album.`,
          photoIds: fitted.droppedPhotoIds,
        });
      }
    }
  }
  if (input.useSmartCrop) {
    const missing = planned.flatMap((s) => s.photoIds).filter((id) => !input.analyses?.[id]);
    if (missing.length > 0) {
      warnings.push({
        code: 'analysis_missing',
        message: `Face analysis is not ready for ${missing.length} photograph(s); those frames keep a centred crop. Analyze the photos before generating a face-safe draft.`,
        photoIds: missing,
      });
    }
  }
  const offset = input.albumIndexOffset ?? 0;
  const album = input.album;
  // Album positions: locks at their index within the rebuilt part, planned spreads fill
  // the free positions in order, a free position before a lock with nothing planned stays empty.
  const lockAt = new Map<number, (typeof locks)[number]>();
  for (const lock of locks) lockAt.set(lock.lockedAlbumIndex as number, lock);
  const lastLock = Math.max(-1, ...lockAt.keys());
  const total = Math.max(planned.length + lockAt.size, lastLock + 1);
  const spreads: Spread[] = [];
  let next = 0;
  const stats = { candidatesScored: 0 };
  const faceSafety = noFaceSafety();
  let memory = input.antiRepetition ?? freshAntiRepetition();
  // The album's style, else airy for an airy pacing, else tight.
  const style = album.settings.spreadStyle ?? (input.pacing === 'airy' ? 'airy' : 'tight');
  let heroesBefore = 0;
  const signatureDiversity = input.signatureDiversity === true;
  const emptyIndices: number[] = [];
  const existing = album.spreads;
  onProgress?.({ completed: 0, total, stage: 'layout', spreadIndex: -1, photoCount: 0, elapsedMs: 0, estimatedRemainingMs: 0 });
  for (let i = 0; i < total; i++) {
    if (signal?.aborted) throw new AutoFlowCancelledError();
    await yieldToLoop();
    if (signal?.aborted) throw new AutoFlowCancelledError();
    const lock = lockAt.get(i);
    if (lock && !existing[i]) {
      throw new AutoFlowError('AUTOFLOW_LOCK_MISSING', `Locked spread ${i} has no album document to preserve.`);
    }
    const base = existing[i] ?? makeSpread(album.settings, i, `spread_${offset + i + 1}`, true);
    if (lock) {
      // The album document wins over a partition that no longer matches it.
      const shown = gridSlotImages(base).map((e) => e.photoId);
      if (lock.photoIds.length > 0 && (shown.length !== lock.photoIds.length || shown.some((id, k) => id !== lock.photoIds[k]))) {
        warnings.push({
          code: 'locked_spread_altered',
          message: `Locked spread ${i} no longer matches its partition photo list; the album document wins and is preserved as-is.`,
          spreadIndex: i,
          photoIds: [...lock.photoIds],
        });
      }
      spreads.push(base);
    } else if (next < planned.length) {
      const plan = planned[next++];
      const flowPhotos = plan.photoIds.map((id) => byId.get(id) as FlowPhoto);
      const hero = input.dominantFrame === true && plan.heroSpread === true && flowPhotos.length >= 2 && flowPhotos.length <= 3;
      const spread = withoutGridSlots(base);
      const laid = layOutFlowSpread(spread, flowPhotos, {
        analyses: input.analyses,
        useSmartCrop: input.useSmartCrop,
        seed: input.seed,
        position: i,
        state: memory,
        signatureDiversity,
        hero,
        style,
        heroesBefore,
      });
      const { photos, chosen } = laid;
      stats.candidatesScored += laid.candidatesScored;
      if (hero && chosen) heroesBefore += 1;
      if (!chosen) {
        const reason = `${laid.errorCode ?? 'NO_VALID_CANDIDATES'}): ${laid.errorMessage ?? 'unknown layout error'}`;
        throw new AutoFlowError('AUTOFLOW_LAYOUT_FAILED', `No layout candidate could be generated for spread ${offset + i + 1} (${reason}`);
      }
      memory = rememberLayout(memory, chosen, signatureDiversity);
      const placed = markSmartCrops(candidateOnSpread(spread, chosen, photos), input.useSmartCrop ? input.analyses : undefined);
      countFaceSafety(faceSafety, base, placed, chosen.faceFallbackByPhotoId);
      spreads.push(placed);
    } else {
      emptyIndices.push(offset + i);
      spreads.push(withoutGridSlots(base));
      warnings.push({
        code: 'locked_spread_reordered',
        message: `An empty spread was inserted at index ${offset + i} to preserve a locked spread's album position.`,
        spreadIndex: offset + i,
      });
    }
    const elapsed = Math.round((Date.now() - started) * 10) / 10;
    onProgress?.({
      completed: i + 1,
      total,
      stage: input.useSmartCrop ? 'smart_crop' : 'layout',
      spreadIndex: offset + i,
      photoCount: spreads[i].elements.filter(isGridSlot).length,
      elapsedMs: elapsed,
      estimatedRemainingMs: Math.round((elapsed / (i + 1)) * (total - i - 1)),
    });
  }
  const built = renumberPages(album, spreads, spreads.length * 2);
  onProgress?.({
    completed: total,
    total,
    stage: 'complete',
    spreadIndex: offset + total - 1,
    photoCount: planned.slice(0, next).reduce((n, s) => n + s.photoIds.length, 0),
    elapsedMs: Math.round((Date.now() - started) * 10) / 10,
    estimatedRemainingMs: 0,
  });
  if (spreads.length > 40) {
    warnings.push({
      code: 'page_limit_reached',
      message: `Auto-flow produced ${spreads.length} spreads, above the 40-spread album rule; the spread limit still applies at export.`,
    });
  }
  const placed = planned.slice(0, next).reduce((n, s) => n + s.photoIds.length, 0);
  const average = next > 0 ? placed / next : 0;
  if (average > 6)
    warnings.push({
      code: 'photo_density_high',
      message: `Auto-flow average is ${average.toFixed(1)} photos per spread, above the recommended 6.`,
    });
  return {
    album: built,
    warnings,
    unusedPhotoIds: unused,
    spreadsAdded: next,
    durationMs: Date.now() - started,
    candidatesScored: stats.candidatesScored,
    emptyIndices,
    faceSafety,
    gutterSafety: flowGutterSafety(built, input.analyses),
  };
}

/** The grid-slot frames of a newly laid spread whose photo has an analysis carry the smart-crop mark "auto". */
function markSmartCrops(spread: Spread, analyses: AutoFlowRunInput['analyses']): Spread {
  if (!analyses) return spread;
  return {
    ...spread,
    elements: spread.elements.map((e) =>
      isGridSlot(e) && typeof e.photoId === 'string' && analyses[e.photoId] ? { ...e, smartCrop: { mode: 'auto' } } : e,
    ),
  };
}

/** Adds the new grid-slot frames of `placed` to the counts, by the chosen layout's face rescues. */
function countFaceSafety(counts: FaceSafetyCounts, before: Spread, placed: Spread, rescues: Readonly<Record<string, string>>): void {
  const fitBefore = new Set(
    gridSlotImages(before)
      .filter((e) => e.fitMode === 'fit' && typeof e.photoId === 'string')
      .map((e) => e.photoId as string),
  );
  for (const frame of gridSlotImages(placed)) {
    if (typeof frame.photoId !== 'string' || frame.photoId === '') continue;
    counts.frames += 1;
    const kind = rescues[frame.photoId];
    if (kind === 'slot' || kind === 'template' || kind === 'matted') counts[kind] += 1;
    else counts.none += 1;
    if (frame.fitMode === 'fit' && !fitBefore.has(frame.photoId)) counts.fitFrames += 1;
  }
}

// The planning of a whole-album flow: source photographs and settings in, the partition input
// and its result out. Segments come from moment segmentation (chapter markers start chapters),
// the best N are chosen without near-duplicates when asked, and the album's locked spreads keep
// their photographs.
import { protectedPhotoIds, type Album } from '../album';
import { segmentsFromChapterPlan, type ChapterPlanEntry } from './chapterPlan';
import { partLocks } from './reflow';
import { rankAndSelectPhotos, recutSegments, scoreOrder } from './ranking';
import { clampPlanCount, fixedPlan, spreadChoiceFor, spreadPlan, type PlanRule, type SpreadPlan } from './spreadPlan';
import { fitSpreadBudget } from './targeting';
import { segmentMoments } from './segmentation';
import type { FlowPhoto, FlowSegment, FlowWarning, PacingPreset, PartitionInput, PartitionResult } from './types';
import { partitionPhotos } from './partition';

export interface AutoFlowSettings {
  targetPhotosPerSpread: number;
  regionalDensity: Record<string, number>;
  targetSpreadCount: number | null;
  seed: number;
  useSmartCrop: boolean;
  photoCountMode: 'all' | 'topN';
  topPhotoCount: number | null;
  spreadMode: 'mixed' | 'fixed';
  fixedPhotosPerSpread: 1 | 2 | 3 | 4 | 6;
  pacing?: PacingPreset;
}

export const DEFAULT_AUTO_FLOW_SETTINGS: AutoFlowSettings = {
  targetPhotosPerSpread: 4,
  regionalDensity: {},
  targetSpreadCount: null,
  seed: 1,
  useSmartCrop: true,
  photoCountMode: 'all',
  topPhotoCount: null,
  spreadMode: 'mixed',
  fixedPhotosPerSpread: 2,
};

export interface PlanRequest {
  album: Album;
  photos: readonly FlowPhoto[];
  chapterMarkers?: readonly string[];
  /** Chapters set before the flow: when it has entries it cuts the segments in place of the moments. */
  chapterPlan?: readonly ChapterPlanEntry[] | null;
  keptPhotoIds?: readonly string[];
  settings: AutoFlowSettings;
  spreadRule: PlanRule;
}

export interface FlowPlan {
  /** Empty when the plan can be laid out; else the reason it cannot. */
  reason: string;
  input: PartitionInput | null;
  partition: PartitionResult;
  photos: FlowPhoto[];
  segments: FlowSegment[];
  unusedPhotoIds: string[];
  eliminatedCount: number;
  warnings: FlowWarning[];
  /** The album's size: spread count, photos per spread, capacity and status; null without photos. */
  spreadPlan: SpreadPlan | null;
  /** The requested spread count clamped to the rule, or null when the planner chooses. */
  requestedTargetSpreadCount: number | null;
  /** Photos left out as near-duplicates of a better one, and for lack of room. */
  eliminatedPhotoIds: string[];
  capacityPhotoIds: string[];
  suggestedTopCount: number;
  effectiveTopCount: number;
}

const emptyPartition = (): PartitionResult => ({ spreads: [], score: 0, warnings: [] });

/** Protected photos first, then by score (higher first, then earlier in the source). */
function byPriority(photos: readonly FlowPhoto[], protectedIds: ReadonlySet<string>): FlowPhoto[] {
  return scoreOrder(photos)
    .map((i) => photos[i])
    .sort((a, b) => Number(protectedIds.has(b.id)) - Number(protectedIds.has(a.id)));
}

export function planAutoFlow(request: PlanRequest): FlowPlan {
  const { settings } = request;
  const rule = request.spreadRule;
  const warnings: FlowWarning[] = [];
  // Photos that free layers show stay where they are and never enter the flow.
  const onFreeLayers = protectedPhotoIds(request.album);
  const source = request.photos.filter((p) => !onFreeLayers.has(p.id));
  const usable = source.filter((p) => Number.isFinite(p.aspectRatio) && p.aspectRatio > 0);
  const unusable = source.filter((p) => !usable.includes(p)).map((p) => p.id);
  if (unusable.length) warnings.push({ code: 'photo_size_unknown', message: `${unusable.length} photo(s) have no usable size and stay outside the album.`, photoIds: unusable });
  const requested = settings.targetSpreadCount !== null ? clampPlanCount(rule, settings.targetSpreadCount) : null;
  const fixed = settings.spreadMode === 'fixed' ? settings.fixedPhotosPerSpread : null;
  const base = { spreadPlan: null, requestedTargetSpreadCount: requested, eliminatedPhotoIds: [], capacityPhotoIds: [], suggestedTopCount: 0, effectiveTopCount: 0 };
  if (usable.length === 0) {
    return { ...base, reason: 'No photographs were provided to auto-flow.', input: null, partition: emptyPartition(), photos: [], segments: [], unusedPhotoIds: unusable, eliminatedCount: 0, warnings };
  }
  let segments = request.chapterPlan?.length ? segmentsFromChapterPlan(usable, request.chapterPlan) : segmentMoments(usable, request.chapterMarkers ?? []);
  const locks = partLocks(request.album.spreads);
  const lockCount = Object.keys(locks).length;
  const reserved = new Set(Object.values(locks).flatMap((l) => l.photoIds));
  const kept = new Set(request.keptPhotoIds ?? []);
  const protectedIds = new Set([...reserved, ...kept]);
  const sizeOf = (count: number) => (fixed !== null ? fixedPlan(count, fixed, rule, lockCount, requested) : spreadPlan(count, spreadChoiceFor(requested), requested, rule, lockCount));

  // How many of the best photos a "topN" flow takes when the photographer names no number.
  const suggestedTopCount = Math.min(usable.length, Math.max(1, sizeOf(usable.length).spreadCount * (fixed ?? 4)));
  const effectiveTopCount = Math.min(usable.length, Math.max(1, kept.size, settings.topPhotoCount ?? suggestedTopCount));

  let photos = [...usable];
  const unused = [...unusable];
  let eliminatedPhotoIds: string[] = [];
  if (settings.photoCountMode === 'topN') {
    const chosen = rankAndSelectPhotos(usable, { limit: effectiveTopCount, segments, protectedIds: [...protectedIds] });
    eliminatedPhotoIds = chosen.eliminatedIds;
    const selected = new Set(chosen.selected.map((p) => p.id));
    // A kept photo the selection left out comes in; the weakest unprotected photo of its segment
    // makes room for it.
    for (const id of kept) {
      if (selected.has(id) || !usable.some((p) => p.id === id)) continue;
      const segment = segments.find((g) => g.photoIds.includes(id));
      const rivals = usable.filter((p) => selected.has(p.id) && !protectedIds.has(p.id) && (segment?.photoIds.includes(p.id) ?? true));
      const weakest = rivals.reduce<FlowPhoto | null>((w, p) => (!w || chosen.scores[p.id] < chosen.scores[w.id] ? p : w), null);
      if (weakest) selected.delete(weakest.id);
      selected.add(id);
      eliminatedPhotoIds = eliminatedPhotoIds.filter((e) => e !== id);
    }
    photos = usable.filter((p) => selected.has(p.id));
    unused.push(...usable.filter((p) => !selected.has(p.id)).map((p) => p.id));
    if (photos.length === 0) {
      return { ...base, reason: 'The selected source has no photograph to flow.', input: null, partition: emptyPartition(), photos: [], segments: [], unusedPhotoIds: unused, eliminatedCount: eliminatedPhotoIds.length, warnings, eliminatedPhotoIds, suggestedTopCount, effectiveTopCount };
    }
  }

  // The album's size for the photos that are not on locked spreads; photos beyond its capacity
  // stay out, the weakest first (protected photos are kept before any other).
  const freePhotos = photos.filter((p) => !reserved.has(p.id));
  const plan = sizeOf(freePhotos.length);
  const capacityPhotoIds: string[] = [];
  if (freePhotos.length > plan.capacity) {
    const fit = new Set(byPriority(freePhotos, protectedIds).slice(0, plan.capacity).map((p) => p.id));
    for (const p of freePhotos) if (!fit.has(p.id)) capacityPhotoIds.push(p.id);
    const out = new Set(capacityPhotoIds);
    photos = photos.filter((p) => !out.has(p.id));
    unused.push(...capacityPhotoIds);
  }
  if (photos.length === 0) {
    return { ...base, reason: `No photograph fits the ${plan.spreadCount}-spread album rule.`, input: null, partition: emptyPartition(), photos: [], segments: [], unusedPhotoIds: unused, eliminatedCount: eliminatedPhotoIds.length, warnings, spreadPlan: plan, eliminatedPhotoIds, capacityPhotoIds, suggestedTopCount, effectiveTopCount };
  }
  if (photos.length < usable.length) segments = recutSegments(segments, photos);

  const min = fixed !== null ? 1 : plan.minPhotosPerSpread;
  const max = fixed ?? plan.maxPhotosPerSpread;
  const input: PartitionInput = {
    photos,
    segments,
    targetPhotosPerSpread: fixed ?? Math.min(max, Math.max(min, settings.targetPhotosPerSpread)),
    regionalDensity: settings.regionalDensity,
    lockedSpreads: locks,
    seed: settings.seed,
    constraints: { minPhotosPerSpread: min, maxPhotosPerSpread: max, maxSpreadCount: Math.max(1, plan.spreadCount) },
    pacing: settings.pacing,
    fixedPhotosPerSpread: fixed,
    ...(fixed === null ? { targetSpreadCount: plan.spreadCount } : {}),
  };
  let partition = partitionPhotos(input);
  if (fixed !== null && partition.spreads.length > plan.spreadCount) {
    // Fixed mode keeps its count on every spread: spreads beyond the budget leave the album.
    const fitted = fitSpreadBudget(partition.spreads, photos, segments, plan.spreadCount, { minPhotosPerSpread: 1, maxPhotosPerSpread: fixed });
    partition = { ...partition, spreads: fitted.spreads };
    const out = new Set(fitted.droppedPhotoIds);
    photos = photos.filter((p) => !out.has(p.id));
    capacityPhotoIds.push(...fitted.droppedPhotoIds);
    unused.push(...fitted.droppedPhotoIds);
  }
  return {
    reason: '',
    input,
    partition,
    photos,
    segments,
    unusedPhotoIds: unused,
    eliminatedCount: eliminatedPhotoIds.length,
    warnings,
    spreadPlan: plan,
    requestedTargetSpreadCount: requested,
    eliminatedPhotoIds,
    capacityPhotoIds,
    suggestedTopCount,
    effectiveTopCount,
  };
}

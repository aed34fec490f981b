// The planning of a whole-album flow: source photographs and settings in, the partition input
// and its result out. Segments come from moment segmentation (chapter markers start chapters),
// the best N are chosen without near-duplicates when asked, and the album's locked spreads keep
// their photographs.
import { protectedPhotoIds, type Album } from '../album';
import type { PhotoAnalysis } from '../layout';
import { allocateChapters, type AllocationOptions, type ChapterAllocation, type ChapterGroup } from './chapterAllocation';
import {
  chaptersOfSegments,
  hasChapterBoundaries,
  segmentsFromChapterPlan,
  type ChapterPlanEntry,
  type SegmentChapter,
} from './chapterPlan';
import { mixLaysOutWell, type LayoutMixTable } from './mixFit';
import { layoutMixTable } from './mixTable';
import { heroPhotoOf } from './run';
import { selectPhotosAvoidingDuplicates } from './selection';
import { photoUtility } from './signals';
import { partLocks } from './reflow';
import { rankAndSelectPhotos, recutSegments, scoreOrder, type Elimination } from './ranking';
import {
  clampPlanCount,
  ECONOMY_SPREAD_COUNT,
  fixedPlan,
  MAX_AUTO_PHOTOS_PER_SPREAD,
  spreadChoiceFor,
  spreadPlan,
  STANDARD_SPREAD_COUNT,
  type PlanRule,
  type SpreadPlan,
  type SpreadPlanStatus,
} from './spreadPlan';
import { allotByShortfall, fitSpreadBudget } from './targeting';
import { segmentMoments } from './segmentation';
import type { FlowPhoto, FlowSegment, FlowWarning, PacingPreset, PartitionInput, PartitionResult, PlannedSpread } from './types';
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
  /** Faces of the photos by id, where analysed: the face counts and sizes the ranking reads. */
  analyses?: Readonly<Record<string, PhotoAnalysis>>;
  /** Segments computed beforehand (in place of the moments), used when there is no chapter plan. */
  segments?: readonly FlowSegment[];
}

/** The album's size with the figures of its chapters, where it has them. */
export interface SpreadPlanDetails extends SpreadPlan {
  /** Spreads per chapter of the flow (0 for a chapter that shares its group's spreads). */
  chapterSpreadCounts?: number[];
  /** Photos per chapter. */
  chapterQuotas?: number[];
  /** Chapters sharing spreads, and the neighbouring pairs merged for that. */
  chapterGroups?: ChapterGroup[];
  mergedPairs?: { leftIndex: number; rightIndex: number }[];
  /** The smallest spread count that places every photo of the chapters, or null. */
  raiseSpreadCount?: number | null;
  /**
   * Fixed mode: the photos the plan's spreads need, those usable, and the fewest spreads that
   * place as many of them as the plan does (only the last spread shorter).
   */
  fixedShortfall?: { spreads: number; needed: number; usable: number; achievableSpreads: number } | null;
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
  spreadPlan: SpreadPlanDetails | null;
  /** The requested spread count clamped to the rule, or null when the planner chooses. */
  requestedTargetSpreadCount: number | null;
  /** Photos left out as near-duplicates of a better one, and for lack of room. */
  eliminatedPhotoIds: string[];
  capacityPhotoIds: string[];
  suggestedTopCount: number;
  effectiveTopCount: number;
  /** The spread count the dialog's raise button offers, or null. */
  raiseTo: number | null;
  /** The tight-fit suggestion: more spreads for a standard album packed above 4.5 photos a spread. */
  extraSpreadCount: number | null;
  /** The most spreads the photos support under the rule. */
  spreadCeiling: number;
  /** The photos left out and why (empty when every photo is offered, "all" mode). */
  outsidePhotos: OutsidePhoto[];
  /** Per entry of the chapter plan, its spreads in the plan (0 for a chapter sharing a spread). */
  chapterRowSpreads: number[];
  /** The first photo of each chapter the plan counts (the indices of `mergedPairs`). */
  chapterStartPhotoIds: string[];
}

export type OutsidePhoto = { photoId: string; reason: 'similar'; keptId: string } | { photoId: string; reason: 'capacity' | 'rank' };

const emptyPartition = (): PartitionResult => ({ spreads: [], score: 0, warnings: [] });

/** Protected photos first, then by score (higher first, then earlier in the source). */
function byPriority(photos: readonly FlowPhoto[], protectedIds: ReadonlySet<string>): FlowPhoto[] {
  return scoreOrder(photos)
    .map((i) => photos[i])
    .sort((a, b) => Number(protectedIds.has(b.id)) - Number(protectedIds.has(a.id)));
}

export function planAutoFlow(request: PlanRequest): FlowPlan {
  const plan = planOnce(request);
  const shortfall = plan.spreadPlan?.fixedShortfall;
  if (plan.reason || !plan.spreadPlan || !shortfall) return plan;
  return {
    ...plan,
    spreadPlan: { ...plan.spreadPlan, fixedShortfall: { ...shortfall, achievableSpreads: keepingSpreadCount(request, plan) } },
  };
}

const placedCount = (plan: FlowPlan) => plan.partition.spreads.reduce((sum, s) => sum + s.photoIds.length, 0);

/**
 * The spread count a fixed plan short of photos offers instead of the one asked for: the
 * fewest spreads, from the photos' own count of spreads (every spread full but the last) up,
 * whose plan places as many photos as this one. The spreads asked for when no smaller count does.
 */
function keepingSpreadCount(request: PlanRequest, plan: FlowPlan): number {
  const shortfall = plan.spreadPlan?.fixedShortfall;
  if (!shortfall) return plan.spreadPlan?.spreadCount ?? 0;
  const placed = placedCount(plan);
  for (let count = Math.max(1, shortfall.achievableSpreads); count < shortfall.spreads; count++) {
    const trial = planOnce({ ...request, settings: { ...request.settings, targetSpreadCount: count } });
    if (!trial.reason && placedCount(trial) >= placed) return count;
  }
  return shortfall.spreads;
}

function planOnce(request: PlanRequest): FlowPlan {
  const { settings } = request;
  const rule = request.spreadRule;
  const warnings: FlowWarning[] = [];
  // Photos that free layers show stay where they are and never enter the flow.
  const onFreeLayers = protectedPhotoIds(request.album);
  const source = request.photos.filter((p) => !onFreeLayers.has(p.id)).map((p) => withAnalysis(p, request.analyses?.[p.id]));
  const usable = source.filter((p) => Number.isFinite(p.aspectRatio) && p.aspectRatio > 0);
  const usableIds = new Set(usable.map((p) => p.id));
  const unusable = source.filter((p) => !usableIds.has(p.id)).map((p) => p.id);
  if (unusable.length)
    warnings.push({
      code: 'photo_size_unknown',
      message: `${unusable.length} photo(s) have no usable size and stay outside the album.`,
      photoIds: unusable,
    });
  const requested = settings.targetSpreadCount !== null ? clampPlanCount(rule, settings.targetSpreadCount) : null;
  const fixed = settings.spreadMode === 'fixed' ? settings.fixedPhotosPerSpread : null;
  const base = {
    spreadPlan: null,
    requestedTargetSpreadCount: requested,
    eliminatedPhotoIds: [],
    capacityPhotoIds: [],
    suggestedTopCount: 0,
    effectiveTopCount: 0,
    raiseTo: null,
    extraSpreadCount: null,
    spreadCeiling: 0,
    outsidePhotos: [],
    chapterRowSpreads: [],
    chapterStartPhotoIds: [],
  };
  if (usable.length === 0) {
    return {
      ...base,
      reason: 'No photographs were provided to auto-flow.',
      input: null,
      partition: emptyPartition(),
      photos: [],
      segments: [],
      unusedPhotoIds: unusable,
      eliminatedCount: 0,
      warnings,
    };
  }
  let segments = request.chapterPlan?.length
    ? segmentsFromChapterPlan(usable, request.chapterPlan)
    : request.segments?.length
      ? [...request.segments]
      : segmentMoments(usable, request.chapterMarkers ?? []);
  const locks = partLocks(request.album.spreads);
  const lockCount = Object.keys(locks).length;
  const reserved = new Set(Object.values(locks).flatMap((l) => l.photoIds));
  const kept = new Set(request.keptPhotoIds ?? []);
  const protectedIds = new Set([...reserved, ...kept]);
  const sizeOf = (count: number, wanted = requested) =>
    fixed !== null ? fixedPlan(count, fixed, rule, lockCount, wanted) : spreadPlan(count, spreadChoiceFor(wanted), wanted, rule, lockCount);

  // How many of the best photos a "topN" flow takes when the photographer names no number.
  const suggestedTopCount = Math.min(usable.length, Math.max(1, sizeOf(usable.length).spreadCount * (fixed ?? 4)));
  const effectiveTopCount = Math.min(usable.length, Math.max(1, kept.size, settings.topPhotoCount ?? suggestedTopCount));
  const budget = settings.photoCountMode === 'all' ? usable.length : effectiveTopCount;
  const chapters = hasChapterBoundaries(segments) ? chaptersOfSegments(segments).filter((c) => c.photoIds.size > 0) : [];

  let photos = [...usable];
  const unused = [...unusable];
  let eliminatedPhotoIds: string[] = [];
  let eliminations: Elimination[] = [];
  const capacityPhotoIds: string[] = [];
  let plan: PlannedSize;
  let exact: number[] | null = null;
  let bounds: { min: number; max: number } | null = null;
  let chapterSpreadCounts: number[] = [];
  let chapterGroups: number[][] | null = null;

  if (fixed === null && chapters.length >= 2) {
    // Chapters share the spreads (chapter pacing), then each chapter chooses its photos.
    const paced = chapterFlow(
      usable,
      segments,
      chapters,
      locks,
      reserved,
      protectedIds,
      budget,
      requested,
      rule,
      settings,
      request.chapterPlan ?? null,
    );
    photos = paced.photos;
    // With every photo asked for, a photo left out lacked room, whichever of a pair it was.
    eliminations = settings.photoCountMode === 'all' ? [] : paced.eliminations;
    eliminatedPhotoIds = eliminations.map((e) => e.eliminatedId);
    const flowIds = new Set(photos.map((p) => p.id));
    const out = usable.filter((p) => !flowIds.has(p.id)).map((p) => p.id);
    unused.push(...out);
    const lost = new Set(eliminatedPhotoIds);
    // Photos that stay out while the budget still had room for them did not fit the spreads.
    const room = Math.max(0, budget - photos.length - eliminatedPhotoIds.length);
    const fitless = byPriority(
      usable.filter((p) => !flowIds.has(p.id) && !lost.has(p.id)),
      new Set(),
    );
    capacityPhotoIds.push(...(settings.photoCountMode === 'all' ? fitless : fitless.slice(0, room)).map((p) => p.id));
    plan = paced.plan;
    exact = paced.exact;
    bounds = paced.bounds;
    chapterSpreadCounts = paced.chapterSpreadCounts;
    chapterGroups = paced.groups;
  } else {
    if (settings.photoCountMode === 'topN' && fixed === null) {
      const chosen = rankAndSelectPhotos(usable, { limit: effectiveTopCount, segments, protectedIds: [...protectedIds] });
      eliminatedPhotoIds = chosen.eliminatedIds;
      eliminations = chosen.eliminations;
      const selected = new Set(chosen.selected.map((p) => p.id));
      // A kept photo the selection left out comes in; the weakest unprotected photo of its segment
      // makes room for it.
      for (const id of kept) {
        if (selected.has(id) || !usableIds.has(id)) continue;
        const segment = segments.find((g) => g.photoIds.includes(id));
        const rivals = usable.filter((p) => selected.has(p.id) && !protectedIds.has(p.id) && (segment?.photoIds.includes(p.id) ?? true));
        const weakest = rivals.reduce<FlowPhoto | null>((w, p) => (!w || chosen.scores[p.id] < chosen.scores[w.id] ? p : w), null);
        if (weakest) selected.delete(weakest.id);
        selected.add(id);
        eliminatedPhotoIds = eliminatedPhotoIds.filter((e) => e !== id);
        eliminations = eliminations.filter((e) => e.eliminatedId !== id);
      }
      photos = usable.filter((p) => selected.has(p.id));
      unused.push(...usable.filter((p) => !selected.has(p.id)).map((p) => p.id));
      if (photos.length === 0) {
        return {
          ...base,
          reason: 'The selected source has no photograph to flow.',
          input: null,
          partition: emptyPartition(),
          photos: [],
          segments: [],
          unusedPhotoIds: unused,
          eliminatedCount: eliminatedPhotoIds.length,
          warnings,
          eliminatedPhotoIds,
          suggestedTopCount,
          effectiveTopCount,
        };
      }
    }
    if (fixed !== null) {
      // Fixed mode: every chapter gets the spreads its photos fill at the fixed count, and
      // chooses its own best photos for them.
      const sized = fixedFlow(
        usable,
        segments,
        chapters,
        locks,
        reserved,
        protectedIds,
        fixed,
        rule,
        requested,
        budget,
        settings.photoCountMode,
      );
      eliminations = sized.eliminations;
      eliminatedPhotoIds = eliminations.map((e) => e.eliminatedId);
      photos = sized.photos;
      const inFlow = new Set(photos.map((p) => p.id));
      const lost = new Set(eliminatedPhotoIds);
      unused.push(...usable.filter((p) => !inFlow.has(p.id)).map((p) => p.id));
      // Photos the budget still had room for did not fit the spreads; the others ranked lower.
      const room = Math.max(0, budget - photos.length - eliminatedPhotoIds.length);
      const fitless = byPriority(
        usable.filter((p) => !inFlow.has(p.id) && !lost.has(p.id)),
        new Set(),
      );
      capacityPhotoIds.push(...(settings.photoCountMode === 'all' ? fitless : fitless.slice(0, room)).map((p) => p.id));
      plan = sized.plan;
      if (sized.groups) chapterGroups = sized.groups;
    } else {
      // The album's size for the photos that are not on locked spreads; photos beyond its capacity
      // stay out, the weakest first (protected photos are kept before any other).
      const freePhotos = photos.filter((p) => !reserved.has(p.id));
      plan = sizeOf(freePhotos.length);
      if (freePhotos.length > plan.capacity) {
        const fit = new Set(
          byPriority(freePhotos, protectedIds)
            .slice(0, plan.capacity)
            .map((p) => p.id),
        );
        const out = freePhotos.filter((p) => !fit.has(p.id)).map((p) => p.id);
        capacityPhotoIds.push(...out);
        const gone = new Set(out);
        photos = photos.filter((p) => !gone.has(p.id));
        unused.push(...out);
      }
      exact = [Math.max(0, plan.spreadCount - lockCount)];
    }
  }
  if (photos.length === 0) {
    return {
      ...base,
      reason: `No photograph fits the ${plan.spreadCount}-spread album rule.`,
      input: null,
      partition: emptyPartition(),
      photos: [],
      segments: [],
      unusedPhotoIds: unused,
      eliminatedCount: eliminatedPhotoIds.length,
      warnings,
      spreadPlan: plan,
      eliminatedPhotoIds,
      capacityPhotoIds,
      suggestedTopCount,
      effectiveTopCount,
    };
  }
  if (photos.length < usable.length) segments = recutSegments(segments, photos);
  if (chapterGroups) {
    // Chapters merged into one group share spreads: only the group's first chapter starts one.
    segments = demoteMergedChapters(segments, chapters, chapterGroups);
    const flowIds = new Set(photos.map((p) => p.id));
    exact = (exact ?? []).filter((_, g) =>
      (chapterGroups as number[][])[g].some((c) => [...chapters[c].photoIds].some((id) => flowIds.has(id) && !reserved.has(id))),
    );
  }

  const min = fixed !== null ? 1 : Math.max(1, bounds?.min ?? plan.minPhotosPerSpread);
  const max = fixed ?? Math.max(min, bounds?.max ?? plan.maxPhotosPerSpread);
  const style = request.album.settings.spreadStyle ?? (settings.pacing === 'airy' ? 'airy' : 'tight');
  const mixFit = fixed === null ? layoutMixTable(request.album, style) : undefined;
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
    ...(fixed === null && exact && exact.length > 0 ? { exactChapterSpreads: exact, mixFit } : {}),
  };
  let partition = partitionPhotos(input);
  if (fixed === null && partition.spreads.length > plan.spreadCount) {
    // A chunk the exact partition could not cut into its spreads may take more: the album still
    // keeps the planned count, its weakest spreads leaving.
    const fitted = fitSpreadBudget(
      partition.spreads,
      photos,
      segments,
      plan.spreadCount,
      { minPhotosPerSpread: min, maxPhotosPerSpread: max },
      true,
    );
    partition = { ...partition, spreads: fitted.spreads };
    const out = new Set(fitted.droppedPhotoIds);
    photos = photos.filter((p) => !out.has(p.id));
    capacityPhotoIds.push(...fitted.droppedPhotoIds);
    unused.push(...fitted.droppedPhotoIds);
  }
  if (fixed === null) {
    const heroes = markHeroSpreads(partition.spreads, photos, segments, mixFit);
    partition = { ...partition, spreads: heroes.spreads };
    warnings.push(...heroes.warnings);
  } else if (partition.spreads.length > plan.spreadCount) {
    // Fixed mode keeps its count on every spread: spreads beyond the plan's count (a lock or a
    // chapter start can cut a short one) leave the album, the weakest first.
    const fitted = fitSpreadBudget(
      partition.spreads,
      photos,
      segments,
      plan.spreadCount,
      { minPhotosPerSpread: 1, maxPhotosPerSpread: fixed },
      true,
    );
    partition = { ...partition, spreads: fitted.spreads };
    const out = new Set(fitted.droppedPhotoIds);
    photos = photos.filter((p) => !out.has(p.id));
    capacityPhotoIds.push(...fitted.droppedPhotoIds);
    unused.push(...fitted.droppedPhotoIds);
  }
  const freeCount = usable.filter((p) => !reserved.has(p.id)).length;
  const raise = raiseFigures(
    sizeOf,
    plan,
    Math.min(freeCount, budget),
    rule,
    requested === null && fixed === null,
    plan.raiseSpreadCount ?? null,
  );
  const flowIds = new Set(photos.map((p) => p.id));
  const outsidePhotos: OutsidePhoto[] = [];
  if (settings.photoCountMode !== 'all') {
    const lostTo = new Map(eliminations.map((e) => [e.eliminatedId, e.keptId]));
    let allowed = effectiveTopCount - eliminations.length - photos.length;
    for (const p of byPriority(usable, new Set())) {
      if (flowIds.has(p.id)) continue;
      const keptId = lostTo.get(p.id);
      if (keptId !== undefined) outsidePhotos.push({ photoId: p.id, reason: 'similar', keptId });
      else outsidePhotos.push({ photoId: p.id, reason: allowed-- > 0 ? 'capacity' : 'rank' });
    }
  }
  // Spreads per chapter of the chapter plan, 0 for a chapter that shares a spread.
  const leadChapter = new Map(chapters.map((c, i) => [c.leadSegment.photoIds[0], i]));
  const chapterRowSpreads = (request.chapterPlan ?? []).map((entry) => {
    const c = leadChapter.get(entry.startPhotoId);
    return c === undefined ? 0 : (chapterSpreadCounts[c] ?? 0);
  });
  return {
    reason: '',
    input,
    partition,
    photos,
    segments,
    unusedPhotoIds: unused,
    eliminatedCount: eliminatedPhotoIds.length,
    warnings,
    spreadPlan: { ...plan, chapterSpreadCounts },
    requestedTargetSpreadCount: requested,
    eliminatedPhotoIds,
    capacityPhotoIds,
    suggestedTopCount,
    effectiveTopCount,
    ...raise,
    outsidePhotos,
    chapterRowSpreads,
    chapterStartPhotoIds: chapters.map((c) => c.leadSegment.photoIds[0]),
  };
}

/** The photo with the face figures of its analysis where the record itself has none. */
function withAnalysis(photo: FlowPhoto, analysis: PhotoAnalysis | undefined): FlowPhoto {
  const faces = analysis?.faces;
  if (!faces || (photo.faceCount !== undefined && photo.faceCount !== null)) return photo;
  const largest = faces.reduce((m, f) => Math.max(m, Math.max(0, f.rect.width) * Math.max(0, f.rect.height)), 0);
  return {
    ...photo,
    faceCount: faces.length,
    ...(photo.largestFaceArea === undefined || photo.largestFaceArea === null ? { largestFaceArea: largest } : {}),
  };
}

/** The segments with the chapter starts of merged chapters (all but a group's first) made soft. */
function demoteMergedChapters(
  segments: readonly FlowSegment[],
  chapters: readonly SegmentChapter[],
  groups: readonly number[][],
): FlowSegment[] {
  const follower = new Set<number>();
  for (const g of groups) for (const c of g.slice(1)) follower.add(c);
  const chapterOf = new Map<string, number>();
  chapters.forEach((c, i) => c.photoIds.forEach((id) => chapterOf.set(id, i)));
  const seen = new Set<number>();
  return segments.map((seg, k) => {
    const c = chapterOf.get(seg.photoIds[0]);
    if (c === undefined || k === 0 || !(seg.isChapterBoundary || seg.boundaryReason === 'chapter')) return seg;
    if (follower.has(c) && !seen.has(c)) {
      seen.add(c);
      return { ...seg, isChapterBoundary: false, boundaryReason: 'time_gap' };
    }
    return seg;
  });
}

/** The chapter each locked spread counts for: that of its first photo, else of the nearest lock, else the largest chapter. */
function lockChapters(
  locks: Readonly<Record<number, { photoIds: readonly string[] }>>,
  chapterOf: ReadonlyMap<string, number>,
  counts: readonly number[],
): number[] {
  const perChapter = counts.map(() => 0);
  const entries = Object.entries(locks)
    .map(([k, v]) => [Number(k), v.photoIds.map((id) => chapterOf.get(id)).find((c) => c !== undefined)] as const)
    .sort((a, b) => a[0] - b[0]);
  const largest = counts.reduce((best, c, i) => (c > counts[best] ? i : best), 0);
  for (const [index, own] of entries) {
    let c = own;
    if (c === undefined) {
      const near = entries.filter(([, o]) => o !== undefined).sort((a, b) => Math.abs(a[0] - index) - Math.abs(b[0] - index))[0];
      c = near?.[1];
    }
    perChapter[c ?? largest]++;
  }
  return perChapter;
}

/** The size plan of a flow with its chapter figures. */
type PlannedSize = SpreadPlanDetails;

/**
 * Mixed mode with chapters: the spread plan for the budget, chapter pacing (the allocation
 * searched over the photo bounds), then each chapter's photos chosen up to its quota.
 */
function chapterFlow(
  usable: readonly FlowPhoto[],
  segments: readonly FlowSegment[],
  chapters: readonly SegmentChapter[],
  locks: Readonly<Record<number, { photoIds: readonly string[] }>>,
  reserved: ReadonlySet<string>,
  protectedIds: ReadonlySet<string>,
  budget: number,
  requested: number | null,
  rule: PlanRule,
  settings: AutoFlowSettings,
  chapterPlan: readonly ChapterPlanEntry[] | null,
): {
  photos: FlowPhoto[];
  eliminations: Elimination[];
  plan: PlannedSize;
  exact: number[];
  bounds: { min: number; max: number };
  chapterSpreadCounts: number[];
  groups: number[][];
} {
  const members = chapters.map((c) => usable.filter((p) => c.photoIds.has(p.id)));
  const counts = members.map((m) => m.length);
  const chapterOf = new Map<string, number>();
  members.forEach((m, i) => m.forEach((p) => chapterOf.set(p.id, i)));
  const lockedSpreads = lockChapters(locks, chapterOf, counts);
  const lockedPhotos = members.map((m) => m.filter((p) => reserved.has(p.id)).length);
  const lockCount = Object.keys(locks).length;
  const typedOf = new Map((chapterPlan ?? []).map((e) => [e.startPhotoId, e.spreadCount]));
  const typedSpreads = chapters.map((c) => typedOf.get(c.leadSegment.photoIds[0]) ?? null);
  const sized = spreadPlan(budget, spreadChoiceFor(requested), requested, rule, lockCount, MAX_AUTO_PHOTOS_PER_SPREAD);
  const alloc = chapterPacing(counts, sized, requested, rule, { budget, lockedSpreads, lockedPhotos, typedSpreads });

  // Each chapter: its protected photos first, then the best of the rest up to its quota.
  const chosen = new Set<string>();
  const eliminations: Elimination[] = [];
  const left: FlowPhoto[][] = [];
  members.forEach((m, i) => {
    const own = m.filter((p) => protectedIds.has(p.id));
    own.forEach((p) => chosen.add(p.id));
    const rest = m.filter((p) => !protectedIds.has(p.id));
    const need = Math.max(0, alloc.chapterQuotas[i] - own.length);
    if (settings.photoCountMode === 'all' && need >= rest.length) {
      rest.forEach((p) => chosen.add(p.id));
      left.push([]);
      return;
    }
    const picked = rankAndSelectPhotos(rest, { limit: need, segments });
    picked.selected.forEach((p) => chosen.add(p.id));
    let dropped = picked.eliminations;
    if (settings.photoCountMode === 'all' && picked.selected.length < need) {
      // Every photo was asked for: the spreads planned for this chapter take its near-duplicates
      // too (the best first) before any spread is left short.
      const back = byPriority(
        rest.filter((p) => picked.eliminatedIds.includes(p.id)),
        new Set(),
      ).slice(0, need - picked.selected.length);
      back.forEach((p) => chosen.add(p.id));
      dropped = dropped.filter((e) => !chosen.has(e.eliminatedId));
    }
    eliminations.push(...dropped);
    const lost = new Set(dropped.map((e) => e.eliminatedId));
    left.push(
      byPriority(
        rest.filter((p) => !chosen.has(p.id) && !lost.has(p.id)),
        new Set(),
      ),
    );
  });
  // Quotas a chapter could not fill go to the chapters with the most room left.
  let short = Math.max(0, alloc.placedPhotos - chosen.size);
  if (settings.photoCountMode !== 'all') {
    const order = left.map((_, i) => i).sort((a, b) => left[b].length - left[a].length || a - b);
    for (const i of order) {
      while (short > 0 && left[i].length > 0) {
        chosen.add((left[i].shift() as FlowPhoto).id);
        short--;
      }
    }
  }
  const photos = usable.filter((p) => chosen.has(p.id));
  const exact = alloc.groups.map((g, k) => Math.max(0, alloc.groupSpreads[k] - g.chapterIndices.reduce((s, c) => s + lockedSpreads[c], 0)));
  const chapterSpreadCounts = counts.map(() => 0);
  alloc.groups.forEach((g, k) => (chapterSpreadCounts[g.chapterIndices[0]] = alloc.groupSpreads[k]));
  const plan: PlannedSize = {
    ...sized,
    spreadCount: alloc.usedSpreads,
    capacity: alloc.capacity,
    placedPhotoCount: alloc.placedPhotos,
    overflowPhotoCount: alloc.overflowPhotos,
    minPhotosPerSpread: alloc.minPhotosPerSpread,
    maxPhotosPerSpread: alloc.maxPhotosPerSpread,
    status: alloc.status,
    chapterQuotas: alloc.chapterQuotas,
    chapterGroups: alloc.groups,
    mergedPairs: alloc.mergedPairs,
    raiseSpreadCount: alloc.raiseSpreadCount,
  };
  return {
    photos,
    eliminations,
    plan,
    exact,
    bounds: { min: alloc.minPhotosPerSpread, max: alloc.maxPhotosPerSpread },
    chapterSpreadCounts,
    groups: alloc.groups.map((g) => g.chapterIndices),
  };
}

/**
 * Chapter pacing: the allocation at the plan's bounds, then a higher maximum while photos
 * overflow and a lower minimum while spreads stay unused; an automatic plan that cannot use its
 * spreads falls back to the economy album.
 */
export function chapterPacing(
  counts: readonly number[],
  sized: SpreadPlan,
  requested: number | null,
  rule: PlanRule,
  options: Pick<AllocationOptions, 'budget' | 'lockedSpreads' | 'lockedPhotos' | 'typedSpreads'>,
): ChapterAllocation {
  let min = Math.max(1, sized.minPhotosPerSpread);
  let max = Math.min(MAX_AUTO_PHOTOS_PER_SPREAD, Math.max(min, sized.maxPhotosPerSpread));
  let t = sized.spreadCount;
  const run = (count: number, lo: number, hi: number, relaxedFilling = false) =>
    allocateChapters(counts, count, { ...options, bounds: { min: lo, max: hi }, searchRaise: true, relaxedFilling });
  const search = (count: number) => {
    let best = run(count, min, max);
    for (let m = max + 1; best.overflowPhotos > 0 && m <= MAX_AUTO_PHOTOS_PER_SPREAD; m++) {
      const a = run(count, min, m);
      if (a.placedPhotos > best.placedPhotos) {
        best = a;
        max = m;
      }
    }
    for (let m = min - 1; best.usedSpreads < count && m >= 2; m--) {
      const a = run(count, m, max);
      if (a.usedSpreads > best.usedSpreads && a.placedPhotos >= best.placedPhotos) {
        best = a;
        min = m;
      }
    }
    if (count === STANDARD_SPREAD_COUNT && best.usedSpreads < count) {
      const a = run(count, 2, max, true);
      if (a.usedSpreads > best.usedSpreads && a.placedPhotos >= best.placedPhotos) best = a;
    }
    return best;
  };
  let best = search(t);
  if (requested === null && t > ECONOMY_SPREAD_COUNT && best.usedSpreads < t && best.usedSpreads > ECONOMY_SPREAD_COUNT) {
    t = clampPlanCount(rule, ECONOMY_SPREAD_COUNT);
    best = search(t);
  }
  const status: SpreadPlanStatus =
    best.overflowPhotos > 0
      ? 'overflow'
      : requested !== null && best.usedSpreads < requested
        ? 'photos_scarce'
        : requested === null && best.usedSpreads > STANDARD_SPREAD_COUNT
          ? 'auto_raised'
          : 'ok';
  return { ...best, status };
}

/**
 * Fixed mode: each chapter (a group of neighbouring chapters when there are more chapters than
 * spreads) gets spreads for its unlocked photos at the fixed count plus its locked spreads,
 * within the plan's spreads. When every photo fits, a chapter's last spread may be short;
 * otherwise every spread is full and only the album's last one may be short: a chapter too
 * small to fill a spread, or whose leftovers would waste a spread, shares spreads with its
 * neighbour (the group's later chapter starts no longer cut spreads). Each group then chooses
 * its photos, the best first, without near-duplicates sharing a spread. Photos short of the
 * plan's spreads are recorded as a shortfall.
 */
function fixedFlow(
  usable: readonly FlowPhoto[],
  segments: readonly FlowSegment[],
  chapters: readonly SegmentChapter[],
  locks: Readonly<Record<number, { photoIds: readonly string[] }>>,
  reserved: ReadonlySet<string>,
  protectedIds: ReadonlySet<string>,
  f: number,
  rule: PlanRule,
  requested: number | null,
  budget: number,
  countMode: AutoFlowSettings['photoCountMode'],
): { photos: FlowPhoto[]; plan: PlannedSize; eliminations: Elimination[]; groups: number[][] | null } {
  type Region = { chapters: number[]; photos: FlowPhoto[] };
  let regions: Region[] =
    chapters.length >= 2
      ? chapters.map((c, i) => ({ chapters: [i], photos: usable.filter((p) => c.photoIds.has(p.id)) })).filter((r) => r.photos.length > 0)
      : [{ chapters: chapters.map((_, i) => i), photos: [...usable] }];
  // With the best N asked for, each chapter's near-duplicate losers leave first.
  const eliminations: Elimination[] = [];
  if (countMode === 'topN') {
    regions = regions.map((r) => {
      const ranked = rankAndSelectPhotos(r.photos, { limit: r.photos.length, segments, protectedIds: [...protectedIds] });
      eliminations.push(...ranked.eliminations);
      const lost = new Set(ranked.eliminatedIds);
      return { ...r, photos: r.photos.filter((p) => !lost.has(p.id)) };
    });
  }
  const lockCount = Object.keys(locks).length;
  const candidates = regions.flatMap((r) => r.photos);
  const lockedPhotoCount = candidates.filter((p) => reserved.has(p.id)).length;
  const freeBudget = Math.max(0, Math.min(candidates.length, budget) - lockedPhotoCount);
  const sized = fixedPlan(freeBudget, f, rule, lockCount, requested);
  const total = sized.spreadCount;
  const merge = (at: number) => {
    regions = [
      ...regions.slice(0, at),
      { chapters: [...regions[at].chapters, ...regions[at + 1].chapters], photos: [...regions[at].photos, ...regions[at + 1].photos] },
      ...regions.slice(at + 2),
    ];
  };
  // More regions than spreads: the neighbours with the fewest photos share one.
  while (regions.length > Math.max(1, total)) {
    let at = 0;
    for (let i = 1; i + 1 < regions.length; i++)
      if (regions[i].photos.length + regions[i + 1].photos.length < regions[at].photos.length + regions[at + 1].photos.length) at = i;
    merge(at);
  }
  const figures = () => {
    const regionOf = new Map<string, number>();
    regions.forEach((r, i) => r.photos.forEach((p) => regionOf.set(p.id, i)));
    const L = lockChapters(
      locks,
      regionOf,
      regions.map((r) => r.photos.length),
    );
    const K = regions.map((r) => r.photos.filter((p) => reserved.has(p.id)).length);
    return { L, K, freeOf: regions.map((r, i) => r.photos.length - K[i]) };
  };
  let { L, K, freeOf } = figures();
  let spreads: number[];
  let quotas: number[];
  const whole = regions.map((_, i) => (freeOf[i] > 0 ? Math.ceil(freeOf[i] / f) : 0) + L[i]);
  const freeTotal = freeOf.reduce((s, n) => s + n, 0);
  if (whole.reduce((s, w) => s + w, 0) <= total && freeTotal <= freeBudget) {
    // Every photo fits: each chapter keeps all of its photos, its last spread perhaps short.
    spreads = whole;
    quotas = regions.map((_, i) => K[i] + freeOf[i]);
  } else {
    // Full spreads only, but for the album's last one.
    const freeSpreads = Math.max(0, total - lockCount);
    const photoTarget = Math.min(freeBudget, freeSpreads * f);
    const full = Math.floor(photoTarget / f);
    const cap = () => freeOf.map((n) => Math.floor(n / f));
    const capSum = () => cap().reduce((s, n) => s + n, 0);
    while (regions.length > 1) {
      const small = freeOf.findIndex((n) => n > 0 && n < f);
      let at = -1;
      if (small >= 0) {
        // Too few photos for a spread of their own: they join the smaller neighbour.
        const left = small > 0 ? regions[small - 1].photos.length : Infinity;
        const right = small + 1 < regions.length ? regions[small + 1].photos.length : Infinity;
        at = left <= right ? small - 1 : small;
      } else if (capSum() < full) {
        // Leftovers of neighbours that together fill a spread; else the largest leftovers.
        let best = -Infinity;
        for (let i = 0; i + 1 < regions.length; i++) {
          const rest = (freeOf[i] % f) + (freeOf[i + 1] % f);
          const score = (rest >= f ? 1000 : rest) * 10000 - (freeOf[i] + freeOf[i + 1]);
          if (score > best) {
            best = score;
            at = i;
          }
        }
      }
      if (at < 0) break;
      merge(at);
      ({ L, K, freeOf } = figures());
    }
    const own = allotByShortfall(full, freeOf, cap());
    spreads = own.map((s, i) => s + L[i]);
    quotas = own.map((s, i) => K[i] + s * f);
    // The photos short of a full spread go on one last spread, from the last chapter's rest.
    const rest = photoTarget - own.reduce((s, n) => s + n, 0) * f;
    const last = regions.length - 1;
    if (rest > 0 && rest < f && own.reduce((s, n) => s + n, 0) < freeSpreads && freeOf[last] - own[last] * f >= rest) {
      spreads[last]++;
      quotas[last] += rest;
    }
  }
  const position = new Map(usable.map((p, i) => [p.id, i]));
  const chosen = new Set<string>();
  regions.forEach((r, i) => {
    const locked = r.photos.filter((p) => reserved.has(p.id));
    locked.forEach((p) => chosen.add(p.id));
    const pool = byPriority(
      r.photos.filter((p) => !reserved.has(p.id)),
      protectedIds,
    );
    for (const p of selectPhotosAvoidingDuplicates(pool, quotas[i] - K[i], position, f, locked)) chosen.add(p.id);
  });
  const used = spreads.reduce((s, v) => s + v, 0);
  const usableCount = lockedPhotoCount + freeBudget;
  const needed = Math.max(0, total - lockCount) * f + lockedPhotoCount;
  const fixedShortfall =
    usableCount < needed
      ? { spreads: total, needed, usable: usableCount, achievableSpreads: lockCount + Math.ceil((usableCount - lockedPhotoCount) / f) }
      : null;
  const placed = quotas.reduce((s, q) => s + q, 0);
  const overflow = Math.max(0, usableCount - placed);
  const status: SpreadPlanStatus =
    overflow > 0
      ? 'overflow'
      : requested !== null && used < requested
        ? 'photos_scarce'
        : requested === null && used > STANDARD_SPREAD_COUNT
          ? 'auto_raised'
          : 'ok';
  return {
    photos: usable.filter((p) => chosen.has(p.id)),
    plan: {
      ...sized,
      spreadCount: Math.max(1, used),
      placedPhotoCount: placed,
      overflowPhotoCount: overflow,
      status,
      fixedShortfall,
      mergedPairs:
        chapters.length >= 2 ? regions.flatMap((r) => r.chapters.slice(1).map((c) => ({ leftIndex: c - 1, rightIndex: c }))) : [],
    },
    eliminations,
    groups: chapters.length >= 2 && regions.some((r) => r.chapters.length > 1) ? regions.map((r) => r.chapters) : null,
  };
}

/**
 * The dialog's spread-count offers: the smallest count above the plan that places every photo
 * (else the highest count when it places more), the tight fit of a packed standard album, and
 * the highest count the photos support.
 */
function raiseFigures(
  sizeOf: (count: number, wanted: number | null) => SpreadPlan,
  plan: SpreadPlan,
  photoCount: number,
  rule: PlanRule,
  tightFitAllowed: boolean,
  own: number | null = null,
): { raiseTo: number | null; extraSpreadCount: number | null; spreadCeiling: number } {
  const top = Math.min(40, rule.max);
  let raiseTo: number | null = own;
  if (raiseTo === null && plan.overflowPhotoCount > 0 && plan.spreadCount < top) {
    for (let c = plan.spreadCount + 1; c <= top && raiseTo === null; c++) {
      const at = sizeOf(photoCount, c);
      if (at.spreadCount === c && at.overflowPhotoCount === 0) raiseTo = c;
    }
    if (raiseTo === null && sizeOf(photoCount, top).placedPhotoCount > plan.placedPhotoCount) raiseTo = sizeOf(photoCount, top).spreadCount;
  }
  let tightFit: number | null = null;
  if (tightFitAllowed && plan.spreadCount === STANDARD_SPREAD_COUNT && plan.placedPhotoCount / STANDARD_SPREAD_COUNT > 4.5) {
    const c = clampPlanCount(rule, Math.ceil(photoCount / 4));
    if (c > STANDARD_SPREAD_COUNT) tightFit = c;
  }
  if (tightFit !== null && (raiseTo === null || tightFit > raiseTo)) raiseTo = tightFit;
  return {
    raiseTo,
    extraSpreadCount: plan.overflowPhotoCount === 0 ? tightFit : null,
    spreadCeiling: sizeOf(photoCount, rule.max).spreadCount,
  };
}

/**
 * Marks hero spreads (one dominant frame) among the unlocked spreads of 2 or 3 photos: with
 * chapters the best spread of each chapter, without them one per 5 unlocked spreads taken from
 * the best moments, never next to another hero; an album without chapters or heroes gets at
 * least one when it has a candidate. A spread's worth is its best photo.
 */
export function markHeroSpreads(
  input: readonly PlannedSpread[],
  photos: readonly FlowPhoto[],
  segments: readonly FlowSegment[],
  mixFit?: LayoutMixTable,
): { spreads: PlannedSpread[]; warnings: FlowWarning[] } {
  const spreads = input.map((s) => ({ ...s }));
  const score = new Map(photos.map((p) => [p.id, photoUtility(p)]));
  const byId = new Map(photos.map((p) => [p.id, p]));
  // A spread suits a hero layout when the templates lay its mix out well with its best photo leading.
  const suits = (s: PlannedSpread) => {
    if (!mixFit) return true;
    const own = s.photoIds.map((id) => byId.get(id)).filter((p): p is FlowPhoto => p !== undefined);
    const lead = heroPhotoOf(own);
    return mixLaysOutWell(
      mixFit,
      own.map((p) => p.aspectRatio),
      lead ? own.indexOf(lead) : null,
    );
  };
  const marked = hasChapterBoundaries(segments);
  const chapters = chaptersOfSegments(segments);
  const chapterAt = (s: PlannedSpread) => chapters.findIndex((c) => c.photoIds.has(s.photoIds[0]));
  const worth = (s: PlannedSpread) => Math.max(...s.photoIds.map((id) => score.get(id) ?? 0));
  const heroesBefore = spreads.filter((s) => s.heroSpread).length;
  const withHero = new Set(spreads.filter((s) => s.heroSpread).map(chapterAt));
  const candidates = spreads
    .map((s, i) => ({ s, i, chapter: chapterAt(s), worth: s.photoIds.length ? worth(s) : 0 }))
    .filter(
      (c) =>
        !c.s.isLocked && !c.s.heroSpread && c.s.photoIds.length >= 2 && c.s.photoIds.length <= 3 && !withHero.has(c.chapter) && suits(c.s),
    )
    .sort((a, b) => b.worth - a.worth || a.i - b.i);
  const chosen: number[] = [];
  const pick = (sections: number[][], limit: number) => {
    const bySection = sections.map((members) => candidates.filter((c) => members.includes(c.chapter)));
    const order = bySection.map((list, k) => ({ list, k })).filter((x) => x.list.length > 0);
    order.sort((a, b) => b.list[0].worth - a.list[0].worth || a.list[0].i - b.list[0].i);
    for (const { list } of order) {
      if (chosen.length >= limit) break;
      const best = marked ? list[0] : list.find((c) => chosen.every((j) => Math.abs(j - c.i) > 1));
      if (best) chosen.push(best.i);
    }
  };
  const unlocked = spreads.filter((s) => !s.isLocked).length;
  if (marked)
    pick(
      chapters.map((c) => [c.index]),
      Infinity,
    );
  else {
    pick(
      chapters.map((c) => [c.index]),
      Math.floor(unlocked / 5) - heroesBefore,
    );
    if (chosen.length === 0 && heroesBefore === 0) pick([chapters.map((c) => c.index)], 1);
  }
  for (const i of chosen) spreads[i].heroSpread = true;
  const warnings: FlowWarning[] = [];
  if (marked) {
    for (const chapter of chapters) {
      const own = spreads.filter((s) => !s.isLocked && chapterAt(s) === chapter.index);
      if (own.length === 0 || own.some((s) => s.heroSpread)) continue;
      const lead = chapter.leadSegment;
      const message = own.some((s) => s.photoIds.length >= 2)
        ? `Section ${lead.id} kept no hero spread: the chapterless soft-scene pass avoids adjacent heroes.`
        : `Section ${lead.id} has only a single-photo spread; a dominant-frame hero needs at least two photos.`;
      warnings.push({ code: 'hero_spread_unavailable', message, photoIds: [...lead.photoIds] });
    }
  }
  return { spreads, warnings };
}

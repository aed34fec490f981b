// The planning of a whole-album flow: source photographs and settings in, the partition input
// and its result out. Segments come from moment segmentation (chapter markers start chapters),
// the best N are chosen without near-duplicates when asked, and the album's locked spreads keep
// their photographs.
import { protectedPhotoIds, type Album } from '../album';
import { chaptersOfSegments, hasChapterBoundaries, segmentsFromChapterPlan, type ChapterPlanEntry } from './chapterPlan';
import { photoUtility } from './signals';
import { partLocks } from './reflow';
import { rankAndSelectPhotos, recutSegments, scoreOrder, type Elimination } from './ranking';
import { clampPlanCount, fixedPlan, photoRange, spreadChoiceFor, spreadPlan, STANDARD_SPREAD_COUNT, type PlanRule, type SpreadPlan } from './spreadPlan';
import { apportion, fitSpreadBudget } from './targeting';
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
  /** The spread count the dialog's raise button offers, or null. */
  raiseTo: number | null;
  /** The tight-fit suggestion: more spreads for a standard album packed above 4.5 photos a spread. */
  extraSpreadCount: number | null;
  /** The most spreads the photos support under the rule. */
  spreadCeiling: number;
  /** The photos left out and why (empty when every photo is offered, "all" mode). */
  outsidePhotos: OutsidePhoto[];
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
  };
  if (usable.length === 0) {
    return { ...base, reason: 'No photographs were provided to auto-flow.', input: null, partition: emptyPartition(), photos: [], segments: [], unusedPhotoIds: unusable, eliminatedCount: 0, warnings };
  }
  let segments = request.chapterPlan?.length ? segmentsFromChapterPlan(usable, request.chapterPlan) : segmentMoments(usable, request.chapterMarkers ?? []);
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

  let photos = [...usable];
  const unused = [...unusable];
  let eliminatedPhotoIds: string[] = [];
  let eliminations: Elimination[] = [];
  if (settings.photoCountMode === 'topN') {
    const chosen = rankAndSelectPhotos(usable, { limit: effectiveTopCount, segments, protectedIds: [...protectedIds] });
    eliminatedPhotoIds = chosen.eliminatedIds;
    eliminations = chosen.eliminations;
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
      eliminations = eliminations.filter((e) => e.eliminatedId !== id);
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
  let smallestChapter = Infinity;
  if (fixed === null && lockCount === 0 && hasChapterBoundaries(segments)) {
    // Chapters share the spreads: more chapters than spreads merge into groups, and each group
    // keeps the photos its share of the spreads can hold, the weakest leaving first.
    const fitted = fitChapters(photos, segments, plan.spreadCount, plan.maxPhotosPerSpread, plan.minPhotosPerSpread, protectedIds);
    segments = fitted.segments;
    smallestChapter = fitted.smallest;
    if (fitted.droppedIds.length > 0) {
      const out = new Set(fitted.droppedIds);
      photos = photos.filter((p) => !out.has(p.id));
      capacityPhotoIds.push(...fitted.droppedIds);
      unused.push(...fitted.droppedIds);
      segments = recutSegments(segments, photos);
    }
  }

  // A chapter left with fewer photos than the minimum still gets its own spread.
  const min = fixed !== null ? 1 : Math.max(1, Math.min(plan.minPhotosPerSpread, smallestChapter));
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
  if (fixed === null) {
    const heroes = markHeroSpreads(partition.spreads, photos, segments);
    partition = { ...partition, spreads: heroes.spreads };
    warnings.push(...heroes.warnings);
  } else if (partition.spreads.length > plan.spreadCount) {
    // Fixed mode keeps its count on every spread: spreads beyond the budget leave the album.
    const fitted = fitSpreadBudget(partition.spreads, photos, segments, plan.spreadCount, { minPhotosPerSpread: 1, maxPhotosPerSpread: fixed });
    partition = { ...partition, spreads: fitted.spreads };
    const out = new Set(fitted.droppedPhotoIds);
    photos = photos.filter((p) => !out.has(p.id));
    capacityPhotoIds.push(...fitted.droppedPhotoIds);
    unused.push(...fitted.droppedPhotoIds);
  }
  const raise = raiseFigures(sizeOf, plan, freePhotos.length, rule, requested === null && fixed === null);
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
    ...raise,
    outsidePhotos,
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
): { raiseTo: number | null; extraSpreadCount: number | null; spreadCeiling: number } {
  const top = Math.min(40, rule.max);
  let raiseTo: number | null = null;
  if (plan.overflowPhotoCount > 0 && plan.spreadCount < top) {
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
 * Chapters over `spreads` spreads: while there are more chapters than spreads the adjacent pair
 * with the fewest photos merges (its second chapter start becomes a soft start); the spreads are
 * shared by photo count, and a group keeps what its spreads hold at most `max` a spread.
 */
function fitChapters(
  photos: readonly FlowPhoto[],
  segments: readonly FlowSegment[],
  spreads: number,
  max: number,
  min: number,
  protectedIds: ReadonlySet<string>,
): { segments: FlowSegment[]; droppedIds: string[]; smallest: number } {
  let groups = chaptersOfSegments(segments).map((c) => ({ leads: [c.leadSegment.id], photoIds: [...c.photoIds] }));
  while (groups.length > Math.max(1, spreads)) {
    let at = 0;
    for (let i = 1; i + 1 < groups.length; i++) {
      if (groups[i].photoIds.length + groups[i + 1].photoIds.length < groups[at].photoIds.length + groups[at + 1].photoIds.length) at = i;
    }
    groups = [...groups.slice(0, at), { leads: [...groups[at].leads, ...groups[at + 1].leads], photoIds: [...groups[at].photoIds, ...groups[at + 1].photoIds] }, ...groups.slice(at + 2)];
  }
  const demoted = new Set(groups.flatMap((g) => g.leads.slice(1)));
  const out = segments.map((g) => (demoted.has(g.id) ? { ...g, isChapterBoundary: false, boundaryReason: 'time_gap' } : g));
  const caps = groups.map((g) => {
    let k = 0;
    while (2 * (k + 1) + Math.floor((k + 1) / 3) <= g.photoIds.length) k++;
    return Math.max(1, k);
  });
  const shares = apportion(spreads, groups.map((g) => g.photoIds.length), caps);
  const byId = new Map(photos.map((p) => [p.id, p]));
  const droppedIds: string[] = [];
  let smallest = Infinity;
  groups.forEach((g, i) => {
    const room = photoRange(shares[i], Math.min(min, max), max).max || shares[i] * max;
    smallest = Math.min(smallest, Math.min(room, g.photoIds.length));
    if (g.photoIds.length <= room) return;
    const ranked = byPriority(g.photoIds.map((id) => byId.get(id) as FlowPhoto), protectedIds);
    droppedIds.push(...ranked.slice(room).map((p) => p.id));
  });
  return { segments: out, droppedIds, smallest };
}

/**
 * Marks hero spreads (one dominant frame) among the unlocked spreads of 2 or 3 photos: with
 * chapters the best spread of each chapter, without them one per 5 unlocked spreads taken from
 * the best moments, never next to another hero; an album without chapters or heroes gets at
 * least one when it has a candidate. A spread's worth is its best photo.
 */
export function markHeroSpreads(input: readonly PlannedSpread[], photos: readonly FlowPhoto[], segments: readonly FlowSegment[]): { spreads: PlannedSpread[]; warnings: FlowWarning[] } {
  const spreads = input.map((s) => ({ ...s }));
  const score = new Map(photos.map((p) => [p.id, photoUtility(p)]));
  const marked = hasChapterBoundaries(segments);
  const chapters = chaptersOfSegments(segments);
  const chapterAt = (s: PlannedSpread) => chapters.findIndex((c) => c.photoIds.has(s.photoIds[0]));
  const worth = (s: PlannedSpread) => Math.max(...s.photoIds.map((id) => score.get(id) ?? 0));
  const heroesBefore = spreads.filter((s) => s.heroSpread).length;
  const withHero = new Set(spreads.filter((s) => s.heroSpread).map(chapterAt));
  const candidates = spreads
    .map((s, i) => ({ s, i, chapter: chapterAt(s), worth: s.photoIds.length ? worth(s) : 0 }))
    .filter((c) => !c.s.isLocked && !c.s.heroSpread && c.s.photoIds.length >= 2 && c.s.photoIds.length <= 3 && !withHero.has(c.chapter))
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
  if (marked) pick(chapters.map((c) => [c.index]), Infinity);
  else {
    pick(chapters.map((c) => [c.index]), Math.floor(unlocked / 5) - heroesBefore);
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

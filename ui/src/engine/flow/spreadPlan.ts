// The size of an auto-flow album before any photo is placed: how many spreads a photo count
// and a spread choice give, the photos per spread they allow, the capacity and what overflows.
// Pure functions of their inputs, shared by the planning and the auto-flow dialog.
import { clampSpreadCount as clampToRule, type SpreadCountRule } from '../album/spreadCount';

/** The parts of the spread-count rule the planners read. */
export type PlanRule = Pick<SpreadCountRule, 'min' | 'max'> & Partial<Pick<SpreadCountRule, 'pageStep' | 'pageAnchor'>>;

export const clampPlanCount = (rule: PlanRule, value: number): number =>
  clampToRule({ recommendedMin: rule.min, recommendedMax: rule.max, narrowedByLab: false, ...rule }, value);

export const STANDARD_SPREAD_COUNT = 10;
export const ECONOMY_SPREAD_COUNT = 5;
export const MANY_PHOTOS = 20;
export const MAX_AUTO_PHOTOS_PER_SPREAD = 6;

export type SpreadChoice = 'auto' | 'economy' | 'standard' | 'custom';
export type SpreadPlanStatus = 'ok' | 'overflow' | 'photos_scarce' | 'auto_raised';

export interface SpreadPlan {
  choice: SpreadChoice;
  requestedSpreadCount: number | null;
  spreadCount: number;
  densityMin: number;
  densityMax: number;
  minPhotosPerSpread: number;
  maxPhotosPerSpread: number;
  capacity: number;
  placedPhotoCount: number;
  overflowPhotoCount: number;
  status: SpreadPlanStatus;
}

/** The photos n spreads hold within [lo, hi]: every third spread may leave the band by one. */
export function photoRange(n: number, lo: number, hi: number): { min: number; max: number } {
  if (n <= 0) return { min: 0, max: 0 };
  if (lo === hi) return n <= 2 ? { min: lo * n, max: lo * n } : { min: 0, max: 0 };
  const k = Math.floor(n / 3);
  return { min: lo * n + k, max: hi * n - k };
}

/** The most spreads p photos can fill at a minimum of lo a spread (1 when p < 1): the count
 *  grows while one spread more still gets its minimum fill. */
export function spreadsFillable(p: number, lo: number, relaxed = false): number {
  if (p < 1) return 1;
  const least = (n: number) => (relaxed ? lo * n : photoRange(n, lo, MAX_AUTO_PHOTOS_PER_SPREAD).min);
  const top = Math.min(Math.floor(p), 1000);
  let a = 1;
  while (a < top && least(a + 1) > 0 && least(a + 1) <= p) a++;
  return a;
}

/** The most spreads an automatic choice may use for p photos with s spreads reserved. */
export function autoFillLimit(p: number, reserved: number): number {
  if (p < 10) return ECONOMY_SPREAD_COUNT;
  return Math.max(ECONOMY_SPREAD_COUNT, spreadsFillable(p, 2) + reserved, p >= MANY_PHOTOS ? STANDARD_SPREAD_COUNT : 0);
}

export function autoSpreadCount(p: number, reserved: number): number {
  return p >= MANY_PHOTOS && autoFillLimit(p, reserved) >= STANDARD_SPREAD_COUNT ? STANDARD_SPREAD_COUNT : ECONOMY_SPREAD_COUNT;
}

/** The choice a requested count stands for: none is "auto", 5 economy, 10 standard. */
export function spreadChoiceFor(requested: number | null): SpreadChoice {
  if (requested === null) return 'auto';
  if (requested === ECONOMY_SPREAD_COUNT) return 'economy';
  if (requested === STANDARD_SPREAD_COUNT) return 'standard';
  return 'custom';
}

function densityBand(p: number): [number, number] {
  if (p >= 40) return [4, 5];
  if (p >= 15) return [3, 4];
  if (p >= 10) return [2, 3];
  return [1, 2];
}

/** Capacity, bounds and status of `spreadCount` spreads for p photos (shared by both planners). */
function finishPlan(
  p: number,
  choice: SpreadChoice,
  requested: number | null,
  spreadCount: number,
  reserved: number,
  cap: number,
  fixed: boolean,
): SpreadPlan {
  const free = Math.max(0, spreadCount - reserved);
  const capacity = fixed ? free * cap : photoRange(free, 2, cap).max;
  const placed = Math.min(p, capacity);
  const overflow = Math.max(0, p - placed);
  const per = spreadCount > 0 ? placed / spreadCount : 0;
  let densityMin: number;
  let densityMax: number;
  if (choice === 'auto') {
    const [bandMin, bandMax] = densityBand(p);
    densityMin = Math.min(cap, Math.max(1, Math.min(bandMin, Math.floor(per))));
    densityMax = Math.min(cap, Math.max(bandMax, Math.ceil(per)));
  } else {
    densityMin = Math.min(cap, Math.max(1, Math.floor(per)));
    densityMax = Math.min(cap, Math.max(densityMin, Math.ceil(per)));
  }
  let minPhotos = 1;
  let maxPhotos = cap;
  if (!fixed && p > 0) {
    let low = Math.max(p < 10 ? 1 : 2, Math.min(cap, densityMin - 1));
    const heroes = Math.floor(free / 5);
    if (heroes > 0 && placed <= heroes * 3 + photoRange(free - heroes, 2, cap).max) low = Math.min(low, 3);
    const n = Math.min(5, Math.max(2, Math.round(free > 0 ? placed / free : 0)));
    minPhotos = low;
    maxPhotos = Math.max(low, Math.min(cap, densityMax + 1, n + 1));
  }
  const status: SpreadPlanStatus =
    overflow > 0
      ? 'overflow'
      : requested !== null && requested > spreadCount
        ? 'photos_scarce'
        : requested === null && spreadCount > STANDARD_SPREAD_COUNT
          ? 'auto_raised'
          : 'ok';
  return {
    choice,
    requestedSpreadCount: requested,
    spreadCount,
    densityMin,
    densityMax,
    minPhotosPerSpread: minPhotos,
    maxPhotosPerSpread: maxPhotos,
    capacity,
    placedPhotoCount: placed,
    overflowPhotoCount: overflow,
    status,
  };
}

/** The spread plan of a photo count and a spread choice (`customCount` for "custom"). */
export function spreadPlan(
  photoCount: number,
  choice: SpreadChoice,
  customCount: number | null,
  rule: PlanRule,
  reserved = 0,
  photoCap = MAX_AUTO_PHOTOS_PER_SPREAD,
): SpreadPlan {
  const p = Math.max(0, Math.round(photoCount));
  const limit = autoFillLimit(p, reserved);
  const auto = clampPlanCount(rule, autoSpreadCount(p, reserved));
  const requested =
    choice === 'economy'
      ? clampPlanCount(rule, ECONOMY_SPREAD_COUNT)
      : choice === 'standard'
        ? clampPlanCount(rule, STANDARD_SPREAD_COUNT)
        : choice === 'custom'
          ? clampPlanCount(rule, customCount ?? rule.min)
          : null;
  let count: number;
  if (requested === null) count = auto;
  else if (requested <= limit) count = requested;
  else count = choice === 'custom' ? Math.max(limit, rule.min) : ECONOMY_SPREAD_COUNT;
  count = clampPlanCount(rule, count);
  return finishPlan(p, choice, requested, count, reserved, photoCap, false);
}

/** The spread plan of a fixed number of photos per spread. */
export function fixedPlan(
  photoCount: number,
  perSpread: number,
  rule: PlanRule,
  reserved = 0,
  requested: number | null = null,
): SpreadPlan {
  const p = Math.max(0, Math.round(photoCount));
  const cap = Math.min(MAX_AUTO_PHOTOS_PER_SPREAD, Math.max(1, Math.round(perSpread)));
  const wanted = requested !== null ? clampPlanCount(rule, requested) : null;
  const count = wanted ?? clampPlanCount(rule, p >= MANY_PHOTOS ? STANDARD_SPREAD_COUNT : ECONOMY_SPREAD_COUNT);
  return finishPlan(p, 'custom', wanted, count, reserved, cap, true);
}

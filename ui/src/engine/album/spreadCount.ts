// The spread-count rule (fewest and most spreads, the lab's page step) and the three spread
// operations that respect it: add at the end, remove the empty last spread, delete one.
import { spreadLockState } from './locks';
import { renumberPages } from './pages';
import type { Result } from './result';
import { fail, ok } from './result';
import { makeSpread } from './settings';
import type { Album } from './types';
import { isFiniteNumber } from './types';

export interface SpreadCountRule {
  min: number;
  max: number;
  recommendedMin: number;
  recommendedMax: number;
  narrowedByLab: boolean;
  pageStep?: number;
  pageAnchor?: number;
}

export interface LabPageRule {
  min: number;
  max: number;
  step?: number;
}

export const DEFAULT_SPREAD_RULE: SpreadCountRule = { min: 1, max: 40, recommendedMin: 10, recommendedMax: 25, narrowedByLab: false };

const whole = (v: unknown) => (isFiniteNumber(v) ? Math.round(v) : 0);

export function isBindableSpreadCount(rule: SpreadCountRule, n: number): boolean {
  if (rule.pageStep === undefined) return true;
  return (((2 * n - (rule.pageAnchor ?? 0)) % rule.pageStep) + rule.pageStep) % rule.pageStep === 0;
}

export function spreadCountRule(pageRule: LabPageRule | null | undefined): SpreadCountRule {
  if (!pageRule) return DEFAULT_SPREAD_RULE;
  const pMin = whole(pageRule.min);
  const pMax = whole(pageRule.max);
  const low = Math.ceil(Math.max(0, pMin) / 2);
  const high = Math.floor(Math.max(0, pMax) / 2);
  let min = Math.max(1, low);
  let max = Math.max(min, Math.min(40, high));
  const step = Math.max(1, pageRule.step !== undefined ? whole(pageRule.step) : 2);
  const anchor = Math.max(0, pMin);
  const stepped: SpreadCountRule = {
    min,
    max,
    recommendedMin: 0,
    recommendedMax: 0,
    narrowedByLab: false,
    pageStep: step,
    pageAnchor: anchor,
  };
  let rule: SpreadCountRule;
  if (step === 2 && anchor % 2 === 0) {
    rule = { min, max, recommendedMin: 0, recommendedMax: 0, narrowedByLab: false };
  } else {
    let first = min;
    while (first <= max && !isBindableSpreadCount(stepped, first)) first++;
    let last = max;
    while (last >= min && !isBindableSpreadCount(stepped, last)) last--;
    if (first <= last) {
      min = first;
      max = last;
      rule = { ...stepped, min, max };
    } else {
      rule = { min, max, recommendedMin: 0, recommendedMax: 0, narrowedByLab: false };
    }
  }
  let recommendedMin = Math.min(Math.max(10, rule.min), rule.max);
  while (!isBindableSpreadCount(rule, recommendedMin) && recommendedMin < rule.max) recommendedMin++;
  let recommendedMax = Math.max(Math.min(25, rule.max), recommendedMin);
  while (!isBindableSpreadCount(rule, recommendedMax) && recommendedMax > recommendedMin) recommendedMax--;
  return { ...rule, recommendedMin, recommendedMax, narrowedByLab: rule.min > 1 || rule.max < 40 };
}

export function nearestBindableCounts(rule: SpreadCountRule, n: number): { lower?: number; upper?: number } {
  const result: { lower?: number; upper?: number } = {};
  for (let c = Math.min(n - 1, rule.max); c >= rule.min; c--) {
    if (isBindableSpreadCount(rule, c)) {
      result.lower = c;
      break;
    }
  }
  for (let c = Math.max(n + 1, rule.min); c <= rule.max; c++) {
    if (isBindableSpreadCount(rule, c)) {
      result.upper = c;
      break;
    }
  }
  return result;
}

export function nearestBindableSpreadCount(rule: SpreadCountRule, n: number): number {
  if (isBindableSpreadCount(rule, n)) return n;
  for (let d = 1; d <= rule.max - rule.min; d++) {
    if (n + d <= rule.max && isBindableSpreadCount(rule, n + d)) return n + d;
    if (n - d >= rule.min && isBindableSpreadCount(rule, n - d)) return n - d;
  }
  return n;
}

export function clampSpreadCount(rule: SpreadCountRule, value: number): number {
  if (!isFiniteNumber(value)) return rule.min;
  return nearestBindableSpreadCount(rule, Math.min(rule.max, Math.max(rule.min, Math.round(value))));
}

export type SpreadRefusal =
  'spread_limit_reached' | 'spread_minimum_reached' | 'spread_locked' | 'last_spread_not_empty' | 'spread_missing';

export interface SpreadChange {
  album: Album;
  activeIndex: number;
}

function freshSpreadId(album: Album, i: number): string {
  const base = `spread_${i + 1}`;
  const taken = new Set(album.spreads.map((s) => s.id));
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) if (!taken.has(`${base}_r${n}`)) return `${base}_r${n}`;
}

export function addSpread(album: Album, rule: SpreadCountRule): Result<SpreadChange, SpreadRefusal> {
  if (album.spreads.length >= rule.max) return fail('spread_limit_reached');
  const i = album.spreads.length;
  const spread = makeSpread(album.settings, i, freshSpreadId(album, i), true);
  return ok({ album: renumberPages(album, [...album.spreads, spread], 2 * (i + 1)), activeIndex: i });
}

export function removeEmptyLastSpread(album: Album, rule: SpreadCountRule): Result<SpreadChange, SpreadRefusal> {
  const count = album.spreads.length;
  if (count <= rule.min) return fail('spread_minimum_reached');
  const last = album.spreads[count - 1];
  if (spreadLockState(last) !== null) return fail('spread_locked');
  if (last.elements.length > 0) return fail('last_spread_not_empty');
  const remaining = album.spreads.slice(0, -1);
  return ok({ album: renumberPages(album, remaining, 2 * remaining.length), activeIndex: Math.max(0, remaining.length - 1) });
}

export function deleteSpread(album: Album, index: number, rule: SpreadCountRule): Result<SpreadChange, SpreadRefusal> {
  const spread = album.spreads[index];
  if (!Number.isInteger(index) || !spread) return fail('spread_missing');
  if (album.spreads.length <= rule.min) return fail('spread_minimum_reached');
  if (spreadLockState(spread) !== null) return fail('spread_locked');
  const remaining = album.spreads.filter((_, i) => i !== index);
  const pageCount = album.settings.pageCount - (spread.rightPage ? 2 : 1);
  return ok({ album: renumberPages(album, remaining, Math.max(0, pageCount)), activeIndex: Math.min(index, remaining.length - 1) });
}

/** The notice key and parameters for a refused add or remove. */
export function spreadRefusalNotice(code: SpreadRefusal, rule: SpreadCountRule): { key: string; params: Record<string, number> } {
  switch (code) {
    case 'spread_limit_reached':
      return { key: 'spread.notice.max', params: { max: rule.max } };
    case 'spread_minimum_reached':
      return { key: 'spread.notice.min', params: { min: rule.min, count: rule.min } };
    case 'spread_locked':
      return { key: 'spread.notice.locked', params: {} };
    case 'last_spread_not_empty':
      return { key: 'spread.notice.notEmpty', params: {} };
    default:
      return { key: 'spread.notice.failed', params: {} };
  }
}

/** The page-step notice for a new spread count, or null when the count binds. */
export function pageStepNotice(rule: SpreadCountRule, n: number): { key: string; params: Record<string, number> } | null {
  if (isBindableSpreadCount(rule, n) || rule.pageStep === undefined) return null;
  const { lower, upper } = nearestBindableCounts(rule, n);
  const base = { step: rule.pageStep, pages: 2 * n };
  if (lower !== undefined && upper !== undefined) return { key: 'spread.notice.step', params: { ...base, lower, upper } };
  return { key: 'spread.notice.stepOne', params: { ...base, nearest: lower ?? upper ?? rule.min } };
}

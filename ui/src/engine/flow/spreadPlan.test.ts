import { describe, expect, it } from 'vitest';
import { autoFillLimit, autoSpreadCount, fixedPlan, photoRange, spreadPlan, spreadsFillable } from './index';

const rule = { min: 1, max: 40 };

describe('spread plan', () => {
  it.each([
    [6, 2, 6, 14, 34],
    [2, 4, 4, 8, 8],
    [3, 4, 4, 0, 0],
    [0, 2, 6, 0, 0],
    [40, 2, 6, 93, 227],
  ])('photoRange(%d, %d, %d) is %d..%d', (n, lo, hi, min, max) => {
    expect(photoRange(n, lo, hi)).toEqual({ min, max });
  });

  it('plans 15 photos without a choice as 5 spreads of 3 to 4, though 6 could be filled', () => {
    expect(spreadsFillable(15, 2)).toBe(6);
    expect(autoFillLimit(15, 0)).toBe(6);
    expect(autoSpreadCount(15, 0)).toBe(5);
    const plan = spreadPlan(15, 'auto', null, rule);
    expect(plan).toMatchObject({
      spreadCount: 5,
      capacity: 29,
      densityMin: 3,
      densityMax: 4,
      placedPhotoCount: 15,
      overflowPhotoCount: 0,
      status: 'ok',
    });
  });

  it.each([
    ['standard', null, 12, 5, 'photos_scarce'],
    ['economy', null, 12, 5, 'ok'],
    ['custom', 30, 25, 11, 'photos_scarce'],
    ['custom', 8, 60, 8, 'overflow'],
    ['auto', null, 400, 10, 'overflow'],
  ] as const)('"%s" %s for %d photos plans %d spreads (%s)', (choice, custom, photos, spreads, status) => {
    const plan = spreadPlan(photos, choice, custom, rule);
    expect(plan.spreadCount).toBe(spreads);
    expect(plan.status).toBe(status);
    expect(plan.placedPhotoCount + plan.overflowPhotoCount).toBe(photos);
    expect(plan.placedPhotoCount).toBeLessThanOrEqual(plan.capacity);
  });

  it('holds 400 photos in 40 spreads up to the capacity, with bounds that can place them', () => {
    const plan = spreadPlan(400, 'custom', 40, rule);
    expect(plan).toMatchObject({ spreadCount: 40, capacity: 227, placedPhotoCount: 227, overflowPhotoCount: 173, status: 'overflow' });
    expect(plan.maxPhotosPerSpread * 40).toBeGreaterThanOrEqual(227);
    expect(plan.minPhotosPerSpread * 40).toBeLessThanOrEqual(227);
  });

  it('keeps locked spreads out of the capacity and a lab rule on the spread count', () => {
    expect(spreadPlan(100, 'custom', 20, rule, 5).capacity).toBe(photoRange(15, 2, 6).max);
    // A lab that binds only even page steps of 4 from 20 pages: 10, 12, 14 … spreads.
    const lab = { min: 10, max: 40, pageStep: 4, pageAnchor: 20 };
    expect(spreadPlan(100, 'custom', 11, lab).spreadCount).toBe(12);
  });

  it('plans a fixed density at its count on every spread', () => {
    expect(fixedPlan(30, 3, rule)).toMatchObject({
      spreadCount: 10,
      capacity: 30,
      minPhotosPerSpread: 1,
      maxPhotosPerSpread: 3,
      status: 'ok',
    });
    expect(fixedPlan(12, 2, rule, 0, 8)).toMatchObject({ spreadCount: 8, capacity: 16, placedPhotoCount: 12, status: 'ok' });
    expect(fixedPlan(40, 2, rule, 0, 8)).toMatchObject({ capacity: 16, overflowPhotoCount: 24, status: 'overflow' });
  });
});

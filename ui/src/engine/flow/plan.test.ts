import { describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings } from '../album';
import { DEFAULT_AUTO_FLOW_SETTINGS, planAutoFlow, type FlowPhoto } from './index';

const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 });
const rule = { min: 1, max: 40 };

describe('auto-flow planning', () => {
  it('brings a kept photo that lost to a near-duplicate back in, the weakest photo of its moment leaving', () => {
    const photos: FlowPhoto[] = Array.from({ length: 8 }, (_, i) => ({
      id: `p${i}`,
      capturedAt: null,
      aspectRatio: 1.5,
      rating: i === 1 ? 1 : i === 5 ? 2 : 3,
      // One moment: a shared direction keeps neighbours 0.2 apart; p1 repeats p0.
      featurePrint: [2, ...Array.from({ length: 8 }, (_, k) => (k === (i === 1 ? 0 : i) ? 1 : 0))],
    }));
    const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, photoCountMode: 'topN' as const, topPhotoCount: 6 };
    const without = planAutoFlow({ album, photos, settings, spreadRule: rule });
    expect(without.photos.map((p) => p.id)).not.toContain('p1');
    const plan = planAutoFlow({ album, photos, settings, spreadRule: rule, keptPhotoIds: ['p1'] });
    expect(plan.photos.map((p) => p.id)).toContain('p1');
    expect(plan.photos.length).toBe(without.photos.length);
    expect(plan.unusedPhotoIds).toContain('p5');
    expect(plan.partition.spreads.flatMap((s) => s.photoIds).sort()).toEqual(plan.photos.map((p) => p.id).sort());
  });

  it('keeps fixed mode at its count and all photos in "all" mode', () => {
    const photos: FlowPhoto[] = Array.from({ length: 10 }, (_, i) => ({ id: `p${i}`, capturedAt: null, aspectRatio: 1.5 }));
    const plan = planAutoFlow({ album, photos, settings: { ...DEFAULT_AUTO_FLOW_SETTINGS, spreadMode: 'fixed', fixedPhotosPerSpread: 3 }, spreadRule: rule });
    expect(plan.partition.spreads.map((s) => s.photoIds.length)).toEqual([3, 3, 3, 1]);
    expect(plan.unusedPhotoIds).toEqual([]);
  });
});

// A whole album flowed from a synthetic shoot of 100, 400 and 1,000 photos, as the store runs it
// (planning, then the spread layout in the page): the photographer asks for a tenth as many
// spreads as there are photos, so 400 photos go into 40 spreads (as many as they can fill).
// Prints the time, the spreads built, the candidates the layout engine scored, and the ratio of
// the 1,000- to the 400-photo time.
// Target: 400 photos under 2 s on one core; the ratio no more than 2.5 (linear growth).
// Run: cd ui && npx vitest bench --run bench/autoFlow.bench.ts
import { afterAll, bench, describe } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type SpreadCountRule } from '../src/engine/album';
import { DEFAULT_AUTO_FLOW_SETTINGS, planAutoFlow, runAutoFlow } from '../src/engine/flow';
import { syntheticShoot } from '../src/engine/flow/testPhotos';

const SIZES = [100, 400, 1000];

async function flow(n: number) {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 });
  const photos = syntheticShoot(n);
  const rule: SpreadCountRule = { min: 1, max: n / 10, recommendedMin: 1, recommendedMax: n / 10, narrowedByLab: false };
  const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, regionalDensity: {}, targetSpreadCount: n / 10 };
  const started = performance.now();
  const plan = planAutoFlow({ album, photos, settings, spreadRule: rule });
  const planned = performance.now();
  const result = await runAutoFlow({
    partition: plan.partition,
    album,
    photos: plan.photos,
    seed: settings.seed,
    useSmartCrop: true,
    spreadRule: rule,
    targetSpreadCount: plan.spreadPlan?.spreadCount,
    minPhotosPerSpread: plan.input?.constraints.minPhotosPerSpread,
    maxPhotosPerSpread: plan.input?.constraints.maxPhotosPerSpread,
    unusedPhotoIds: plan.unusedPhotoIds,
    segments: plan.segments,
    signatureDiversity: true,
    dominantFrame: true,
  });
  const done = performance.now();
  return { n, planMs: planned - started, totalMs: done - started, spreads: result.album.spreads.length, scored: result.candidatesScored, unused: result.unusedPhotoIds.length };
}

describe('auto-flow of a synthetic shoot', () => {
  for (const n of SIZES) bench(`${n} photos`, async () => void (await flow(n)), { iterations: 2, warmupIterations: 1 });
});

afterAll(async () => {
  await flow(100);
  // Each size's figures from the median of five runs, so one slow run does not tilt the ratio.
  const figures = [];
  for (const n of SIZES) {
    const runs = [];
    for (let k = 0; k < 5; k++) runs.push(await flow(n));
    figures.push(runs.sort((a, b) => a.totalMs - b.totalMs)[2]);
  }
  for (const f of figures) {
    console.log(
      `${String(f.n).padStart(4)} photos: ${f.totalMs.toFixed(0)} ms (plan ${f.planMs.toFixed(0)} ms), ${f.spreads} spreads, ${f.scored} candidates scored, ${f.unused} photos left out`,
    );
  }
  const [, mid, big] = figures;
  console.log(`400 photos: ${mid.totalMs.toFixed(0)} ms (target < 2000 ms); ratio 1000/400: ${(big.totalMs / mid.totalMs).toFixed(2)} (linear: 2.5)`);
});

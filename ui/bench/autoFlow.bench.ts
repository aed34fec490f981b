// A whole album flowed from a synthetic shoot of 100, 400 and 1,000 photos, as the store runs it
// (planning, then the spread layout in the page): the photographer asks for a tenth as many
// spreads as there are photos, so 400 photos go into 40 spreads (as many as they can fill).
// Prints the time (planning and layout apart), the spreads built, the candidates the layout
// engine scored, and the ratio of the 1,000- to the 400-photo time; then the same for 400 and
// 1,000 photos into the 40 spreads the standard rule allows at most; and the planning alone (as
// the dialog runs it on every change) of 2,000 photos with 768-number feature prints in chapters;
// and the planning alone of 400 and 2,000 photos into a tenth as many spreads, with its ratio.
// Target: 400 photos under 2 s on one core; the ratio no more than 2.5 (linear growth); the
// 2,000-photo planning under 100 ms; planning 2,000 photos no more than 6 times 400.
// Run: cd ui && npx vitest bench --run bench/autoFlow.bench.ts
import { afterAll, bench, describe } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type SpreadCountRule } from '../src/engine/album';
import { chapterPlanFromGroups, DEFAULT_AUTO_FLOW_SETTINGS, planAutoFlow, runAutoFlowLayout, segmentMoments } from '../src/engine/flow';
import { syntheticShoot } from '../src/engine/flow/testPhotos';

const SIZES = [100, 400, 1000];

async function flow(n: number, spreads = n / 10) {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 });
  const photos = syntheticShoot(n);
  const rule: SpreadCountRule = { min: 1, max: spreads, recommendedMin: 1, recommendedMax: spreads, narrowedByLab: false };
  const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, regionalDensity: {}, targetSpreadCount: spreads };
  const started = performance.now();
  const plan = planAutoFlow({ album, photos, settings, spreadRule: rule });
  const planned = performance.now();
  const result = await runAutoFlowLayout({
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
  return {
    n,
    planMs: planned - started,
    layoutMs: done - planned,
    totalMs: done - started,
    spreads: result.album.spreads.length,
    scored: result.candidatesScored,
    unused: result.unusedPhotoIds.length,
  };
}

describe('auto-flow of a synthetic shoot', () => {
  for (const n of SIZES) bench(`${n} photos`, async () => void (await flow(n)), { iterations: 2, warmupIterations: 1 });
});

type Figures = Awaited<ReturnType<typeof flow>>;

/** The median of seven runs by total time (one slow run, a collection say, does not tilt it). */
async function median(n: number, spreads?: number): Promise<Figures> {
  const runs: Figures[] = [];
  for (let k = 0; k < 7; k++) runs.push(await flow(n, spreads));
  return runs.sort((a, b) => a.totalMs - b.totalMs)[3];
}

const line = (f: Figures) =>
  `${String(f.n).padStart(4)} photos: ${f.totalMs.toFixed(0)} ms (plan ${f.planMs.toFixed(0)} ms, layout ${f.layoutMs.toFixed(0)} ms), ${f.spreads} spreads, ${f.scored} candidates scored, ${f.unused} photos left out`;
const ratio = (a: number, b: number) => (a / b).toFixed(2);

afterAll(async () => {
  await flow(100);
  await flow(1000);
  const figures: Figures[] = [];
  for (const n of SIZES) figures.push(await median(n));
  for (const f of figures) console.log(line(f));
  const [, mid, big] = figures;
  console.log(
    `400 photos: ${mid.totalMs.toFixed(0)} ms (target < 2000 ms); ratio 1000/400: ${ratio(big.totalMs, mid.totalMs)} (plan ${ratio(big.planMs, mid.planMs)}, layout ${ratio(big.layoutMs, mid.layoutMs)}; linear: 2.5)`,
  );
  const capped = [await median(400, 40), await median(1000, 40)];
  for (const f of capped) console.log(`into 40 spreads: ${line(f)}`);
  console.log(`into 40 spreads, ratio 1000/400: ${ratio(capped[1].totalMs, capped[0].totalMs)} (plan ${ratio(capped[1].planMs, capped[0].planMs)}; linear: 2.5)`);
});

afterAll(() => {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 });
  const photos = syntheticShoot(2000).map((p, i) => ({ ...p, featurePrint: Array.from({ length: 768 }, (_, k) => Math.sin(0.01 * k + 0.3 * i)) }));
  // A chapter every third moment, 40 spreads asked for.
  const chapterPlan = chapterPlanFromGroups(
    segmentMoments(photos, [])
      .filter((_, i) => i % 3 === 0)
      .map((m) => ({ id: m.id, startPhotoId: m.photoIds[0] })),
  );
  const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, regionalDensity: {}, targetSpreadCount: 40 };
  const times: number[] = [];
  let spreads = 0;
  for (let k = 0; k < 7; k++) {
    const started = performance.now();
    const plan = planAutoFlow({ album, photos, chapterPlan, settings, spreadRule: { min: 1, max: 40 } });
    times.push(performance.now() - started);
    spreads = plan.partition.spreads.length;
  }
  const warm = times.slice(2).sort((a, b) => a - b)[2];
  console.log(`planning 2000 photos in ${chapterPlan.length} chapters into ${spreads} spreads: ${warm.toFixed(0)} ms warm (target < 100 ms)`);
});

/** Planning alone into a tenth as many spreads: the best and the median of seven warm runs. */
function planningMs(n: number): { best: number; median: number } {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 });
  const photos = syntheticShoot(n);
  const spreads = n / 10;
  const rule: SpreadCountRule = { min: 1, max: spreads, recommendedMin: 1, recommendedMax: spreads, narrowedByLab: false };
  const settings = { ...DEFAULT_AUTO_FLOW_SETTINGS, regionalDensity: {}, targetSpreadCount: spreads };
  const times: number[] = [];
  for (let k = 0; k < 9; k++) {
    const started = performance.now();
    planAutoFlow({ album, photos, settings, spreadRule: rule });
    times.push(performance.now() - started);
  }
  const warm = times.slice(2).sort((a, b) => a - b);
  return { best: warm[0], median: warm[3] };
}

afterAll(() => {
  const small = planningMs(400);
  const big = planningMs(2000);
  console.log(
    `planning alone, best of 7 warm runs: 400 photos ${small.best.toFixed(1)} ms, 2000 photos ${big.best.toFixed(1)} ms; ratio 2000/400: ${ratio(big.best, small.best)} (target <= 6 for 5x the photos); medians ${small.median.toFixed(1)} and ${big.median.toFixed(1)} ms, ratio ${ratio(big.median, small.median)}`,
  );
});

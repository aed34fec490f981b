// Candidate generation for 1 to 12 photos on the default album, with faces and a salient
// region on every photo (the smart crop runs): candidates per second for each count and the
// time of the slowest count. Target: the full list for 12 photos under 20 ms on one core.
// Run: cd ui && npx vitest bench --run bench/layoutCandidates.bench.ts
import { afterAll, bench, describe } from 'vitest';
import { defaultAlbumSettings } from '../src/engine/album';
import { generateLayoutCandidates, type LayoutPhotoInput } from '../src/engine/layout';

function photos(n: number): LayoutPhotoInput[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `photo_${i}`,
    width: i % 3 === 2 ? 4000 : 6000,
    height: i % 3 === 2 ? 6000 : 4000,
    analysis: {
      faces: [
        { id: `f${i}a`, rect: { x: 0.3 + (i % 4) * 0.05, y: 0.2, width: 0.1, height: 0.15 }, confidence: 0.92 },
        { id: `f${i}b`, rect: { x: 0.5, y: 0.25, width: 0.08, height: 0.12 }, confidence: 0.8 },
      ],
      saliencyRect: { x: 0.25, y: 0.15, width: 0.45, height: 0.5 },
    },
  }));
}

const figures: { n: number; ms: number; candidates: number }[] = [];

function measure(n: number, includeManualTemplates = false): { n: number; ms: number; candidates: number } {
  const request = { photos: photos(n), albumSettings: defaultAlbumSettings, constraints: includeManualTemplates ? { includeManualTemplates } : {} };
  for (let i = 0; i < 20; i++) generateLayoutCandidates(request);
  const runs = 100;
  const started = performance.now();
  let candidates = 0;
  for (let i = 0; i < runs; i++) candidates = generateLayoutCandidates(request).candidates.length;
  return { n, ms: (performance.now() - started) / runs, candidates };
}

describe('layout candidates on the default album', () => {
  for (let n = 1; n <= 12; n++) {
    bench(`${n} photos`, () => {
      generateLayoutCandidates({ photos: photos(n), albumSettings: defaultAlbumSettings });
    });
  }
});

afterAll(() => {
  for (let n = 1; n <= 12; n++) figures.push(measure(n));
  for (const f of figures) {
    console.log(`${String(f.n).padStart(2)} photos: ${f.candidates} candidates in ${f.ms.toFixed(2)} ms, ${Math.round((f.candidates / f.ms) * 1000)} candidates/s`);
  }
  const slowest = figures.reduce((a, b) => (b.ms > a.ms ? b : a));
  console.log(`slowest: ${slowest.n} photos, ${slowest.ms.toFixed(2)} ms; 12 photos: ${figures[11].ms.toFixed(2)} ms (target < 20 ms)`);
  // The extended set (manual templates included) has the most templates for 12 photos.
  const extended = measure(12, true);
  console.log(`12 photos with the extended set: ${extended.candidates} candidates in ${extended.ms.toFixed(2)} ms`);
});

// Synthetic shoots for the flow's tests and benchmark: capture times a few seconds apart with a
// long pause every 37 frames (a new moment), a mix of portrait and landscape frames, ratings,
// faces and feature prints.
import type { FlowPhoto } from './types';

export function syntheticShoot(count: number, seed = 1): FlowPhoto[] {
  let t = Date.UTC(2024, 5, 1, 10, 0, 0);
  let state = seed >>> 0 || 1;
  const next = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
  return Array.from({ length: count }, (_, i) => {
    t += (i % 37 === 0 ? 900 : 4 + Math.floor(next() * 20)) * 1000;
    const portrait = next() < 0.35;
    const moment = Math.floor(i / 37);
    return {
      id: `shot_${String(i).padStart(4, '0')}`,
      capturedAt: new Date(t).toISOString(),
      aspectRatio: portrait ? 2 / 3 : 1.5,
      widthPx: portrait ? 4000 : 6000,
      heightPx: portrait ? 6000 : 4000,
      rating: Math.floor(next() * 6),
      aestheticsScore: next() * 2 - 1,
      // The moment's direction plus a turn of 0.9 rad a frame: neighbours 0.12 apart, no near-duplicates
      // within six frames.
      featurePrint: [Math.cos(moment), Math.sin(moment), 0.7 * Math.cos(0.9 * i), 0.7 * Math.sin(0.9 * i)],
      faceCount: Math.floor(next() * 3),
    };
  });
}

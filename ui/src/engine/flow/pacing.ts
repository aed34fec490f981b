// The pacing presets: the cost of a spread's size class after the previous spread's class.
import type { PacingPreset } from './types';

/** Rows: the previous spread's class; columns: this spread's class (0: up to 2 photos, 1: 3 to 5, 2: 6 and more). */
export const PACING_COSTS: Record<PacingPreset, number[][]> = {
  airy: [
    [1.5, 0.5, 4],
    [0, 2, 5],
    [0, 3, 8],
  ],
  balanced: [
    [3, 0, 1],
    [0, 1.5, 1],
    [0, 0.5, 5],
  ],
  story: [
    [5, 1.5, 0],
    [0.5, 2, 0],
    [0, 0.5, 1.5],
  ],
};

export const sizeClass = (n: number) => (n <= 2 ? 0 : n <= 5 ? 1 : 2);

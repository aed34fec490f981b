// The suggested cover design: which library photo goes on the front, and whether the title
// reads better dark or light over the photo's palette.

export interface CoverCandidate {
  id: string;
  flag?: string | null;
  rating?: number | null;
  widthPx: number;
  heightPx: number;
  aesthetics?: number | null;
}

export interface PaletteEntry {
  /** OKLab lightness, a and b. */
  l: number;
  a: number;
  b: number;
  weight: number;
}

const keyOf = (c: CoverCandidate): number[] => [
  c.flag === 'pick' ? 1 : 0,
  typeof c.rating === 'number' && Number.isFinite(c.rating) ? c.rating : 0,
  c.heightPx > 0 && c.widthPx / c.heightPx >= 1 ? 1 : 0,
  typeof c.aesthetics === 'number' && Number.isFinite(c.aesthetics) ? c.aesthetics : -1,
];

const greater = (a: number[], b: number[]) => {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] > b[i];
  return false;
};

/** The photo for the front: rejects skipped; picked, rating, landscape, aesthetics; the first of equals wins. */
export function chooseCoverPhoto<C extends CoverCandidate>(candidates: readonly C[]): C | null {
  let best: C | null = null;
  let bestKey: number[] = [];
  for (const c of candidates) {
    if (c.flag === 'reject') continue;
    const key = keyOf(c);
    if (!best || greater(key, bestKey)) {
      best = c;
      bestKey = key;
    }
  }
  return best;
}

const toGamma = (v: number) => (v <= 0.0031308 ? 12.92 * v : 1.055 * Math.pow(v, 1 / 2.4) - 0.055);
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** An OKLab colour as gamma-encoded sRGB channels 0..255. */
export function oklabToSrgb255(L: number, a: number, b: number): [number, number, number] {
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  const g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  const bl = -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s;
  return [r, g, bl].map((v) => clamp01(toGamma(clamp01(v))) * 255) as [number, number, number];
}

/** Dark type over a light palette (weighted luminance at least 128), white otherwise. */
export function coverTitleColour(palette: readonly PaletteEntry[] | null | undefined): string {
  let sum = 0;
  let weights = 0;
  for (const e of palette ?? []) {
    if (!Number.isFinite(e.l) || !(e.weight > 0)) continue;
    const [r, g, b] = oklabToSrgb255(e.l, Number.isFinite(e.a) ? e.a : 0, Number.isFinite(e.b) ? e.b : 0);
    sum += (0.2126 * r + 0.7152 * g + 0.0722 * b) * e.weight;
    weights += e.weight;
  }
  const average = weights > 0 ? sum / weights : 0;
  return average >= 128 ? '#1A1A1A' : '#FFFFFF';
}

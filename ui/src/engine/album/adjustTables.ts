// The tone tables of Quick Adjust values, the same curve the renderer applies: exposure and
// white balance in linear light with a soft shoulder that takes the brightest value exactly
// to white, contrast as a rational S-curve about mid-grey 118. Three 256-entry tables.
import type { ImageAdjust } from './style';

export interface AdjustTables {
  red: Uint8Array;
  green: Uint8Array;
  blue: Uint8Array;
}

const decode = (v: number) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
const encode = (v: number) => (v <= 0.0031308 ? 12.92 * v : 1.055 * v ** (1 / 2.4) - 0.055);

function shoulder(v: number, gain: number): number {
  if (gain <= 1 || v <= 0.4) return v;
  const h = gain - 0.4;
  const l = (0.15 * h) / (h + 0.15);
  const b = (0.6 - l) / (h - l);
  const a = (1 - b) * 0.15;
  const u = v - 0.4;
  return b * u + 0.4 + (a * u) / (u + 0.15);
}

const PIVOT = 118 / 255;

function contrastCurve(v: number, k: number): number {
  if (v >= PIVOT) {
    const d = (v - PIVOT) / (1 - PIVOT);
    return PIVOT + ((1 - PIVOT) * (1 + k) * d) / (k * d + 1);
  }
  const d = (PIVOT - v) / PIVOT;
  return PIVOT - (PIVOT * (1 + k) * d) / (k * d + 1);
}

function table(exposureGain: number, exposure: boolean, k: number, contrast: boolean, gain: number, balance: boolean): Uint8Array {
  const out = new Uint8Array(256);
  for (let j = 0; j < 256; j += 1) {
    let v = j / 255;
    if (exposure) v = encode(shoulder(decode(v) * exposureGain, exposureGain));
    if (contrast) v = contrastCurve(v, k);
    if (balance) v = encode(shoulder(decode(v) * gain, gain));
    out[j] = Math.min(255, Math.max(0, Math.floor(v * 255 + 0.5)));
  }
  return out;
}

const clamp100 = (v: number | undefined) => Math.min(100, Math.max(-100, Number.isFinite(v) ? (v as number) : 0));

export function adjustTables(adjust: ImageAdjust): AdjustTables {
  const exposure = clamp100(adjust.exposure);
  const contrast = clamp100(adjust.contrast);
  const temperature = clamp100(adjust.temperature);
  const tint = clamp100(adjust.tint);
  const e = 2 ** (exposure / 100);
  const k = contrast * 0.003;
  const make = (gain: number, active: boolean) => table(e, exposure !== 0, k, contrast !== 0, gain, active);
  return {
    red: make(1 + temperature / 1000, temperature !== 0),
    green: make(1 - tint / 1000, tint !== 0),
    blue: make(1 - temperature / 1000, temperature !== 0),
  };
}

export interface Histogram {
  red: Uint32Array;
  green: Uint32Array;
  blue: Uint32Array;
  luma: Uint32Array;
  pixels: number;
  shadowShare: number;
  highlightShare: number;
}

/** The four histograms of interleaved RGB pixels through the tables, with the clipped shares. */
export function histogramOf(rgb: Uint8Array, tables: AdjustTables): Histogram {
  const red = new Uint32Array(256);
  const green = new Uint32Array(256);
  const blue = new Uint32Array(256);
  const luma = new Uint32Array(256);
  const pixels = Math.floor(rgb.length / 3);
  for (let i = 0; i < pixels; i += 1) {
    const r = tables.red[rgb[i * 3]];
    const g = tables.green[rgb[i * 3 + 1]];
    const b = tables.blue[rgb[i * 3 + 2]];
    red[r] += 1;
    green[g] += 1;
    blue[b] += 1;
    luma[Math.min(255, Math.round(0.2126 * r + 0.7152 * g + 0.0722 * b))] += 1;
  }
  const share = (bin: number) => (pixels > 0 ? Math.max(red[bin], green[bin], blue[bin], luma[bin]) / pixels : 0);
  return { red, green, blue, luma, pixels, shadowShare: share(0), highlightShare: share(255) };
}

/** The share above which a histogram end shows as clipped. */
export const CLIPPED_SHARE = 0.005;

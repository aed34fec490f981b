// Photo signals the flow reads: capture times, feature prints and their cosine distance,
// palette distance and the utility score of a photograph.
import type { FlowPhoto, PaletteColour } from './types';
import { round6 } from './types';

const EXIF_TIME = /^(\d{4}):(\d{2}):(\d{2})[ T](\d{2}):(\d{2}):(\d{2})/;

/** Milliseconds since the epoch of a capture time (EXIF form read as UTC), or null. */
export function captureTimeMs(text: string | null | undefined): number | null {
  if (typeof text !== 'string' || text.trim() === '') return null;
  const m = EXIF_TIME.exec(text.trim());
  if (m) {
    const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
    const t = Date.UTC(y, mo - 1, d, h, mi, s);
    const back = new Date(t);
    const real = back.getUTCFullYear() === y && back.getUTCMonth() === mo - 1 && back.getUTCDate() === d && h < 24 && mi < 60 && s < 60;
    return real ? t : null;
  }
  const t = Date.parse(text);
  return Number.isFinite(t) ? t : null;
}

/** The feature print as numbers (raw bytes read as little-endian floats), or null when unusable. */
export function featureVector(print: FlowPhoto['featurePrint']): number[] | null {
  if (!print) return null;
  let values: number[];
  if (print instanceof Uint8Array) {
    if (print.length % 4 === 0) {
      const view = new DataView(print.buffer, print.byteOffset, print.byteLength);
      values = Array.from({ length: print.length / 4 }, (_, i) => view.getFloat32(4 * i, true));
    } else values = Array.from(print);
  } else values = Array.from(print);
  if (values.length === 0 || values.some((v) => !Number.isFinite(v))) return null;
  return values;
}

/** 1 − cosine similarity, 6 decimals; null when the vectors cannot be compared. */
export function cosineDistance(a: readonly number[] | null, b: readonly number[] | null): number | null {
  if (!a || !b || a.length !== b.length || a.length === 0) return null;
  let dot = 0;
  let na = 0;
  let nb = 0;
  for (let i = 0; i < a.length; i++) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  if (na === 0 || nb === 0) return null;
  return round6(1 - dot / Math.sqrt(na * nb));
}

/**
 * Earth mover's distance of two palettes (weights normalised, Lab ground distance) by
 * successive shortest augmenting paths, at most 64; null when a palette is missing or empty.
 */
export function paletteDistance(
  p: readonly PaletteColour[] | null | undefined,
  q: readonly PaletteColour[] | null | undefined,
): number | null {
  const norm = (list: readonly PaletteColour[] | null | undefined) => {
    const items = (list ?? []).filter((c) => Number.isFinite(c.weight) && c.weight > 0);
    const total = items.reduce((s, c) => s + c.weight, 0);
    return total > 0 ? items.map((c) => ({ ...c, weight: c.weight / total })) : null;
  };
  const a = norm(p);
  const b = norm(q);
  if (!a || !b) return null;
  const cost = a.map((x) => b.map((y) => Math.hypot(x.l - y.l, x.a - y.a, x.b - y.b)));
  const supply = a.map((x) => x.weight);
  const demand = b.map((y) => y.weight);
  const flow = a.map(() => b.map(() => 0));
  let total = 0;
  const n = a.length;
  const m = b.length;
  for (let round = 0; round < 64; round++) {
    // Bellman-Ford over the residual graph: source → i (supply) → j (cost) → sink (demand).
    const nodes = n + m;
    const dist = new Array<number>(nodes).fill(Infinity);
    const prev = new Array<number>(nodes).fill(-1);
    for (let i = 0; i < n; i++) if (supply[i] > 1e-12) dist[i] = 0;
    for (let pass = 0; pass < nodes; pass++) {
      let changed = false;
      for (let i = 0; i < n; i++)
        for (let j = 0; j < m; j++) {
          if (dist[i] + cost[i][j] < dist[n + j] - 1e-12) {
            dist[n + j] = dist[i] + cost[i][j];
            prev[n + j] = i;
            changed = true;
          }
          if (flow[i][j] > 1e-12 && dist[n + j] - cost[i][j] < dist[i] - 1e-12) {
            dist[i] = dist[n + j] - cost[i][j];
            prev[i] = n + j;
            changed = true;
          }
        }
      if (!changed) break;
    }
    let end = -1;
    for (let j = 0; j < m; j++) if (demand[j] > 1e-12 && dist[n + j] < Infinity && (end < 0 || dist[n + j] < dist[n + end])) end = j;
    if (end < 0) break;
    const path: number[] = [];
    for (let v = n + end; v !== -1 && path.length <= nodes; v = prev[v]) path.push(v);
    const start = path[path.length - 1];
    let amount = Math.min(supply[start], demand[end]);
    for (let k = path.length - 1; k > 0; k--) {
      const from = path[k];
      const to = path[k - 1];
      if (from >= n) amount = Math.min(amount, flow[to][from - n]);
    }
    for (let k = path.length - 1; k > 0; k--) {
      const from = path[k];
      const to = path[k - 1];
      if (from < n) flow[from][to - n] += amount;
      else flow[to][from - n] -= amount;
    }
    supply[start] -= amount;
    demand[end] -= amount;
    total += amount * dist[n + end];
    if (supply.every((s) => s <= 1e-12)) break;
  }
  return round6(total);
}

/** The utility of a photograph: rating, aesthetics and faces, less for utility shots. */
export function photoUtility(photo: FlowPhoto): number {
  const rating = Math.max(0, photo.rating ?? 0);
  const aesthetics = Math.max(-1, Math.min(1, photo.aestheticsScore ?? 0));
  const faces = Math.min(2, Math.max(0, photo.faceCount ?? 0));
  return Math.round(1000 * rating + 100 * aesthetics + 15 * faces - (photo.isUtility ? 400 : 0));
}

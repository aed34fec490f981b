// Ranking source photographs, dropping visual near-duplicates (the better of a pair stays) and
// selecting up to a limit with the places shared fairly among segments, every chapter getting
// at least one photograph.
import { inConflict, nearDuplicatePartners, nextPick, orderNumbers } from './selection';
import { cosineDistance, featureVector, photoUtility } from './signals';
import type { FlowPhoto, FlowSegment } from './types';

export interface SelectionOptions {
  limit: number | null;
  segments: readonly FlowSegment[];
  nearDuplicateDistance?: number;
  nearDuplicateWindow?: number;
  protectedIds?: readonly string[];
  maxPhotosPerSpread?: number;
}

export interface Elimination {
  eliminatedId: string;
  keptId: string;
  distance: number;
}

export interface SelectionResult {
  selected: FlowPhoto[];
  unselected: FlowPhoto[];
  scores: Record<string, number>;
  breakdown?: {
    total: number;
    visuallyEliminated: number;
    afterVisualElimination: number;
    maxEliminationDistance: number;
    eliminationsAboveThreshold: number;
  };
  eliminatedIds: string[];
  eliminations: Elimination[];
  limitDroppedIds: string[];
}

/** Indexes of the photographs by score: higher first, then earlier source position. */
export function scoreOrder(photos: readonly FlowPhoto[]): number[] {
  const scores = photos.map(photoUtility);
  return photos.map((_, i) => i).sort((a, b) => scores[b] - scores[a] || a - b);
}

export function eliminateNearDuplicates(
  photos: readonly FlowPhoto[],
  threshold = 0.05,
  windowSize = 32,
  protectedIds: ReadonlySet<string> = new Set(),
) {
  const eliminations: Elimination[] = [];
  const window = Math.max(1, Math.round(windowSize));
  if (photos.length >= 2 && threshold > 0) {
    const refs: { index: number; print: number[] }[] = [];
    for (const i of scoreOrder(photos)) {
      const print = featureVector(photos[i].featurePrint);
      if (!print) continue;
      let best: { index: number; distance: number } | null = null;
      for (const ref of refs) {
        if (Math.abs(ref.index - i) > window) continue;
        const d = cosineDistance(print, ref.print);
        if (d !== null && d < threshold && (!best || d < best.distance)) best = { index: ref.index, distance: d };
      }
      if (best) eliminations.push({ eliminatedId: photos[i].id, keptId: photos[best.index].id, distance: best.distance });
      else refs.push({ index: i, print });
    }
  }
  const dropped = eliminations.filter((e) => !protectedIds.has(e.eliminatedId));
  return { eliminations: dropped, threshold };
}

export function rankAndSelectPhotos(photos: readonly FlowPhoto[], options: SelectionOptions): SelectionResult {
  const scores = Object.fromEntries(photos.map((p) => [p.id, photoUtility(p)]));
  const none = { eliminatedIds: [], eliminations: [], limitDroppedIds: [] };
  if (options.limit === null || photos.length === 0) return { selected: [...photos], unselected: [], scores, ...none };
  const threshold = options.nearDuplicateDistance ?? 0.05;
  const protectedIds = new Set(options.protectedIds ?? []);
  const { eliminations } = eliminateNearDuplicates(photos, threshold, options.nearDuplicateWindow ?? 32, protectedIds);
  const eliminatedIds = eliminations.map((e) => e.eliminatedId);
  const gone = new Set(eliminatedIds);
  const candidates = photos.filter((p) => !gone.has(p.id));
  const breakdown = {
    total: photos.length,
    visuallyEliminated: eliminations.length,
    afterVisualElimination: candidates.length,
    maxEliminationDistance: eliminations.reduce((m, e) => Math.max(m, e.distance), 0),
    eliminationsAboveThreshold: eliminations.filter((e) => e.distance >= threshold).length,
  };
  if (candidates.length === 0) {
    return {
      selected: [],
      unselected: [...photos],
      scores,
      breakdown,
      eliminatedIds: photos.map((p) => p.id),
      eliminations,
      limitDroppedIds: [],
    };
  }
  const sourcePos = new Map(photos.map((p, i) => [p.id, i]));
  const segOf = new Map<string, number>();
  options.segments.forEach((s, k) => s.photoIds.forEach((id) => segOf.set(id, k)));
  const pools: { photos: FlowPhoto[]; mandatory: boolean }[] = [];
  const poolOfSeg = new Map<number, number>();
  const byScore = scoreOrder(candidates).map((i) => candidates[i]);
  const segIndexes = [...new Set(candidates.map((p) => segOf.get(p.id) ?? 0))].sort((a, b) => a - b);
  for (const k of segIndexes) {
    const seg = options.segments[k];
    poolOfSeg.set(k, pools.length);
    pools.push({ photos: byScore.filter((p) => (segOf.get(p.id) ?? 0) === k), mandatory: k === 0 || !seg || seg.isChapterBoundary });
  }
  const mandatory = pools.filter((p) => p.mandatory).length;
  const limit = options.limit;
  const w = Math.max(mandatory, Number.isFinite(limit) ? Math.min(candidates.length, Math.round(limit)) : candidates.length);
  const quotas = pools.map(() => 0);
  let places = w;
  pools.forEach((p, i) => {
    if (p.mandatory && places > 0) {
      quotas[i] = 1;
      places--;
    }
  });
  const R = places;
  const room = pools.map((p, i) => p.photos.length - quotas[i]);
  const share = pools.map((p, i) => Math.min(room[i], Math.floor((R * p.photos.length) / candidates.length)));
  share.forEach((s, i) => (quotas[i] += s));
  places -= share.reduce((a, b) => a + b, 0);
  const fraction = pools.map((p) => (R * p.photos.length) / candidates.length - Math.floor((R * p.photos.length) / candidates.length));
  while (places > 0) {
    const open = pools.map((_, i) => i).filter((i) => quotas[i] < pools[i].photos.length);
    if (open.length === 0) break;
    open.sort((a, b) => fraction[b] - fraction[a] || a - b);
    for (const i of open) {
      if (places === 0) break;
      quotas[i]++;
      places--;
    }
  }
  // Chapter groups: a mandatory pool and the pools after it up to the next one.
  const groups: number[][] = [];
  pools.forEach((p, i) => (p.mandatory || groups.length === 0 ? groups.push([i]) : groups[groups.length - 1].push(i)));
  const order = orderNumbers(candidates, sourcePos);
  const p = options.maxPhotosPerSpread ?? 6;
  const window = Math.ceil((2 * (p - 1) * candidates.length) / Math.max(1, w));
  const partners = nearDuplicatePartners(candidates, order, window, protectedIds);
  let previous: FlowPhoto[] = [];
  for (let pass = 0; pass < 3; pass++) {
    const chosen = new Set<string>();
    const prevOrders = previous.map((x) => order.get(x.id) as number);
    const remaining = pools.map((pool) => [...pool.photos]);
    const picked: FlowPhoto[] = [];
    const take = (pool: number, at: number) => {
      const [photo] = remaining[pool].splice(at, 1);
      picked.push(photo);
      chosen.add(photo.id);
    };
    const conflicted = (x: FlowPhoto) => pass > 0 && inConflict(x.id, chosen, prevOrders, partners, order, p);
    for (const group of groups) {
      const ordered = [...group].sort((a, b) => pools[a].photos.length - quotas[a] - (pools[b].photos.length - quotas[b]) || a - b);
      const missing = new Map<number, number>();
      for (const i of ordered) {
        let got = 0;
        while (got < quotas[i]) {
          const at = nextPick(remaining[i], conflicted);
          if (at < 0) break;
          take(i, at);
          got++;
        }
        missing.set(i, quotas[i] - got);
      }
      // A short pool borrows conflict-free picks from the nearest pool of its chapter that has one
      // rated at least as well as its own best remaining photograph.
      for (let lent = true; lent;) {
        lent = false;
        for (const i of ordered) {
          if ((missing.get(i) ?? 0) <= 0) continue;
          const own = remaining[i].reduce((m, x) => Math.max(m, x.rating ?? 0), -Infinity);
          let donor: { pool: number; at: number } | null = null;
          for (const j of group) {
            if (j === i) continue;
            const at = nextPick(remaining[j], conflicted);
            if (at < 0 || (remaining[j][at].rating ?? 0) < own) continue;
            const better =
              !donor ||
              Math.abs(j - i) < Math.abs(donor.pool - i) ||
              (Math.abs(j - i) === Math.abs(donor.pool - i) && scores[remaining[j][at].id] > scores[remaining[donor.pool][donor.at].id]);
            if (better) donor = { pool: j, at };
          }
          if (!donor) continue;
          take(donor.pool, donor.at);
          missing.set(i, (missing.get(i) ?? 0) - 1);
          lent = true;
        }
      }
      for (const i of ordered) {
        for (let m = missing.get(i) ?? 0; m > 0 && remaining[i].length > 0; m--) take(i, 0);
      }
    }
    for (let moved = true; picked.length < w && moved;) {
      moved = false;
      for (let i = 0; i < pools.length && picked.length < w; i++) {
        if (remaining[i].length === 0) continue;
        take(i, 0);
        moved = true;
      }
    }
    previous = picked;
  }
  const chosenIds = new Set(previous.map((x) => x.id));
  return {
    selected: photos.filter((x) => chosenIds.has(x.id)),
    unselected: photos.filter((x) => !chosenIds.has(x.id)),
    scores,
    breakdown,
    eliminatedIds,
    eliminations,
    limitDroppedIds: candidates.filter((x) => !chosenIds.has(x.id)).map((x) => x.id),
  };
}

/** The source segments cut down to a subset of the photographs (in source order). */
export function recutSegments(segments: readonly FlowSegment[], subset: readonly FlowPhoto[]): FlowSegment[] {
  const segOf = new Map<string, number>();
  segments.forEach((s, k) => s.photoIds.forEach((id) => segOf.set(id, k)));
  const chapterOfSeg: number[] = [];
  let chapter = 0;
  segments.forEach((s, k) => {
    if (k > 0 && (s.isChapterBoundary || s.boundaryReason === 'chapter')) chapter++;
    chapterOfSeg.push(chapter);
  });
  const out: FlowSegment[] = [];
  let lastSeg = -1;
  subset.forEach((photo, i) => {
    const seg = segOf.get(photo.id) ?? 0;
    if (out.length === 0 || seg !== lastSeg) {
      out.push({ id: `segment_${i}`, photoIds: [], startIndex: i, endIndex: i, isChapterBoundary: false, boundaryReason: 'transition' });
    }
    const current = out[out.length - 1];
    current.photoIds.push(photo.id);
    current.endIndex = i;
    (current as FlowSegment & { chapter?: number }).chapter = chapterOfSeg[seg] ?? 0;
    lastSeg = seg;
  });
  let lastChapter = -1;
  return out.map((s, k) => {
    const { chapter: c = 0, ...rest } = s as FlowSegment & { chapter?: number };
    if (k === 0 || c !== lastChapter) {
      lastChapter = c;
      return { ...rest, isChapterBoundary: true, boundaryReason: k === 0 ? 'start' : 'chapter' };
    }
    return rest;
  });
}

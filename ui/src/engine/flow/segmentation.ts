// Moment segmentation (runs of photographs that belong together) and chapter suggestions from
// the longest pauses between moments. Pure functions over the photographs in album order.
import { captureTimeMs, cosineDistance, featureVector, paletteDistance } from './signals';
import type { FlowPhoto, FlowSegment } from './types';

export interface SegmentationOptions {
  timeGapThresholdMultiplier?: number;
  featurePrintDistanceThreshold?: number;
  transitionDistanceThreshold?: number;
}

function positive(name: string, value: number): number {
  if (!Number.isFinite(value) || value <= 0) throw new RangeError(`${name} must be finite and positive (received ${value}).`);
  return value;
}

/** The lower median of the positive values, 0 when there is none. */
export function lowerMedianPositive(values: readonly (number | null)[]): number {
  const pos = values.filter((v): v is number => v !== null && v > 0).sort((a, b) => a - b);
  return pos.length ? pos[Math.floor((pos.length - 1) / 2)] : 0;
}

export function segmentMoments(
  photos: readonly FlowPhoto[],
  chapterMarkers: readonly string[],
  options: SegmentationOptions = {},
): FlowSegment[] {
  const mult = positive('timeGapThresholdMultiplier', options.timeGapThresholdMultiplier ?? 3);
  const sceneT = positive('featurePrintDistanceThreshold', options.featurePrintDistanceThreshold ?? 0.35);
  const transT = positive('transitionDistanceThreshold', options.transitionDistanceThreshold ?? 0.6);
  if (photos.length === 0) return [];
  const markers = new Set(chapterMarkers);
  const times = photos.map((p) => captureTimeMs(p.capturedAt));
  const prints = photos.map((p) => featureVector(p.featurePrint));
  const gaps = photos.map((_, g) => {
    if (g === 0) return null;
    const a = times[g - 1];
    const b = times[g];
    return a !== null && b !== null ? Math.max(0, b - a) : null;
  });
  const m = lowerMedianPositive(gaps);
  const scale = m * mult;
  const reasons: (string | null)[] = photos.map((_, i) => (i === 0 ? 'start' : null));
  for (let g = 1; g < photos.length; g++) {
    const gap = gaps[g];
    const scene = cosineDistance(prints[g - 1], prints[g]);
    if (markers.has(photos[g].id)) reasons[g] = 'chapter';
    else if (m > 0 && gap !== null && gap > scale) reasons[g] = 'time_gap';
    else if (scene !== null && scene > sceneT) reasons[g] = 'feature_print';
    else {
      const colour = paletteDistance(photos[g - 1].palette, photos[g].palette);
      if (colour === null) continue;
      const time = gap !== null && gap > 0 && scale > 0 ? gap / (gap + scale) : 0;
      const m1 = photos[g - 1].isMonochrome;
      const m2 = photos[g].isMonochrome;
      const mono = typeof m1 === 'boolean' && typeof m2 === 'boolean' && m1 !== m2 ? 1 : 0;
      if (0.35 * time + 0.6 * (scene ?? 0) + 1.6 * colour + 0.5 * mono > transT) reasons[g] = 'transition';
    }
  }
  const starts = reasons.map((r, i) => (r ? i : -1)).filter((i) => i >= 0);
  return segmentsFromStarts(photos, starts, (start) => ({
    isChapterBoundary: markers.has(photos[start].id),
    boundaryReason: reasons[start] as string,
  }));
}

/** Segments of the photos from ascending start positions (the first 0), each to the next start. */
export function segmentsFromStarts(
  photos: readonly FlowPhoto[],
  starts: readonly number[],
  boundary: (start: number) => Pick<FlowSegment, 'isChapterBoundary' | 'boundaryReason'>,
): FlowSegment[] {
  return starts.map((start, k) => {
    const end = (starts[k + 1] ?? photos.length) - 1;
    return {
      id: `segment_${start}`,
      photoIds: photos.slice(start, end + 1).map((p) => p.id),
      startIndex: start,
      endIndex: end,
      ...boundary(start),
    };
  });
}

export interface ChapterSuggestionOptions {
  minGapMs?: number;
  maxChapters?: number;
  minPhotosPerChapter?: number;
  burstStacks?: readonly { memberIds: readonly string[] }[];
}

export interface ChapterSuggestion {
  id: string;
  startIndex: number;
  startPhotoId: string;
  gapMs: number | null;
}

export function suggestChapters(photos: readonly FlowPhoto[], options: ChapterSuggestionOptions = {}): ChapterSuggestion[] {
  const minGap = options.minGapMs ?? 300_000;
  if (!Number.isFinite(minGap) || minGap <= 0) throw new RangeError(`minGapMs must be finite and positive (received ${minGap}).`);
  const maxChapters = Math.min(8, Math.max(2, Math.floor(options.maxChapters ?? 8)));
  const minPhotos = Math.max(1, Math.floor(options.minPhotosPerChapter ?? 1));
  const stackOf = new Map<string, number>();
  (options.burstStacks ?? []).forEach((s, k) => s.memberIds.forEach((id) => stackOf.set(id, k)));
  interface Moment {
    start: number;
    first: number | null;
    last: number | null;
    stack: number | undefined;
  }
  const moments: Moment[] = [];
  photos.forEach((p, i) => {
    const t = captureTimeMs(p.capturedAt);
    const stack = stackOf.get(p.id);
    const current = moments[moments.length - 1];
    if (current && stack !== undefined && current.stack === stack) {
      if (t !== null) current.last = t;
      return;
    }
    moments.push({ start: i, first: t, last: t, stack });
  });
  const candidates: { moment: number; gap: number }[] = [];
  let previous: Moment | null = null;
  moments.forEach((m, k) => {
    if (m.first !== null && previous) {
      const gap = m.first - (previous.last ?? (previous.first as number));
      if (gap >= minGap) candidates.push({ moment: k, gap });
    }
    if (m.first !== null) previous = m;
  });
  if (candidates.length === 0) return [];
  candidates.sort((a, b) => b.gap - a.gap || a.moment - b.moment);
  const cuts = [0, photos.length];
  const chosen: { moment: number; gap: number }[] = [];
  for (const c of candidates) {
    if (chosen.length >= maxChapters - 1) break;
    const start = moments[c.moment].start;
    if (minPhotos > 1 && cuts.some((cut) => Math.abs(cut - start) < minPhotos)) continue;
    cuts.push(start);
    chosen.push(c);
  }
  if (chosen.length === 0) return [];
  chosen.sort((a, b) => a.moment - b.moment);
  const at = (k: number, gap: number | null): ChapterSuggestion => ({
    id: `chapter_suggest_${moments[k].start}`,
    startIndex: moments[k].start,
    startPhotoId: photos[moments[k].start].id,
    gapMs: gap,
  });
  return [at(0, null), ...chosen.map((c) => at(c.moment, c.gap))];
}

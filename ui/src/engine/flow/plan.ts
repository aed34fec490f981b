// The planning of a whole-album flow: source photographs and settings in, the partition input
// and its result out. Segments come from moment segmentation (chapter markers start chapters),
// the best N are chosen without near-duplicates when asked, and the album's locked spreads keep
// their photographs.
import type { Album } from '../album';
import { partLocks } from './reflow';
import { rankAndSelectPhotos, recutSegments } from './ranking';
import { segmentMoments } from './segmentation';
import type { FlowPhoto, FlowSegment, FlowWarning, PacingPreset, PartitionInput, PartitionResult } from './types';
import { partitionPhotos } from './partition';

export interface AutoFlowSettings {
  targetPhotosPerSpread: number;
  regionalDensity: Record<string, number>;
  targetSpreadCount: number | null;
  seed: number;
  useSmartCrop: boolean;
  photoCountMode: 'all' | 'topN';
  topPhotoCount: number | null;
  spreadMode: 'mixed' | 'fixed';
  fixedPhotosPerSpread: 1 | 2 | 3 | 4 | 6;
  pacing?: PacingPreset;
}

export const DEFAULT_AUTO_FLOW_SETTINGS: AutoFlowSettings = {
  targetPhotosPerSpread: 4,
  regionalDensity: {},
  targetSpreadCount: null,
  seed: 1,
  useSmartCrop: true,
  photoCountMode: 'all',
  topPhotoCount: null,
  spreadMode: 'mixed',
  fixedPhotosPerSpread: 2,
};

export interface PlanRequest {
  album: Album;
  photos: readonly FlowPhoto[];
  chapterMarkers?: readonly string[];
  keptPhotoIds?: readonly string[];
  settings: AutoFlowSettings;
  spreadRule: { min: number; max: number };
}

export interface FlowPlan {
  /** Empty when the plan can be laid out; else the reason it cannot. */
  reason: string;
  input: PartitionInput | null;
  partition: PartitionResult;
  photos: FlowPhoto[];
  segments: FlowSegment[];
  unusedPhotoIds: string[];
  eliminatedCount: number;
  warnings: FlowWarning[];
}

export function planAutoFlow(request: PlanRequest): FlowPlan {
  const { settings } = request;
  const empty: PartitionResult = { spreads: [], score: 0, warnings: [] };
  const usable = request.photos.filter((p) => Number.isFinite(p.aspectRatio) && p.aspectRatio > 0);
  const warnings: FlowWarning[] = [];
  const unusable = request.photos.filter((p) => !usable.includes(p)).map((p) => p.id);
  if (unusable.length) warnings.push({ code: 'photo_size_unknown', message: `${unusable.length} photo(s) have no usable size and stay outside the album.`, photoIds: unusable });
  if (usable.length === 0) {
    return { reason: 'No photographs were provided to auto-flow.', input: null, partition: empty, photos: [], segments: [], unusedPhotoIds: unusable, eliminatedCount: 0, warnings };
  }
  let segments = segmentMoments(usable, request.chapterMarkers ?? []);
  let photos = [...usable];
  const unused = [...unusable];
  let eliminatedCount = 0;
  if (settings.photoCountMode === 'topN' && settings.topPhotoCount !== null) {
    const chosen = rankAndSelectPhotos(usable, { limit: settings.topPhotoCount, segments, protectedIds: request.keptPhotoIds ?? [] });
    eliminatedCount = chosen.eliminatedIds.length;
    const selected = new Set(chosen.selected.map((p) => p.id));
    const kept = new Set(request.keptPhotoIds ?? []);
    // A kept photo the selection left out comes in; the weakest unprotected photo of its segment
    // makes room for it.
    for (const id of kept) {
      if (selected.has(id) || !usable.some((p) => p.id === id)) continue;
      const segment = segments.find((g) => g.photoIds.includes(id));
      const rivals = usable.filter((p) => selected.has(p.id) && !kept.has(p.id) && (segment?.photoIds.includes(p.id) ?? true));
      const weakest = rivals.reduce<FlowPhoto | null>((w, p) => (!w || chosen.scores[p.id] < chosen.scores[w.id] ? p : w), null);
      if (weakest) selected.delete(weakest.id);
      selected.add(id);
    }
    photos = usable.filter((p) => selected.has(p.id));
    unused.push(...usable.filter((p) => !selected.has(p.id)).map((p) => p.id));
    segments = recutSegments(segments, photos);
  }
  const fixed = settings.spreadMode === 'fixed' ? settings.fixedPhotosPerSpread : null;
  const max = fixed ?? 6;
  const input: PartitionInput = {
    photos,
    segments,
    targetPhotosPerSpread: fixed ?? settings.targetPhotosPerSpread,
    regionalDensity: settings.regionalDensity,
    lockedSpreads: partLocks(request.album.spreads),
    seed: settings.seed,
    constraints: { minPhotosPerSpread: 1, maxPhotosPerSpread: max, maxSpreadCount: Math.max(1, request.spreadRule.max) },
    pacing: settings.pacing,
    fixedPhotosPerSpread: fixed,
    ...(settings.targetSpreadCount !== null ? { targetSpreadCount: settings.targetSpreadCount } : {}),
  };
  const partition = partitionPhotos(input);
  return { reason: '', input, partition, photos, segments, unusedPhotoIds: unused, eliminatedCount, warnings };
}

// Partial re-runs of the flow inside an existing album: re-flow rebuilds every spread from an
// index to the end, chapter regeneration the content spreads of one chapter. Both keep locked
// spreads (and the photographs they reserve) where they are. Refusals are results: the album
// unchanged with one warning.
import { chapterRange, gridSlotImages, renumberPages, spreadLockState, type Album, type Spread } from '../album';
import { DEFAULT_SPREAD_RULE } from '../album/spreadCount';
import type { PhotoAnalysis } from '../layout';
import { AutoFlowCancelledError, type CancelSignal } from './errors';
import { partitionPhotos } from './partition';
import { noFaceSafety, runAutoFlowLayout, type AutoFlowProgress, type AutoFlowResult } from './run';
import type { FlowPhoto, FlowSegment, PacingPreset, PartitionConstraints } from './types';

interface CommonInput {
  album: Album;
  photos: readonly FlowPhoto[];
  analyses?: Readonly<Record<string, PhotoAnalysis>>;
  segments: readonly FlowSegment[];
  targetPhotosPerSpread: number;
  regionalDensity?: Readonly<Record<string, number>>;
  seed: number;
  constraints: PartitionConstraints;
  useSmartCrop: boolean;
  pacing?: PacingPreset;
}

export interface ReflowInput extends CommonInput {
  fromSpreadIndex: number;
  spreadRule?: { min: number; max: number } | null;
}

export interface ChapterRegenerateInput extends CommonInput {
  chapterId: string;
  fixedPhotosPerSpread?: number | null;
  targetSpreadCount?: number;
}

const refusal = (album: Album, code: string, message: string): AutoFlowResult => ({
  album,
  warnings: [{ code, message }],
  unusedPhotoIds: [],
  spreadsAdded: 0,
  durationMs: 0,
  candidatesScored: 0,
  emptyIndices: [],
  faceSafety: noFaceSafety(),
  gutterSafety: { gutterFaces: 0, gutterSubjects: 0 },
});

/** Locked spreads of a part of the album, keyed by index within the part, with their photos. */
export function partLocks(spreads: readonly Spread[]): Record<number, { photoIds: string[] }> {
  const locks: Record<number, { photoIds: string[] }> = {};
  spreads.forEach((spread, i) => {
    if (spreadLockState(spread) === null) return;
    locks[i] = {
      photoIds: gridSlotImages(spread)
        .map((e) => e.photoId)
        .filter((id): id is string => typeof id === 'string' && id !== ''),
    };
  });
  return locks;
}

export async function reflowAlbum(
  input: ReflowInput,
  onProgress?: (p: AutoFlowProgress) => void,
  signal?: CancelSignal,
): Promise<AutoFlowResult> {
  const { album } = input;
  const n = album.spreads.length;
  const s = input.fromSpreadIndex;
  if (!Number.isInteger(s) || s < 0 || s > n)
    return refusal(album, 'invalid_reflow_index', `Re-flow start ${s} is outside the album (0..${n}).`);
  if (s === n) return refusal(album, 'invalid_reflow_index', 'Re-flow start is at the end of the album; nothing changed.');
  if (input.photos.length === 0) return refusal(album, 'empty_photo_list', `Spreads ${s + 1} onward contain no photographs to re-flow.`);
  if (signal?.aborted) throw new AutoFlowCancelledError();
  const part = album.spreads.slice(s);
  const working: Album = { ...album, spreads: part, settings: { ...album.settings, spreadStyle: album.settings.spreadStyle ?? 'tight' } };
  const partition = partitionPhotos({
    photos: input.photos,
    segments: input.segments,
    targetPhotosPerSpread: input.targetPhotosPerSpread,
    regionalDensity: input.regionalDensity,
    lockedSpreads: partLocks(part),
    seed: input.seed,
    constraints: input.constraints,
    pacing: input.pacing,
  });
  const run = await runAutoFlowLayout(
    {
      partition,
      album: working,
      photos: input.photos,
      analyses: input.analyses,
      seed: input.seed,
      useSmartCrop: input.useSmartCrop,
      albumIndexOffset: s,
      segments: input.segments,
    },
    onProgress,
    signal,
  );
  if (partition.spreads.length === 0) return { ...run, album };
  const spreads = [...album.spreads.slice(0, s), ...run.album.spreads];
  const rule = input.spreadRule ?? DEFAULT_SPREAD_RULE;
  const over = spreads.length > rule.max;
  if (over || spreads.length < rule.min) {
    const message = over
      ? `Re-flow would make ${spreads.length} spreads, above the ${rule.max}-spread album rule; nothing changed.`
      : `Re-flow would make ${spreads.length} spreads, below the ${rule.min}-spread album rule; nothing changed.`;
    return { ...run, album, spreadsAdded: 0, warnings: [{ code: 'page_limit_reached', message, limit: over ? 'max' : 'min' }] };
  }
  return { ...run, album: renumberPages(album, spreads, spreads.length * 2) };
}

export async function regenerateChapterSpreads(
  input: ChapterRegenerateInput,
  onProgress?: (p: AutoFlowProgress) => void,
  signal?: CancelSignal,
): Promise<AutoFlowResult> {
  const { album } = input;
  const range = chapterRange(album, input.chapterId);
  if (!range) return refusal(album, 'invalid_reflow_index', 'The chapter no longer exists.');
  const content = album.spreads.slice(range.contentStart, range.end);
  if (content.length === 0) return refusal(album, 'invalid_reflow_index', 'The chapter has no content spreads to regenerate.');
  if (input.photos.length === 0) return refusal(album, 'empty_photo_list', 'The chapter has no photographs to regenerate.');
  if (content.every((sp) => spreadLockState(sp) !== null))
    return refusal(album, 'invalid_reflow_index', 'Every chapter spread is locked; nothing was regenerated.');
  if (signal?.aborted) return refusal(album, 'invalid_reflow_index', 'Chapter regeneration was cancelled.');
  const working: Album = {
    ...album,
    spreads: content,
    settings: { ...album.settings, pageCount: content.length * 2, spreadStyle: album.settings.spreadStyle ?? 'tight' },
  };
  const partition = partitionPhotos({
    photos: input.photos,
    segments: input.segments,
    targetPhotosPerSpread: input.targetPhotosPerSpread,
    regionalDensity: input.regionalDensity,
    lockedSpreads: partLocks(content),
    seed: input.seed,
    constraints: input.constraints,
    pacing: input.pacing,
    fixedPhotosPerSpread: input.fixedPhotosPerSpread ?? null,
    targetSpreadCount: input.targetSpreadCount ?? content.length,
  });
  const run = await runAutoFlowLayout(
    {
      partition,
      album: working,
      photos: input.photos,
      analyses: input.analyses,
      seed: input.seed,
      useSmartCrop: input.useSmartCrop,
      segments: input.segments,
      albumIndexOffset: range.contentStart,
    },
    onProgress,
    signal,
  );
  if (run.album.spreads.length === 0) return { ...run, album, spreadsAdded: 0 };
  const outside = new Set([...album.spreads.slice(0, range.contentStart), ...album.spreads.slice(range.end)].map((sp) => sp.id));
  const fresh = run.album.spreads.map((spread) => {
    if (spreadLockState(spread) !== null || !outside.has(spread.id)) {
      outside.add(spread.id);
      return spread;
    }
    let k = 2;
    while (outside.has(`${spread.id}_r${k}`)) k++;
    const id = `${spread.id}_r${k}`;
    outside.add(id);
    const prefix = `${spread.id}__`;
    return {
      ...spread,
      id,
      elements: spread.elements.map((e) => (e.id.startsWith(prefix) ? { ...e, id: `${id}__${e.id.slice(prefix.length)}` } : e)),
    };
  });
  const spreads = [...album.spreads.slice(0, range.contentStart), ...fresh, ...album.spreads.slice(range.end)];
  let chapters = album.chapters;
  if (chapters && range.openingIndex === null && range.chapter.firstSpreadId !== fresh[0].id) {
    const group = new Set(range.groupChapters.map((c) => c.id));
    chapters = chapters.map((c) => (group.has(c.id) ? { ...c, firstSpreadId: fresh[0].id } : c));
  }
  let next: Album = { ...album, spreads, chapters, updatedAtIso: new Date().toISOString() };
  const changed = spreads.length !== album.spreads.length;
  if (changed || (range.end === album.spreads.length && album.settings.pageCount % 2 === 1)) {
    next = renumberPages(next, spreads, changed ? spreads.length * 2 : album.settings.pageCount);
  }
  return { ...run, album: next, spreadsAdded: fresh.length };
}

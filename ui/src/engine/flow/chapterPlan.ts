// Chapter plans: the chapters of an auto-flow before any spread exists, each named by the photo
// at which it starts. Preset titles for a wedding day, the plan's final titles, the segments a
// plan cuts the photo sequence into, the chapters a segment list forms, and the album's chapters
// made from a plan once the spreads exist.
import { isImage, normalizeChapters, type Album, type AlbumChapter } from '../album';
import { segmentsFromStarts } from './segmentation';
import type { FlowPhoto, FlowSegment } from './types';

export interface ChapterPlanEntry {
  id: string;
  title: string;
  /** A preset title key; while present it wins over `title`. */
  titleKey?: string;
  startPhotoId: string;
  spreadCount?: number;
}

const FALLBACK = { titleKey: 'chapters.defaultTitle' } as const;
export const CHAPTER_DEFAULT_TITLE_KEY = FALLBACK.titleKey;

const PRESETS = {
  details: { titleKey: 'chapters.ready.details' },
  preparations: { titleKey: 'chapters.ready.preparations' },
  ceremony: { titleKey: 'chapters.ready.ceremony' },
  portraits: { titleKey: 'chapters.ready.portraits' },
  outdoor: { titleKey: 'chapters.ready.outdoor' },
  cocktail: { titleKey: 'chapters.ready.cocktail' },
  reception: { titleKey: 'chapters.ready.reception' },
  night: { titleKey: 'chapters.ready.night' },
} as const;

/** The preset titles of the chapters at each position, by number of chapters (1 to 8). */
const PRESET_ROWS: readonly (readonly (keyof typeof PRESETS)[])[] = [
  ['preparations'],
  ['preparations', 'reception'],
  ['preparations', 'ceremony', 'reception'],
  ['preparations', 'ceremony', 'outdoor', 'reception'],
  ['details', 'preparations', 'ceremony', 'outdoor', 'reception'],
  ['details', 'preparations', 'ceremony', 'portraits', 'outdoor', 'reception'],
  ['details', 'preparations', 'ceremony', 'portraits', 'outdoor', 'cocktail', 'reception'],
  ['details', 'preparations', 'ceremony', 'portraits', 'outdoor', 'cocktail', 'reception', 'night'],
];

/** The eight preset title keys, in day order: the suggestions offered when a title is edited. */
export const CHAPTER_PRESET_TITLE_KEYS: readonly string[] = PRESET_ROWS[7].map((name) => PRESETS[name].titleKey);

export function chapterPresetTitleKey(position: number, count: number): string {
  const row = PRESET_ROWS[Number.isFinite(count) ? Math.min(8, Math.max(1, Math.round(count))) - 1 : 0];
  const at = Math.min(row.length - 1, Math.max(0, Number.isFinite(position) ? Math.round(position) : 0));
  return PRESETS[row[at]].titleKey;
}

/** A plan of one chapter per detected group, each titled from the presets. */
export function chapterPlanFromGroups(groups: readonly { id: string; startPhotoId: string }[]): ChapterPlanEntry[] {
  return groups.map((g, i) => ({ id: g.id, title: '', titleKey: chapterPresetTitleKey(i, groups.length), startPhotoId: g.startPhotoId }));
}

/** The plan with final titles and no title keys; null for a missing or empty plan. */
export function resolveChapterPlanTitles(
  plan: readonly ChapterPlanEntry[] | null | undefined,
  translate: (key: string) => string,
): ChapterPlanEntry[] | null {
  if (!plan || plan.length === 0) return null;
  return plan.map(({ titleKey, ...entry }) => {
    const title = (titleKey !== undefined ? translate(titleKey) : entry.title).trim();
    return { ...entry, title: title || translate(CHAPTER_DEFAULT_TITLE_KEY) };
  });
}

/** The segments of the flow a plan cuts: one from each chapter start (and from the first photo). */
export function segmentsFromChapterPlan(photos: readonly FlowPhoto[], plan: readonly ChapterPlanEntry[]): FlowSegment[] {
  if (photos.length === 0 || plan.length === 0) return [];
  const position = new Map(photos.map((p, i) => [p.id, i]));
  const boundaries = new Set<number>();
  for (const entry of plan) {
    const at = position.get(entry.startPhotoId);
    if (at !== undefined) boundaries.add(at);
  }
  const starts = [...new Set([0, ...boundaries])].sort((a, b) => a - b);
  return segmentsFromStarts(photos, starts, (start) => ({
    isChapterBoundary: boundaries.has(start),
    boundaryReason: start === 0 ? 'start' : 'chapter',
  }));
}

const startsChapter = (s: FlowSegment) => s.isChapterBoundary || s.boundaryReason === 'chapter';

export function hasChapterBoundaries(segments: readonly FlowSegment[]): boolean {
  return segments.slice(1).some(startsChapter);
}

export interface SegmentChapter {
  index: number;
  id: string;
  leadSegment: FlowSegment;
  segmentIds: Set<string>;
  photoIds: Set<string>;
}

/** The chapters a segment list forms: at chapter boundaries when it marks any, else one per segment. */
export function chaptersOfSegments(segments: readonly FlowSegment[]): SegmentChapter[] {
  const marked = hasChapterBoundaries(segments);
  const chapters: SegmentChapter[] = [];
  segments.forEach((segment, i) => {
    if (i === 0 || !marked || startsChapter(segment)) {
      chapters.push({
        index: chapters.length,
        id: `chapter_${chapters.length}`,
        leadSegment: segment,
        segmentIds: new Set(),
        photoIds: new Set(),
      });
    }
    const chapter = chapters[chapters.length - 1];
    chapter.segmentIds.add(segment.id);
    for (const id of segment.photoIds) chapter.photoIds.add(id);
  });
  return chapters;
}

/**
 * The album with its chapters made from a plan (titles resolved): each chapter starts on the
 * first spread, from the previous chapter's on, that shows the earliest photo at or after its
 * start photo. The album is unchanged when the plan is empty or no chapter can be placed.
 */
export function chaptersFromChapterPlan(
  album: Album,
  plan: readonly ChapterPlanEntry[] | null | undefined,
  sourcePhotos: readonly FlowPhoto[],
): Album {
  if (!plan || plan.length === 0 || album.spreads.length === 0) return album;
  const position = new Map(sourcePhotos.map((p, i) => [p.id, i]));
  const entries = plan
    .map((entry, order) => ({ entry, order, at: position.get(entry.startPhotoId) }))
    .filter((e): e is { entry: ChapterPlanEntry; order: number; at: number } => e.at !== undefined)
    .sort((a, b) => a.at - b.at || a.order - b.order);
  // The earliest source position each spread shows.
  const shown = album.spreads.map((spread) =>
    spread.elements
      .filter(isImage)
      .map((e) => (typeof e.photoId === 'string' ? position.get(e.photoId) : undefined))
      .filter((p): p is number => p !== undefined),
  );
  const chapters: AlbumChapter[] = [];
  let floor = 0;
  for (const { entry, at } of entries) {
    let best: { spread: number; position: number } | null = null;
    for (let s = floor; s < album.spreads.length; s++) {
      for (const p of shown[s]) if (p >= at && (!best || p < best.position)) best = { spread: s, position: p };
    }
    const spread = best ? best.spread : floor;
    chapters.push({ id: entry.id, title: entry.title.trim() || entry.id, firstSpreadId: album.spreads[spread].id });
    floor = spread;
  }
  const normalised = normalizeChapters(chapters, album.spreads);
  return normalised && normalised.length > 0 ? { ...album, chapters: normalised } : album;
}

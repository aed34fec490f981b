// The album editor's automatic steps on placed photos: Auto (tone), Auto straighten, Match
// Colors of the active spread with its memory and undo, and the histogram samples. Each
// change is one undoable edit; the notices say what happened.
import { create } from 'zustand';
import { invoke, isInShell, type HistogramSample, type JsonObject, type QuickAdjustValues } from '../../bridge';
import { isImage, normalizeAdjust, type ImageAdjust, type ImageElement, type Spread } from '../../engine/album';
import { t, tkey } from '../../i18n';
import { showNotice, useAlbumDocument } from '../album/documentStore';
import { activeSurface } from '../album/editPath';
import { selectedFrameIds } from '../album/selection';
import { setQuickAdjustValues, straightenFrame } from '../album/styleOperations';
import { usePhotoLibrary } from '../library/libraryStore';

export const QUICK_ADJUST_KEYS = {
  needsPhoto: tkey('album.style.adjust.needsPhoto'),
  locked: tkey('album.style.adjust.locked'),
  failed: tkey('album.style.adjust.failed'),
  blank: tkey('album.style.adjust.blank'),
  balancedOne: tkey('album.style.adjust.balancedOne'),
  balancedMany: tkey('album.style.adjust.balancedMany'),
  reset: tkey('album.style.adjust.reset'),
  editFailed: tkey('album.refusal.editFailed'),
  level: tkey('album.straighten.level'),
  outOfRange: tkey('album.straighten.outOfRange'),
  none: tkey('album.straighten.none'),
  straightenFailed: tkey('album.straighten.failed'),
  spreadLocked: tkey('album.match.locked'),
  single: tkey('album.match.single'),
  othersLocked: tkey('album.match.othersLocked'),
  matchFailed: tkey('album.match.failed'),
  matched: tkey('album.match.done'),
  matchBalanced: tkey('album.match.balanced'),
  restored: tkey('album.match.restored'),
  kept: tkey('album.match.kept'),
  restoredAndKept: tkey('album.match.restoredAndKept'),
} as const;

export interface QuickAdjustBusy {
  straighten: boolean;
  quickAdjust: boolean;
}
export const useQuickAdjustBusy = create<QuickAdjustBusy>(() => ({ straighten: false, quickAdjust: false }));

const hasPhoto = (e: unknown): e is ImageElement & { photoId: string } =>
  isImage(e as ImageElement) && typeof (e as ImageElement).photoId === 'string' && (e as ImageElement).photoId !== '';

/** The asset records of the photos, as the library knows them. */
export function assetsFor(photoIds: readonly string[]): JsonObject[] {
  const wanted = new Set(photoIds);
  return usePhotoLibrary
    .getState()
    .assets.filter((p) => wanted.has(p.id))
    .map((p) => ({
      photoId: p.id,
      absolutePath: p.absolutePath,
      widthPx: p.widthPx ?? 0,
      heightPx: p.heightPx ?? 0,
      exifOrientation: p.exifOrientation ?? 1,
      isMissing: false,
    }));
}

const values = (a: ImageAdjust): QuickAdjustValues => {
  const n = normalizeAdjust(a);
  return { exposure: n.exposure ?? 0, contrast: n.contrast ?? 0, temperature: n.temperature ?? 0, tint: n.tint ?? 0 };
};
const sameAdjust = (a: unknown, b: unknown) => {
  const x = values(normalizeAdjust(a));
  const y = values(normalizeAdjust(b));
  return x.exposure === y.exposure && x.contrast === y.contrast && x.temperature === y.temperature && x.tint === y.tint;
};

function activeSpread(): Spread | undefined {
  const target = activeSurface();
  if (!target || target.surface.kind !== 'spread') return undefined;
  return target.album.spreads[target.index];
}

function selectedImages(): ImageElement[] {
  const ids = new Set(selectedFrameIds());
  return (activeSpread()?.elements ?? []).filter((e): e is ImageElement => isImage(e) && ids.has(e.id));
}

/** Why Auto is unavailable for these elements, or null. */
export function autoAdjustBlock(elements: readonly ImageElement[]): string | null {
  const withPhoto = elements.filter(hasPhoto);
  if (withPhoto.length === 0) return QUICK_ADJUST_KEYS.needsPhoto;
  if (withPhoto.every((e) => e.locked)) return QUICK_ADJUST_KEYS.locked;
  return null;
}

const info = (key: string, params?: Record<string, string | number>) => showNotice({ kind: 'info', key, ...(params ? { params } : {}) });
const error = (key: string) => showNotice({ kind: 'error', key });

/** Auto on the selected photos (or the given ones). */
export async function autoAdjust(elements: readonly ImageElement[] = selectedImages()): Promise<void> {
  if (useQuickAdjustBusy.getState().quickAdjust || autoAdjustBlock(elements) !== null || !isInShell()) return;
  const targets = elements.filter(hasPhoto).filter((e) => !e.locked);
  useQuickAdjustBusy.setState({ quickAdjust: true });
  try {
    let replies;
    try {
      replies = await Promise.all(targets.map((e) => invoke('quick_adjust_auto', { photoId: e.photoId, assets: assetsFor([e.photoId]) })));
    } catch {
      error(QUICK_ADJUST_KEYS.failed);
      return;
    }
    const changes = new Map<string, ImageAdjust>();
    let applied = 0;
    replies.forEach((reply, i) => {
      if (reply.blank) return;
      applied += 1;
      if (!sameAdjust(targets[i].adjust, reply.adjust)) changes.set(targets[i].id, normalizeAdjust(reply.adjust));
    });
    if (applied === 0) return info(QUICK_ADJUST_KEYS.blank);
    if (changes.size === 0) return info(targets.length === 1 ? QUICK_ADJUST_KEYS.balancedOne : QUICK_ADJUST_KEYS.balancedMany);
    const result = setQuickAdjustValues(changes);
    if (!result.ok) return error(QUICK_ADJUST_KEYS.editFailed);
    if (replies.filter((r) => !r.blank).every((r) => r.balanced)) info(QUICK_ADJUST_KEYS.reset);
  } finally {
    useQuickAdjustBusy.setState({ quickAdjust: false });
  }
}

/** Auto straighten of one photo frame. */
export async function autoStraighten(frame: ImageElement): Promise<void> {
  if (useQuickAdjustBusy.getState().straighten || !hasPhoto(frame) || !isInShell()) return;
  useQuickAdjustBusy.setState({ straighten: true });
  try {
    let outcome;
    try {
      outcome = await invoke('straighten_auto', {
        photoId: frame.photoId,
        flipH: frame.flipH === true,
        flipV: frame.flipV === true,
        assets: assetsFor([frame.photoId]),
      });
    } catch {
      error(QUICK_ADJUST_KEYS.straightenFailed);
      return;
    }
    if (outcome.kind === 'found') {
      const result = straightenFrame(frame.id, outcome.degrees);
      if (!result.ok && result.error === '') error(QUICK_ADJUST_KEYS.editFailed);
      return;
    }
    info(
      outcome.kind === 'level'
        ? QUICK_ADJUST_KEYS.level
        : outcome.kind === 'outOfRange'
          ? QUICK_ADJUST_KEYS.outOfRange
          : QUICK_ADJUST_KEYS.none,
    );
  } finally {
    useQuickAdjustBusy.setState({ straighten: false });
  }
}

// Match Colors' memory: per album and spread, what each changed element had before and
// what the match wrote.
export interface MatchMemoryEntry {
  before: ImageAdjust;
  written: ImageAdjust;
  photoId: string;
}
type SpreadMemory = Map<string, MatchMemoryEntry>;
interface MatchMemoryState {
  entries: Map<string, SpreadMemory>;
}
export const useMatchMemory = create<MatchMemoryState>(() => ({ entries: new Map() }));
const memoryKey = (albumId: string, spreadId: string) => `${albumId}\u0000${spreadId}`;

export function matchMemoryFor(albumId: string, spreadId: string): SpreadMemory | undefined {
  return useMatchMemory.getState().entries.get(memoryKey(albumId, spreadId));
}

/** The match's target (largest area, earlier wins a tie) and the unlocked photos to match. */
export function matchPlan(spread: Spread): { target: ImageElement; photos: ImageElement[] } | { refusal: string } {
  if (spread.locked === true) return { refusal: QUICK_ADJUST_KEYS.spreadLocked };
  const withPhotos = spread.elements.filter(hasPhoto);
  if (withPhotos.length < 2) return { refusal: QUICK_ADJUST_KEYS.single };
  let target = withPhotos[0];
  for (const e of withPhotos) if (e.widthMm * e.heightMm > target.widthMm * target.heightMm) target = e;
  const photos = withPhotos.filter((e) => e !== target && !e.locked);
  if (photos.length === 0) return { refusal: QUICK_ADJUST_KEYS.othersLocked };
  return { target, photos };
}

export async function matchSpreadColors(): Promise<void> {
  const album = useAlbumDocument.getState().album;
  const spread = activeSpread();
  if (!spread) return error(QUICK_ADJUST_KEYS.spreadLocked);
  const plan = matchPlan(spread);
  if ('refusal' in plan) return error(plan.refusal);
  if (!isInShell()) return;
  const { target, photos } = plan;
  let reply;
  try {
    reply = await invoke('quick_adjust_match', {
      target: { photoId: target.photoId as string, adjust: values(target.adjust as ImageAdjust) },
      photos: photos.map((p) => ({ photoId: p.photoId as string, adjust: values(p.adjust as ImageAdjust) })),
      assets: assetsFor([target.photoId as string, ...photos.map((p) => p.photoId as string)]),
    });
  } catch {
    return error(QUICK_ADJUST_KEYS.matchFailed);
  }
  const changes = new Map<string, ImageAdjust>();
  photos.forEach((p, i) => {
    const entry = reply[i];
    if (entry && !sameAdjust(p.adjust, entry.adjust)) changes.set(p.id, normalizeAdjust(entry.adjust));
  });
  if (changes.size === 0) return info(QUICK_ADJUST_KEYS.matchBalanced);
  const result = setQuickAdjustValues(changes);
  if (!result.ok) return error(QUICK_ADJUST_KEYS.editFailed);
  remember(album.id, spread.id, photos, changes);
  info(QUICK_ADJUST_KEYS.matched, { count: changes.size });
}

function remember(albumId: string, spreadId: string, photos: readonly ImageElement[], changes: ReadonlyMap<string, ImageAdjust>): void {
  const entries = new Map(useMatchMemory.getState().entries);
  const spreadIds = new Set(useAlbumDocument.getState().album.spreads.map((s) => s.id));
  for (const key of [...entries.keys()]) {
    const [album, spread] = key.split('\u0000');
    if (album !== albumId || !spreadIds.has(spread)) entries.delete(key);
  }
  const key = memoryKey(albumId, spreadId);
  const memory: SpreadMemory = new Map(entries.get(key) ?? []);
  for (const p of photos) {
    const written = changes.get(p.id);
    if (!written) continue;
    const before = normalizeAdjust(p.adjust);
    const earlier = memory.get(p.id);
    // A repeated match undoes to the state before the first one.
    const keep = earlier && earlier.photoId === p.photoId && sameAdjust(earlier.written, before);
    memory.set(p.id, { before: keep ? earlier.before : before, written, photoId: p.photoId as string });
  }
  entries.set(key, memory);
  useMatchMemory.setState({ entries });
}

/** Puts the remembered photos of the active spread back as they were before the match. */
export function undoColorMatch(): void {
  const album = useAlbumDocument.getState().album;
  const spread = activeSpread();
  if (!spread) return;
  const key = memoryKey(album.id, spread.id);
  const memory = useMatchMemory.getState().entries.get(key);
  if (!memory || memory.size === 0) return;
  const restore = new Map<string, ImageAdjust>();
  let kept = 0;
  for (const [id, entry] of memory) {
    const element = spread.elements.find((e) => e.id === id);
    if (!element || !hasPhoto(element) || element.photoId !== entry.photoId) continue;
    if (element.locked || !sameAdjust(element.adjust, entry.written)) {
      kept += 1;
      continue;
    }
    restore.set(id, entry.before);
  }
  if (restore.size > 0) {
    const result = setQuickAdjustValues(restore);
    if (!result.ok) return error(QUICK_ADJUST_KEYS.editFailed);
  }
  const entries = new Map(useMatchMemory.getState().entries);
  entries.delete(key);
  useMatchMemory.setState({ entries });
  const restored = restore.size;
  if (kept === 0) return info(QUICK_ADJUST_KEYS.restored, { count: restored });
  showNotice({
    kind: 'info',
    key: QUICK_ADJUST_KEYS.restoredAndKept,
    params: { restored: t(QUICK_ADJUST_KEYS.restored, { count: restored }), kept: t(QUICK_ADJUST_KEYS.kept, { count: kept }) },
  });
}

// The histogram samples: at most 16, the oldest dropped first; a failed request is forgotten.
const HISTOGRAM_SAMPLES = 16;
const histogramSamples = new Map<string, Promise<HistogramSample>>();

export function histogramSample(photoId: string): Promise<HistogramSample> {
  const held = histogramSamples.get(photoId);
  if (held) return held;
  if (histogramSamples.size >= HISTOGRAM_SAMPLES) histogramSamples.delete(histogramSamples.keys().next().value as string);
  const request = invoke('photo_histogram_sample', { photoId, assets: assetsFor([photoId]) });
  histogramSamples.set(photoId, request);
  request.catch(() => {
    if (histogramSamples.get(photoId) === request) histogramSamples.delete(photoId);
  });
  return request;
}

export function forgetQuickAdjustState(): void {
  histogramSamples.clear();
  useMatchMemory.setState({ entries: new Map() });
  useQuickAdjustBusy.setState({ straighten: false, quickAdjust: false });
}

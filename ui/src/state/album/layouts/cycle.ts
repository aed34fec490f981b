// The layout cycle: the layouts of a spread's own photos, ranked once per spread content and
// kept in a one-entry cache so that stepping through them (Space, Shift+Space, the inspector's
// thumbnails) is instant. A layout scope limits the cycle to the photos of one page.
import { create } from 'zustand';
import {
  applyLayoutPlacements,
  gridSlotImages,
  isImage,
  normalizeSpread,
  placementFromImage,
  type ImageElement,
  type PhotoPlacement,
  type RectMm,
  type Spread,
} from '../../../engine/album';
import type { LayoutCandidate } from '../../../engine/layout';
import { useAlbumDocument } from '../documentStore';
import { editActiveSurface, replaceSpreadElements } from '../editPath';
import { candidatePlacements, generateAlternatives, revealOrder } from './alternatives';

export type LayoutScope = 'spread' | 'left' | 'right';
export type CycleRefusal = 'no_spread' | 'locked' | 'too_few_photos' | 'no_candidates';
export type CycleResult = { ok: true; index: number; total: number; templateName: string } | { ok: false; reason: CycleRefusal };

interface ScopeState {
  spreadId: string | null;
  scope: LayoutScope;
}
export const useLayoutScope = create<ScopeState>(() => ({ spreadId: null, scope: 'spread' }));

export function setLayoutScope(spreadId: string, scope: LayoutScope): void {
  useLayoutScope.setState({ spreadId, scope });
}
export function resetLayoutScope(): void {
  useLayoutScope.setState({ spreadId: null, scope: 'spread' });
}

// A side scope lasts only while the same spread (not the cover) stays active.
useAlbumDocument.subscribe((state, previous) => {
  const moved = state.activeSpreadIndex !== previous.activeSpreadIndex || state.activeSurfaceKind !== previous.activeSurfaceKind;
  if (moved && useLayoutScope.getState().scope !== 'spread') resetLayoutScope();
});

interface PositionState {
  key: string | null;
  index: number;
  total: number;
}
export const useLayoutCycle = create<PositionState>(() => ({ key: null, index: -1, total: 0 }));

let cache: { key: string; candidates: LayoutCandidate[]; index: number } | null = null;

export function resetLayoutCycle(): void {
  cache = null;
  useLayoutCycle.setState({ key: null, index: -1, total: 0 });
  resetLayoutScope();
}

const hasPhoto = (e: ImageElement) => typeof e.photoId === 'string' && e.photoId !== '';
const hasRightPage = (spread: Spread) => spread.rightPage !== null && spread.rightPage !== undefined;

export function spansFold(frame: { xMm: number; widthMm: number }, foldX: number): boolean {
  return frame.xMm < foldX - 0.01 && frame.xMm + frame.widthMm > foldX + 0.01;
}

export function sideOf(frame: { xMm: number; widthMm: number }, foldX: number): 'left' | 'right' {
  return frame.xMm + frame.widthMm / 2 < foldX ? 'left' : 'right';
}

export function foldState(spread: Spread): 'singlePage' | 'spans' | null {
  if (!hasRightPage(spread)) return 'singlePage';
  const fold = spread.geometryMm.centerFoldXMm;
  return gridSlotImages(spread).some((e) => spansFold(e, fold)) ? 'spans' : null;
}

/** The photo frames of a side ("spread" = all of them). */
export function scopeImages(spread: Spread, scope: LayoutScope): ImageElement[] {
  const all = gridSlotImages(spread);
  if (scope === 'spread') return all;
  const fold = spread.geometryMm.centerFoldXMm;
  return all.filter((e) => sideOf(e, fold) === scope);
}

export function effectiveScope(spread: Spread): LayoutScope {
  const { spreadId, scope } = useLayoutScope.getState();
  if (scope === 'spread' || spreadId !== spread.id || foldState(spread) !== null) return 'spread';
  return scopeImages(spread, scope).some(hasPhoto) ? scope : 'spread';
}

export function cycleKey(spread: Spread, scope: LayoutScope): string {
  const photos = gridSlotImages(spread)
    .filter(hasPhoto)
    .map((e) => e.photoId as string)
    .sort()
    .join(',');
  const trim = spread.geometryMm.spreadTrimRectMm;
  const key = `${spread.id}|${hasRightPage(spread) ? 2 : 1}|${trim.widthMm}x${trim.heightMm}|${photos}`;
  return scope === 'spread' ? key : `${key}|${scope}`;
}

const fixed2 = (v: number) => (Math.round(v * 100) / 100 + 0).toFixed(2);

/** Frames as "x,y,w,h" with two decimals, sorted and joined by "|". */
export function layoutSignature(frames: readonly { x: number; y: number; width: number; height: number }[]): string {
  return frames
    .map((f) => [f.x, f.y, f.width, f.height].map(fixed2).join(','))
    .sort()
    .join('|');
}

const frameOf = (e: ImageElement) => ({ x: e.xMm, y: e.yMm, width: e.widthMm, height: e.heightMm });

function mirrored(frames: ReturnType<typeof frameOf>[], trim: RectMm) {
  return frames.map((f) => ({ ...f, x: 2 * trim.xMm + trim.widthMm - f.x - f.width }));
}

/** Per template only its best layout (highest raw score; equal scores: the id that sorts first), one per template in engine order. */
export function bestPerTemplate(candidates: readonly LayoutCandidate[]): LayoutCandidate[] {
  const best = new Map<string, LayoutCandidate>();
  for (const c of candidates) {
    const held = best.get(c.templateId);
    if (!held || c.score.rawScore > held.score.rawScore || (c.score.rawScore === held.score.rawScore && c.id < held.id))
      best.set(c.templateId, c);
  }
  return revealOrder(candidates.filter((c) => best.get(c.templateId) === c));
}

/** Rebuilds the cache for another key, finds the current arrangement among the layouts and publishes the position. */
export function refreshCycle(spread: Spread): { key: string; candidates: LayoutCandidate[]; index: number } {
  const scope = effectiveScope(spread);
  const key = cycleKey(spread, scope);
  const images = scopeImages(spread, scope);
  if (!cache || cache.key !== key) {
    const photos = images
      .filter(hasPhoto)
      .map((e) => ({ id: e.photoId as string, width: e.sourceWidthPx || 3000, height: e.sourceHeightPx || 2000 }));
    const generated = photos.length === 0 ? null : generateAlternatives(spread, photos, scope === 'spread' ? {} : { pageScope: scope });
    cache = { key, candidates: generated?.ok ? bestPerTemplate(generated.candidates) : [], index: -1 };
  }
  const frames = images.map(frameOf);
  const own = layoutSignature(frames);
  const mirror = layoutSignature(mirrored(frames, spread.geometryMm.spreadTrimRectMm));
  const signatures = cache.candidates.map((c) => layoutSignature(c.slots));
  let found = signatures.indexOf(own);
  if (found < 0) found = signatures.indexOf(mirror);
  if (found >= 0) cache.index = found;
  const published = useLayoutCycle.getState();
  if (published.key !== key || published.index !== cache.index || published.total !== cache.candidates.length) {
    useLayoutCycle.setState({ key, index: cache.index, total: cache.candidates.length });
  }
  return cache;
}

/** The cached layouts of a key; empty when the cache holds another one. */
export function layoutCandidatesFor(key: string): LayoutCandidate[] {
  return cache && cache.key === key ? cache.candidates : [];
}

/** The placements of a candidate mapped onto the spread's frames, so frames keep their identity. */
function mappedPlacements(spread: Spread, candidate: LayoutCandidate): PhotoPlacement[] {
  const images = gridSlotImages(spread);
  const byPhoto = new Map(images.filter(hasPhoto).map((e) => [e.photoId as string, e]));
  const sizes = new Map(
    images.filter(hasPhoto).map((e) => [e.photoId as string, { widthPx: e.sourceWidthPx ?? 0, heightPx: e.sourceHeightPx ?? 0 }]),
  );
  const otherIds = new Set(spread.elements.filter((e) => !(isImage(e) && e.slotRole !== 'free_layer')).map((e) => e.id));
  return candidatePlacements(candidate, sizes).map((p) => {
    const existing = byPhoto.get(p.photoId);
    if (existing) return { ...p, id: existing.id };
    return otherIds.has(p.id) ? { ...p, id: `${p.id}_${p.photoId}` } : p;
  });
}

/** The spread with a layout applied to the scope; a side keeps the other page's frames as they are. */
export function spreadWithLayout(spread: Spread, candidate: LayoutCandidate, scope: LayoutScope): Spread {
  const placements = mappedPlacements(spread, candidate);
  const ids = new Set(placements.map((p) => p.id));
  const kept =
    scope === 'spread'
      ? []
      : gridSlotImages(spread)
          .filter((e) => !ids.has(e.id) && !scopeImages(spread, scope).includes(e))
          .map(placementFromImage);
  const laid = applyLayoutPlacements(spread, [...placements, ...kept]);
  const fits = new Map(candidate.slots.map((s) => [s.photoId, s.fitMode]));
  return normalizeSpread({
    ...laid,
    elements: laid.elements.map((e) => {
      if (!isImage(e) || !ids.has(e.id)) return e;
      const fit = fits.get(e.photoId as string);
      const fitMode = scope === 'spread' ? (fit === 'fit' ? 'fit' : 'fill') : fit === 'fit' ? 'fit' : e.fitMode;
      return { ...e, ...(fitMode ? { fitMode } : {}), layoutMeta: { ...(e.layoutMeta ?? {}), templateId: candidate.templateId } };
    }),
  });
}

function step(choose: (index: number, total: number) => number | null): CycleResult {
  const state = useAlbumDocument.getState();
  const spread = state.activeSurfaceKind === 'spread' ? state.album.spreads[state.activeSpreadIndex] : undefined;
  if (!spread) return { ok: false, reason: 'no_spread' };
  const scope = effectiveScope(spread);
  const images = scopeImages(spread, scope);
  if (spread.locked === true || images.some((e) => e.locked === true)) return { ok: false, reason: 'locked' };
  if (!images.some(hasPhoto)) return { ok: false, reason: 'too_few_photos' };
  const cycle = refreshCycle(spread);
  const total = cycle.candidates.length;
  if (total === 0) return { ok: false, reason: 'no_candidates' };
  const next = choose(cycle.index, total);
  if (next === null) return { ok: false, reason: 'no_candidates' };
  const candidate = cycle.candidates[next];
  const result = editActiveSurface('Cycle layout', (album, index) => ({
    ok: true,
    value: { album: replaceSpreadElements(album, index, spreadWithLayout(album.spreads[index], candidate, scope).elements) },
  }));
  if (!result.ok) return { ok: false, reason: 'no_candidates' };
  cycle.index = next;
  useLayoutCycle.setState({ key: cycle.key, index: next, total });
  return { ok: true, index: next, total, templateName: candidate.templateName };
}

/** The next (+1) or previous (−1) layout; from an arrangement that is none of them, the first or the last. */
export function cycleLayout(direction: 1 | -1): CycleResult {
  return step((index, n) => (index === -1 ? (direction === 1 ? 0 : n - 1) : (index + direction + n) % n));
}

export function jumpToLayout(target: number): CycleResult {
  return step((_, n) => (Number.isInteger(target) && target >= 0 && target < n ? target : null));
}

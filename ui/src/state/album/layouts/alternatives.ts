// Layout alternatives: the valid layouts of a photo selection on one spread, the order in
// which they are revealed (one per template first), the seeded shuffle behind "More
// Suggestions", the names shown in the gallery, and the placements a chosen layout becomes.
import type { PhotoPlacement, Spread } from '../../../engine/album';
import {
  generateLayoutCandidates,
  resolveConstraints,
  validateLayout,
  type LayoutCandidate,
  type LayoutConstraints,
  type LayoutPhotoInput,
} from '../../../engine/layout';

export const MAX_SPREAD_PHOTOS = 12;
export const REVEAL_STEP = 4;

/** The 32-bit generator of the seeded shuffle; the same seed always gives the same numbers. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A Fisher–Yates shuffle of a copy, from the last position down to position 1. */
export function seededShuffle<T>(items: readonly T[], seed: number): T[] {
  const out = items.slice();
  const next = seededRandom(seed);
  for (let a = out.length - 1; a >= 1; a--) {
    const b = Math.floor(next() * (a + 1));
    [out[a], out[b]] = [out[b], out[a]];
  }
  return out;
}

/** One layout per template first (engine order kept), then the further layouts of each template. */
export function revealOrder<T extends { templateId: string }>(candidates: readonly T[]): T[] {
  const seen = new Set<string>();
  const first: T[] = [];
  const later: T[] = [];
  for (const c of candidates) {
    if (seen.has(c.templateId)) later.push(c);
    else {
      seen.add(c.templateId);
      first.push(c);
    }
  }
  return [...first, ...later];
}

/** "heroLeft_TwoStack" → "hero Left Two Stack"; a name without "_" is shown as it is. */
export function displayTemplateName(name: string): string {
  if (!name.includes('_')) return name;
  return name
    .split('_')
    .map((part) =>
      part
        .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
        .replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2')
        .trim(),
    )
    .filter((part) => part !== '')
    .join(' ');
}

export const displayStyle = (style: string) => style.replace(/_/g, ' ');

const r3 = (v: number) => Math.round(v * 1000) / 1000 + 0;
const r6 = (v: number) => Math.round(v * 1e6) / 1e6 + 0;

/** The placements of a candidate, one per slot; unknown photo sizes come back from the visible pixels. */
export function candidatePlacements(
  candidate: LayoutCandidate,
  sizes: ReadonlyMap<string, { widthPx: number; heightPx: number }>,
): PhotoPlacement[] {
  return candidate.slots.map((slot) => {
    const rect = slot.crop.visibleSourceRect;
    const known = sizes.get(slot.photoId);
    const px = slot.crop.visiblePixelRect;
    const widthPx = known && known.widthPx > 0 ? known.widthPx : Math.round(px.widthPx / (rect.width || 1));
    const heightPx = known && known.heightPx > 0 ? known.heightPx : Math.round(px.heightPx / (rect.height || 1));
    return {
      id: `${candidate.id}__slot_${slot.slotIndex}`,
      photoId: slot.photoId,
      slotIndex: slot.slotIndex,
      xMm: r3(slot.x),
      yMm: r3(slot.y),
      widthMm: r3(slot.width),
      heightMm: r3(slot.height),
      zIndex: slot.zIndex,
      rotation: slot.rotation,
      crop: { x: r6(rect.x), y: r6(rect.y), width: r6(rect.width), height: r6(rect.height) },
      sourceWidthPx: widthPx,
      sourceHeightPx: heightPx,
      effectiveDpi: slot.effectiveDpi,
      anchorZone: slot.anchorZone,
    };
  });
}

/** Photo id → fit mode of a candidate ("fill" unless the slot says "fit"). */
export function candidateFitModes(candidate: LayoutCandidate): Record<string, 'fill' | 'fit'> {
  return Object.fromEntries(candidate.slots.map((s) => [s.photoId, s.fitMode === 'fit' ? 'fit' : 'fill']));
}

export interface GeneratedAlternatives {
  ok: boolean;
  candidates: LayoutCandidate[];
  errorCode?: string;
  generationMs: number;
}

const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/**
 * The engine's layouts of these photos on the spread that also pass the placement check.
 * Refusals keep the engine's code; none valid is "NO_VALID_CANDIDATES".
 */
export function generateAlternatives(
  spread: Spread,
  photos: readonly LayoutPhotoInput[],
  extra: Partial<LayoutConstraints> = {},
): GeneratedAlternatives {
  const constraints: Partial<LayoutConstraints> = {
    hasRightPage: spread.rightPage !== null && spread.rightPage !== undefined,
    preservePhotoOrder: false,
    includeManualTemplates: true,
    ...extra,
  };
  // The engine is a pure function of the geometry, the constraints in force and the photo sizes.
  const key = JSON.stringify([
    spread.geometryMm,
    resolveConstraints(constraints),
    photos.map((p) => [p.id, p.width, p.height, analysisTag(p.analysis)]),
  ]);
  const hit = recentRuns.findIndex((r) => r.key === key);
  if (hit >= 0) {
    const [run] = recentRuns.splice(hit, 1);
    recentRuns.unshift(run);
    return run.result;
  }
  const result = runEngine(spread, photos, constraints);
  recentRuns.unshift({ key, result });
  recentRuns.length = Math.min(recentRuns.length, RECENT_RUNS);
  return result;
}

// An analysis takes part in the key by its identity: a new analysis record is a new key.
const analysisTags = new WeakMap<object, number>();
let nextTag = 1;
function analysisTag(analysis: unknown): number {
  if (analysis === null || typeof analysis !== 'object') return 0;
  let tag = analysisTags.get(analysis);
  if (tag === undefined) {
    tag = nextTag++;
    analysisTags.set(analysis, tag);
  }
  return tag;
}

/** The last few generations, so that one computed while the photographer was choosing is reused. */
const RECENT_RUNS = 4;
const recentRuns: { key: string; result: GeneratedAlternatives }[] = [];

function runEngine(spread: Spread, photos: readonly LayoutPhotoInput[], constraints: Partial<LayoutConstraints>): GeneratedAlternatives {
  const started = now();
  const done = (r: Omit<GeneratedAlternatives, 'generationMs'>) => ({ ...r, generationMs: Math.round((now() - started) * 10) / 10 });
  if (photos.length === 0) return done({ ok: false, candidates: [], errorCode: 'ZERO_PHOTOS' });
  if (photos.length > MAX_SPREAD_PHOTOS) return done({ ok: false, candidates: [], errorCode: 'TOO_MANY_PHOTOS' });
  const result = generateLayoutCandidates({
    photos,
    spreadGeometryMm: spread.geometryMm,
    constraints,
  });
  if (!result.ok) return done({ ok: false, candidates: [], errorCode: result.errorCode ?? 'NO_VALID_CANDIDATES' });
  const byId = new Map(result.normalizedPhotos.map((p) => [p.id, p]));
  const valid = result.candidates.filter(
    (c) => validateLayout(c.slots, c.usesFullBleed, byId, spread.geometryMm, result.resolvedConstraints).valid,
  );
  if (valid.length === 0) return done({ ok: false, candidates: [], errorCode: 'NO_VALID_CANDIDATES' });
  return done({ ok: true, candidates: valid });
}

// The layout-suggestions session of the window: the photos chosen in the library, every
// valid layout of them on the active spread, which ones are revealed and which is active.
// Opening refuses an empty or over-full selection with a notice; applying is one undo step.
import { create } from 'zustand';
import { applyLayoutPlacements, isImage, type Spread, type SpreadGeometryMm } from '../../../engine/album';
import type { LayoutCandidate } from '../../../engine/layout';
import { t, tkey } from '../../../i18n';
import { showNotice, useAlbumDocument } from '../documentStore';
import { editActiveSurface, replaceSpreadElements } from '../editPath';
import {
  candidateFitModes,
  candidatePlacements,
  generateAlternatives,
  MAX_SPREAD_PHOTOS,
  REVEAL_STEP,
  revealOrder,
  seededShuffle,
} from './alternatives';

export interface PhotoSummary {
  id: string;
  fileName: string;
  widthPx: number;
  heightPx: number;
  thumbUrl: string;
  previewUrl: string;
}

export interface StatusMessage {
  key: string;
  params?: Record<string, string | number>;
}

export interface SuggestionSession {
  albumId: string;
  spreadId: string;
  spreadIndex: number;
  spreadNumber: number;
  geometryMm: SpreadGeometryMm;
  photos: PhotoSummary[];
  candidates: LayoutCandidate[];
  revealedCandidateIds: string[];
  activeCandidateId: string | null;
  status: 'ready' | 'empty';
  statusMessage: StatusMessage | null;
  errorCode: string | null;
  seed: number;
  shuffleCount: number;
  generationMs: number;
}

interface SuggestionsState {
  session: SuggestionSession | null;
}

export const useLayoutSuggestions = create<SuggestionsState>(() => ({ session: null }));

const get = () => useLayoutSuggestions.getState().session;
const put = (session: SuggestionSession | null) => useLayoutSuggestions.setState({ session });

/** Catalog texts of the refusals an empty session shows; engine refusals share one text. */
const EMPTY_KEYS: Record<string, string> = {
  ZERO_PHOTOS: tkey('layout.error.zeroPhotos'),
  NO_VALID_CANDIDATES: tkey('layout.error.noValid'),
};
const ENGINE_REFUSAL_KEY = tkey('layout.error.engine');

/**
 * Opens a session for the photos on the spread; true when one was opened (also an empty one),
 * false when only a notice was set.
 */
export function startSession(albumId: string, spread: Spread, photos: readonly PhotoSummary[]): boolean {
  if (photos.length === 0) {
    showNotice({ kind: 'error', key: tkey('layout.notice.noPhotos') });
    return false;
  }
  if (photos.length > MAX_SPREAD_PHOTOS) {
    const excess = photos.length - MAX_SPREAD_PHOTOS;
    showNotice({
      kind: 'limit',
      code: 'spread_photo_limit',
      key: tkey('layout.notice.tooMany'),
      params: { max: MAX_SPREAD_PHOTOS, count: photos.length, excess, deselect: t('layout.photoCount', { count: excess }) },
    });
    return false;
  }
  const generated = generateAlternatives(
    spread,
    photos.map((p) => ({ id: p.id, width: p.widthPx, height: p.heightPx })),
  );
  const base = {
    albumId,
    spreadId: spread.id,
    spreadIndex: spread.spreadIndex,
    spreadNumber: spread.spreadNumber,
    geometryMm: spread.geometryMm,
    photos: photos.slice(),
    seed: 1,
    shuffleCount: 0,
    generationMs: generated.generationMs,
  };
  showNotice(null);
  if (!generated.ok) {
    const code = generated.errorCode ?? 'NO_VALID_CANDIDATES';
    put({
      ...base,
      candidates: [],
      revealedCandidateIds: [],
      activeCandidateId: null,
      status: 'empty',
      statusMessage: { key: EMPTY_KEYS[code] ?? ENGINE_REFUSAL_KEY },
      errorCode: code,
    });
    return true;
  }
  const ordered = revealOrder(generated.candidates);
  const revealed = ordered.slice(0, REVEAL_STEP).map((c) => c.id);
  put({
    ...base,
    candidates: ordered,
    revealedCandidateIds: revealed,
    activeCandidateId: revealed[0] ?? null,
    status: 'ready',
    statusMessage: null,
    errorCode: null,
  });
  return true;
}

export function selectCandidate(id: string): void {
  const session = get();
  if (!session || !session.candidates.some((c) => c.id === id)) return;
  const revealed = session.revealedCandidateIds.includes(id) ? session.revealedCandidateIds : [...session.revealedCandidateIds, id];
  put({ ...session, revealedCandidateIds: revealed, activeCandidateId: id, statusMessage: null });
}

/** Reveals up to four more layouts in the seeded order; the same seeds give the same sequence. */
export function shuffleAlternatives(seed?: number): void {
  const session = get();
  if (!session || session.status !== 'ready') return;
  const total = session.candidates.length;
  const shown = new Set(session.revealedCandidateIds);
  const hidden = session.candidates.filter((c) => !shown.has(c.id));
  if (hidden.length === 0) {
    put({ ...session, statusMessage: { key: tkey('layout.status.noNew'), params: { total } } });
    return;
  }
  const nextSeed = seed ?? session.seed + 1;
  const picked = seededShuffle(hidden, nextSeed)
    .slice(0, REVEAL_STEP)
    .map((c) => c.id);
  const revealed = [...session.revealedCandidateIds, ...picked];
  put({
    ...session,
    revealedCandidateIds: revealed,
    activeCandidateId: picked[0],
    seed: nextSeed,
    shuffleCount: session.shuffleCount + 1,
    statusMessage: revealed.length >= total ? { key: tkey('layout.status.allShown'), params: { total } } : null,
  });
}

export function closeSession(): void {
  put(null);
}

export function activeCandidate(session: SuggestionSession | null): LayoutCandidate | null {
  return session?.candidates.find((c) => c.id === session.activeCandidateId) ?? null;
}

/** The spread as it would be with a candidate applied: its photo frames replaced, other content kept. */
export function spreadWithCandidate(spread: Spread, candidate: LayoutCandidate, photos: readonly PhotoSummary[]): Spread {
  const sizes = new Map(photos.map((p) => [p.id, p]));
  const placements = candidatePlacements(candidate, sizes);
  const fits = candidateFitModes(candidate);
  const laid = applyLayoutPlacements(spread, placements);
  return {
    ...laid,
    elements: laid.elements.map((e) =>
      isImage(e) && typeof e.photoId === 'string' && fits[e.photoId] === 'fit' && placements.some((p) => p.id === e.id)
        ? { ...e, fitMode: 'fit' }
        : e,
    ),
  };
}

/** "Apply to Spread": the active layout replaces the spread's photo frames in one step, then the session closes. */
export function applyActiveCandidate(): boolean {
  const session = get();
  const candidate = activeCandidate(session);
  if (!session || !candidate) return false;
  const result = editActiveSurface('Apply layout', (album, index) => {
    const spread = album.spreads[index];
    if (!spread || spread.id !== session.spreadId) return { ok: false, error: 'No active spread to edit.' };
    const laid = spreadWithCandidate(spread, candidate, session.photos);
    return { ok: true, value: { album: replaceSpreadElements(album, index, laid.elements) } };
  });
  if (!result.ok) {
    if (useAlbumDocument.getState().notice === null) showNotice({ kind: 'error', key: tkey('album.refusal.editFailed') });
    return false;
  }
  closeSession();
  return true;
}

export function resetLayoutSuggestions(): void {
  put(null);
}

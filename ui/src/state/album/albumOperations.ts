// Album-level operations of the editor, each one undo step through the edit path: spread
// order, a photo's fit mode, the spread background, removing photos, the lab selection, the
// output sharpening and the album information.
import {
  applyAlbumInfo,
  fail,
  isGridSlot,
  isImage,
  LOCK_MESSAGE_KEYS,
  moveSpread,
  normalizeElement,
  normalizeSpread,
  nowIso,
  ok,
  profileIdFromLabSelection,
  spreadLockState,
  swapSpreads as swapSpreadRecords,
  type Album,
  type Background,
  type LabSelection,
  type OutputSharpening,
  type Result,
} from '../../engine/album';
import { getLanguage, languageTag, t } from '../../i18n';
import { beginHistoryTransaction, commitAlbumEdit, endHistoryTransaction, showNotice, useAlbumDocument } from './documentStore';
import { editActiveSurface, editAlbum, lockRefusal, replaceSpreadElements } from './editPath';

export const OPERATION_MESSAGES = {
  unknownFitMode: 'Unknown fit mode.',
  spreadGone: 'The spread no longer exists.',
  frameGone: 'The photo frame is no longer on this spread.',
} as const;

/** "Reorder spreads": the active spread stays active at its new place. */
export function reorderSpreads(from: number, to: number): Result<number | undefined> {
  const state = useAlbumDocument.getState();
  const activeId = state.album.spreads[state.activeSpreadIndex]?.id;
  const indexOf = (album: Album) =>
    Math.max(
      0,
      album.spreads.findIndex((s) => s.id === activeId),
    );
  if (state.activeSurfaceKind === 'cover') {
    const next = moveSpread(state.album, from, to);
    beginHistoryTransaction('Reorder spreads');
    commitAlbumEdit(next, 'Reorder spreads', indexOf(next));
    endHistoryTransaction();
    return ok(indexOf(next));
  }
  return editActiveSurface(
    'Reorder spreads',
    (album) => {
      const next = moveSpread(album, from, to);
      return ok({ album: next, activeIndex: indexOf(next), value: indexOf(next) });
    },
    { allowLockedSpread: true },
  );
}

export function swapSpreads(a: number, b: number): Result<undefined> {
  const { album, activeSpreadIndex } = useAlbumDocument.getState();
  const first = album.spreads[a];
  const second = album.spreads[b];
  if (!first || !second) return fail(OPERATION_MESSAGES.spreadGone);
  const locked = spreadLockState(first) ?? spreadLockState(second);
  if (locked) return lockRefusal(locked);
  const activeId = album.spreads[activeSpreadIndex]?.id;
  const result = editAlbum('Swap spreads', (current) => {
    const next = swapSpreadRecords(current, a, b);
    return ok({
      album: next,
      activeIndex: Math.max(
        0,
        next.spreads.findIndex((s) => s.id === activeId),
      ),
    });
  });
  return result.ok ? ok(undefined) : result;
}

export function setPhotoFitMode(id: string, mode: string): Result<undefined> {
  if (mode !== 'fill' && mode !== 'fit') return fail(OPERATION_MESSAGES.unknownFitMode);
  const result = editActiveSurface('Photo fit mode', (album, index) => {
    const elements = album.spreads[index].elements;
    const at = elements.findIndex((e) => e.id === id && isImage(e));
    if (at < 0) return fail(OPERATION_MESSAGES.frameGone);
    if (elements[at].locked) return lockRefusal('layer-locked');
    const next = elements.slice();
    // Switching to "fill" repairs a crop that does not fill the frame.
    next[at] = normalizeElement({ ...elements[at], fitMode: mode });
    return ok({ album: replaceSpreadElements(album, index, next) });
  });
  return result.ok ? ok(undefined) : result;
}

/** Sets (or, with null, removes) the background of the spread being edited. */
export function setActiveSpreadBackground(background: Background | null): Result<undefined> {
  const result = editActiveSurface('Spread background', (album, index) => {
    const spread = album.spreads[index];
    if (background && JSON.stringify(background) === JSON.stringify(spread.background)) return ok({ album });
    const { background: _old, ...rest } = spread;
    const next = normalizeSpread(background ? { ...spread, background } : (rest as typeof spread));
    const spreads = album.spreads.slice();
    spreads[index] = next;
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() } });
  });
  return result.ok ? ok(undefined) : result;
}

/** Removes the photos' unlocked frames from every unlocked spread; the number of grid slots removed. */
export function removePhotoPlacements(photoIds: readonly string[]): number {
  if (photoIds.length === 0) return 0;
  const wanted = new Set(photoIds);
  const { album } = useAlbumDocument.getState();
  let removed = 0;
  let keptLocked = false;
  const spreads = album.spreads.map((spread) => {
    if (spread.locked) return spread;
    const elements = spread.elements.filter((e) => {
      const shows = isImage(e) && typeof e.photoId === 'string' && wanted.has(e.photoId);
      if (!shows) return true;
      if (e.locked) {
        keptLocked = true;
        return true;
      }
      if (isGridSlot(e)) removed++;
      return false;
    });
    return elements.length === spread.elements.length ? spread : normalizeSpread({ ...spread, elements });
  });
  const changed = spreads.some((s, i) => s !== album.spreads[i]);
  if (!changed) return 0;
  commitAlbumEdit({ ...album, spreads, updatedAtIso: nowIso() }, 'Remove photos from album');
  if (keptLocked) showNotice({ kind: 'error', key: LOCK_MESSAGE_KEYS['layer-locked'] });
  else if (album.spreads.some((s) => s.locked)) showNotice({ kind: 'error', key: LOCK_MESSAGE_KEYS['spread-locked'] });
  return removed;
}

/** Selects a lab (or clears it with null), keeping the legacy profile id in step. */
export function selectLab(selection: LabSelection | null): void {
  editAlbum(selection ? 'Select lab' : 'Clear lab', (album) => {
    const print = { ...(album.settings.print ?? {}), labSelection: selection };
    return ok({
      album: {
        ...album,
        settings: { ...album.settings, print },
        labProfileId: selection ? profileIdFromLabSelection(selection) : null,
        updatedAtIso: nowIso(),
      },
    });
  });
}

export function setOutputSharpening(sharpening: OutputSharpening): void {
  editAlbum('Set output sharpening', (album) =>
    ok({
      album: {
        ...album,
        settings: {
          ...album.settings,
          print: { labSelection: album.settings.print?.labSelection ?? null, ...album.settings.print, outputSharpening: sharpening },
        },
        updatedAtIso: nowIso(),
      },
    }),
  );
}

/** Stores new album information and rewrites the bound texts, as one step labelled in the language. */
export function setAlbumInfo(info: unknown): boolean {
  const { album } = useAlbumDocument.getState();
  const next = applyAlbumInfo(album, info, (key) => t(key), languageTag(getLanguage()));
  if (next === album) return false;
  return commitAlbumEdit(next, t('album.info.history'));
}

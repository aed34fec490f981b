// The edit path: every change to the surface being edited resolves the surface, refuses a
// locked spread, runs the change on the album, reconciles chapters and commits one undo step
// (or joins the open gesture transaction). Element and spread operations are built on it.
import {
  addSpread as addSpreadTo,
  deleteSpread as deleteSpreadFrom,
  dissolveSingletonGroups,
  fail,
  isImage,
  LOCK_MESSAGE_KEYS,
  moveFrameWithin,
  nowIso,
  ok,
  printableBounds,
  removeEmptyLastSpread as removeEmptyLastSpreadFrom,
  roundMm,
  setSpreadLocked,
  spreadLockState,
  type Album,
  type EditingSurface,
  type RectMm,
  type Result,
  type SpreadChange,
  type SpreadCountRule,
  type SpreadElement,
  type SpreadLockState,
  type SpreadRefusal,
  pageStepNotice,
  spreadRefusalNotice,
} from '../../engine/album';
import { t } from '../../i18n';
import {
  beginHistoryTransaction,
  cancelHistoryTransaction,
  commitAlbumEdit,
  endHistoryTransaction,
  showNotice,
  surfaceFor,
  useAlbumDocument,
} from './documentStore';
import { clearAllSelections, selectedElementIds, selectedFrameIds } from './selection';

export const EDIT_MESSAGES = {
  noSurface: 'No active spread to edit.',
  failed: 'The edit could not be applied.',
  noFrame: 'No photo frame is selected.',
  nudgeNotFinite: 'Nudge delta must be finite.',
  nothingSelected: 'Nothing is selected.',
  nothingToDelete: 'Nothing to delete.',
  rotationNotFinite: 'Rotation must be a finite angle.',
  frameGone: 'The photo frame is no longer on this spread.',
} as const;

export interface ActiveSurface {
  album: Album;
  index: number;
  surface: EditingSurface;
  /** Turns the changed album view into the album to store. */
  commit(next: Album): Album;
}

/** The cover supplies its own resolver when its model exists (an album view with the cover as spread 0). */
let coverSurface: ((album: Album) => ActiveSurface | null) | null = null;
export function registerCoverEditing(resolver: typeof coverSurface): void {
  coverSurface = resolver;
}

/** The cover keeps an automatic spine in step with the page count after spread changes. */
let followPageCount: (album: Album) => Album = (album) => album;
export function registerPageCountFollower(follow: (album: Album) => Album): void {
  followPageCount = follow;
}

export function activeSurface(): ActiveSurface | null {
  const state = useAlbumDocument.getState();
  if (state.activeSurfaceKind === 'cover') return coverSurface?.(state.album) ?? null;
  const surface = surfaceFor(state);
  if (!surface) return null;
  return { album: state.album, index: state.activeSpreadIndex, surface, commit: (next) => next };
}

/** Shows the notice of a lock and returns its text as the refusal. */
export function lockRefusal<T>(state: Exclude<SpreadLockState, null>): Result<T> {
  showNotice({ kind: 'error', key: LOCK_MESSAGE_KEYS[state] });
  return fail(t(LOCK_MESSAGE_KEYS[state]));
}

export type SurfaceChange<T> = (
  album: Album,
  index: number,
  surface: EditingSurface,
) => Result<{ album: Album; activeIndex?: number; value?: T }>;

export function editActiveSurface<T>(
  label: string,
  change: SurfaceChange<T>,
  options: { allowLockedSpread?: boolean } = {},
): Result<T | undefined> {
  const target = activeSurface();
  if (!target) return fail(EDIT_MESSAGES.noSurface);
  if (!options.allowLockedSpread && target.surface.kind === 'spread' && target.album.spreads[target.index]?.locked === true) {
    return lockRefusal('spread-locked');
  }
  const ownsTransaction = !useAlbumDocument.getState().historyTransaction;
  if (ownsTransaction) beginHistoryTransaction(label);
  try {
    const result = change(target.album, target.index, target.surface);
    if (!result.ok) {
      if (ownsTransaction) cancelHistoryTransaction();
      return result;
    }
    const index =
      target.surface.kind === 'spread' ? (result.value.activeIndex ?? target.index) : useAlbumDocument.getState().activeSpreadIndex;
    commitAlbumEdit(target.commit(result.value.album), label, index);
    if (ownsTransaction) endHistoryTransaction();
    return ok(result.value.value);
  } catch (error) {
    if (ownsTransaction) cancelHistoryTransaction();
    return fail(error instanceof Error && error.message ? error.message : EDIT_MESSAGES.failed);
  }
}

/** A change of the whole album, recorded as one step. */
export function editAlbum<T>(
  label: string,
  change: (album: Album) => Result<{ album: Album; value?: T; activeIndex?: number }>,
): Result<T | undefined> {
  const album = useAlbumDocument.getState().album;
  const result = change(album);
  if (!result.ok) return result;
  commitAlbumEdit(result.value.album, label, result.value.activeIndex);
  return ok(result.value.value);
}

export function replaceSpreadElements(album: Album, index: number, elements: SpreadElement[]): Album {
  const spreads = album.spreads.slice();
  spreads[index] = { ...spreads[index], elements };
  return { ...album, spreads, updatedAtIso: nowIso() };
}

const clampAxis = (value: number, size: number, low: number, high: number) => Math.max(low, Math.min(value, high - size));

/** Moves the unlocked elements that have a start frame by (dx, dy): photos within the printable bounds, others within the trim. */
export function moveFramesBy(
  album: Album,
  index: number,
  starts: ReadonlyMap<string, RectMm>,
  dx: number,
  dy: number,
  surface: EditingSurface,
): Album {
  const spread = album.spreads[index];
  if (!spread || spread.locked === true) return album;
  const bounds = printableBounds(surface);
  const trim = surface.trimRectMm;
  let changed = false;
  const elements = spread.elements.map((element) => {
    const start = starts.get(element.id);
    if (!start || element.locked) return element;
    let frame: RectMm;
    if (isImage(element)) {
      frame = moveFrameWithin({ ...start }, start.xMm + dx, start.yMm + dy, bounds, element.rotationDeg || 0);
    } else {
      frame = {
        xMm: roundMm(clampAxis(start.xMm + dx, start.widthMm, trim.xMm, trim.xMm + trim.widthMm)),
        yMm: roundMm(clampAxis(start.yMm + dy, start.heightMm, trim.yMm, trim.yMm + trim.heightMm)),
        widthMm: start.widthMm,
        heightMm: start.heightMm,
      };
    }
    if (
      frame.xMm === element.xMm &&
      frame.yMm === element.yMm &&
      frame.widthMm === element.widthMm &&
      frame.heightMm === element.heightMm
    ) {
      return element;
    }
    changed = true;
    return { ...element, ...frame };
  });
  return changed ? replaceSpreadElements(album, index, elements) : album;
}

export function framesOf(album: Album, index: number, ids: Iterable<string>): Map<string, RectMm> {
  const wanted = new Set(ids);
  const map = new Map<string, RectMm>();
  for (const e of album.spreads[index]?.elements ?? []) {
    if (wanted.has(e.id)) map.set(e.id, { xMm: e.xMm, yMm: e.yMm, widthMm: e.widthMm, heightMm: e.heightMm });
  }
  return map;
}

function unlockedSelected(album: Album, index: number, ids: readonly string[]): SpreadElement[] {
  const wanted = new Set(ids);
  return (album.spreads[index]?.elements ?? []).filter((e) => wanted.has(e.id) && !e.locked);
}

/** "Nudge photos": moves the selected photo frames (only images) by millimetres. */
export function nudgePhotos(dx: number, dy: number): Result<number | undefined> {
  const ids = selectedFrameIds();
  if (ids.length === 0) return fail(EDIT_MESSAGES.noFrame);
  if (!Number.isFinite(dx) || !Number.isFinite(dy)) return fail(EDIT_MESSAGES.nudgeNotFinite);
  const target = activeSurface();
  if (!target) return fail(EDIT_MESSAGES.noSurface);
  const movable = unlockedSelected(target.album, target.index, ids).filter(isImage);
  if (movable.length === 0) return lockRefusal('layer-locked');
  return editActiveSurface('Nudge photos', (album, index, surface) => {
    const next = moveFramesBy(
      album,
      index,
      framesOf(
        album,
        index,
        movable.map((e) => e.id),
      ),
      dx,
      dy,
      surface,
    );
    return ok({ album: next, value: movable.length });
  });
}

export function deleteSelectedElements(): Result<number | undefined> {
  const ids = selectedElementIds();
  if (ids.length === 0) return fail(EDIT_MESSAGES.nothingSelected);
  let keptLocked = false;
  const result = editActiveSurface<number>('Delete elements', (album, index) => {
    const wanted = new Set(ids);
    const elements = album.spreads[index].elements;
    const selected = elements.filter((e) => wanted.has(e.id));
    if (selected.length > 0 && selected.every((e) => e.locked)) {
      showNotice({ kind: 'error', key: LOCK_MESSAGE_KEYS['layer-locked'] });
      return fail(t(LOCK_MESSAGE_KEYS['layer-locked']));
    }
    keptLocked = selected.some((e) => e.locked);
    const remaining = elements.filter((e) => !wanted.has(e.id) || e.locked);
    const removed = elements.length - remaining.length;
    if (removed === 0) return fail(EDIT_MESSAGES.nothingToDelete);
    return ok({ album: replaceSpreadElements(album, index, dissolveSingletonGroups(remaining)), value: removed });
  });
  if (result.ok) {
    if (keptLocked) showNotice({ kind: 'error', key: LOCK_MESSAGE_KEYS['layer-locked'] });
    clearAllSelections();
  }
  return result;
}

/** Sets the rotation of one photo frame, pulling it back inside the printable bounds at the new angle. */
export function rotateElement(id: string, angle: number, position?: { xMm: number; yMm: number }): Result<undefined> {
  if (!Number.isFinite(angle)) return fail(EDIT_MESSAGES.rotationNotFinite);
  const rounded = Math.round(angle * 1000) / 1000;
  const result = editActiveSurface('Rotate photo', (album, index, surface) => {
    const elements = album.spreads[index].elements;
    const at = elements.findIndex((e) => e.id === id);
    if (at < 0) return fail(EDIT_MESSAGES.frameGone);
    const element = elements[at];
    if (element.locked) return lockRefusal('layer-locked');
    const from = position ?? element;
    const frame = isImage(element)
      ? moveFrameWithin(element, from.xMm, from.yMm, printableBounds(surface), rounded)
      : { ...element, ...from };
    const next = elements.slice();
    next[at] = { ...element, ...frame, rotationDeg: rounded };
    return ok({ album: replaceSpreadElements(album, index, next) });
  });
  return result.ok ? ok(undefined) : result;
}

/** Replaces one element's frame (a resize or a rotation drag): the caller computed the frame within its limits. */
export function setElementFrame(id: string, patch: Partial<SpreadElement>, label: string): Result<undefined> {
  const result = editActiveSurface(label, (album, index) => {
    const elements = album.spreads[index].elements;
    const at = elements.findIndex((e) => e.id === id);
    if (at < 0) return fail(EDIT_MESSAGES.frameGone);
    if (elements[at].locked) return lockRefusal('layer-locked');
    const next = elements.slice();
    next[at] = { ...elements[at], ...patch };
    return ok({ album: replaceSpreadElements(album, index, next) });
  });
  return result.ok ? ok(undefined) : result;
}

/** Locks the selected elements, or unlocks them when all are locked. */
export function toggleSelectionLock(): Result<boolean | undefined> {
  const ids = selectedElementIds();
  if (ids.length === 0) return fail(EDIT_MESSAGES.nothingSelected);
  return editActiveSurface<boolean>('Toggle lock', (album, index) => {
    const wanted = new Set(ids);
    const elements = album.spreads[index].elements;
    const selected = elements.filter((e) => wanted.has(e.id));
    const lock = !selected.every((e) => e.locked);
    const next = elements.map((e) => (wanted.has(e.id) && e.locked !== lock ? { ...e, locked: lock } : e));
    return ok({ album: replaceSpreadElements(album, index, next), value: lock });
  });
}

/** The spread inspector's lock switch: waives the spread-lock refusal for this edit alone. */
export function setActiveSpreadLocked(locked: boolean): Result<undefined> {
  const result = editActiveSurface(
    locked ? 'Lock spread' : 'Unlock spread',
    (album, index) => ok({ album: setSpreadLocked(album, index, locked) }),
    { allowLockedSpread: true },
  );
  return result.ok ? ok(undefined) : result;
}

function spreadCountNotice(rule: SpreadCountRule, album: Album): void {
  const current = useAlbumDocument.getState().notice;
  const step = pageStepNotice(rule, album.spreads.length);
  if (step) showNotice({ kind: 'info', code: 'spread_page_step', ...step });
  else if (current && ['spread_limit_reached', 'spread_minimum_reached', 'spread_page_step'].includes(current.code ?? '')) showNotice(null);
}

function runSpreadOperation(
  label: string,
  rule: SpreadCountRule,
  operation: (album: Album) => Result<SpreadChange, SpreadRefusal>,
  refusalKind: 'limit' | 'error',
): Result<number, SpreadRefusal> {
  const state = useAlbumDocument.getState();
  const result = operation(state.album);
  if (!result.ok) {
    const notice =
      refusalKind === 'error' && !['spread_locked', 'spread_minimum_reached'].includes(result.error)
        ? { key: 'spread.notice.failed', params: {} }
        : spreadRefusalNotice(result.error, rule);
    showNotice({ kind: refusalKind, code: result.error, ...notice });
    return result;
  }
  beginHistoryTransaction(label);
  useAlbumDocument.setState({ activeSurfaceKind: 'spread' });
  const album = followPageCount(result.value.album);
  commitAlbumEdit(album, label, result.value.activeIndex);
  endHistoryTransaction();
  spreadCountNotice(rule, album);
  return ok(result.value.activeIndex);
}

export function addSpread(rule: SpreadCountRule): Result<number, SpreadRefusal> {
  return runSpreadOperation('Add spread', rule, (album) => addSpreadTo(album, rule), 'limit');
}

export function removeEmptyLastSpread(rule: SpreadCountRule): Result<number, SpreadRefusal> {
  return runSpreadOperation('Remove empty last spread', rule, (album) => removeEmptyLastSpreadFrom(album, rule), 'limit');
}

export function deleteSpread(index: number, rule: SpreadCountRule): Result<number, SpreadRefusal> {
  return runSpreadOperation('Delete spread', rule, (album) => deleteSpreadFrom(album, index, rule), 'error');
}

export { spreadLockState };

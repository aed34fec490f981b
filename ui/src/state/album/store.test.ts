// The album document store, its history, the edit path and the selection stores.
import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_SPREAD_RULE, type Album, type SpreadElement } from '../../engine/album';
import {
  beginHistoryTransaction,
  cancelHistoryTransaction,
  commitAlbumEdit,
  endHistoryTransaction,
  redo,
  resetAlbumDocument,
  setAlbumWithoutHistory,
  setUndoDepth,
  undo,
  useAlbumDocument,
} from './documentStore';
import {
  activeSurface,
  addSpread,
  deleteSelectedElements,
  deleteSpread,
  editActiveSurface,
  framesOf,
  moveFramesBy,
  nudgePhotos,
  rotateElement,
  setActiveSpreadLocked,
} from './editPath';
import { photoSelection, selectedElementIds, textSelection, usePhotoSelection, useTextSelection } from './selection';
import { ok } from '../../engine/album';
import { openFirstSpread } from '../../test/album';

const state = () => useAlbumDocument.getState();

function element(id: string, kind: 'image' | 'text', extra: Partial<SpreadElement> = {}): SpreadElement {
  const base = { id, kind, xMm: 20, yMm: 20, widthMm: 100, heightMm: 80, rotationDeg: 0, zIndex: 0, locked: false, opacity: 1 };
  return kind === 'image'
    ? ({
        ...base,
        photoId: null,
        crop: { x: 0, y: 0, width: 1, height: 1 },
        fitMode: 'fill',
        sourceWidthPx: 0,
        sourceHeightPx: 0,
        ...extra,
      } as SpreadElement)
    : ({ ...base, content: 'Title', style: {}, ...extra } as SpreadElement);
}

/** Puts elements on the first spread of a fresh album and makes it current. */
const withElements = openFirstSpread;

function rename(album: Album, name: string): Album {
  return { ...album, settings: { ...album.settings, name } };
}

beforeEach(() => {
  resetAlbumDocument();
  photoSelection.reset();
  textSelection.reset();
});

describe('history', () => {
  it('records no step for a commit that changes nothing', () => {
    expect(commitAlbumEdit(state().album, 'Nothing')).toBe(false);
    expect(state().undoStack).toHaveLength(0);
  });

  it('folds a drag of 30 moves into one step, and a drag back to the start into none', () => {
    withElements([element('a', 'image')]);
    const start = state().album;
    const starts = framesOf(start, 0, ['a']);
    const surface = activeSurface()!.surface;
    beginHistoryTransaction('Move elements');
    for (let i = 1; i <= 30; i++) setAlbumWithoutHistory(moveFramesBy(start, 0, starts, i, i / 2, surface));
    endHistoryTransaction();
    expect(state().undoStack).toHaveLength(1);
    expect(state().lastHistoryLabel).toBe('Move elements');
    beginHistoryTransaction('Move elements');
    const moved = state().album;
    setAlbumWithoutHistory(moveFramesBy(moved, 0, framesOf(moved, 0, ['a']), 5, 0, surface));
    useAlbumDocument.setState({ album: moved });
    endHistoryTransaction();
    expect(state().undoStack).toHaveLength(1);
  });

  it('restores exactly on undo and redo, keeping unchanged spreads identical', () => {
    const first = withElements([element('a', 'image')]);
    const surface = activeSurface()!.surface;
    commitAlbumEdit(moveFramesBy(first, 0, framesOf(first, 0, ['a']), 30, 10, surface), 'Nudge photos');
    const edited = state().album;
    expect(edited.spreads[0].elements[0]).toMatchObject({ xMm: 50, yMm: 30 });
    edited.spreads.slice(1).forEach((s, i) => expect(s).toBe(first.spreads[i + 1]));
    undo();
    expect(state().album).toBe(first);
    redo();
    expect(state().album).toBe(edited);
    expect(state().redoStack).toHaveLength(0);
  });

  it.each([
    [50, 50],
    [75, 100],
    [200, 200],
  ])('keeps %d steps at most when undoDepth is %d', (preference, depth) => {
    setUndoDepth(preference);
    for (let i = 0; i <= depth; i++) commitAlbumEdit(rename(state().album, `n${i}`), 'Rename');
    expect(state().undoStack).toHaveLength(depth);
    expect(state().undoStack[0].album.settings.name).toBe('n0');
  });

  it('restores the surface kind with the album', () => {
    useAlbumDocument.setState({ activeSurfaceKind: 'cover' });
    commitAlbumEdit(rename(state().album, 'Cover edit'), 'Cover edit');
    useAlbumDocument.setState({ activeSurfaceKind: 'spread' });
    undo();
    expect(state().activeSurfaceKind).toBe('cover');
  });

  it('finds nothing to undo after another album was opened, and drops the old entries', () => {
    commitAlbumEdit(rename(state().album, 'Old'), 'Rename');
    const other = { ...state().album, id: 'album_other' };
    useAlbumDocument.setState({ album: other });
    expect(undo()).toBe(false);
    expect(state().album).toBe(other);
    expect(state().undoStack).toHaveLength(0);
  });

  it('records an open drag as a step before undoing it', () => {
    const before = state().album;
    beginHistoryTransaction('Move elements');
    setAlbumWithoutHistory(rename(before, 'dragged'));
    undo();
    expect(state().album).toBe(before);
    expect(state().redoStack).toHaveLength(1);
    expect(state().historyTransaction).toBeNull();
  });

  it('cancels a transaction when an edit throws, restoring the album exactly', () => {
    const before = withElements([element('a', 'image')]);
    const result = editActiveSurface('Broken', (album) => {
      setAlbumWithoutHistory(rename(album, 'half-written'));
      throw new Error('boom');
    });
    expect(result).toEqual({ ok: false, error: 'boom' });
    expect(state().album).toBe(before);
    expect(state().undoStack).toHaveLength(0);
    cancelHistoryTransaction();
  });
});

describe('the edit path', () => {
  it('refuses every edit of a locked spread with the lock notice, except the lock switch', () => {
    const before = withElements([element('a', 'image')], { locked: true });
    photoSelection.selectPlacement('a');
    const refused = nudgePhotos(5, 0);
    expect(refused.ok).toBe(false);
    expect(state().album).toBe(before);
    expect(state().notice).toMatchObject({ kind: 'error', key: 'spread.lock.spreadBlocked' });
    expect(setActiveSpreadLocked(false).ok).toBe(true);
    expect(state().album.spreads[0].locked).toBe(false);
    expect(state().lastHistoryLabel).toBe('Unlock spread');
  });

  it('stops a nudged photo at the printable edge, leaving a locked frame where it is', () => {
    withElements([element('a', 'image'), element('l', 'image', { locked: true })]);
    photoSelection.selectAllPlacements(['a', 'l']);
    expect(nudgePhotos(1000, -1000)).toEqual({ ok: true, value: 1 });
    const [a, l] = state().album.spreads[0].elements;
    expect([a.xMm, a.yMm]).toEqual([503, -3]);
    expect([l.xMm, l.yMm]).toEqual([20, 20]);
    expect(state().undoStack.map((e) => e.label)).toEqual(['Nudge photos']);
    expect(nudgePhotos(Number.NaN, 0)).toEqual({ ok: false, error: 'Nudge delta must be finite.' });
    photoSelection.selectPlacement('l');
    expect(nudgePhotos(1, 0).ok).toBe(false);
    expect(state().notice?.key).toBe('spread.lock.layerBlocked');
  });

  it('keeps a moved text inside the trim', () => {
    const album = withElements([element('t', 'text')]);
    const moved = moveFramesBy(album, 0, framesOf(album, 0, ['t']), 1000, -1000, activeSurface()!.surface);
    expect(moved.spreads[0].elements[0]).toMatchObject({ xMm: 500, yMm: 0 });
  });

  it('deletes the unlocked part of a mixed selection and shows the layer notice', () => {
    withElements([
      element('a', 'image', { groupId: 'g' }),
      element('b', 'image', { groupId: 'g' }),
      element('l', 'image', { locked: true }),
    ]);
    photoSelection.selectAllPlacements(['a', 'l']);
    expect(deleteSelectedElements()).toEqual({ ok: true, value: 1 });
    const left = state().album.spreads[0].elements;
    expect(left.map((e) => [e.id, e.groupId])).toEqual([
      ['b', null],
      ['l', null],
    ]);
    expect(state().notice?.key).toBe('spread.lock.layerBlocked');
    expect(selectedElementIds()).toEqual([]);
  });

  it('refuses to delete a selection that is all locked', () => {
    const before = withElements([element('l', 'image', { locked: true }), element('m', 'text', { locked: true })]);
    photoSelection.selectPlacement('l');
    textSelection.selectText('m');
    expect(deleteSelectedElements().ok).toBe(false);
    expect(state().album).toBe(before);
    expect(state().notice?.key).toBe('spread.lock.layerBlocked');
  });

  it('pulls a frame rotated near the edge back inside the printable bounds', () => {
    withElements([element('a', 'image', { xMm: 450, yMm: 150, widthMm: 150, heightMm: 50 })]);
    expect(rotateElement('a', 90).ok).toBe(true);
    const a = state().album.spreads[0].elements[0];
    expect(a.rotationDeg).toBe(90);
    // Turned upright the frame is 50 wide and 150 tall about its centre; its box stays inside the bleed.
    expect(a.yMm + 25 - 75).toBeGreaterThanOrEqual(-3 - 0.001);
    expect(a.yMm + 25 + 75).toBeLessThanOrEqual(303 + 0.001);
    expect(rotateElement('gone', 10)).toEqual({ ok: false, error: 'The photo frame is no longer on this spread.' });
  });

  it('adds and deletes spreads as single steps that undo restores', () => {
    const before = state().album;
    expect(addSpread(DEFAULT_SPREAD_RULE)).toEqual({ ok: true, value: 10 });
    expect(state().activeSpreadIndex).toBe(10);
    expect(state().album.settings.pageCount).toBe(22);
    expect(deleteSpread(2, DEFAULT_SPREAD_RULE)).toEqual({ ok: true, value: 2 });
    expect(state().undoStack.map((e) => e.label)).toEqual(['Add spread', 'Delete spread']);
    undo();
    undo();
    expect(state().album).toBe(before);
    expect(state().activeSpreadIndex).toBe(0);
  });

  it('shows the limit notice when adding at the maximum and changes nothing', () => {
    const before = state().album;
    expect(addSpread({ ...DEFAULT_SPREAD_RULE, max: 10 })).toEqual({ ok: false, error: 'spread_limit_reached' });
    expect(state().album).toBe(before);
    expect(state().notice).toMatchObject({ kind: 'limit', key: 'spread.notice.max', params: { max: 10 } });
  });

  it('reports a returned error and records nothing', () => {
    const before = state().album;
    expect(editActiveSurface('Refused', () => ({ ok: false, error: 'no' }))).toEqual({ ok: false, error: 'no' });
    expect(editActiveSurface('Same', (album) => ok({ album }))).toEqual({ ok: true, value: undefined });
    expect(state().album).toBe(before);
    expect(state().undoStack).toHaveLength(0);
  });
});

describe('selection stores', () => {
  it('makes the earliest remaining frame primary when the primary is toggled out', () => {
    photoSelection.selectAllPlacements(['a', 'b', 'c'], 'b');
    photoSelection.togglePlacement('b');
    expect(usePhotoSelection.getState().selectedPlacementId).toBe('a');
  });

  it('leaves no primary when the given one is not among the ids, and disarms a swap on selection', () => {
    photoSelection.selectAllPlacements(['a', 'b'], 'z');
    expect(usePhotoSelection.getState().selectedPlacementId).toBeNull();
    photoSelection.armSwap('a');
    photoSelection.togglePlacement('b');
    expect(usePhotoSelection.getState().swapSourceId).toBeNull();
    photoSelection.armSwap('a');
    photoSelection.selectPlacement('b');
    expect(usePhotoSelection.getState().swapSourceId).toBeNull();
  });

  it('selects all once on edit and keeps the edit while the edited text stays selected', () => {
    textSelection.beginInlineEdit('t', { selectAll: true });
    expect(textSelection.consumeSelectAllOnEdit()).toBe(true);
    expect(textSelection.consumeSelectAllOnEdit()).toBe(false);
    textSelection.toggleText('u');
    textSelection.toggleText('u');
    expect(useTextSelection.getState().editingTextId).toBe('t');
    textSelection.toggleText('t');
    expect(useTextSelection.getState().editingTextId).toBeNull();
  });
});

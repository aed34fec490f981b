// Album-level operations and the canvas gestures, through the store.
import { beforeEach, describe, expect, it } from 'vitest';
import { testFrame } from '../../test/album';
import { labSelectionFromProfileId, type Album, type SpreadElement } from '../../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from './documentStore';
import {
  removePhotoPlacements,
  reorderSpreads,
  selectLab,
  setActiveSpreadBackground,
  setPhotoFitMode,
  swapSpreads,
} from './albumOperations';
import { goToSpread } from './navigation';
import { toggleLayerLock } from './layerOperations';
import { toggleSelectionLock } from './editPath';
import { photoSelection } from './selection';
import { beginMove, beginResize, beginRotate, endDrag, snapDelta, updateMove, updateResize, updateRotate } from './interactions';

const state = () => useAlbumDocument.getState();
const frame = testFrame;

function open(patch: (album: Album) => Album): Album {
  return setAlbum(patch(state().album));
}
function onSpread(index: number, elements: SpreadElement[], extra: object = {}) {
  return (album: Album): Album => {
    const spreads = album.spreads.slice();
    spreads[index] = { ...spreads[index], elements, ...extra };
    return { ...album, spreads };
  };
}

beforeEach(() => resetAlbumDocument());

describe('album operations', () => {
  it('keeps the active spread active where it moved to, as one step', () => {
    goToSpread(0);
    expect(reorderSpreads(0, 2)).toEqual({ ok: true, value: 2 });
    expect(state().album.spreads[2].id).toBe('spread_1');
    expect(state().activeSpreadIndex).toBe(2);
    expect(state().lastHistoryLabel).toBe('Reorder spreads');
  });

  it('records locking from the menu and from the layers panel as "Toggle lock", undoable', () => {
    open(onSpread(1, [frame('a', 'p1'), frame('b', 'p2')]));
    goToSpread(1);
    photoSelection.selectPlacement('a');
    expect(toggleSelectionLock().ok).toBe(true);
    expect(toggleLayerLock('b').ok).toBe(true);
    expect(state().undoStack.map((e) => e.label)).toEqual(['Toggle lock', 'Toggle lock']);
    expect(state().album.spreads[1].elements.map((e) => e.locked)).toEqual([true, true]);
    undo();
    undo();
    expect(state().album.spreads[1].elements.map((e) => e.locked)).toEqual([false, false]);
  });

  it('refuses to swap a locked spread with the lock notice and changes nothing', () => {
    const before = open(onSpread(3, [], { locked: true }));
    expect(swapSpreads(1, 3).ok).toBe(false);
    expect(state().album).toBe(before);
    expect(state().notice?.key).toBe('spread.lock.spreadBlocked');
    expect(swapSpreads(1, 99)).toEqual({ ok: false, error: 'The spread no longer exists.' });
  });

  it('repairs the crop when a frame switches to fill, and refuses an unknown mode', () => {
    open(onSpread(0, [frame('a', 'p', { fitMode: 'fit', crop: { x: 0, y: 0, width: 1, height: 1 } })]));
    expect(setPhotoFitMode('a', 'stretch')).toEqual({ ok: false, error: 'Unknown fit mode.' });
    expect(setPhotoFitMode('a', 'fill').ok).toBe(true);
    expect(state().album.spreads[0].elements[0]).toMatchObject({
      fitMode: 'fill',
      crop: { x: 0.166667, y: 0, width: 0.666667, height: 1 },
    });
  });

  it('removes a photo from unlocked spreads only, keeping locked frames', () => {
    open((a) => onSpread(1, [frame('b', 'p1')], { locked: true })(onSpread(0, [frame('a', 'p1'), frame('l', 'p1', { locked: true })])(a)));
    expect(removePhotoPlacements(['p1'])).toBe(1);
    expect(state().album.spreads[0].elements.map((e) => e.id)).toEqual(['l']);
    expect(state().album.spreads[1].elements.map((e) => e.id)).toEqual(['b']);
    expect(state().notice?.key).toBe('spread.lock.layerBlocked');
    expect(removePhotoPlacements(['p1'])).toBe(0);
    expect(state().undoStack).toHaveLength(1);
  });

  it('selects a lab with its profile id and clears both', () => {
    const selection = labSelectionFromProfileId('folioharbor-30x30-pdf');
    selectLab(selection);
    expect([state().album.settings.print?.labSelection, state().album.labProfileId]).toEqual([selection, 'folioharbor-30x30-pdf']);
    selectLab(null);
    expect([state().album.settings.print?.labSelection, state().album.labProfileId]).toEqual([null, null]);
    expect(state().undoStack.map((e) => e.label)).toEqual(['Select lab', 'Clear lab']);
  });

  it('falls back to the page colour when the background is removed', () => {
    setActiveSpreadBackground({ kind: 'solid', colorHex: '#000000' });
    expect(state().album.spreads[0].background).toEqual({ kind: 'solid', colorHex: '#000000' });
    setActiveSpreadBackground(null);
    expect(state().album.spreads[0].background).toEqual({ kind: 'solid', colorHex: '#FFFFFF' });
    undo();
    expect(state().album.spreads[0].background?.colorHex).toBe('#000000');
  });
});

describe('canvas gestures', () => {
  it('snaps a moving frame edge to a guide within the threshold, and not beyond it', () => {
    expect(snapDelta({ xMm: 10.5, yMm: 0, widthMm: 50, heightMm: 10 }, [12, 300], 'x', 2)).toBeCloseTo(1.5, 9);
    expect(snapDelta({ xMm: 10.5, yMm: 0, widthMm: 50, heightMm: 10 }, [20, 300], 'x', 2)).toBe(0);
    open(onSpread(0, [frame('a', 'p')]));
    const drag = beginMove(['a'])!;
    updateMove(drag, -7, 0, 2);
    endDrag();
    // 20 - 7 = 13 lies within 2 mm of the safe edge at 12.
    expect(state().album.spreads[0].elements[0].xMm).toBe(12);
    expect(state().undoStack).toHaveLength(1);
  });

  it('resizes a photo frame from a handle keeping a crop that fills it, as one step', () => {
    open(onSpread(0, [frame('a', 'p')]));
    const scale = state().viewport.pxPerMm;
    const drag = beginResize('a', 'e')!;
    updateResize(drag, 50 * scale, 0, false);
    updateResize(drag, 100 * scale, 0, false);
    endDrag();
    const a = state().album.spreads[0].elements[0] as SpreadElement & { crop: { width: number; height: number } };
    expect([a.xMm, a.widthMm, a.heightMm]).toEqual([20, 200, 100]);
    // 6000 x 4000 in a 2:1 frame: the whole width, two thirds of the height.
    expect(a.crop.width).toBeCloseTo(1, 6);
    expect(a.crop.height).toBeCloseTo(0.75, 6);
    expect(state().undoStack).toHaveLength(1);
  });

  it('turns a frame with the pointer, snapping to 15 degrees with Shift', () => {
    open(onSpread(0, [frame('a', 'p', { xMm: 100, yMm: 100 })]));
    const centre = { x: 150, y: 150 };
    const drag = beginRotate('a', { x: 150, y: 50 })!;
    const pointer = { x: centre.x + 100 * Math.sin(0.4), y: centre.y - 100 * Math.cos(0.4) };
    // From 0 degrees the pointer asks for 22.9: 30 is nearer than staying at 0.
    updateRotate(drag, pointer, true);
    expect(state().album.spreads[0].elements[0].rotationDeg).toBe(30);
    updateRotate(drag, pointer, false);
    expect(state().album.spreads[0].elements[0].rotationDeg).toBeCloseTo(22.918, 3);
    // With Shift again the frame stays where it is until a snap angle is nearer than that.
    updateRotate(drag, pointer, true);
    expect(state().album.spreads[0].elements[0].rotationDeg).toBeCloseTo(22.918, 3);
    endDrag();
    expect(state().undoStack).toHaveLength(1);
    expect(beginRotate('missing', centre)).toBeNull();
  });
});

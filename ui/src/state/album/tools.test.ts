// The editor tools through the store: argument checks before anything is read, one step per
// change under its label, nothing recorded for a change that changes nothing, lock refusals.
import { beforeEach, describe, expect, it } from 'vitest';
import { type SpreadElement } from '../../engine/album';
import { resetAlbumDocument, undo, useAlbumDocument } from './documentStore';
import {
  addEmptyFrame,
  centerPlacementCrop,
  duplicateSelection,
  movePlacementTo,
  panPlacementCrop,
  removeFramePhoto,
  replaceFramePhoto,
  resizePlacementFrame,
  swapPlacementPhotos,
  zoomPlacementCrop,
} from './frameOperations';
import {
  copyStyle,
  flipFrames,
  pasteStyle,
  rememberFeatherEdges,
  resetAllAdjustments,
  setBorderOn,
  setBorderValue,
  setCornerRadius,
  setFeatherRadius,
  setQuickAdjustValue,
  setShadowOn,
  straightenFrame,
  useStyleClipboard,
} from './styleOperations';
import {
  addBackgroundStop,
  addShape,
  alignSelection,
  arrangeSelection,
  editShapes,
  groupSelection,
  mirrorActiveSpread,
  removeBackgroundStop,
  renameLayer,
  toggleSelectionVisibility,
  ungroupSelection,
} from './layerOperations';
import { addText, deleteText, editTextContent, editTextStyle } from './textOperations';
import { setActiveSpreadBackground } from './albumOperations';
import { photoSelection, textSelection, useTextSelection } from './selection';
import { beginHistoryTransaction, endHistoryTransaction } from './documentStore';
import { openFirstSpread, testFrame, testText } from '../../test/album';

const state = () => useAlbumDocument.getState();
const spread0 = () => state().album.spreads[0];
const find = (id: string) => spread0().elements.find((e) => e.id === id) as SpreadElement;
const labels = () => state().undoStack.map((e) => e.label);
const frame = (id: string, extra: Partial<SpreadElement> = {}) => testFrame(id, `photo-${id}`, extra);
const text = testText;

const open = openFirstSpread;

beforeEach(() => {
  resetAlbumDocument();
  photoSelection.reset();
  textSelection.reset();
  useStyleClipboard.setState({ snapshot: null, sourceId: null });
});

describe('photo frame operations', () => {
  it.each([
    ['move with NaN', () => movePlacementTo('missing', Number.NaN, 0), 'Frame coordinates must be finite.'],
    [
      'resize with Infinity',
      () => resizePlacementFrame('missing', { xMm: 0, yMm: 0, widthMm: Infinity, heightMm: 1 }),
      'Frame geometry must be finite.',
    ],
    [
      'resize to zero',
      () => resizePlacementFrame('missing', { xMm: 0, yMm: 0, widthMm: 0, heightMm: 1 }),
      'Frame width and height must be positive.',
    ],
    ['zoom Infinity', () => zoomPlacementCrop('missing', Infinity), 'Crop zoom must be finite.'],
    ['zoom with a NaN anchor', () => zoomPlacementCrop('missing', 2, Number.NaN), 'Crop zoom anchors must be finite.'],
    ['pan NaN', () => panPlacementCrop('missing', Number.NaN, 0), 'Crop pan delta must be finite.'],
    ['swap a frame with itself', () => swapPlacementPhotos('a', 'a'), 'Choose two different photos to swap.'],
  ])('checks the arguments first: %s', (_name, run, error) => {
    open([frame('a')], { locked: true });
    expect(run()).toEqual({ ok: false, error });
    expect(state().notice).toBeNull();
  });

  it('records no step for a move to where the frame is, and one labelled step for a real move', () => {
    open([frame('a')]);
    expect(movePlacementTo('a', 20, 20)).toEqual({ ok: true, warnings: [] });
    expect(labels()).toEqual([]);
    expect(movePlacementTo('a', 40, 30).ok).toBe(true);
    expect(find('a')).toMatchObject({ xMm: 40, yMm: 30 });
    expect(labels()).toEqual(['Move photo']);
  });

  it('turns an automatic smart crop manual when the crop moves, not when the frame moves', () => {
    open([frame('a', { smartCrop: { mode: 'auto', pinnedFaceIds: ['f'] } })]);
    movePlacementTo('a', 30, 30);
    expect(find('a').smartCrop).toEqual({ mode: 'auto', pinnedFaceIds: ['f'] });
    expect(panPlacementCrop('a', 0.1, 0).ok).toBe(true);
    expect(find('a').smartCrop).toEqual({ mode: 'manual', pinnedFaceIds: ['f'] });
  });

  it('zooms a flipped frame about the mirrored anchor', () => {
    open([frame('a', { flipH: true, crop: { x: 0, y: 0, width: 1, height: 1 }, widthMm: 150 })]);
    expect(zoomPlacementCrop('a', 2, 0.25).ok).toBe(true);
    const crop = find('a').crop as { x: number; y: number; width: number; height: number };
    // The anchor stays at x 0.75 of the visible crop: 0.75 = x + 0.75 × width.
    expect(crop.width).toBeCloseTo(0.5, 5);
    expect(crop.x + crop.width * 0.75).toBeCloseTo(0.75, 5);
    expect(state().lastHistoryLabel).toBe('Crop zoom');
  });

  it('refuses a locked frame with the lock notice and changes nothing', () => {
    const before = open([frame('a', { locked: true })]);
    expect(centerPlacementCrop('a').ok).toBe(false);
    expect(state().album).toBe(before);
    expect(state().notice?.key).toBe('spread.lock.layerBlocked');
  });

  it('swaps photos keeping each frame its geometry and flips', () => {
    open([frame('a', { flipH: true }), frame('b', { xMm: 300, sourceWidthPx: 4000, sourceHeightPx: 6000 })]);
    expect(swapPlacementPhotos('a', 'b').ok).toBe(true);
    expect(find('a')).toMatchObject({ photoId: 'photo-b', sourceWidthPx: 4000, flipH: true, xMm: 20 });
    expect(find('b')).toMatchObject({ photoId: 'photo-a', xMm: 300 });
    expect(labels()).toEqual(['Swap photos']);
  });
});

describe('frame commands', () => {
  it('replaces a photo, clearing flips and straightening, and keeps adjustments only for the same photo', () => {
    open([frame('a', { flipH: true, straightenDeg: 3, adjust: { exposure: 10 } })]);
    expect(replaceFramePhoto('a', { id: 'photo-a', widthPx: 6000, heightPx: 4000 }).ok).toBe(true);
    expect(find('a')).not.toHaveProperty('flipH');
    expect(find('a')).not.toHaveProperty('straightenDeg');
    expect(find('a').adjust).toEqual({ exposure: 10 });
    replaceFramePhoto('a', { id: 'other', widthPx: 3000, heightPx: 2000 });
    expect(find('a')).not.toHaveProperty('adjust');
    expect(replaceFramePhoto('a', { id: 'bad', widthPx: 0, heightPx: 10 })).toEqual({
      ok: false,
      error: 'Drop a recognized photograph first.',
    });
  });

  it('empties a frame keeping its border, and refuses an empty one', () => {
    open([frame('a', { border: { widthMm: 2, colorHex: '#FFFFFF' } })]);
    expect(removeFramePhoto('a').ok).toBe(true);
    expect(find('a')).toMatchObject({ photoId: null, sourceWidthPx: 0, border: { widthMm: 2, colorHex: '#FFFFFF' } });
    expect(removeFramePhoto('a')).toEqual({ ok: false, error: 'The frame is already empty.' });
    expect(labels()).toEqual(['Remove photo']);
  });

  it('duplicates near the trim edge to the left, unlocked, free and selected', () => {
    const trim = spread0().geometryMm.spreadTrimRectMm;
    open([frame('a', { xMm: trim.widthMm - 103, locked: true, smartCrop: { mode: 'auto' } })]);
    photoSelection.selectPlacement('a');
    expect(duplicateSelection()).toEqual({ ok: true, value: 1 });
    const copy = spread0().elements[1];
    expect(copy).toMatchObject({ xMm: trim.widthMm - 108, yMm: 25, locked: false, slotRole: 'free_layer', zIndex: 1 });
    expect(copy).not.toHaveProperty('smartCrop');
    expect([...useTextSelection.getState().selectedTextIds]).toEqual([]);
  });

  it('adds an empty frame on the page of the selected text, a third of the page wide', () => {
    open([text('t', { xMm: 20 })]);
    textSelection.selectText('t');
    const result = addEmptyFrame();
    expect(result.ok).toBe(true);
    const added = spread0().elements.find((e) => e.kind === 'image')!;
    expect(added).toMatchObject({ xMm: 100, widthMm: 100, heightMm: 66.667, photoId: null, slotRole: 'free_layer' });
  });
});

describe('image style', () => {
  it('clamps values, removes keys and labels each step', () => {
    open([frame('a')]);
    setCornerRadius(['a'], 80);
    expect(find('a').cornerRadiusMm).toBe(50);
    setCornerRadius(['a'], 'abc');
    expect(find('a').cornerRadiusMm).toBe(0);
    setBorderOn(['a'], true);
    setBorderValue(['a'], { widthMm: 25 });
    expect(find('a').border).toEqual({ widthMm: 20, colorHex: '#FFFFFF' });
    setBorderOn(['a'], false);
    expect(find('a')).not.toHaveProperty('border');
    expect(labels()).toEqual(['Corner radius', 'Corner radius', 'Photo border', 'Photo border', 'Photo border']);
  });

  it('records one step for a slider drag and brings back the frame’s feather edges', () => {
    open([frame('a', { feather: { radiusMm: 3, edges: { top: true, right: false, bottom: true, left: false } } })]);
    beginHistoryTransaction('Feather');
    setFeatherRadius(['a'], 12);
    setFeatherRadius(['a'], 6);
    endHistoryTransaction();
    expect(labels()).toEqual(['Feather']);
    expect(find('a').feather).toEqual({ radiusMm: 6, edges: { top: true, right: false, bottom: true, left: false } });
    rememberFeatherEdges(find('a') as never);
    setFeatherRadius(['a'], 0);
    expect(find('a').feather).toBeNull();
    setFeatherRadius(['a'], 4);
    expect(find('a').feather).toEqual({ radiusMm: 4, edges: { top: true, right: false, bottom: true, left: false } });
  });

  it('removes the adjustment when it becomes neutral and records nothing for the same value', () => {
    open([frame('a', { adjust: { exposure: 20, contrast: 0, temperature: 0 } })]);
    setQuickAdjustValue(['a'], 'exposure', 20);
    expect(labels()).toEqual([]);
    setQuickAdjustValue(['a'], 'exposure', 0);
    expect(find('a')).not.toHaveProperty('adjust');
    expect(labels()).toEqual(['Quick adjust']);
  });

  it('pastes a style keeping the blend mode, and refuses an empty clipboard', () => {
    open([frame('a', { fitMode: 'fit', cornerRadiusMm: 4 }), frame('b', { blendMode: 'multiply' })]);
    photoSelection.selectPlacement('b');
    expect(pasteStyle()).toEqual({ ok: false, error: 'The style clipboard is empty.' });
    photoSelection.selectPlacement('a');
    expect(copyStyle()).toBe(1);
    photoSelection.selectPlacement('b');
    expect(pasteStyle().ok).toBe(true);
    expect(find('b')).toMatchObject({ fitMode: 'fit', cornerRadiusMm: 4, blendMode: 'multiply' });
    expect(state().lastHistoryLabel).toBe('Paste style');
  });

  it('resets all adjustments but keeps crop, flips and straightening', () => {
    open([frame('a', { flipV: true, straightenDeg: 2 })]);
    setShadowOn(['a'], true);
    expect(resetAllAdjustments(['a'])).toEqual({ ok: true, value: 1 });
    expect(find('a').shadow).toBeNull();
    expect(find('a')).toMatchObject({ flipV: true, straightenDeg: 2 });
    expect(state().lastHistoryLabel).toBe('Reset all adjustments');
  });

  it('changes nothing and records nothing when every frame is locked', () => {
    const before = open([frame('a', { locked: true })]);
    expect(setShadowOn(['a'], true)).toEqual({ ok: true, value: 0 });
    expect(state().album).toBe(before);
  });
});

describe('straighten and flip', () => {
  it.each([
    [20, 15],
    [0.04, 0],
    [-3.26, -3.3],
  ])('straightens to %d and stores %d', (angle, stored) => {
    open([frame('a', { smartCrop: { mode: 'auto' } })]);
    expect(straightenFrame('a', angle)).toEqual({ ok: true, value: stored });
    expect(find('a').straightenDeg).toBe(stored === 0 ? undefined : stored);
    if (stored !== 0) expect(find('a').smartCrop).toEqual({ mode: 'manual' });
  });

  it('refuses a fit frame, a non-number and a frame without a photo', () => {
    open([frame('a', { fitMode: 'fit' }), frame('e', { photoId: null })]);
    expect(straightenFrame('a', 5)).toEqual({ ok: false, error: 'Choose “Fill” to straighten.' });
    expect(straightenFrame('a', Number.NaN)).toEqual({ ok: false, error: 'The angle must be a number.' });
    expect(straightenFrame('e', 5)).toEqual({ ok: false, error: 'No photo to straighten.' });
  });

  it('flips from the first frame in selection order', () => {
    open([frame('a'), frame('b', { flipH: true, xMm: 300 })]);
    photoSelection.selectPlacement('b');
    photoSelection.togglePlacement('a');
    expect(flipFrames('horizontal')).toEqual({ ok: true, value: 1 });
    expect([find('a').flipH, find('b').flipH]).toEqual([undefined, undefined]);
    expect(labels()).toEqual(['Flip horizontal']);
  });

  it('refuses locked photos with the notice and texts with "No photo to flip."', () => {
    open([frame('a', { locked: true }), text('t')]);
    photoSelection.selectPlacement('a');
    expect(flipFrames('vertical').ok).toBe(false);
    expect(state().notice?.key).toBe('spread.lock.layerBlocked');
    photoSelection.clearSelection();
    textSelection.selectText('t');
    expect(flipFrames('vertical')).toEqual({ ok: false, error: 'No photo to flip.' });
  });
});

describe('layers, shapes, mirror and backgrounds', () => {
  it('brings two adjacent selected elements forward past one, keeping their order', () => {
    open([frame('a', { zIndex: 0 }), frame('b', { zIndex: 1 }), text('c', { zIndex: 2 })]);
    photoSelection.selectAllPlacements(['a', 'b']);
    arrangeSelection('forward');
    expect(['a', 'b', 'c'].map((id) => find(id).zIndex)).toEqual([1, 2, 0]);
    expect(labels()).toEqual(['Bring forward']);
  });

  it('groups, ungroups every unlocked member and hides the unlocked selection', () => {
    open([text('a'), text('b'), text('c')]);
    textSelection.selectAllTexts(['a', 'b', 'c']);
    const group = groupSelection();
    expect(group.ok && typeof group.value === 'string' && group.value.startsWith('group_')).toBe(true);
    textSelection.selectText('a');
    ungroupSelection();
    expect(['a', 'b', 'c'].map((id) => find(id).groupId)).toEqual([null, null, null]);
    toggleSelectionVisibility();
    expect(find('a').visible).toBe(false);
    renameLayer('a', '   ');
    expect(labels()).toEqual(['Group layers', 'Ungroup layers', 'Toggle visibility']);
  });

  it('aligns to the selection as one "Align" step', () => {
    open([frame('a', { xMm: 20 }), frame('b', { xMm: 200, yMm: 150 })]);
    photoSelection.selectAllPlacements(['a', 'b']);
    expect(alignSelection('left', 'selection')).toEqual({ ok: true, value: 1 });
    expect(find('b').xMm).toBe(20);
    expect(state().lastHistoryLabel).toBe('Align');
  });

  it('adds a shape below the texts, selects it and records nothing for its own fill', () => {
    open([frame('p', { zIndex: 0 }), text('t', { zIndex: 5 })]);
    const added = addShape('rect');
    expect(added.ok).toBe(true);
    const id = (added as { value: string }).value;
    expect(find(id)).toMatchObject({ kind: 'shape', shape: 'rect', fillHex: '#F7F4EE', zIndex: 1 });
    expect(find('t').zIndex).toBe(2);
    expect(useTextSelection.getState().selectedTextId).toBe(id);
    expect(editShapes([id], { fillHex: '#f7f4ee' }, 'Shape fill')).toEqual({ ok: true, value: 0 });
    expect(editShapes([], {}, 'Shape fill')).toEqual({ ok: false, error: 'No shape is selected.' });
    expect(labels()).toEqual(['Add shape']);
  });

  it('mirrors a spread and twice returns the original; a locked layer blocks it', () => {
    const album = open([frame('a', { xMm: 10 }), text('t', { style: { align: 'left' } })]);
    expect(mirrorActiveSpread().ok).toBe(true);
    expect(mirrorActiveSpread().ok).toBe(true);
    expect(spread0().elements).toEqual(album.spreads[0].elements);
    expect(labels()).toEqual(['Mirror spread', 'Mirror spread']);
    open([frame('a', { locked: true })]);
    expect(mirrorActiveSpread()).toEqual({ ok: false, error: 'A layer is locked. Unlock it to mirror.' });
  });

  it('adds and removes gradient stops as spread background steps, and a same background records nothing', () => {
    open([]);
    setActiveSpreadBackground({
      kind: 'linear_gradient',
      angleDeg: 180,
      stops: [
        { offset: 0, colorHex: '#FFFFFF' },
        { offset: 1, colorHex: '#000000' },
      ],
    });
    addBackgroundStop();
    expect((spread0().background?.stops as unknown[]).length).toBe(3);
    removeBackgroundStop(1);
    removeBackgroundStop(0);
    expect((spread0().background?.stops as unknown[]).length).toBe(2);
    setActiveSpreadBackground(spread0().background ?? null);
    expect(labels()).toEqual(['Spread background', 'Spread background', 'Spread background']);
  });
});

describe('text operations', () => {
  it('adds a title-sized text on the freer page, opened for typing with everything selected', () => {
    open([frame('p', { xMm: 0, yMm: 0, widthMm: 300, heightMm: 300 })]);
    const result = addText();
    expect(result.ok).toBe(true);
    const id = (result as { value: string }).value;
    const added = find(id);
    expect(added.xMm).toBeGreaterThanOrEqual(300);
    expect(added).toMatchObject({
      zIndex: 10,
      content: 'Your text here',
      style: { fontSizePt: 60, fontFamilyId: 'inter', align: 'center' },
    });
    expect(useTextSelection.getState()).toMatchObject({ editingTextId: id, selectAllOnEdit: true });
    expect(labels()).toEqual(['Add text']);
  });

  it('clamps sizes, unbinds typed bound texts, and refuses missing and locked texts', () => {
    open([text('t', { infoRole: 'names' }), text('l', { locked: true })]);
    editTextStyle('t', { fontSizePt: 500, letterSpacingEm: -0.5, lineHeight: Number.NaN });
    expect(find('t').style).toMatchObject({ fontSizePt: 300, letterSpacingEm: -0.1, lineHeight: 1.25 });
    editTextContent('t', 'Ada & Ben');
    expect(find('t')).not.toHaveProperty('infoRole');
    editTextContent('t', 'Ada & Ben');
    expect(labels()).toEqual(['Edit text style', 'Edit text']);
    expect(deleteText('gone')).toEqual({ ok: false, error: 'Text element not found.' });
    expect(editTextContent('l', 'x').ok).toBe(false);
    expect(state().notice?.key).toBe('spread.lock.layerBlocked');
    undo();
    expect(find('t').content).toBe('Hello');
  });

  it('keeps any pasted script intact', () => {
    open([text('t')]);
    const pasted = 'مرحبا 👩‍👩‍👧 e\u0301 '.repeat(500);
    expect(editTextContent('t', pasted).ok).toBe(true);
    expect(find('t').content).toBe(pasted);
  });
});

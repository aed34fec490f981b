// The cover's actions on the document store: one labelled undo step each, the cover as an
// editing surface for the spread tools.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Album, CoverSpec, SpreadElement } from '../../../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../documentStore';
import { activeSurface, editActiveSurface } from '../editPath';
import { ok } from '../../../engine/album';
import { changeCoverMode, changeSpineMode, changeSpineWidth, createCover, editCover, removeCover } from './coverActions';

const state = () => useAlbumDocument.getState();
const cover = () => state().album.cover as CoverSpec;
const lastLabel = () => state().undoStack[state().undoStack.length - 1]?.label;

function albumWith(name: string, page = { widthMm: 300, heightMm: 300 }): Album {
  const album = state().album;
  return setAlbum({ ...album, settings: { ...album.settings, name, pageDimensions: page } });
}

beforeEach(() => resetAlbumDocument());

describe('creating a cover', () => {
  it('makes a wrap cover without a lab with the house measurements and two titles', () => {
    albumWith('Anna & Ben');
    expect(createCover('wrap')).toBe(true);
    expect(cover()).toMatchObject({ type: 'hardcover_wrap', spineWidthMm: 10, wrapMm: 15, hingeMm: 8, bleedMm: 0, safeMm: 0, spineMode: 'manual' });
    expect(cover().elements.map((e) => e.id)).toEqual(['cover_title_front', 'cover_spine_title']);
    expect(cover().elements[1]).toMatchObject({ rotationDeg: 90, heightMm: 10, widthMm: 240 });
    expect(state().activeSurfaceKind).toBe('cover');
    expect(lastLabel()).toBe('Create cover');
    expect(createCover('wrap')).toBe(false);
  });

  it.each([
    ['front_panel', 'Title', { bleedMm: 5, safeMm: 10, wrapMm: 0, hingeMm: 0 }, ['cover_title_front']],
    ['window', '  ', { window: { sizeMm: [100, 100], offsetMm: [100, 100] } }, []],
  ] as const)('makes a %s cover', (mode, name, fields, ids) => {
    albumWith(name);
    createCover(mode);
    expect(cover()).toMatchObject(fields);
    expect(cover().elements.map((e) => e.id)).toEqual(ids);
  });

  it('takes the auto spine from the lab rule', () => {
    albumWith('A');
    const spec = { spine: { kind: 'formula' as const, boardMm: 4, allowanceMm: 1, roundToMm: 0.5 }, sheetCaliperMm: 0.3, cover: { kind: 'photo_wrap', printable: true } };
    createCover('wrap', { spec });
    expect(cover().spineMode).toBe('auto');
    expect(cover().spineWidthMm).toBeGreaterThan(5);
  });
});

describe('editing a cover', () => {
  beforeEach(() => {
    albumWith('');
    createCover('wrap');
  });

  it('clamps measurements, rebuilds the geometry and records one step per edit', () => {
    expect(editCover({ panelMm: [5000, 300] })).toBe(true);
    expect(cover().panelMm).toEqual([1000, 300]);
    expect(cover().geometryMm.trimRectMm.widthMm).toBe(2010);
    expect(lastLabel()).toBe('Edit cover');
    expect(editCover({ panelMm: [1000, 300] })).toBe(false);
  });

  it('switches a typed spine to manual and back to the automatic width', () => {
    useAlbumDocument.setState({ album: { ...state().album, cover: { ...cover(), spineMode: 'auto' } } });
    changeSpineWidth(14);
    expect([cover().spineWidthMm, cover().spineMode, lastLabel()]).toEqual([14, 'manual', 'Change spine width']);
    changeSpineMode('auto', 11.5);
    expect([cover().spineWidthMm, cover().spineMode, lastLabel()]).toEqual([11.5, 'auto', 'Change spine mode']);
  });

  it('changes the mode with the defaults of the new mode, and undo brings the old cover back', () => {
    const before = cover();
    expect(changeCoverMode('front_panel')).toBe(true);
    expect(cover()).toMatchObject({ mode: 'front_panel', wrapMm: 0, hingeMm: 0, bleedMm: 5, safeMm: 10 });
    expect(lastLabel()).toBe('Change cover mode');
    expect(changeCoverMode('front_panel')).toBe(false);
    undo();
    expect(cover()).toBe(before);
  });

  it('lets the spread tools edit the cover through its spread form', () => {
    const surface = activeSurface()!;
    expect(surface.surface.kind).toBe('cover');
    expect(surface.album.spreads).toHaveLength(1);
    const shape = { id: 's', kind: 'shape', xMm: 1, yMm: 1, widthMm: 5, heightMm: 5, rotationDeg: 0, zIndex: 0, locked: false, opacity: 1 } as SpreadElement;
    const result = editActiveSurface('Add shape', (album, index) => {
      const spreads = album.spreads.slice();
      spreads[index] = { ...spreads[index], elements: [...spreads[index].elements, shape] };
      return ok({ album: { ...album, spreads } });
    });
    expect(result.ok).toBe(true);
    expect(cover().elements.map((e) => e.id)).toEqual(['s']);
    expect(state().album.spreads.length).toBeGreaterThan(0);
    expect(state().album.spreads[0].id).not.toBe('cover');
  });

  it('removes the cover and returns to the spreads', () => {
    expect(removeCover()).toBe(true);
    expect([state().album.cover, state().activeSurfaceKind, lastLabel()]).toEqual([null, 'spread', 'Remove cover']);
    expect(removeCover()).toBe(false);
  });
});

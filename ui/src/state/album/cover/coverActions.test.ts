// The cover's actions on the document store: one labelled undo step each, the cover as an
// editing surface for the spread tools.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Album, CoverSpec, SpreadElement } from '../../../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../documentStore';
import { activeSurface, editActiveSurface } from '../editPath';
import { coverFrontRegion, DEFAULT_TEXT_STYLE, ok } from '../../../engine/album';
import {
  changeCoverMode,
  changeSpineMode,
  changeSpineWidth,
  createCover,
  editCover,
  registerSuggestionPhotos,
  removeCover,
  suggestCover,
} from './coverActions';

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
    expect(cover()).toMatchObject({
      type: 'hardcover_wrap',
      spineWidthMm: 10,
      wrapMm: 15,
      hingeMm: 8,
      bleedMm: 0,
      safeMm: 0,
      spineMode: 'manual',
    });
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
    const spec = {
      spine: { kind: 'formula' as const, boardMm: 4, allowanceMm: 1, roundToMm: 0.5 },
      sheetCaliperMm: 0.3,
      cover: { kind: 'photo_wrap', printable: true },
    };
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
    const shape = {
      id: 's',
      kind: 'shape',
      xMm: 1,
      yMm: 1,
      widthMm: 5,
      heightMm: 5,
      rotationDeg: 0,
      zIndex: 0,
      locked: false,
      opacity: 1,
    } as SpreadElement;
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

describe('suggesting a cover', () => {
  it('fills the front with the best photo under a light-or-dark title lock-up, as one step', () => {
    albumWith('Anna & Ben');
    expect(suggestCover()).toEqual({ ok: false, reason: 'no_cover' });
    createCover('wrap');
    registerSuggestionPhotos(() => []);
    expect(suggestCover()).toEqual({ ok: false, reason: 'no_photo' });
    registerSuggestionPhotos(() => [
      { id: 'rejected', widthPx: 6000, heightPx: 4000, flag: 'reject', rating: 5 },
      { id: 'portrait', widthPx: 4000, heightPx: 6000, rating: 4 },
      { id: 'light', widthPx: 6000, heightPx: 4000, rating: 4, palette: [{ l: 0.95, a: 0, b: 0, weight: 1 }] },
    ]);
    const steps = state().undoStack.length;
    expect(suggestCover()).toEqual({ ok: true, photoId: 'light' });
    expect(state().undoStack).toHaveLength(steps + 1);
    expect(lastLabel()).toBe('Suggest cover');
    const [image, ...rest] = cover().elements;
    expect(image).toMatchObject({ id: 'cover_front_image', photoId: 'light', ...coverFrontRegion(cover()) });
    expect(image.zIndex).toBeLessThan(Math.min(...rest.map((e) => e.zIndex)));
    // The old front title gives way; the spine title stays; the lock-up lines are dark over the light photo.
    expect(rest.some((e) => e.id === 'cover_title_front')).toBe(false);
    expect(rest.some((e) => e.id === 'cover_spine_title')).toBe(true);
    const lockup = rest.filter((e) => e.id.startsWith('text_lockup_couple_classic'));
    expect(lockup.length).toBeGreaterThan(0);
    expect(lockup.every((e) => (e as unknown as { style: { colorHex: string } }).style.colorHex === '#1A1A1A')).toBe(true);
    const front = cover().geometryMm.frontRect;
    expect(lockup.every((e) => e.xMm >= front.xMm && e.xMm + e.widthMm <= front.xMm + front.widthMm)).toBe(true);
    undo();
    expect(cover().elements.map((e) => e.id)).toEqual(['cover_title_front', 'cover_spine_title']);
  });
});

describe('the titles of a new cover', () => {
  it('carry every field of a text style, as the native side requires of a saved album', () => {
    albumWith('Anna & Ben');
    createCover('wrap');
    const [front, spine] = cover().elements as unknown as { style: Record<string, unknown> }[];
    for (const title of [front, spine]) expect(Object.keys(title.style).sort()).toEqual(Object.keys(DEFAULT_TEXT_STYLE).sort());
    expect(front.style).toMatchObject({
      fontFamilyId: 'inter',
      fontSizePt: 36,
      lineHeight: 1.15,
      letterSpacingEm: 0.02,
      align: 'center',
      colorHex: '#FFFFFF',
      autoFit: false,
    });
    expect(spine.style).toMatchObject({ lineHeight: 1.1, autoFit: true, colorHex: '#FFFFFF' });
  });
});

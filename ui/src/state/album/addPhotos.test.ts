// Adding library photos: the refusals in their order, the relayout with the new photos, the
// spread chosen by capture time, the reuse note, one step for several photos.
import { beforeEach, describe, expect, it } from 'vitest';
import { type Album, type SpreadElement } from '../../engine/album';
import { addPhotosToSpread, placementFailure, spreadForPhoto } from './addPhotos';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from './documentStore';
import { registerLibraryPhotos, turnedViewAddress, type LibraryPhotoRecord } from './photoSource';
import { testFrame } from '../../test/album';

const state = () => useAlbumDocument.getState();
const photo = (id: string, capturedAtIso?: string): LibraryPhotoRecord => ({ id, widthPx: 6000, heightPx: 4000, capturedAtIso });
const frame = testFrame;

let library: LibraryPhotoRecord[] = [];
function open(spreads: Record<number, SpreadElement[]>, locks: Record<number, boolean> = {}): Album {
  const album = state().album;
  return setAlbum({
    ...album,
    spreads: album.spreads.map((s, i) => ({ ...s, elements: spreads[i] ?? [], ...(locks[i] ? { locked: true } : {}) })),
  });
}

beforeEach(() => {
  resetAlbumDocument();
  library = [];
  registerLibraryPhotos(() => library);
});

describe('adding photos to a spread', () => {
  it('lays the spread out again with the dropped photos as one step', () => {
    library = [photo('a'), photo('b'), photo('c')];
    open({});
    expect(addPhotosToSpread(['a', 'b', 'c', 'a'], 0)).toEqual({ added: 3 });
    const frames = state().album.spreads[0].elements.filter((e) => e.kind === 'image');
    expect(frames.map((e) => e.photoId).sort()).toEqual(['a', 'b', 'c']);
    expect(frames.every((e) => e.slotRole === 'grid_slot' && e.widthMm > 10)).toBe(true);
    expect(state().undoStack.map((e) => e.label)).toEqual(['Add photo to spread']);
  });

  it.each([
    ['nothing to add', [], {}, 'photo-unavailable'],
    ['a photo not in the library', ['zz'], {}, 'photo-unavailable'],
    ['a photo already on the spread', ['a'], { 0: [frame('f', 'a')] }, 'already-on-spread'],
    ['a full spread', ['a', 'b'], { 0: Array.from({ length: 11 }, (_, i) => frame(`f${i}`, `p${i}`)) }, 'spread-full'],
  ] as const)('refuses %s', (_name, ids, spreads, failure) => {
    library = [photo('a'), photo('b'), ...Array.from({ length: 11 }, (_, i) => photo(`p${i}`))];
    const before = open(spreads as Record<number, SpreadElement[]>);
    expect(addPhotosToSpread(ids, 0)).toEqual({ added: 0, failure });
    expect(state().album).toBe(before);
  });

  it('refuses a locked spread with its lock state', () => {
    library = [photo('a')];
    open({}, { 0: true });
    expect(addPhotosToSpread(['a'], 0)).toEqual({ added: 0, failure: 'spread-locked' });
  });

  it('notes where the photo was already used', () => {
    library = [photo('a')];
    open({ 1: [frame('f', 'a')] });
    expect(addPhotosToSpread(['a'], 0)).toMatchObject({ added: 1, reuse: { photoId: 'a', spreadIndex: 1 } });
  });
});

describe('"Add to Album"', () => {
  it('chooses the spread with the nearest capture time, then the next one that can take it', () => {
    library = [photo('new', '2026:06:14 14:05:00'), photo('x', '2026:06:14 13:00:00'), photo('y', '2026:06:14 14:03:00')];
    const album = open({ 0: [frame('f0', 'x')], 1: [frame('f1', 'y')] });
    const map = new Map(library.map((p) => [p.id, p]));
    expect(spreadForPhoto(album, library[0], map)).toBe(1);
    const locked = open({ 0: [frame('f0', 'x')], 1: [frame('f1', 'y')] }, { 1: true });
    expect(spreadForPhoto(locked, library[0], map)).toBe(2);
    expect(spreadForPhoto(album, photo('timeless'), map)).toBe(0);
  });

  it('adds the photos it can in one step and skips one gone from the library', () => {
    library = [photo('a'), photo('b')];
    open({});
    expect(addPhotosToSpread(['a', 'gone', 'b'])).toEqual({ added: 2 });
    expect(state().undoStack).toHaveLength(1);
  });

  it('fails with the lock text when every spread is locked', () => {
    library = [photo('a')];
    const album = open({}, Object.fromEntries(state().album.spreads.map((_, i) => [i, true])));
    expect(placementFailure(album, 'a')).toBe('spread-locked');
    expect(addPhotosToSpread(['a'])).toEqual({ added: 0, failure: 'spread-locked' });
  });
});

describe('turned views', () => {
  it('addresses a straightened, mirrored view with seven-decimal crops, capped sizes and a clean key', () => {
    const address = turnedViewAddress({
      photoId: 'ab12',
      crop: { x: 0.1, y: 0, width: 0.5, height: 1 / 3 },
      angleDeg: -2.5,
      flipH: true,
      flipV: false,
      widthPx: 20000,
      heightPx: 5000,
      key: 'frame:p/1 x',
    });
    expect(address).toBe(
      'album-asset://localhost/turned/ab12?c=0.1000000,0.0000000,0.5000000,0.3333333&d=-2.5&s=8192,2048&m=10&k=frame:p1x',
    );
  });
});

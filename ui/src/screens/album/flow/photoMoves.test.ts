// Photos between spreads: the refusals in their order, moves and swaps that lay both spreads
// out again, duplicates (refused when new, allowed when the spread had them), and the commit
// as one undo step.
import { beforeEach, describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages, type Album, type Spread } from '../../../engine/album';
import { relayoutSpread } from '../../../engine/layout';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../../../state/album/documentStore';
import { commitPhotoMove, movePhotoToSpread, relayoutForPhotos, removePhotoFromSpread, swapPhotosAcrossSpreads } from './photoMoves';

const size = (id: string) => ({ id, width: id.startsWith('p') ? 4000 : 6000, height: id.startsWith('p') ? 6000 : 4000 });

/** An album whose spreads show the given photos (ids starting with "p" are upright). */
function albumOf(...spreads: string[][]): Album {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: Math.max(2, spreads.length) * 2 });
  return {
    ...album,
    spreads: album.spreads.map((s, i) => (spreads[i]?.length ? (relayoutSpread(s, spreads[i].map(size)) as Spread) : s)),
  };
}

const ids = (spread: Spread) => gridSlotImages(spread).map((e) => e.photoId);
const frame = (album: Album, spread: number, photoId: string) =>
  gridSlotImages(album.spreads[spread]).find((e) => e.photoId === photoId)!.id;

beforeEach(() => resetAlbumDocument());

describe('moving a photo to another spread', () => {
  it('takes it off the source and appends it on the target, both laid out again', () => {
    const album = albumOf(['a', 'b', 'c'], ['d']);
    const result = movePhotoToSpread(album, album.spreads[0].id, frame(album, 0, 'b'), album.spreads[1].id);
    if (!result.ok) throw new Error(result.code);
    expect(ids(result.album.spreads[0]).sort()).toEqual(['a', 'c']);
    expect(ids(result.album.spreads[1]).sort()).toEqual(['b', 'd']);
    expect(result.album.spreads.slice(2)).toEqual(album.spreads.slice(2));
  });

  it.each([
    ['a missing spread', (a: Album) => movePhotoToSpread(a, 'nope', frame(a, 0, 'a'), a.spreads[1].id), 'spread-missing'],
    ['the same spread', (a: Album) => movePhotoToSpread(a, a.spreads[0].id, frame(a, 0, 'a'), a.spreads[0].id), 'same-spread'],
    [
      'a photo already on the target',
      (a: Album) => movePhotoToSpread(a, a.spreads[0].id, frame(a, 0, 'x'), a.spreads[1].id),
      'duplicate-photo',
    ],
    ['an element that is not there', (a: Album) => movePhotoToSpread(a, a.spreads[0].id, 'ghost', a.spreads[1].id), 'photo-missing'],
  ])('refuses %s', (_, run, code) => {
    const album = albumOf(['a', 'x'], ['x', 'd']);
    expect(run(album)).toEqual({ ok: false, code });
  });

  it('refuses a full target, and locks in the order source, target, layer', () => {
    const full = albumOf(['a'], 'bcdefghijklm'.split(''));
    expect(movePhotoToSpread(full, full.spreads[0].id, frame(full, 0, 'a'), full.spreads[1].id)).toEqual({
      ok: false,
      code: 'target-full',
    });
    const album = albumOf(['a'], ['b']);
    const lock = (a: Album, i: number, how: 'spread' | 'layer') => ({
      ...a,
      spreads: a.spreads.map((s, n) =>
        n !== i ? s : how === 'spread' ? { ...s, locked: true } : { ...s, elements: s.elements.map((e) => ({ ...e, locked: true })) },
      ),
    });
    const move = (a: Album) => movePhotoToSpread(a, a.spreads[0].id, frame(a, 0, 'a'), a.spreads[1].id);
    expect(move(lock(lock(album, 0, 'spread'), 1, 'spread'))).toEqual({ ok: false, code: 'locked-source' });
    expect(move(lock(album, 1, 'spread'))).toEqual({ ok: false, code: 'locked-target' });
    expect(move(lock(album, 1, 'layer'))).toEqual({ ok: false, code: 'locked-layer' });
  });
});

describe('swapping photos across spreads', () => {
  it('trades the two photos between the spreads', () => {
    const album = albumOf(['a', 'b'], ['c', 'd']);
    const result = swapPhotosAcrossSpreads(album, album.spreads[0].id, frame(album, 0, 'a'), album.spreads[1].id, frame(album, 1, 'd'));
    if (!result.ok) throw new Error(result.code);
    expect(ids(result.album.spreads[0]).sort()).toEqual(['b', 'd']);
    expect(ids(result.album.spreads[1]).sort()).toEqual(['a', 'c']);
  });

  it('refuses a swap that would show a photo twice on a spread, and allows one on a spread that already did', () => {
    const album = albumOf(['a', 'b'], ['b', 'c']);
    expect(swapPhotosAcrossSpreads(album, album.spreads[0].id, frame(album, 0, 'a'), album.spreads[1].id, frame(album, 1, 'c'))).toEqual({
      ok: true,
      album: expect.anything(),
    });
    expect(swapPhotosAcrossSpreads(album, album.spreads[0].id, frame(album, 0, 'a'), album.spreads[1].id, frame(album, 1, 'b'))).toEqual({
      ok: false,
      code: 'duplicate-photo',
    });
    // Spread 0 shows "b" twice already; taking a "c" for one of its "a"s makes no new duplicate.
    const twice = {
      ...album,
      spreads: album.spreads.map((s, i) => (i === 0 ? (relayoutForPhotos(s, ['a', 'b', 'b'], gridSlotImages(s)) as Spread) : s)),
    };
    expect(ids(twice.spreads[0]).sort()).toEqual(['a', 'b', 'b']);
    const swapped = swapPhotosAcrossSpreads(twice, twice.spreads[0].id, frame(twice, 0, 'a'), twice.spreads[1].id, frame(twice, 1, 'c'));
    if (!swapped.ok) throw new Error(swapped.code);
    expect(ids(swapped.album.spreads[0]).sort()).toEqual(['b', 'b', 'c']);
  });
});

describe('removing a photo and committing', () => {
  it('lays the spread out without the photo; the last one leaves the spread empty of photo frames', () => {
    const album = albumOf(['a', 'b']);
    const one = removePhotoFromSpread(album, album.spreads[0].id, frame(album, 0, 'a'));
    if (!one.ok) throw new Error(one.code);
    expect(ids(one.album.spreads[0])).toEqual(['b']);
    const none = removePhotoFromSpread(one.album, one.album.spreads[0].id, frame(one.album, 0, 'b'));
    if (!none.ok) throw new Error(none.code);
    expect(gridSlotImages(none.album.spreads[0])).toEqual([]);
  });

  it('commits a move as one undo step with its label, and shows a refusal without changing the album', () => {
    setAlbum(albumOf(['a', 'b'], ['c']));
    const before = useAlbumDocument.getState().album;
    const moved = commitPhotoMove(
      (a) => movePhotoToSpread(a, a.spreads[0].id, frame(a, 0, 'a'), a.spreads[1].id),
      'ws.history.movePhotoToSpread',
    );
    expect(moved.ok).toBe(true);
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Move photo to spread');
    undo();
    expect(useAlbumDocument.getState().album).toBe(before);
    const refused = commitPhotoMove(
      (a) => movePhotoToSpread(a, a.spreads[0].id, frame(a, 0, 'a'), a.spreads[0].id),
      'ws.history.movePhotoToSpread',
    );
    expect(refused).toEqual({ ok: false, code: 'same-spread' });
    expect(useAlbumDocument.getState().notice?.key).toBe('storyboard.move.sameSpread');
    expect(useAlbumDocument.getState().album).toBe(before);
    expect(useAlbumDocument.getState().undoStack).toHaveLength(0);
  });
});

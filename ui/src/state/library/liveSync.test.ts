// Revisions from live sync applied to the library and the open album: one undo step for a
// frame of re-fitted crops, a crop kept when the shape hardly changed, locked frames kept
// with a notice, and the status texts of the events.
import { beforeEach, describe, expect, it } from 'vitest';
import { coverCrop, type SpreadElement } from '../../engine/album';
import type { AssetRevision } from '../../bridge';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../album/documentStore';
import { loadCollection, resetPhotoLibrary, usePhotoLibrary } from './libraryStore';
import { testPhoto } from './testPhotos';
import { applyRevisions, followUndoRedo, handleLiveSyncEvent } from './liveSyncRevisions';
import { liveSyncStatus, useLiveSyncStatus } from './liveSyncStatus';
import { refitCrop } from './liveSyncRefit';
import { openFirstSpread, testFrame } from '../../test/album';

const photo = (id: string, width = 6000, height = 4000) => testPhoto(id, { width, height });
const revision = (id: string, width: number, height: number): AssetRevision => ({
  photoId: id,
  previousFingerprint: `fp-${id}`,
  fastFingerprint: `new-${id}`,
  fileSizeBytes: 200,
  modifiedAtUnix: 2,
  widthPx: width,
  heightPx: height,
  exifOrientation: 1,
  aspectRatio: width / height,
  orientationClass: 'landscape',
  colorSpace: null,
  thumbUrl: `album-asset://localhost/thumb/new-${id}`,
  previewUrl: `album-asset://localhost/preview/new-${id}`,
  hiresUrl: `album-asset://localhost/hires/new-${id}`,
});
const frame = (id: string, extra: Partial<SpreadElement> = {}) => testFrame(`frame-${id}`, id, extra);

const open = (elements: SpreadElement[]) => openFirstSpread(elements);
const placed = (id: string) =>
  useAlbumDocument.getState().album.spreads[0].elements.find((e) => e.id === `frame-${id}`) as SpreadElement & {
    crop: { width: number };
    sourceWidthPx: number;
  };

beforeEach(() => {
  resetAlbumDocument();
  resetPhotoLibrary();
  liveSyncStatus.reset();
});

describe('applying revisions', () => {
  it('takes ten photos re-shaped in one batch as one undo step with one notice', () => {
    const ids = Array.from({ length: 10 }, (_, i) => `p${i}`);
    loadCollection(ids.map((id) => photo(id)));
    open(ids.map((id) => frame(id)));
    const before = useAlbumDocument.getState().undoStack.length;
    for (const id of ids) liveSyncStatus.markPending(id);
    applyRevisions(ids.map((id) => revision(id, 4000, 6000)));

    const state = useAlbumDocument.getState();
    expect(state.undoStack.length).toBe(before + 1);
    expect(state.undoStack[state.undoStack.length - 1].label).toBe('External edit: p0.jpg');
    expect(placed('p3').sourceWidthPx).toBe(4000);
    expect(usePhotoLibrary.getState().assets[3]).toMatchObject({
      fastFingerprint: 'new-p3',
      widthPx: 4000,
      cacheHit: false,
      hiresUrl: 'album-asset://localhost/hires/new-p3',
    });
    const status = useLiveSyncStatus.getState();
    expect(status.notice).toMatchObject({ kind: 'updated', text: 'Updated: 10 photos' });
    expect(status.pendingIds).toEqual([]);
    // Undone, the frames come back with their old sizes, and are fitted to the files as they are now.
    const stop = followUndoRedo();
    const dirty = useAlbumDocument.getState().isDirty;
    const steps = useAlbumDocument.getState().undoStack.length;
    undo();
    stop();
    expect(placed('p3').sourceWidthPx).toBe(4000);
    expect(useAlbumDocument.getState().undoStack.length).toBe(steps - 1);
    expect(useAlbumDocument.getState().isDirty).toBe(dirty);
  });

  it('keeps the crop of a shape that changed by less than half a percent, without an undo step', () => {
    loadCollection([photo('a')]);
    open([frame('a')]);
    const crop = placed('a').crop;
    const before = useAlbumDocument.getState().undoStack.length;
    applyRevisions([revision('a', 6020, 4000)]);
    expect(placed('a').crop).toEqual(crop);
    expect(placed('a').sourceWidthPx).toBe(6020);
    expect(useAlbumDocument.getState().undoStack.length).toBe(before);
    expect(useAlbumDocument.getState().isDirty).toBe(true);
    expect(useLiveSyncStatus.getState().notice?.text).toBe('Updated: a.jpg');
  });

  it('leaves a locked frame its crop and says so', () => {
    loadCollection([photo('a'), photo('b')]);
    open([frame('a', { locked: true }), frame('b')]);
    const crop = placed('a').crop;
    applyRevisions([revision('a', 4000, 6000), revision('zz', 10, 10)]);
    expect(placed('a').crop).toEqual(crop);
    expect(useLiveSyncStatus.getState().notice).toMatchObject({ kind: 'info', text: '1 locked photo kept its crop. Adjust it by hand.' });
  });
});

describe('photo backgrounds and the cover', () => {
  it("re-fit a spread background to the photo's new shape and the cover's frames to its new size, in the one step", () => {
    loadCollection([photo('a'), photo('c')]);
    const album = useAlbumDocument.getState().album;
    const bleed = album.spreads[0].bleedDimensions;
    const crop = coverCrop(6000, 4000, bleed.widthMm, bleed.heightMm);
    const spreads = album.spreads.slice();
    spreads[0] = { ...spreads[0], elements: [], background: { kind: 'image', photoId: 'a', opacity: 0.35, blendMode: 'normal', crop } };
    setAlbum({ ...album, spreads, cover: { elements: [frame('c')] } });
    const before = useAlbumDocument.getState().undoStack.length;

    applyRevisions([revision('a', 4000, 6000), revision('c', 4000, 6000)]);

    const state = useAlbumDocument.getState();
    const background = state.album.spreads[0].background as unknown as { crop: { x: number; y: number; width: number; height: number } };
    expect(background.crop).toEqual(
      refitCrop(crop, bleed.widthMm, bleed.heightMm, { width: 1.5, height: 1 }, { width: 4000 / 6000, height: 1 }),
    );
    expect(background.crop.height).toBeLessThan(crop.height);
    expect((state.album.cover as { elements: { sourceWidthPx: number }[] }).elements[0].sourceWidthPx).toBe(4000);
    expect(state.undoStack.length).toBe(before + 1);
    undo();
    expect((useAlbumDocument.getState().album.spreads[0].background as unknown as { crop: unknown }).crop).toEqual(crop);
  });

  it('leave a background alone when its photo was not revised or kept its shape', () => {
    loadCollection([photo('a'), photo('b')]);
    const album = useAlbumDocument.getState().album;
    const bleed = album.spreads[0].bleedDimensions;
    const crop = coverCrop(6000, 4000, bleed.widthMm, bleed.heightMm);
    const spreads = album.spreads.slice();
    spreads[0] = { ...spreads[0], elements: [], background: { kind: 'image', photoId: 'a', crop } };
    setAlbum({ ...album, spreads });
    const before = useAlbumDocument.getState().undoStack.length;
    applyRevisions([revision('b', 4000, 6000), revision('a', 6010, 4000)]);
    expect((useAlbumDocument.getState().album.spreads[0].background as unknown as { crop: unknown }).crop).toEqual(crop);
    expect(useAlbumDocument.getState().undoStack.length).toBe(before);
  });
});

describe('live-sync events', () => {
  it('turn into pending photos, notices and the degraded watch', () => {
    handleLiveSyncEvent({ kind: 'pending', photoId: 'a' });
    handleLiveSyncEvent({ kind: 'pending', photoId: 'a' });
    handleLiveSyncEvent({ kind: 'pending', photoId: 'b' });
    expect(useLiveSyncStatus.getState().pendingIds).toEqual(['a', 'b']);
    handleLiveSyncEvent({ kind: 'missing', photoId: 'a', absolutePath: '/shoot/day one/a.jpg' });
    expect(useLiveSyncStatus.getState().notice).toMatchObject({ kind: 'error', text: 'File missing: a.jpg' });
    handleLiveSyncEvent({ kind: 'error', photoId: 'b', code: 'decode_failed' });
    expect(useLiveSyncStatus.getState().pendingIds).toEqual([]);
    expect(useLiveSyncStatus.getState().notice?.text).toMatch(/couldn’t be read/);
    handleLiveSyncEvent({ kind: 'degraded', root: '/mnt/nas', reason: 'network_volume' });
    expect(useLiveSyncStatus.getState().degraded).toEqual({ root: '/mnt/nas', reason: 'network_volume' });
  });
});

describe('refitCrop', () => {
  it('keeps the zoom and the centre, inside the photo', () => {
    const crop = { x: 0.1, y: 0.2, width: 0.2, height: 0.3 };
    expect(refitCrop(crop, 100, 100, { width: 6000, height: 4000 }, { width: 6010, height: 4000 })).toBe(crop);
    // A 3:2 photo made 2:3: the fill crop of a square frame goes from 2/3 x 1 to 1 x 2/3.
    const next = refitCrop(
      { x: 1 / 6, y: 0, width: 2 / 3, height: 1 },
      100,
      100,
      { width: 6000, height: 4000 },
      { width: 4000, height: 6000 },
    );
    expect(next).toEqual({ x: 0, y: 0.166667, width: 1, height: 0.666667 });
    const zoomed = refitCrop(
      { x: 0.6, y: 0.5, width: 1 / 3, height: 0.5 },
      100,
      100,
      { width: 6000, height: 4000 },
      { width: 4000, height: 6000 },
    );
    expect(zoomed.width).toBeCloseTo(0.5, 5);
    expect(zoomed.x).toBeCloseTo(0.5, 5); // moved back inside
  });
});

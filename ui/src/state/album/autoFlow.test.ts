// The auto-flow store: previews, the commit of a whole flow, and the in-album rebuilds.
import { beforeEach, describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages, type Album, type ImageElement } from '../../engine/album';
import { chapterPlanFromGroups, segmentMoments } from '../../engine/flow';
import { syntheticShoot } from '../../engine/flow/testPhotos';
import type { LibraryPhoto } from '../library/photos';
import {
  analysesFor,
  applyPreview,
  acceptEmptySpreads,
  closeDialog,
  computePreview,
  ensureAnalyses,
  framePhotos,
  libraryFlowPhotos,
  openDialog,
  reviewEmptySpreadNotice,
  regenerateChapter,
  requestKey,
  requestPreview,
  reset,
  runReflow,
  setFixedPhotosPerSpread,
  setTargetSpreadCount,
  setTopPhotoCount,
  shuffleSeed,
  undoEmptySpreads,
  updateSettings,
  useAutoFlow,
  type AutoFlowRequest,
} from './autoFlowStore';
import { albumFrameIssues } from './autoFlowAutomation';
import { commitAlbumEdit, resetAlbumDocument, setAlbum, undo, useAlbumDocument } from './documentStore';
import { registerPhotoAnalyses } from './photoSource';
import { installFakeBridge } from '../../bridge';

const noWorker = () => null;
const album = () => useAlbumDocument.getState().album;

function request(count = 24): AutoFlowRequest {
  return { album: album(), photos: syntheticShoot(count), settings: useAutoFlow.getState().settings, workerFactory: noWorker };
}

const placedIds = (a: Album) =>
  a.spreads.flatMap((s) =>
    gridSlotImages(s)
      .map((e) => e.photoId)
      .filter(Boolean),
  );

beforeEach(() => {
  resetAlbumDocument();
  reset();
  setAlbum(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 }));
});

describe('flow photos from the library', () => {
  it('orders by capture time, sizes from pixels or the aspect ratio, and takes ratings and picks from the marks', () => {
    const asset = (id: string, at: string | null, w: number | null, h: number | null, aspect: number | null) =>
      ({ id, capturedAtIso: at, widthPx: w, heightPx: h, aspectRatio: aspect }) as unknown as LibraryPhoto;
    const photos = libraryFlowPhotos(
      [
        asset('late', '2024-06-01T12:00:00Z', 4000, 6000, 0.66),
        asset('untimed', null, null, null, null),
        asset('early', '2024-06-01T10:00:00Z', null, null, 1.25),
        asset('x', null, 0, 0, null),
      ],
      new Map([
        ['late', { rating: 4, flag: 'pick' as const }],
        ['early', { rating: 0, flag: 'reject' as const }],
      ]),
    );
    expect(photos).toEqual([
      { id: 'early', capturedAt: '2024-06-01T10:00:00Z', aspectRatio: 1.25 },
      { id: 'late', capturedAt: '2024-06-01T12:00:00Z', aspectRatio: 4000 / 6000, widthPx: 4000, heightPx: 6000, rating: 4, pick: true },
      { id: 'untimed', capturedAt: null, aspectRatio: 1.5 },
      { id: 'x', capturedAt: null, aspectRatio: 1.5 },
    ]);
  });
});

describe('auto-flow settings', () => {
  it.each([
    [5, 4],
    [7, 6],
    [3.4, 3],
    [0, 1],
  ])('a fixed count of %d is stored as %d', (value, stored) => {
    setFixedPhotosPerSpread(value);
    expect(useAutoFlow.getState().settings.fixedPhotosPerSpread).toBe(stored);
  });

  it('wraps the shuffled seed back to 1 at the top of its range', () => {
    updateSettings({ seed: 2147483646 });
    shuffleSeed();
    expect(useAutoFlow.getState().settings.seed).toBe(1);
  });
});

describe('auto-flow preview and build', () => {
  it('builds the previewed album as one undo step, and undo gives back the album exactly', async () => {
    const before = album();
    const req = request(24);
    const key = requestKey(req);
    await computePreview(req, key);
    expect(useAutoFlow.getState().previewStatus).toBe('ready');
    expect(album()).toBe(before);
    const applied = applyPreview(key);
    expect(applied.ok).toBe(true);
    expect(new Set(placedIds(album())).size).toBe(24);
    // Without a requested count 24 photos make the standard album of 10 spreads, 2 or 3 a spread.
    expect(album().spreads.length).toBe(10);
    expect(album().spreads.every((s) => [2, 3].includes(gridSlotImages(s).length))).toBe(true);
    expect(useAlbumDocument.getState().undoStack.length).toBe(1);
    expect(useAlbumDocument.getState().activeSpreadIndex).toBe(0);
    undo();
    expect(album()).toBe(before);
  });

  it('does not apply a result computed for an album that was edited meanwhile', async () => {
    const req = request(12);
    const key = requestKey(req);
    await computePreview(req, key);
    const edited = { ...album(), updatedAtIso: 'edited' };
    commitAlbumEdit(edited, 'Edit');
    const outcome = applyPreview(key);
    expect(outcome).toMatchObject({ ok: false, stale: true });
    expect(outcome.ok ? '' : outcome.error).toBe('The album changed while this was running, so the result wasn’t applied. Try again.');
    expect(album()).toBe(edited);
    expect(useAlbumDocument.getState().undoStack.length).toBe(1);
  });

  it('refuses to build from a preview of another request', async () => {
    const req = request(12);
    await computePreview(req, requestKey(req));
    expect(applyPreview('another key')).toEqual({ ok: false, error: 'The preview is out of date.' });
  });

  it('lets only the newest of several quick requests compute, and keeps an unchanged one', async () => {
    const small = request(8);
    const large = request(16);
    requestPreview(small, 'small', 5);
    requestPreview(large, 'large', 5);
    await new Promise((r) => setTimeout(r, 20));
    await waitFor(() => useAutoFlow.getState().previewStatus === 'ready');
    expect(useAutoFlow.getState().previewKey).toBe('large');
    const first = useAutoFlow.getState().preview;
    await computePreview(large, 'large');
    expect(useAutoFlow.getState().preview).toBe(first);
  });

  it('keeps a locked spread beyond the planned ones at its place, and one undo takes the flow back', async () => {
    const start = album();
    const locked = { ...start.spreads[3], locked: true };
    commitAlbumEdit({ ...start, spreads: start.spreads.map((s, i) => (i === 3 ? locked : s)) }, 'Lock');
    const before = album();
    const req = {
      ...request(8),
      settings: { ...useAutoFlow.getState().settings, spreadMode: 'fixed' as const, fixedPhotosPerSpread: 4 as const },
    };
    const key = requestKey(req);
    await computePreview(req, key);
    expect(applyPreview(key).ok).toBe(true);
    const after = album();
    expect(after.spreads.map((s) => gridSlotImages(s).length)).toEqual([4, 4, 0, 0]);
    expect(after.spreads[3].locked).toBe(true);
    expect(useAutoFlow.getState().emptySpreadNotice).toEqual({ indices: [2], count: 1 });
    undoEmptySpreads();
    expect(album()).toBe(before);
    expect(useAutoFlow.getState().emptySpreadNotice).toBeNull();
  });

  it('makes the album chapters from the chapter plan, titled from the presets', async () => {
    const req: AutoFlowRequest = {
      ...request(30),
      chapterPlan: [
        { id: 'prep', title: '', titleKey: 'chapters.ready.preparations', startPhotoId: 'shot_0000' },
        { id: 'vows', title: '  Vows ', startPhotoId: 'shot_0012' },
      ],
    };
    const key = requestKey(req);
    expect(key).not.toBe(requestKey(request(30)));
    await computePreview(req, key);
    expect(applyPreview(key).ok).toBe(true);
    const chapters = album().chapters ?? [];
    expect(chapters.map((c) => [c.id, c.title])).toEqual([
      ['prep', 'Preparations'],
      ['vows', 'Vows'],
    ]);
    const vowsAt = album().spreads.findIndex((s) => s.id === chapters[1].firstSpreadId);
    expect(gridSlotImages(album().spreads[vowsAt])[0].photoId).toBe('shot_0012');
  });

  it('opens and closes the dialog, closing aborts the preview; the empty-spreads list can be reviewed and kept', async () => {
    openDialog();
    const req = request(12);
    const running = computePreview(req, requestKey(req));
    closeDialog();
    await running;
    expect(useAutoFlow.getState()).toMatchObject({ isDialogOpen: false, preview: null, previewStatus: 'idle' });
    useAutoFlow.setState({ emptySpreadNotice: { indices: [2], count: 1 } });
    reviewEmptySpreadNotice();
    expect(useAutoFlow.getState().reviewEmptySpreads).toBe(true);
    acceptEmptySpreads();
    expect(useAutoFlow.getState()).toMatchObject({ emptySpreadNotice: null, reviewEmptySpreads: false });
  });

  it('leaves photographs without a usable size out of the flow with a warning', async () => {
    const req = request(8);
    const photos = req.photos.map((p, i) => (i === 2 ? { ...p, aspectRatio: 0 } : p));
    const key = requestKey({ ...req, photos });
    await computePreview({ ...req, photos }, key);
    const preview = useAutoFlow.getState().preview;
    expect(preview?.warnings.find((w) => w.code === 'photo_size_unknown')?.photoIds).toEqual([photos[2].id]);
    expect(placedIds(preview?.album as Album)).not.toContain(photos[2].id);
    expect(preview?.lastResult.placedPhotoCount).toBe(7);
  });

  it.each([
    ['all', null, 60, 10, 57, 3, 0],
    ['all', 40, 400, 40, 227, 173, 0],
    // The shoot's frames repeat every seventh within a moment: 14 distinct photos are left of 60,
    // too few for 10 spreads, so the standard album falls back to 5.
    ['topN', 10, 60, 5, 14, 0, 46],
  ] as const)(
    'flows "%s" with %s spreads asked for %d photos into %d spreads, %d placed, %d out for room, %d outside the selection',
    async (mode, spreads, count, spreadCount, placed, capacity, unselected) => {
      setTargetSpreadCount(spreads);
      updateSettings({ photoCountMode: mode });
      if (mode === 'topN') setTopPhotoCount(20);
      const req = request(count);
      await computePreview(req, requestKey(req));
      const preview = useAutoFlow.getState().preview as NonNullable<ReturnType<typeof useAutoFlow.getState>['preview']>;
      const ids = placedIds(preview.album);
      expect(preview.album.spreads.length).toBe(spreadCount);
      expect(new Set(ids).size).toBe(ids.length);
      expect(preview.lastResult).toMatchObject({
        placedPhotoCount: placed,
        unusedPhotoCount: count - placed,
        capacityPhotoCount: capacity,
        unselectedPhotoCount: unselected,
      });
      const limit = preview.warnings.find((w) => w.code === 'spread_limit_reached');
      expect(limit?.photoIds?.length ?? 0).toBe(count - placed);
    },
  );

  it('keeps every moment in a 400-photo flow chaptered by its moments into 40 spreads', async () => {
    setTargetSpreadCount(40);
    const photos = syntheticShoot(400);
    const moments = segmentMoments(photos, []);
    const chapterPlan = chapterPlanFromGroups(moments.map((m) => ({ id: m.id, startPhotoId: m.photoIds[0] })));
    const req = { ...request(400), chapterPlan };
    const key = requestKey(req);
    await computePreview(req, key);
    expect(applyPreview(key).ok).toBe(true);
    expect(album().spreads).toHaveLength(40);
    const placed = new Set(placedIds(album()));
    // Near the 227 that 40 spreads hold, each moment keeping its share: the chapters share the
    // spreads before the layout, so no whole spread of photos is left out afterwards.
    expect(placed.size).toBeGreaterThanOrEqual(210);
    for (const m of moments)
      expect(m.photoIds.filter((id) => placed.has(id)).length).toBeGreaterThanOrEqual(Math.floor(m.photoIds.length / 3));
    expect(album().chapters).toHaveLength(moments.length);
  });

  it('flows 400 photos into 40 spreads whose frames all pass the frame checks, each photo once', async () => {
    setTargetSpreadCount(40);
    const req = request(400);
    const key = requestKey(req);
    await computePreview(req, key);
    expect(applyPreview(key).ok).toBe(true);
    expect(album().spreads.length).toBe(40);
    expect(albumFrameIssues(album())).toEqual([]);
    expect(new Set(placedIds(album())).size).toBe(227);
  });

  it('fails a flow of no photographs and leaves the album alone', async () => {
    const before = album();
    const req = { ...request(0), photos: [] };
    await computePreview(req, 'empty');
    expect(useAutoFlow.getState()).toMatchObject({ previewStatus: 'error', previewError: 'No photographs were provided to auto-flow.' });
    expect(album()).toBe(before);
  });
});

async function waitFor(done: () => boolean) {
  for (let i = 0; i < 200 && !done(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(done()).toBe(true);
}

async function builtAlbum(count: number): Promise<Album> {
  const req = request(count);
  const key = requestKey(req);
  await computePreview(req, key);
  expect(applyPreview(key).ok).toBe(true);
  return album();
}

describe('re-flow and chapter regeneration in the album', () => {
  it('re-flows from a spread as one undo step, keeping the spreads before it and the locked ones', async () => {
    const built = await builtAlbum(30);
    const locked = { ...built.spreads[3], locked: true };
    commitAlbumEdit({ ...built, spreads: built.spreads.map((s, i) => (i === 3 ? locked : s)) }, 'Lock');
    const before = album();
    const outcome = await runReflow(2, {
      settings: { ...useAutoFlow.getState().settings, targetPhotosPerSpread: 2 },
      workerFactory: noWorker,
    });
    expect(outcome.ok).toBe(true);
    const after = album();
    expect(after.spreads.slice(0, 2)).toEqual(before.spreads.slice(0, 2));
    expect(after.spreads[3].elements).toEqual(locked.elements);
    expect(new Set(placedIds(after))).toEqual(new Set(placedIds(before)));
    expect(useAutoFlow.getState().reflowStatus).toBe('completed');
    undo();
    expect(album()).toBe(before);
  });

  it('commits nothing when the re-flow would go over the spread rule', async () => {
    await builtAlbum(30);
    const before = album();
    const outcome = await runReflow(0, {
      settings: { ...useAutoFlow.getState().settings, targetPhotosPerSpread: 1 },
      spreadRule: { min: 1, max: 4, recommendedMin: 1, recommendedMax: 4, narrowedByLab: false },
      workerFactory: noWorker,
    });
    expect(outcome.ok).toBe(false);
    expect(album()).toBe(before);
    expect(useAutoFlow.getState().reflowStatus).toBe('error');
  });

  it('refuses a re-flow start at the end of the album', async () => {
    const outcome = await runReflow(album().spreads.length, { workerFactory: noWorker });
    expect(outcome).toEqual({ ok: false, error: 'Re-flow start is outside the album.' });
  });

  it('regenerates a chapter from its photos and drops the result when the album changed meanwhile', async () => {
    const built = await builtAlbum(20);
    const chaptered = { ...built, chapters: [{ id: 'c1', title: 'One', firstSpreadId: built.spreads[0].id }] };
    commitAlbumEdit(chaptered, 'Chapters');
    const running = regenerateChapter('c1', { workerFactory: noWorker });
    const edited = { ...album(), updatedAtIso: 'edited' };
    commitAlbumEdit(edited, 'Edit');
    expect(await running).toMatchObject({ ok: false, stale: true });
    expect(album()).toBe(edited);
    const fresh = await regenerateChapter('c1', { workerFactory: noWorker });
    expect(fresh.ok).toBe(true);
    expect(new Set(placedIds(album()))).toEqual(new Set(placedIds(chaptered)));
  });

  it('leaves photos that a free layer shows where they are when it regenerates a chapter', async () => {
    const built = await builtAlbum(20);
    const first = gridSlotImages(built.spreads[0])[0];
    const layer = { ...first, id: 'layer', slotRole: 'free_layer' as const };
    const spreads = built.spreads.map((s, i) => (i === 1 ? { ...s, elements: [...s.elements, layer] } : s));
    commitAlbumEdit({ ...built, spreads, chapters: [{ id: 'c1', title: 'One', firstSpreadId: built.spreads[0].id }] }, 'Chapters');
    const outcome = await regenerateChapter('c1', { workerFactory: noWorker });
    expect(outcome.ok).toBe(true);
    const after = album();
    expect(after.spreads.flatMap((s) => gridSlotImages(s).map((e) => e.photoId))).not.toContain(first.photoId);
    expect(after.spreads.flatMap((s) => s.elements).filter((e) => e.id === 'layer')).toHaveLength(1);
    expect(new Set(placedIds(after)).size).toBe(19);
  });

  it('takes capture times and missing sizes of rebuilt photos from the library', () => {
    const built = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 });
    const frame = (photoId: string, w?: number, h?: number) =>
      ({
        id: `f_${photoId}`,
        kind: 'image',
        photoId,
        slotRole: 'grid_slot',
        sourceWidthPx: w,
        sourceHeightPx: h,
      }) as unknown as ImageElement;
    const spread = { ...built.spreads[0], elements: [frame('a', 3000, 2000), frame('b'), frame('c'), frame('a', 3000, 2000)] };
    const library = new Map([
      ['a', { capturedAtIso: '2024-06-01T10:00:00Z', widthPx: 100, heightPx: 100, aspectRatio: 1 }],
      ['b', { capturedAtIso: null, widthPx: 2000, heightPx: 3000, aspectRatio: 0.66 }],
    ]);
    expect(framePhotos({ ...built, spreads: [spread] }, 0, 1, new Set(), library)).toEqual([
      { id: 'a', capturedAt: '2024-06-01T10:00:00Z', aspectRatio: 1.5, widthPx: 3000, heightPx: 2000 },
      { id: 'b', capturedAt: null, aspectRatio: 2000 / 3000, widthPx: 2000, heightPx: 3000 },
      { id: 'c', capturedAt: null, aspectRatio: 1.5, widthPx: undefined, heightPx: undefined },
    ]);
  });

  it('fails a chapter without photographs', async () => {
    const empty = { ...album(), chapters: [{ id: 'c1', title: 'One', firstSpreadId: album().spreads[0].id }] };
    commitAlbumEdit(empty, 'Chapters');
    expect(await regenerateChapter('c1', { workerFactory: noWorker })).toEqual({
      ok: false,
      error: 'The chapter has no photographs to regenerate.',
    });
  });
});

describe('photo analyses of a run', () => {
  it('completes the analyses a request brings with those the interface holds, the request winning', () => {
    const held = { faces: [{ rect: { x: 0, y: 0, width: 0.1, height: 0.1 }, confidence: 1 }] };
    const given = { faces: [] };
    const unregister = registerPhotoAnalyses((id) => (id === 'a' || id === 'b' ? held : null));
    try {
      expect(analysesFor(['a', 'b', 'c'], { b: given })).toEqual({ a: held, b: given });
    } finally {
      unregister();
    }
    expect(analysesFor(['a'], undefined)).toEqual({});
  });
});

describe('ensureAnalyses', () => {
  it('lets only the newest call move the preparation state, and fetches nothing outside the desktop shell', async () => {
    const fake = installFakeBridge();
    const gates: (() => void)[] = [];
    fake.handle('get_photo_analysis', () => new Promise((resolve) => gates.push(() => resolve(null))));
    const first = ensureAnalyses(['a']);
    const second = ensureAnalyses(['b', 'c']);
    expect(useAutoFlow.getState().analysisPrep).toEqual({ phase: 'loading', total: 2, base: 0 });
    // The older call ends first: the state still follows the newer one.
    gates[0]();
    await first;
    expect(useAutoFlow.getState().analysisPrep.phase).toBe('loading');
    gates.slice(1).forEach((open) => open());
    await second;
    // Not photos of the library: nothing to analyse.
    expect(fake.callsOf('analyze_photos')).toEqual([]);
    expect(useAutoFlow.getState().analysisPrep).toEqual({ phase: 'idle', total: 2, base: 0 });
    fake.uninstall();
    await ensureAnalyses(['a']);
    expect(fake.callsOf('get_photo_analysis').map((c) => c.args.photoId)).toEqual(['a', 'b', 'c']);
  });
});

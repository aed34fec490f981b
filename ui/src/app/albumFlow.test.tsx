// Auto-flow in the album studio as main.tsx composes it: the bar's button and the empty album's
// bar, the wizard's style choice and analysis progress, a real build with its completion notice
// and "Show", and the empty-spreads review after a build that kept a locked spread in place.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../bridge';
import { coverCrop, createAlbumLocally, defaultAlbumSettings, gridSlotImages, type Album } from '../engine/album';
import type { PhotoAnalysis } from '../bridge';
import { reset as resetAutoFlow, useAutoFlow } from '../state/album/autoFlowStore';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../state/album/documentStore';
import { clearAnalyses, useAnalyses } from '../state/analysis/analysisStore';
import { loadCollection, resetPhotoLibrary, usePhotoLibrary } from '../state/library/libraryStore';
import { testPhoto } from '../state/library/testPhotos';
import { preferencesStore } from '../state/settings/preferencesStore';
import { closeAutoFlowDialog } from '../screens/album/flow/autoFlowDialog';
import { closeStoryboard } from '../screens/album/flow/storyboardStore';
import { undo } from '../state/album/documentStore';
import { startComposedApp } from '../test/app';
import { readMenuState } from '../commands/menuSync';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { closeSession, startSession } from '../state/album/layouts/suggestionsStore';
import { testFrame } from '../test/album';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    closeAutoFlowDialog();
    closeStoryboard();
    resetAutoFlow();
    clearAnalyses();
    resetPhotoLibrary();
    resetAlbumDocument();
  });
  cleanup();
  fake?.uninstall();
  fake = null;
});

const photos = (n: number) =>
  Array.from({ length: n }, (_, i) => testPhoto(`p${i}`, {}, { capturedAtIso: `2024-05-01T10:${String(i).padStart(2, '0')}:00Z` }));

async function start(album: Album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 })) {
  fake = await startComposedApp();
  act(() => setAlbum(album));
  await screen.findByTestId('album-studio');
}

const autoFlowButton = () => screen.getByTestId('album-auto-flow') as HTMLButtonElement;
const buildButton = () => screen.getByTestId('autoflow-build') as HTMLButtonElement;

describe('auto-flow in the album studio', () => {
  it('asks for photos first, then opens the wizard from the bar and from the empty album’s bar', async () => {
    await start();
    expect(autoFlowButton().disabled).toBe(true);
    expect(autoFlowButton().dataset.tip).toBe('Add photos first.');
    const bar = screen.getByTestId('album-empty-bar');
    expect(bar.textContent).toContain('The album is empty. Drag photos onto the spreads or let Auto-Flow build the first draft.');
    act(() => loadCollection(photos(6)));
    expect(autoFlowButton().disabled).toBe(false);
    fireEvent.click(within(screen.getByTestId('album-empty-bar')).getByTestId('album-empty-auto-flow'));
    expect(await screen.findByTestId('autoflow-dialog')).toBeTruthy();
    act(() => closeAutoFlowDialog());
    fireEvent.click(autoFlowButton());
    expect(await screen.findByTestId('autoflow-dialog')).toBeTruthy();
  }, 30_000);

  it('offers the two styles and builds the airy album the photographer chose', async () => {
    await start();
    act(() => loadCollection(photos(6)));
    fireEvent.click(autoFlowButton());
    const tight = await screen.findByTestId('autoflow-style-tight');
    const airy = screen.getByTestId('autoflow-style-airy');
    expect([tight.textContent, tight.getAttribute('aria-checked')]).toEqual(['Balanced Classic', 'true']);
    expect(screen.getByTestId('autoflow-style-hint').textContent).toBe('Photos fill the page edge to edge.');
    fireEvent.click(airy);
    expect([airy.textContent, airy.getAttribute('aria-checked')]).toEqual(['Airy Editorial', 'true']);
    expect(screen.getByTestId('autoflow-style-hint').textContent).toBe('Photos sit inside thin white margins.');
    await waitFor(() => expect(buildButton().disabled).toBe(false), { timeout: 15_000 });
    fireEvent.click(buildButton());
    await waitFor(() => expect(screen.queryByTestId('autoflow-dialog')).toBeNull());
    expect(useAlbumDocument.getState().album.settings.spreadStyle).toBe('airy');
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Auto-flow');
  }, 30_000);

  it('shows the analysis with its progress and the small-face scan, and waits for them', async () => {
    await start();
    act(() => loadCollection(photos(6)));
    fireEvent.click(autoFlowButton());
    await screen.findByTestId('autoflow-dialog');
    act(() =>
      useAnalyses.setState({ status: 'running', completed: 3, total: 8, detailStatus: 'running', detailCompleted: 1, detailTotal: 4 }),
    );
    const progress = screen.getByTestId('autoflow-analysis');
    expect(progress.textContent).toBe('Analyzing photos · 3 of 8');
    expect((progress.querySelector('progress') as HTMLProgressElement).value).toBe(3);
    expect(screen.getByTestId('autoflow-small-faces').textContent).toBe(
      'Small and distant faces are being scanned in the background (1 of 4). When it’s done, layouts protect them too.',
    );
    expect(screen.getByTestId('autoflow-dialog').textContent).not.toContain('analysis done');
    expect(buildButton().disabled).toBe(true);
    expect(screen.getByTestId('autoflow-wait').textContent).toBe('The album can be built when the analysis finishes.');
    act(() => useAnalyses.setState({ status: 'done', detailStatus: 'done' }));
    expect(screen.queryByTestId('autoflow-analysis')).toBeNull();
    expect(screen.queryByTestId('autoflow-small-faces')).toBeNull();
    // The analysis found nothing new: the same request is previewed now, and the album can be built.
    await waitFor(() => expect(buildButton().disabled).toBe(false), { timeout: 15_000 });
  }, 30_000);

  it('keeps the Auto-Flow button and command unavailable without photos and while a layout-suggestions session holds the active spread', async () => {
    await start();
    act(() => useWelcomeStore.getState().close());
    // Without photos the command has nothing to flow.
    expect(readMenuState().enabled['album.autoFlow']).toBe(false);
    act(() => loadCollection(photos(6)));
    await waitFor(() => expect(readMenuState().enabled['album.autoFlow']).toBe(true));
    expect(autoFlowButton().disabled).toBe(false);
    const { album, activeSpreadIndex } = useAlbumDocument.getState();
    const summary = (id: string) => ({ id, fileName: `${id}.jpg`, widthPx: 6000, heightPx: 4000, thumbUrl: '', previewUrl: '' });
    act(() => void startSession(album.id, album.spreads[activeSpreadIndex], [summary('p0'), summary('p1')]));
    await waitFor(() => expect(autoFlowButton().disabled).toBe(true));
    expect(readMenuState().enabled['album.autoFlow']).toBe(false);
    act(() => closeSession());
    await waitFor(() => expect(autoFlowButton().disabled).toBe(false));
    expect(readMenuState().enabled['album.autoFlow']).toBe(true);
  }, 30_000);

  it('after a restart fetches the stored analyses, analyses the missing photos, waits for both and builds face-aware crops', async () => {
    // Each photo's one face sits in its top left corner: the centred crop of a frame of another shape cuts it.
    const FACE = { x: 0.01, y: 0.01, width: 0.1, height: 0.12 };
    const analysis = (photoId: string): PhotoAnalysis => ({
      photoId,
      analysisVersion: 3,
      faces: [{ id: 'face_0', rect: FACE, confidence: 0.95 }],
      saliencyRect: null,
      featurePrint: null,
      aestheticsScore: null,
      isUtility: null,
      palette: [],
      isMonochrome: null,
      faceEmbeddings: [],
      detailedFaces: [],
      detailScanVersion: null,
    });
    const stored = new Set(['p0', 'p1', 'p2']);
    let releaseFetch = () => {};
    const fetchGate = new Promise<void>((resolve) => (releaseFetch = resolve));
    let finishAnalysis = () => {};
    await start();
    fake!
      .handle('get_photo_analysis', async ({ photoId }) => {
        await fetchGate;
        return stored.has(photoId as string) ? analysis(photoId as string) : null;
      })
      .handle('analyze_photos', ({ photoIds }) => {
        const ids = photoIds as string[];
        return new Promise((resolve) => {
          finishAnalysis = () => {
            for (const id of ids) stored.add(id);
            resolve({ total: ids.length, analyzed: ids.length, cached: 0, failed: 0, cancelled: false, analysisVersion: 3 });
          };
        });
      })
      .handle('scan_detailed_faces', { total: 0, scanned: 0, alreadyScanned: 0, failed: 0, cancelled: false, scannedIds: [] });
    act(() => loadCollection(photos(12)));
    fireEvent.click(autoFlowButton());
    const dialog = await screen.findByTestId('autoflow-dialog');
    // Fetching the stored analyses: nothing claims the analysis is done, and building waits.
    await waitFor(() => expect(useAutoFlow.getState().analysisPrep).toEqual({ phase: 'loading', total: 12, base: 0 }));
    expect(dialog.textContent).not.toContain('analysis done');
    expect(buildButton().disabled).toBe(true);
    expect(screen.getByTestId('autoflow-wait').textContent).toBe('The album can be built when the analysis finishes.');
    await act(async () => releaseFetch());
    // Three were stored; the other three are analysed, and only they.
    await waitFor(() => expect(useAutoFlow.getState().analysisPrep).toEqual({ phase: 'analyzing', total: 12, base: 3 }));
    expect(fake!.callsOf('analyze_photos').map((c) => c.args.photoIds)).toEqual([['p3', 'p4', 'p5', 'p6', 'p7', 'p8', 'p9', 'p10', 'p11']]);
    expect(dialog.textContent).not.toContain('analysis done');
    expect(buildButton().disabled).toBe(true);
    await act(async () => finishAnalysis());
    await waitFor(() => expect(useAutoFlow.getState().analysisPrep.phase).toBe('idle'));
    await waitFor(() => expect(screen.getByTestId('autoflow-dialog').textContent).toContain('12 photos · 12 unused · analysis done'));
    await waitFor(() => expect(buildButton().disabled).toBe(false), { timeout: 15_000 });
    fireEvent.click(buildButton());
    await waitFor(() => expect(screen.queryByTestId('autoflow-dialog')).toBeNull());
    const frames = gridSlotImages(useAlbumDocument.getState().album.spreads[0]);
    expect(frames.length).toBeGreaterThan(0);
    const holdsFace = (c: { x: number; y: number; width: number; height: number }) =>
      c.x <= FACE.x + 1e-6 &&
      c.x + c.width >= FACE.x + FACE.width - 1e-6 &&
      c.y <= FACE.y + 1e-6 &&
      c.y + c.height >= FACE.y + FACE.height - 1e-6;
    for (const frame of frames) {
      expect(holdsFace(frame.crop!)).toBe(true);
      expect((frame as { smartCrop?: unknown }).smartCrop).toEqual({ mode: 'auto' });
    }
    // The first spread has a frame whose centred crop would have cut the face.
    expect(frames.some((f) => !holdsFace(coverCrop(6000, 4000, f.widthMm, f.heightMm)))).toBe(true);
  }, 30_000);

  it('tells after a build how many photos stayed out and why, and "Show" lists them in the library', async () => {
    await start();
    act(() => loadCollection(photos(12)));
    fireEvent.click(autoFlowButton());
    // The best 7 of 12: five stay outside the selection.
    fireEvent.click(await screen.findByTestId('autoflow-best'));
    act(() => {
      const input = screen.getByTestId('autoflow-dialog').querySelector('input[type="range"]') as HTMLInputElement;
      fireEvent.change(input, { target: { value: '7' } });
    });
    await waitFor(() => expect(buildButton().disabled).toBe(false), { timeout: 15_000 });
    fireEvent.click(buildButton());
    const notice = await screen.findByTestId('album-notice');
    const result = useAutoFlow.getState().lastResult!;
    expect(result.unusedPhotoCount).toBe(5);
    expect(notice.textContent).toContain(
      `${result.spreadsAdded} spreads created, 7 photos placed. 5 photos weren’t placed in the album. They are outside your selection.`,
    );
    act(() => preferencesStore.change((d) => void (d.layout.libraryOpen = false)));
    fireEvent.click(screen.getByTestId('album-notice-show-unused'));
    expect(usePhotoLibrary.getState().usageFilter).toBe('unused');
    expect(preferencesStore.get().preferences.layout.libraryOpen).toBe(true);
    expect(screen.queryByTestId('album-notice')).toBeNull();
  }, 30_000);

  it('reviews the spreads a build left empty to keep a locked one in place, and undoes the whole build', async () => {
    const base = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 });
    const kept = base.spreads.map((spread, i) =>
      i === 3 ? { ...spread, locked: true, elements: [testFrame('locked-frame', 'p5', { gridSlotIndex: 0 } as never)] } : spread,
    );
    await start({ ...base, spreads: kept });
    act(() => loadCollection(photos(6)));
    const before = useAlbumDocument.getState().album;
    fireEvent.click(autoFlowButton());
    // One spread's worth of photos: the spreads between it and the locked one stay empty.
    fireEvent.click(await screen.findByTestId('autoflow-spreads-custom'));
    const count = screen.getByTestId('autoflow-custom-count') as HTMLInputElement;
    fireEvent.focus(count);
    fireEvent.change(count, { target: { value: '2' } });
    fireEvent.blur(count);
    await waitFor(() => expect(buildButton().disabled).toBe(false), { timeout: 15_000 });
    fireEvent.click(buildButton());
    const dialog = await screen.findByTestId('autoflow-empty-spreads');
    const empty = useAutoFlow.getState().emptySpreadNotice!;
    expect(empty.count).toBeGreaterThan(0);
    expect(dialog.textContent).toContain(`Auto-Flow added ${empty.count} empty spread`);
    fireEvent.click(within(dialog).getByTestId('autoflow-empty-review'));
    const list = screen.getByTestId('autoflow-empty-list');
    expect(list.textContent).toContain('Auto-Flow added these spreads. Add photos to them or undo the whole flow.');
    expect([...list.querySelectorAll('li')].map((li) => li.textContent)).toEqual(empty.indices.map((i) => `Spread ${i + 1} · empty`));
    fireEvent.click(screen.getByTestId('autoflow-empty-undo'));
    expect(screen.queryByTestId('autoflow-empty-spreads')).toBeNull();
    expect(useAlbumDocument.getState().album.spreads).toEqual(before.spreads);
    expect(useAutoFlow.getState().lastResult).toBeNull();
  }, 30_000);
});

describe('the storyboard’s cover card and end controls', () => {
  const bare = (spreads: number) => {
    const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: spreads * 2 });
    return { ...album, spreads: album.spreads.map((s) => ({ ...s, elements: [] })) };
  };
  const storyboard = async () => {
    fireEvent.click(screen.getByTestId('album-storyboard'));
    return screen.findByTestId('storyboard-end');
  };
  const count = () => useAlbumDocument.getState().album.spreads.length;

  it('adds a spread and removes the empty last one, each one undo step, with the count line', async () => {
    await start(bare(3));
    const end = await storyboard();
    expect(within(end).getByTestId('storyboard-spread-count').textContent).toBe('3 / 40 Spreads');
    expect(screen.getByTestId('storyboard-cover').textContent).toBe('CoverAdd Cover');
    fireEvent.click(within(end).getByTestId('storyboard-add-spread'));
    expect(count()).toBe(4);
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Add spread');
    expect(screen.getByTestId('storyboard-spread-count').textContent).toBe('4 / 40 Spreads');
    fireEvent.click(screen.getByTestId('storyboard-remove-empty'));
    fireEvent.click(screen.getByTestId('storyboard-remove-empty'));
    expect(count()).toBe(2);
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Remove empty last spread');
    act(() => void undo());
    expect(count()).toBe(3);
  }, 30_000);

  it('hides Remove while the last spread holds something, disables it when locked or at the minimum, and refuses Add at the limit', async () => {
    const album = bare(40);
    await start({ ...album, spreads: album.spreads.map((s, i) => (i === 39 ? { ...s, elements: [testFrame('f', 'p1')] } : s)) });
    const end = await storyboard();
    expect(within(end).queryByTestId('storyboard-remove-empty')).toBeNull();
    const add = within(end).getByTestId('storyboard-add-spread');
    expect(add.dataset.tip).toBe('This album is at the 40-spread limit.');
    fireEvent.click(add);
    expect(count()).toBe(40);
    expect(screen.getByTestId('album-notice').textContent).toContain('This album is at the 40-spread limit.');
    act(() => setAlbum({ ...album, spreads: album.spreads.slice(0, 2).map((s, i) => (i === 1 ? { ...s, locked: true } : s)) }));
    const locked = screen.getByTestId('storyboard-remove-empty') as HTMLButtonElement;
    expect([locked.disabled, locked.dataset.tip]).toEqual([true, 'The last spread is locked and can’t be removed.']);
    act(() => setAlbum(bare(1)));
    const single = screen.getByTestId('storyboard-remove-empty') as HTMLButtonElement;
    expect([single.disabled, single.dataset.tip]).toEqual([true, 'An album needs at least 1 spread.']);
  }, 30_000);

  it('names the cover’s mode on the cover card', async () => {
    const album = bare(2);
    await start({ ...album, cover: { mode: 'wrap', type: 'hardcover_wrap', spineWidthMm: 10, elements: [] } });
    await storyboard();
    expect(screen.getByTestId('storyboard-cover-mode').textContent).toBe('Wrap');
  }, 30_000);
});

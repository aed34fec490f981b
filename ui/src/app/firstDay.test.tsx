// What a photographer meets on a first day, in the interface as main.tsx composes it: photos
// added to an album are unsaved work (the quit question and the recovery slot know them), a
// reply of another album that has the same title, and an approval gallery's row.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { FakeBridge, GalleryRecord } from '../bridge';
import { actionManager } from '../commands/actionManager';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../state/album/documentStore';
import { cancelDialog, useDialogStore } from '../state/dialogs/store';
import { resetGalleriesStore } from '../state/galleries/galleriesStore';
import { loadCollection, resetPhotoLibrary, usePhotoLibrary } from '../state/library/libraryStore';
import { testPhoto } from '../state/library/testPhotos';
import { projectStore, useProjectStore } from '../state/project/projectStore';
import { resetWelcome, useWelcomeStore } from '../state/welcome/welcomeStore';
import { startComposedApp } from '../test/app';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge;
afterEach(() => {
  act(() => cancelDialog());
  cleanup();
  fake.uninstall();
  resetGalleriesStore();
  useProjectStore.setState({ currentProjectPath: null });
  resetWelcome();
  resetAlbumDocument();
  resetPhotoLibrary();
});

describe('photos added to a new album', () => {
  it('mark it changed for the quit question, and every later batch goes into the recovery slot', async () => {
    let scan = 0;
    fake = await startComposedApp((bridge) =>
      bridge
        .handle('list_recovery_slots', [])
        .handle('write_recovery', null)
        .handle('plugin:dialog|open', () => `/shoot${scan + 1}`)
        .handle('start_folder_scan', (args) => {
          scan += 1;
          const ref = args.onEvent as string;
          const photos = scan === 1 ? [testPhoto('a'), testPhoto('b')] : [testPhoto('c', { dir: '/shoot2' })];
          bridge.sendChannel(ref, {
            event: 'started',
            scanId: scan,
            folderPath: `/shoot${scan}`,
            totalSupported: photos.length,
            skippedRawFiles: [],
            append: false,
          });
          bridge.sendChannel(ref, {
            event: 'batchProcessed',
            scanId: scan,
            batchAssets: photos,
            batchErrors: [],
            processedCount: photos.length,
            totalSupported: photos.length,
            cacheHits: 0,
            newlyGenerated: 0,
            rssMemoryMb: 1,
          });
          bridge.sendChannel(ref, { event: 'completed', scanId: scan, totalProcessed: photos.length, totalCacheHits: 0 });
          return null;
        }),
    );
    await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(true));
    act(() => useWelcomeStore.getState().close());
    expect(useAlbumDocument.getState().isDirty).toBe(false);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      // File › Add Photo Folder…
      await act(async () => void actionManager.run('file.addFolder', 'menu'));
      await act(async () => vi.advanceTimersByTime(100));
      expect(useAlbumDocument.getState().isDirty).toBe(true);
      expect(fake.callsOf('set_app_dirty').at(-1)?.args).toEqual({ dirty: true });
      await act(async () => vi.advanceTimersByTime(31_000));
      const slotPhotos = () =>
        (fake.callsOf('write_recovery').at(-1)?.args.request as { photoAssets: { id: string }[] }).photoAssets.map((p) => p.id);
      expect(slotPhotos()).toEqual(['a', 'b']);
      // A second folder while the album is already changed: the slot is written again with it.
      await act(async () => void actionManager.run('file.addFolder', 'menu'));
      await act(async () => vi.advanceTimersByTime(31_000));
      expect(slotPhotos()).toEqual(['a', 'b', 'c']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('a photo folder added to an open project', () => {
  it('adds its photos to the 24 the library shows', async () => {
    const shown = Array.from({ length: 24 }, (_, i) => testPhoto(`old${i}`, { dir: '/wedding' }));
    const added = Array.from({ length: 5 }, (_, i) => testPhoto(`new${i}`, { dir: '/more' }));
    fake = await startComposedApp((bridge) =>
      bridge
        .handle('list_recovery_slots', [])
        .handle('plugin:dialog|open', '/more')
        .handle('start_folder_scan', (args) => {
          const ref = args.onEvent as string;
          // A folder scan's events, as the native side sends them.
          bridge.sendChannel(ref, {
            event: 'started',
            scanId: 7,
            folderPath: '/more',
            totalSupported: 5,
            skippedRawFiles: [],
            append: false,
          });
          bridge.sendChannel(ref, {
            event: 'batchProcessed',
            scanId: 7,
            batchAssets: added,
            batchErrors: [],
            processedCount: 5,
            totalSupported: 5,
            cacheHits: 0,
            newlyGenerated: 5,
            rssMemoryMb: 1,
          });
          bridge.sendChannel(ref, { event: 'completed', scanId: 7, totalProcessed: 5, totalCacheHits: 0 });
          return 7;
        }),
    );
    await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(true));
    act(() => {
      useWelcomeStore.getState().close();
      projectStore.openDocument(useAlbumDocument.getState().album, '/p/Wedding.albumproj', 'Wedding');
      loadCollection(shown);
    });
    // File › Add Photo Folder…
    await act(async () => void actionManager.run('file.addFolder', 'menu'));
    await waitFor(() => expect(usePhotoLibrary.getState().scanStatus).toBe('completed'));
    expect(usePhotoLibrary.getState().assets.map((p) => p.id)).toEqual([...shown, ...added].map((p) => p.id));
    expect(usePhotoLibrary.getState().importSummary?.importedCount).toBe(5);
  });
});

describe('photos added while a save runs', () => {
  it('stay unsaved once the save has finished', async () => {
    let scan = 0;
    fake = await startComposedApp((bridge) =>
      bridge
        .handle('list_recovery_slots', [])
        .handle('write_recovery', null)
        .handle('plugin:dialog|open', () => `/shoot${scan + 1}`)
        .handle('start_folder_scan', (args) => {
          scan += 1;
          const ref = args.onEvent as string;
          const photos = [testPhoto(`p${scan}`, { dir: `/shoot${scan}` })];
          bridge.sendChannel(ref, {
            event: 'started',
            scanId: scan,
            folderPath: `/shoot${scan}`,
            totalSupported: 1,
            skippedRawFiles: [],
            append: false,
          });
          bridge.sendChannel(ref, {
            event: 'batchProcessed',
            scanId: scan,
            batchAssets: photos,
            batchErrors: [],
            processedCount: 1,
            totalSupported: 1,
            cacheHits: 0,
            newlyGenerated: 0,
            rssMemoryMb: 1,
          });
          bridge.sendChannel(ref, { event: 'completed', scanId: scan, totalProcessed: 1, totalCacheHits: 0 });
          return null;
        })
        .handle('save_project', async () => {
          // Another folder comes in while the file is written.
          await actionManager.run('file.addFolder', 'menu');
          await new Promise((r) => setTimeout(r, 20));
          return 2;
        }),
    );
    await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(true));
    act(() => useWelcomeStore.getState().close());
    useProjectStore.setState({ currentProjectPath: '/a/Meadow.albumproj' });
    await act(async () => void actionManager.run('file.addFolder', 'menu'));
    await waitFor(() => expect(useAlbumDocument.getState().isDirty).toBe(true));
    // File › Save.
    await act(async () => void actionManager.run('file.save', 'menu'));
    await waitFor(() => expect(fake.callsOf('save_project')).toHaveLength(1));
    await waitFor(() => expect(useProjectStore.getState().lastSavedAt).not.toBeNull());
    await act(async () => new Promise((r) => setTimeout(r, 50)));
    expect(fake.callsOf('sync_photo_assets')[0]?.args.assets).toHaveLength(1);
    expect(useAlbumDocument.getState().isDirty).toBe(true);
    expect(useProjectStore.getState().isDirty).toBe(true);
    expect(fake.callsOf('set_app_dirty').at(-1)?.args).toEqual({ dirty: true });
  });
});

describe('a photo deleted from a saved project', () => {
  it('is gone from the file at once, so the project stays saved', async () => {
    const entry = (id: string) => ({ ...testPhoto(id), sourceFolderId: 'f', isMissing: false });
    fake = await startComposedApp((bridge) =>
      bridge
        .handle('list_recovery_slots', [])
        .handle('plugin:dialog|open', '/a/Wedding.albumproj')
        .handle('open_project', () => useAlbumDocument.getState().album)
        .handle('project_saved_at', '2026-03-14T10:00:00.000+00:00')
        .handle('list_project_photo_assets', [entry('a'), entry('b')])
        .handle('list_photo_culling', [])
        .handle('remove_photo_asset', null),
    );
    await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(true));
    act(() => useWelcomeStore.getState().close());
    // File › Open…
    await act(async () => void actionManager.run('file.open', 'menu'));
    await waitFor(() => expect(useProjectStore.getState().currentProjectPath).toBe('/a/Wedding.albumproj'));
    expect(useProjectStore.getState().lastSavedAt).toBe('2026-03-14T10:00:00.000+00:00');
    const card = await screen.findByTestId('photo-card-0');
    fireEvent.click(card);
    fireEvent.keyDown(card, { key: 'Delete', shiftKey: true });
    await waitFor(() => expect(fake.callsOf('remove_photo_asset')).toHaveLength(1));
    await waitFor(() => expect(screen.getByTestId('library-count').textContent).toBe('1'));
    expect(useAlbumDocument.getState().isDirty).toBe(false);
    expect(screen.getByTestId('project-status-badge').dataset.state).toBe('saved');
  });
});

describe('a reply of another album with the same title', () => {
  // The time of day as this machine's clock shows it.
  const at = (iso: string) => new Date(iso).toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' });
  it.each([
    ['made on another day, names both albums’ days', '2026-03-10T12:00:00Z', 'Mar 14, 2026', 'Mar 10, 2026'],
    [
      'made on the same day, names both albums’ times',
      '2026-03-14T12:00:00Z',
      `Mar 14, 2026, ${at('2026-03-14T12:40:00Z')}`,
      `Mar 14, 2026, ${at('2026-03-14T12:00:00Z')}`,
    ],
  ])('%s, so the two are told apart, and stores nothing', async (_case, albumCreated, replyDate, albumDate) => {
    fake = await startComposedApp((bridge) => bridge.handle('list_client_notes', []).handle('list_recovery_slots', []));
    // The project is open in the album design studio, the home page closed.
    await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(true));
    act(() => useWelcomeStore.getState().close());
    act(() => setAlbum({ ...useAlbumDocument.getState().album, createdAtIso: albumCreated }));
    const album = useAlbumDocument.getState().album;
    const title = album.settings.name;
    useProjectStore.setState({ currentProjectPath: '/a/Meadow.albumproj' });
    fake.handle('plugin:dialog|open', '/in/reply.albumproof').handle(
      'read_proof_file',
      JSON.stringify({
        format: 'folioharbor.proof',
        version: 1,
        packageId: 'pkg-2',
        albumId: 'another-album-of-the-same-name',
        title,
        createdAtIso: '2026-03-14T12:40:00Z',
        spreads: [{ spreadId: album.spreads[0]!.id, spreadNumber: 1, status: 'approved', note: '', photoNotes: [] }],
        albumApproval: null,
      }),
    );
    await act(async () => void actionManager.run('file.importClientReply', 'menu'));
    await waitFor(() => expect(useDialogStore.getState().request?.kind).toBe('alert'));
    const { message } = useDialogStore.getState().request as { message: string };
    expect(message).toBe(`This reply belongs to “${title}” (${replyDate}), not to the open album “${title}” (${albumDate}).`);
    expect(fake.callsOf('import_client_notes')).toEqual([]);
  });
});

describe('the galleries list', () => {
  const now = Date.now();
  const spreads = Array.from({ length: 10 }, (_, i) => ({ kind: 'spread', id: `s${i + 1}`, name: `Spread ${i + 1}` }));
  const gallery = {
    id: 'g1',
    state: 'open',
    pin: '482913',
    url: 'https://g.test/g1',
    title: 'Meadow Wedding',
    approval: true,
    albumId: 'album-1',
    createdAt: now - 86_400_000,
    expiresAt: now + 5 * 86_400_000,
    items: spreads,
    status: { editsLocked: false },
    results: [
      {
        receivedAt: now - 1000,
        hash: 'h1',
        result: {
          client: {},
          selection: [],
          album: {},
          approvals: [
            { id: 's1', name: 'Spread 1', status: 'approved' },
            { id: 's2', name: 'Spread 2', status: 'changes', note: 'darker' },
          ],
        },
      },
    ],
  } as unknown as GalleryRecord;

  it('counts every spread of an approval gallery in its row, not only the answered ones', async () => {
    fake = await startComposedApp((bridge) =>
      bridge
        .handle('gallery_config', { enabled: true, staging: false, identityRequired: false })
        .handle('gallery_cleanup', 0)
        .handle('gallery_usage', null)
        .handle('account_status', { state: 'signed_in', accountName: 'Ada', notice: null })
        .handle('gallery_list', [gallery])
        .handle('gallery_refresh', { record: gallery, newResult: false })
        .handle('gallery_get', gallery),
    );
    await waitFor(() => expect(fake.callsOf('gallery_list').length).toBeGreaterThan(0));
    // View › Galleries.
    await act(async () => void actionManager.run('view.studio.galleries', 'menu'));
    const row = await screen.findByTestId('gallery-row-g1');
    await waitFor(() => expect(row.textContent).toContain('1 of 10 spreads approved.'));
  });
});

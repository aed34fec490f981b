// The project stores, the error shapes, the recent-list card and hints, the open flow's
// prompts and the recovery autosave.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import type { Album } from '../../engine/album';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../album/documentStore';
import { answerDialog, cancelDialog, currentDialogRequest } from '../dialogs/store';
import { culling } from '../library/cullingStore';
import { loadCollection, resetPhotoLibrary, usePhotoLibrary } from '../library/libraryStore';
import type { LibraryPhoto } from '../library/photos';
import { createAutosave } from './autosave';
import { asLockError, isNewerVersionError } from './projectErrors';
import { copySuggestion, openProjectAt, saveAsPath } from './projectFlows';
import { projectDialogs, projectStore, UNTITLED_TITLE } from './projectStore';
import { useReadRoots } from './readRootsStore';
import { folderHints, recentCard } from './recentProjects';
import { testPhoto } from '../library/testPhotos';

let fake: FakeBridge;
const album = () => useAlbumDocument.getState().album;

const photo = (id: string, path: string): LibraryPhoto =>
  testPhoto(id, {}, { absolutePath: path, fileName: path.split('/').pop()!, fileSizeBytes: 1, modifiedAtUnix: 0 });

function withImage(photoId: string | null, size: { widthMm: number; heightMm: number }): Album {
  const a = album();
  const spreads = a.spreads.map((s, i) =>
    i === 1
      ? {
          ...s,
          elements: [
            { id: 'text', kind: 'text' },
            { id: 'img', kind: 'image', photoId },
          ] as unknown as typeof s.elements,
        }
      : s,
  );
  return { ...a, spreads, settings: { ...a.settings, pageDimensions: size } };
}

beforeEach(() => {
  resetAlbumDocument();
  resetPhotoLibrary();
  culling.reset();
  projectStore.reset();
  projectDialogs.reset();
  fake = installFakeBridge();
});
afterEach(() => {
  cancelDialog();
  fake.uninstall();
  vi.useRealTimers();
});

describe('the project store', () => {
  it('counts a save as clean only while the saved album is still on screen', () => {
    const saved = setAlbum(album());
    useAlbumDocument.setState({ isDirty: true });
    projectStore.setDirty(true);
    useAlbumDocument.setState({ album: { ...saved } }); // an edit during the save
    expect(projectStore.markSaved(saved, '/p/A.albumproj', 4)).toBe(false);
    expect(projectStore.get()).toMatchObject({ isDirty: true, currentProjectPath: '/p/A.albumproj', saveGeneration: 4 });
    expect(useAlbumDocument.getState().isDirty).toBe(true);

    const current = album();
    expect(projectStore.markSaved(current, undefined, 'not a number')).toBe(true);
    expect(projectStore.get()).toMatchObject({ isDirty: false, currentProjectPath: '/p/A.albumproj', saveGeneration: 4 });
    expect(useAlbumDocument.getState().isDirty).toBe(false);
  });

  it('keeps the generation and lock warning when opening with a path, and clears them without', () => {
    projectStore.setSaveGeneration(9);
    projectStore.setLockWarning({ path: '/ro/A.albumproj', reason: 'read-only' });
    projectStore.setMissingFiles(['/x.jpg']);
    projectStore.setSnapshots([{ id: 's', label: 'S', createdAtIso: '' }]);
    projectStore.setPendingRecoverySlotId('slot');
    projectStore.openDocument(album(), '/p/A.albumproj', null);
    expect(projectStore.get()).toMatchObject({
      saveGeneration: 9,
      lockWarning: { path: '/ro/A.albumproj' },
      missingFiles: [],
      snapshots: [],
      pendingRecoverySlotId: null,
      currentProjectTitle: album().settings.name,
    });
    projectStore.openDocument(album(), null, 'Recovered');
    expect(projectStore.get()).toMatchObject({ saveGeneration: null, lockWarning: null, currentProjectTitle: 'Recovered' });
    expect(UNTITLED_TITLE).toBe('Untitled Album');
  });
});

describe('command error shapes', () => {
  it.each([
    ['project.locked: {"machine":"studio-pc","openedAtIso":"2024-05-03T10:00:00Z","pid":7}', 'studio-pc', '2024-05-03T10:00:00Z'],
    ['project.locked: {"machine":3}', null, null],
    ['project.locked: held by someone', null, null],
    ['project.locked:', null, null],
  ])('%s', (reply, machine, openedAt) => {
    const lock = asLockError(reply);
    expect(lock).not.toBeNull();
    expect([lock!.machineName, lock!.openedAtIso, lock!.name, lock!.message]).toEqual([
      machine,
      openedAt,
      'ProjectLockedError',
      'project.locked',
    ]);
  });

  it('tells other errors apart', () => {
    expect(asLockError('storage_error: disk full')).toBeNull();
    expect(asLockError(new Error('project.lock_failed: busy'))).toBeNull();
    expect(isNewerVersionError('project_newer_version: version 9')).toBe(true);
    expect(isNewerVersionError(new Error('project_newer_version: version 9'))).toBe(true);
    expect(isNewerVersionError('storage_error: x')).toBe(false);
  });
});

describe('the recent list', () => {
  it('cards the first placed photo found in the library, and only positive page sizes', () => {
    loadCollection([photo('p1', '/shoot/a.jpg')]);
    expect(recentCard(withImage('p1', { widthMm: 299.6, heightMm: 210.2 }))).toEqual({
      spreadCount: album().spreads.length,
      coverUrl: 'album-asset://localhost/thumb/fp-p1',
      pageWidthMm: 300,
      pageHeightMm: 210,
    });
    // Not in the library: no cover; a page of 0 sends neither size.
    expect(recentCard(withImage('gone', { widthMm: 0, heightMm: 0 }))).toEqual({ spreadCount: album().spreads.length });
  });

  it('hints the folder only for titles that occur more than once', () => {
    expect(
      folderHints([
        { path: '/albums/2023/Wedding.albumproj', title: 'Wedding' },
        { path: '/albums/2024/Wedding.albumproj', title: 'Wedding' },
        { path: '/albums/2024/Baby.albumproj', title: 'Baby' },
        { path: 'C:\\jobs\\smith\\Wedding.albumproj', title: 'Wedding' },
      ]),
    ).toEqual(['2023', '2024', '', 'smith']);
  });
});

describe('the save-as field and the copy name', () => {
  it.each([
    ['', { ok: false, errorKey: 'project.error.pathRequired' }],
    ['   ', { ok: false, errorKey: 'project.error.pathRequired' }],
    ['Wedding', { ok: false, errorKey: 'project.error.pathAbsolute' }],
    [' /Photos/Wedding ', { ok: true, path: '/Photos/Wedding.albumproj' }],
    ['/Photos/Wedding.ALBUMPROJ', { ok: true, path: '/Photos/Wedding.ALBUMPROJ' }],
  ])('%j', (field, expected) => {
    expect(saveAsPath(field)).toEqual(expected);
  });

  it('inserts " copy" before the extension whatever its case', () => {
    expect(copySuggestion('/Photos/Wedding.albumproj')).toBe('/Photos/Wedding copy.albumproj');
    expect(copySuggestion('/Photos/Wedding.AlbumProj')).toBe('/Photos/Wedding copy.AlbumProj');
  });
});

describe('opening a project', () => {
  it('on a lock, puts the library and marks back and asks with the holder, or with unknowns', async () => {
    loadCollection([photo('p1', '/shoot/a.jpg')]);
    culling.apply(['p1'], { rating: 4 });
    const before = usePhotoLibrary.getState().assets;
    fake.fail('open_project', 'project.locked: not json');
    const answer = openProjectAt('/Photos/Wedding.albumproj');
    await vi.waitFor(() => expect(currentDialogRequest()?.kind).toBe('projectLocked'));
    const request = currentDialogRequest()!;
    expect(request.message).toContain('another computer');
    expect(request.message).toContain('unknown time');
    expect(usePhotoLibrary.getState().assets).toBe(before);
    expect(culling.entry('p1').rating).toBe(4);
    fake.handle('plugin:dialog|save', '/Photos/Wedding copy.albumproj');
    fake.handle('duplicate_project', null);
    fake.handle('open_project', { id: 'copy', spreads: [] });
    answerDialog(request.id, 'projectLocked', 'duplicate');
    const opened = await answer;
    expect(opened?.path).toBe('/Photos/Wedding copy.albumproj');
    expect(fake.callsOf('plugin:dialog|save')[0].args.options).toMatchObject({ defaultPath: '/Photos/Wedding copy.albumproj' });
    expect(fake.callsOf('duplicate_project')[0].args).toEqual({ src: '/Photos/Wedding.albumproj', dest: '/Photos/Wedding copy.albumproj' });
  });

  it('on a newer version, changes nothing and offers the update check', async () => {
    loadCollection([photo('p1', '/shoot/a.jpg')]);
    fake.fail('open_project', 'project_newer_version: 9');
    const answer = openProjectAt('/Photos/New.albumproj');
    await vi.waitFor(() => expect(currentDialogRequest()?.kind).toBe('confirm'));
    expect(currentDialogRequest()?.title).toBe('This Album Was Saved by a Newer Version');
    cancelDialog();
    expect(await answer).toBeNull();
    expect(usePhotoLibrary.getState().assets.map((p) => p.id)).toEqual(['p1']);
  });

  it('loads the stored photos, marks, warning and generation of an opened file', async () => {
    fake.handle('open_project', { id: 'a', spreads: [] });
    fake.handle('project_photo_asset_status', { assetCount: 1, missingCount: 0 });
    fake.handle('list_project_photo_assets', [
      {
        id: 'p9',
        fastFingerprint: 'ff',
        absolutePath: '/s/b.TIF',
        fileName: 'b.TIF',
        fileExtension: '.TIF',
        aspectRatio: 2.4,
        orientationClass: 'odd',
      },
    ]);
    fake.handle('pending_read_folders', { folders: [], photoIds: [], prompted: false, canPrompt: false });
    fake.handle('list_photo_culling', [{ photoId: 'p9', rating: 5, flag: 'pick' }]);
    fake.handle('project_lock_warning', { path: '/ro/A.albumproj', reason: 'no lock' });
    fake.handle('project_save_generation', 12);
    await openProjectAt('/s/A.albumproj');
    expect(usePhotoLibrary.getState().assets[0]).toMatchObject({
      id: 'p9',
      fileExtension: 'tif',
      format: 'tiff',
      orientationClass: 'panorama',
      hiresUrl: 'album-asset://localhost/hires/ff',
    });
    expect(culling.entry('p9')).toMatchObject({ rating: 5, flag: 'pick', colorLabel: null });
    expect(projectStore.get()).toMatchObject({ saveGeneration: 12, lockWarning: { path: '/ro/A.albumproj' } });
  });

  it('opens without waiting for the folder check, and a late check of a project opened before changes nothing', async () => {
    const answers: ((value: unknown) => void)[] = [];
    fake.handle('open_project', () => album());
    fake.handle('list_project_photo_assets', ({ path }: Record<string, unknown>) => [
      {
        id: path === '/s/A.albumproj' ? 'a1' : 'b1',
        fastFingerprint: 'ff',
        absolutePath: '/s/x.jpg',
        fileName: 'x.jpg',
        fileExtension: 'jpg',
      },
    ]);
    fake.handle('pending_read_folders', () => new Promise((resolve) => answers.push(resolve)));
    fake.handle('list_photo_culling', []);
    fake.handle('project_lock_warning', null);
    fake.handle('project_save_generation', 1);
    expect(await openProjectAt('/s/A.albumproj')).not.toBeNull();
    expect(await openProjectAt('/s/B.albumproj')).not.toBeNull();
    expect(answers).toHaveLength(2);
    // B's answer first, then A's late one: only B's photo waits and B's prompt is open.
    answers[1]({ folders: [{ path: '/s', photoCount: 1, grantable: true }], photoIds: ['b1'], prompted: false, canPrompt: true });
    await vi.waitFor(() => expect(useReadRoots.getState().isDialogOpen).toBe(true));
    answers[0]({ folders: [{ path: '/elsewhere', photoCount: 1, grantable: true }], photoIds: ['a1'], prompted: false, canPrompt: true });
    await new Promise((r) => setTimeout(r, 0));
    expect(useReadRoots.getState()).toMatchObject({ projectPath: '/s/B.albumproj', pending: { folders: [{ path: '/s' }] } });
    expect(usePhotoLibrary.getState().assets.map((p) => [p.id, p.readPermissionPending === true])).toEqual([['b1', true]]);
  });
});

describe('the recovery autosave', () => {
  function harness(idleMs = 30_000) {
    vi.useFakeTimers();
    const state = { dirty: true, album: album() };
    const writes: number[] = [];
    const start = Date.now();
    const write = vi.fn(async () => {
      writes.push(Date.now() - start);
    });
    const autosave = createAutosave({ idleMs, isDirty: () => state.dirty, album: () => state.album, writeRecovery: write });
    return { state, writes, write, autosave };
  }

  it('writes once, idleMs after the last change; activity never delays past the max wait', async () => {
    const { state, writes, autosave } = harness();
    autosave.changed();
    await vi.advanceTimersByTimeAsync(20_000);
    state.album = { ...state.album };
    autosave.changed();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(writes).toEqual([50_000]);

    const second = harness();
    second.autosave.changed();
    for (let t = 0; t < 40; t++) {
      await vi.advanceTimersByTimeAsync(1_000);
      second.autosave.schedule(); // mouse movement
    }
    expect(second.writes).toEqual([30_000]);
    expect(projectDialogs.get().lastAutosavedAt).not.toBeNull();
  });

  it('never writes a clean document, and writes again when it turns dirty', async () => {
    const { state, write, autosave } = harness(1_000);
    state.dirty = false;
    autosave.changed();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(write).not.toHaveBeenCalled();
    state.dirty = true;
    autosave.changed();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('retries a failed write every idleMs while dirty, with the message in the error line', async () => {
    const { state, writes, write, autosave } = harness(1_000);
    write.mockRejectedValueOnce('storage_error: disk full').mockRejectedValueOnce('storage_error: disk full');
    autosave.changed();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(projectDialogs.get().lastError).toBe('storage_error: disk full');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(write).toHaveBeenCalledTimes(3);
    expect(writes).toEqual([3_000]);
    state.dirty = false;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(write).toHaveBeenCalledTimes(3);
  });
});

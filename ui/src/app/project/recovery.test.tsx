// The recovery offer: the start-up check, restoring a slot as an untitled document or into
// its project, and discarding.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge, type RecoverySlotEntry } from '../../bridge';
import { getFacts, resetAppWorld } from '../../commands/appWorld';
import { resetAlbumDocument, useAlbumDocument } from '../album/documentStore';
import { culling } from '../library/cullingStore';
import { resetPhotoLibrary, usePhotoLibrary } from '../library/libraryStore';
import { projectDialogs, projectStore } from './projectStore';
import { recoveryOffer, useRecoveryOffer } from './recoveryOffer';

let fake: FakeBridge;
const slot = (id: string, extra: Partial<RecoverySlotEntry> = {}): RecoverySlotEntry => ({
  id,
  path: `/data/${id}.albumproj`,
  timestampIso: '2024-05-03T10:00:00Z',
  spreadCount: 4,
  sizeBytes: 1000,
  isLatest: false,
  readable: true,
  projectPath: null,
  projectName: null,
  projectSaveGeneration: null,
  projectExists: false,
  projectSavedSinceSlot: false,
  ...extra,
});
const slotAlbum = () => ({ ...useAlbumDocument.getState().album, id: 'album_recovered', settings: { ...useAlbumDocument.getState().album.settings, name: 'Wedding' } });

beforeEach(() => {
  resetAppWorld();
  resetAlbumDocument();
  resetPhotoLibrary();
  culling.reset();
  projectStore.reset();
  projectDialogs.reset();
  recoveryOffer.reset();
  fake = installFakeBridge();
  fake.handle('is_recovery_available', true);
});
afterEach(() => fake.uninstall());

describe('the recovery offer', () => {
  it('offers the latest slot, and none when the newest album cannot be read', async () => {
    fake.handle('list_recovery_slots', [slot('a'), slot('b', { isLatest: true })]);
    fake.handle('read_recovery', slotAlbum());
    await recoveryOffer.check();
    expect(useRecoveryOffer.getState()).toMatchObject({ selectedSlotId: 'b', isChecking: false });
    expect(getFacts().recoverySlots).toBe(2);

    recoveryOffer.reset();
    fake.fail('read_recovery', 'storage_error: file is not a database');
    await recoveryOffer.check();
    expect(useRecoveryOffer.getState().recoveryAlbum).toBeNull();
    expect(projectDialogs.get().lastError).toBe('storage_error: file is not a database');
    expect(getFacts().recoverySlots).toBe(0);
  });

  it('restores a slot of a project saved since as an untitled, dirty document with its photos and marks', async () => {
    fake.handle('list_recovery_slots', [slot('s1', { isLatest: true, projectPath: '/p/W.albumproj', projectExists: true, projectSavedSinceSlot: true })]);
    fake.handle('read_recovery', slotAlbum());
    fake.handle('read_recovery_slot_bundle', {
      album: slotAlbum(),
      photoAssets: [{ id: 'p1', fastFingerprint: 'ff', absolutePath: '/s/a.jpg', fileName: 'a.jpg', fileExtension: 'jpg' }],
      culling: [{ photoId: 'p1', rating: 3, flag: 'pick' }],
      context: { projectPath: '/p/W.albumproj', projectName: 'Wedding', projectSaveGeneration: 3 },
    });
    fake.handle('pending_read_assets', { folders: [], photoIds: [], prompted: false, canPrompt: true });
    await recoveryOffer.check();
    expect(await recoveryOffer.restore()).toBe(true);
    expect(fake.callsOf('open_project')).toEqual([]);
    expect(projectStore.get()).toMatchObject({ currentProjectPath: null, currentProjectTitle: 'Wedding (Recovered)', isDirty: true, restoredRecoverySlotId: 's1' });
    expect(useAlbumDocument.getState()).toMatchObject({ isDirty: true });
    expect(useAlbumDocument.getState().album.id).toBe('album_recovered');
    expect(usePhotoLibrary.getState().assets.map((p) => p.id)).toEqual(['p1']);
    expect(culling.entry('p1').rating).toBe(3);
    expect(useRecoveryOffer.getState()).toMatchObject({ recoveryAlbum: null, slots: [] });
  });

  it('discards the selected slot, and the offer goes with the last one', async () => {
    fake.handle('list_recovery_slots', [slot('a', { isLatest: true }), slot('b')]);
    fake.handle('read_recovery', slotAlbum());
    fake.handle('clear_recovery_slot', null);
    await recoveryOffer.check();
    await recoveryOffer.discard('a');
    expect(useRecoveryOffer.getState()).toMatchObject({ selectedSlotId: 'b' });
    expect(useRecoveryOffer.getState().recoveryAlbum).not.toBeNull();
    await recoveryOffer.discard('b');
    expect(useRecoveryOffer.getState().recoveryAlbum).toBeNull();
    expect(fake.callsOf('clear_recovery_slot').map((c) => c.args.slotId)).toEqual(['a', 'b']);
  });
});

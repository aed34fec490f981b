// The recovery offer: the start-up check, restoring a slot as an untitled document or into
// its project, and discarding.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge, type RecoverySlotEntry } from '../../bridge';
import { getFacts, resetAppWorld } from '../../state/world/appWorld';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { culling } from '../../state/library/cullingStore';
import { resetPhotoLibrary, usePhotoLibrary } from '../../state/library/libraryStore';
import { projectDialogs, projectStore } from '../../state/project/projectStore';
import { ProjectBanners } from './ProjectBanners';
import { RecoveryCard } from './RecoveryCard';
import { recoveryOffer, useRecoveryOffer } from '../../state/project/recoveryOffer';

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
const slotAlbum = () => ({
  ...useAlbumDocument.getState().album,
  id: 'album_recovered',
  settings: { ...useAlbumDocument.getState().album.settings, name: 'Wedding' },
});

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
    fake.handle('list_recovery_slots', [
      slot('s1', { isLatest: true, projectPath: '/p/W.albumproj', projectExists: true, projectSavedSinceSlot: true }),
    ]);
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
    expect(projectStore.get()).toMatchObject({
      currentProjectPath: null,
      currentProjectTitle: 'Wedding (Recovered)',
      isDirty: true,
      restoredRecoverySlotId: 's1',
    });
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

describe('the recovery screens', () => {
  const three = () => [
    slot('old', { timestampIso: '2024-05-01T10:00:00Z', sizeBytes: 3 * 1024 * 1024, projectName: ' Wedding ' }),
    slot('new', { timestampIso: '2024-05-03T10:00:00Z', isLatest: true }),
    slot('bad', { timestampIso: '2024-05-02T10:00:00Z', readable: false }),
  ];

  it('lists every slot newest first, restores one from the list and discards from it', async () => {
    fake.handle('list_recovery_slots', three());
    fake.handle('read_recovery', slotAlbum());
    fake.handle('read_recovery_slot_bundle', null);
    fake.handle('read_recovery_slot', slotAlbum());
    fake.handle('clear_recovery_slot', null);
    await recoveryOffer.check();
    render(<RecoveryCard />);
    const toggle = screen.getByTestId('welcome-recovery-toggle-list');
    expect(toggle.textContent).toBe('Show 2 more copies…');
    fireEvent.click(toggle);
    const rows = screen.getAllByTestId(/^welcome-recovery-slot-(?!list)/).map((r) => r.dataset.testid);
    expect(rows).toEqual(['welcome-recovery-slot-new', 'welcome-recovery-slot-bad', 'welcome-recovery-slot-old']);
    expect(screen.getByTestId('welcome-recovery-slot-new').textContent).toContain('Latest');
    expect(screen.getByTestId('welcome-recovery-slot-old').textContent).toContain('Wedding');
    expect(screen.getByTestId('welcome-recovery-slot-old').textContent).toContain('3.0 MB');
    expect((screen.getByTestId('welcome-recovery-restore-bad') as HTMLButtonElement).disabled).toBe(true);

    await act(async () => {
      fireEvent.click(screen.getByTestId('welcome-recovery-discard-bad'));
    });
    expect(fake.callsOf('clear_recovery_slot').map((c) => c.args)).toEqual([{ slotId: 'bad' }]);
    expect(screen.queryByTestId('welcome-recovery-slot-bad')).toBeNull();

    await act(async () => {
      fireEvent.click(screen.getByTestId('welcome-recovery-restore-old'));
    });
    expect(screen.queryByTestId('recovery-records-dialog')).toBeNull();
    expect(projectStore.get().restoredRecoverySlotId).toBe('old');
    expect(useAlbumDocument.getState().album.id).toBe('album_recovered');
  });

  it('the project banner restores the pending slot of the open project, or goes away when ignored', async () => {
    fake.handle('list_recovery_slots', [slot('p1', { projectPath: '/p/W.albumproj', projectExists: true, projectName: 'W' })]);
    fake.handle('read_recovery_slot_bundle', null);
    fake.handle('read_recovery_slot', slotAlbum());
    fake.handle('open_project', slotAlbum());
    render(<ProjectBanners />);
    act(() => {
      projectStore.openDocument(useAlbumDocument.getState().album, '/p/W.albumproj', 'W');
      projectStore.setPendingRecoverySlotId('p1');
    });
    fireEvent.click(screen.getByTestId('recovery-project-ignore'));
    expect(screen.queryByTestId('recovery-project-banner')).toBeNull();
    act(() => projectStore.setPendingRecoverySlotId('p1'));
    await act(async () => {
      fireEvent.click(screen.getByTestId('recovery-project-restore'));
    });
    expect(projectStore.get().pendingRecoverySlotId).toBeNull();
    expect(projectStore.get().restoredRecoverySlotId).toBe('p1');
    expect(projectStore.get().isDirty).toBe(true);
  });
});

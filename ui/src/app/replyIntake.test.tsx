import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../bridge';
import { actionManager } from '../commands/actionManager';
import { MENU_ITEMS } from '../commands/menuBar';
import { formatDate, t } from '../i18n';
import { cancelDialog, useDialogStore } from '../state/dialogs/store';
import { useProjectStore } from '../state/project/projectStore';
import { resetAlbumDocument } from '../state/album/documentStore';
import { resetAppWorld } from '../state/world/appWorld';
import { ReplyIntake } from './ReplyIntake';
import { useAlbumDocument } from '../state/album/documentStore';
import { handleOpenedPaths } from '../state/opened/openedFiles';
import { useReplyNotices } from '../state/replies/noticeStore';

let fake: FakeBridge;
beforeEach(() => {
  resetAppWorld();
  resetAlbumDocument();
  fake = installFakeBridge();
  fake.handle('list_client_notes', []);
});
afterEach(() => {
  cleanup();
  act(() => cancelDialog());
  fake.uninstall();
  useProjectStore.setState({ currentProjectPath: null });
});

describe('the menus’ client-reply import', () => {
  it('is a File menu item whose label is the catalog’s, there once the reply intake is mounted', () => {
    expect(MENU_ITEMS.get('file.importClientReply')?.label).toBe('clientNotes.import.menu');
    expect(actionManager.isAvailable('file.importClientReply')).toBe(false);
    render(<ReplyIntake />);
    expect(actionManager.isAvailable('file.importClientReply')).toBe(true);
  });

  it.each([
    ['a file that is not a reply', 'proof_not_a_reply: no', 'clientNotes.error.bad_format'],
    ['an unreadable file', 'io: gone', 'clientNotes.import.failed'],
  ])('asks for a proof reply file and shows %s in the import dialog', async (_, failure, key) => {
    useProjectStore.setState({ currentProjectPath: '/a/Anna.albumproj' });
    fake.handle('plugin:dialog|open', '/a/reply.albumproof').fail('read_proof_file', failure);
    render(<ReplyIntake />);
    act(() => void actionManager.run('file.importClientReply', 'menu'));
    await waitFor(() => expect(useDialogStore.getState().request?.kind).toBe('alert'));
    const options = fake.callsOf('plugin:dialog|open')[0]?.args.options as { title: string; filters: { extensions: string[] }[] };
    expect(options.title).toBe(t('clientNotes.import.dialogTitle'));
    expect(options.filters[0]?.extensions).toEqual(['albumproof', 'json']);
    expect(fake.callsOf('read_proof_file').map((c) => c.args)).toEqual([{ path: '/a/reply.albumproof' }]);
    const request = useDialogStore.getState().request as { title: string; message: string };
    expect(request.title).toBe(t('clientNotes.import.title'));
    expect(request.message).toBe(t(key));
    expect(fake.callsOf('import_client_notes')).toEqual([]);
  });

  it('does nothing when the file dialog is cancelled', async () => {
    fake.handle('plugin:dialog|open', null);
    render(<ReplyIntake />);
    act(() => void actionManager.run('file.importClientReply', 'menu'));
    await waitFor(() => expect(fake.callsOf('plugin:dialog|open')).toHaveLength(1));
    await act(async () => undefined);
    expect(fake.callsOf('read_proof_file')).toEqual([]);
    expect(useDialogStore.getState().request).toBeNull();
  });
});

describe('a client’s proof reply opened from the file manager', () => {
  const proof = (albumId: string, spreadId: string) =>
    JSON.stringify({
      format: 'folioharbor.proof',
      version: 1,
      packageId: 'pkg',
      albumId,
      title: 'Anna & Ben',
      createdAtIso: '2026-01-01T00:00:00Z',
      spreads: [{ spreadId, spreadNumber: 1, status: 'changes', note: 'warmer please', photoNotes: [] }],
      albumApproval: null,
    });

  it('lands its notes with the album notice; another album’s proof and a file that is no proof each get their notice and store nothing', async () => {
    useReplyNotices.setState({ selection: null, album: null });
    const album = useAlbumDocument.getState().album;
    const spreadId = album.spreads[0]!.id;
    useProjectStore.setState({ currentProjectPath: '/a/Anna.albumproj' });
    const files: Record<string, string> = {
      '/in/anna.albumproof': proof(album.id, spreadId),
      '/in/other.albumproof': proof('another-album', spreadId),
      '/in/notes.albumproof': '{"format":"something else"}',
    };
    fake
      .handle('read_proof_file', ({ path }: Record<string, unknown>) => files[path as string])
      .handle('import_client_notes', ({ notes }: Record<string, unknown>) => ({ inserted: (notes as unknown[]).length, total: 1 }))
      .handle('list_recovery_slots', []);
    render(<ReplyIntake />);

    for (const [path, key] of [
      ['/in/other.albumproof', 'clientNotes.error.wrongAlbumNamed'],
      ['/in/notes.albumproof', 'clientNotes.error.bad_format'],
    ] as const) {
      fake.handle('take_opened_paths', [path]);
      await act(() => handleOpenedPaths({ disposed: false }));
      await waitFor(() => expect(useDialogStore.getState().request?.kind).toBe('alert'));
      const request = useDialogStore.getState().request as { title: string; message: string };
      expect(request.title).toBe(t('clientNotes.import.title'));
      const albumDate = formatDate(album.createdAtIso, { day: 'numeric', month: 'short', year: 'numeric' });
      expect(request.message).toBe(t(key, { title: 'Anna & Ben', date: 'Jan 1, 2026', album: album.settings.name, albumDate }));
      act(() => cancelDialog());
    }
    expect(fake.callsOf('import_client_notes')).toEqual([]);

    fake.handle('take_opened_paths', ['/in/anna.albumproof']);
    await act(() => handleOpenedPaths({ disposed: false }));
    const stored = fake.callsOf('import_client_notes').map((c) => (c.args.notes as { kind: string }[]).map((n) => n.kind).sort());
    expect(stored).toEqual([['changes', 'note']]);
    expect(useReplyNotices.getState().album).toMatchObject({ albumId: album.id, inserted: 2, spreadId });
  });
});

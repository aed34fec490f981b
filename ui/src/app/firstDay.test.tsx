// What a photographer meets on a first day, in the interface as main.tsx composes it: a reply
// of another album that has the same title, and an approval gallery's row in the galleries list.
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge, GalleryRecord } from '../bridge';
import { actionManager } from '../commands/actionManager';
import { useAlbumDocument } from '../state/album/documentStore';
import { cancelDialog, useDialogStore } from '../state/dialogs/store';
import { resetGalleriesStore } from '../state/galleries/galleriesStore';
import { useProjectStore } from '../state/project/projectStore';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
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
});

describe('a reply of another album with the same title', () => {
  it('names the reply’s date, so the two albums are told apart, and stores nothing', async () => {
    fake = await startComposedApp((bridge) => bridge.handle('list_client_notes', []).handle('list_recovery_slots', []));
    // The project is open in the album design studio, the home page closed.
    await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(true));
    act(() => useWelcomeStore.getState().close());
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
        createdAtIso: '2026-03-14T10:00:00Z',
        spreads: [{ spreadId: album.spreads[0]!.id, spreadNumber: 1, status: 'approved', note: '', photoNotes: [] }],
        albumApproval: null,
      }),
    );
    await act(async () => void actionManager.run('file.importClientReply', 'menu'));
    await waitFor(() => expect(useDialogStore.getState().request?.kind).toBe('alert'));
    const { message } = useDialogStore.getState().request as { message: string };
    expect(message).toBe(`This reply belongs to “${title}” (Mar 14, 2026), not to the open album “${title}”.`);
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

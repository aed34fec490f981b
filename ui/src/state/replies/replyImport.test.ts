import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CorvaneReply as R } from '@corvane/reply-message';
import { installFakeBridge, type ClientNoteRow, type CullOpened, type DeliveryPackage, type FakeBridge } from '../../bridge';
import { resetCullStudio, useCullStudioStore } from '../culling/cullStudioStore';
import { useAlbumDocument } from '../album/documentStore';
import { useClientNotes } from '../album/clientNotesStore';
import { useProjectStore } from '../project/projectStore';
import { useReplyNotices } from './noticeStore';
import { useOfflinePicks } from './offlinePicksStore';
import { takeCullPaste, takeReplyText } from './replyImport';
import type { ImportHooks } from './replyOutcome';
import { testOpenedShoot } from '../../test/cull';

const hooks: ImportHooks = { confirmMoved: async () => false };
let bridge: FakeBridge;

function openShoot(key = '0123456789abcdef01234567') {
  const opened: CullOpened = testOpenedShoot(
    ['IMG_1.CR3', 'IMG_2.CR3', 'IMG_3.CR3'],
    { key, folderName: 'Wedding' },
    { hasRaw: true, hasJpeg: false },
  );
  useCullStudioStore.setState({ session: { ...opened, remeasuring: false } });
}

const selectionPackage = (code: string, sameShoot = true) => ({
  package: {
    code,
    kind: 'selection',
    formatVersion: 1,
    packageId: `p-${code}`,
    albumId: null,
    shootKey: 'k',
    title: 'Wedding',
    createdAtIso: '2026-01-01T00:00:00Z',
    items: [1, 2, 3].map((n) => ({ position: n, itemId: `IMG_${n}.jpg`, fingerprint: null, photoIds: [] })),
  },
  section: { code, setId: 'set1', section: code === '7K3FQ2' ? 1 : 2, sections: 2, firstNumber: 1, lastNumber: 3, limit: 2 },
  sameShoot,
  folderName: sameShoot ? 'Wedding' : 'Old',
  namesMatch: true,
});

const selectionMessage = (code: string, names: string[]) =>
  R.compose({
    kind: 'S',
    code,
    heading: 'selection reply',
    title: 'Wedding',
    summary: ['Chosen photos'],
    lines: R.selectionLines(names, null),
  }).join('\n');

beforeEach(() => {
  resetCullStudio();
  bridge = installFakeBridge();
  useReplyNotices.setState({ selection: null, album: null });
  useOfflinePicks.setState({ key: null, picks: { picks: [], notes: [] } });
});
afterEach(() => bridge.uninstall());

describe('selection replies', () => {
  it('stores two messages of different sections of one shoot and reports what was taken in', async () => {
    openShoot();
    bridge
      .handle('cull_selection_package', ({ code }) => selectionPackage(code as string))
      .handle('cull_store_selection_reply', 'new')
      .handle('cull_offline_picks', {
        picks: ['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg'].map((name) => ({ name, sentAt: 1, setId: 'set1' })),
        notes: [],
      });
    const text = `${selectionMessage('7K3FQ2', ['IMG_1.CR3', 'IMG_9'])}\n\n${selectionMessage('8M4GR3', ['IMG_2', 'IMG_3.jpg'])}`;
    expect(await takeCullPaste(text, hooks)).toEqual({ ok: true });
    const stored = bridge.callsOf('cull_store_selection_reply').map((c) => c.args.request);
    expect(stored).toEqual([
      { code: '7K3FQ2', parts: 1, received: [{ part: 1, names: ['IMG_1.jpg'], note: null }] },
      { code: '8M4GR3', parts: 1, received: [{ part: 1, names: ['IMG_2.jpg', 'IMG_3.jpg'], note: null }] },
    ]);
    expect(useReplyNotices.getState().selection).toMatchObject({
      status: 'new',
      chosen: 3,
      total: 3,
      limit: 2,
      notFound: ['IMG_9'],
      sections: '1/2, 2/2',
    });
    expect(useCullStudioStore.getState().clientPicks.size).toBe(0); // the app binding, not the import, sets the marks
  });

  it('refuses a message of another shoot unless the photographer adopts it, and one of an unknown code', async () => {
    openShoot();
    bridge.handle('cull_selection_package', ({ code }) => (code === '7K3FQ2' ? selectionPackage('7K3FQ2', false) : null));
    const out = await takeCullPaste(`${selectionMessage('7K3FQ2', ['IMG_1'])}\n\n${selectionMessage('8M4GR3', ['IMG_2'])}`, hooks);
    expect(out).toMatchObject({ ok: false, tone: 'warn' });
    expect(out.ok || out.text.split('\n')).toHaveLength(2);
    expect(bridge.callsOf('cull_store_selection_reply')).toHaveLength(0);
    expect(bridge.callsOf('cull_adopt_selection_file')).toHaveLength(0);
  });

  it('answers without a session, and refuses an album reply in the culling studio', async () => {
    const album = R.compose({
      kind: 'A',
      code: '7K3FQ2',
      heading: 'album reply',
      title: 'T',
      summary: ['s'],
      lines: R.albumLines({ approved: [1], changes: [], notes: [] }),
    }).join('\n');
    expect(await takeCullPaste(selectionMessage('7K3FQ2', ['a']), hooks)).toMatchObject({ ok: false, tone: 'info' });
    openShoot();
    expect(await takeCullPaste(album, hooks)).toMatchObject({ ok: false });
    expect(bridge.calls.filter((c) => c.cmd.startsWith('cull_'))).toHaveLength(0);
  });

  it('shows a text that does not parse as the parser error and stores nothing', async () => {
    openShoot();
    const out = await takeCullPaste('Corvane selection reply · S1-7K3FQ', hooks);
    expect(out.ok).toBe(false);
    expect(bridge.calls).toHaveLength(0);
  });
});

describe('album replies', () => {
  it('stores the notes once: the same reply pasted twice adds nothing the second time', async () => {
    const album = useAlbumDocument.getState().album;
    const spreadId = album.spreads[0].id;
    useProjectStore.setState({ currentProjectPath: '/p/album.corvane' });
    const entry: DeliveryPackage = {
      code: '7K3FQ2',
      kind: 'album',
      formatVersion: 1,
      packageId: 'pkg1',
      albumId: album.id,
      shootKey: null,
      title: 'Album',
      createdAtIso: '2026-01-01T00:00:00Z',
      items: [{ position: 1, itemId: spreadId, fingerprint: 'f', photoIds: [] }],
    };
    const stored = new Map<string, ClientNoteRow>();
    bridge
      .handle('lookup_delivery_package', entry)
      .handle('delivery_fingerprints', { [spreadId]: 'f' })
      .handle('import_client_notes', ({ notes }) => {
        let inserted = 0;
        for (const n of notes as ClientNoteRow[]) {
          if (stored.has(n.id)) continue;
          stored.set(n.id, n);
          inserted += 1;
        }
        return { inserted, total: stored.size };
      })
      .handle('list_client_notes', () => [...stored.values()]);
    const text = R.compose({
      kind: 'A',
      code: '7K3FQ2',
      heading: 'album reply',
      title: 'T',
      summary: ['s'],
      lines: R.albumLines({ approved: [], changes: [1], notes: [{ spread: 1, photo: null, replace: false, text: 'warmer' }] }),
    }).join('\n');
    expect(await takeReplyText(text, hooks)).toEqual({ ok: true });
    expect(useReplyNotices.getState().album).toMatchObject({ inserted: 2, spreadId, hasNotes: true });
    expect(
      useClientNotes
        .getState()
        .notes.map((n) => n.kind)
        .sort(),
    ).toEqual(['changes', 'note']);
    await takeReplyText(text, hooks);
    expect(useReplyNotices.getState().album?.inserted).toBe(0);
  });

  it('calls an album unchanged since the package whether or not it has a cover, and changed once a spread is added', async () => {
    const album = useAlbumDocument.getState().album;
    useProjectStore.setState({ currentProjectPath: '/p/album.corvane' });
    const reply = async (withCover: boolean, extraSpread: boolean) => {
      const pages = album.spreads.map((s) => s.id);
      if (withCover) pages.push('cover');
      const entry: DeliveryPackage = {
        code: '7K3FQ2',
        kind: 'album',
        formatVersion: 1,
        packageId: 'pkg1',
        albumId: album.id,
        shootKey: null,
        title: 'Album',
        createdAtIso: '2026-01-01T00:00:00Z',
        items: pages.map((id, i) => ({ position: i + 1, itemId: id, fingerprint: 'f', photoIds: [] })),
      };
      const shown = { ...album, cover: withCover ? { elements: [] } : album.cover, spreads: album.spreads };
      if (extraSpread) shown.spreads = [...album.spreads, { ...album.spreads[0], id: 'added-spread' }];
      useAlbumDocument.setState({ album: shown as typeof album });
      const fingerprints = Object.fromEntries([...pages, ...(extraSpread ? ['added-spread'] : [])].map((id) => [id, 'f']));
      bridge
        .handle('lookup_delivery_package', entry)
        .handle('delivery_fingerprints', fingerprints)
        .handle('import_client_notes', () => ({ inserted: 0, total: 0 }))
        .handle('list_client_notes', () => []);
      const text = R.compose({
        kind: 'A',
        code: '7K3FQ2',
        heading: 'album reply',
        title: 'T',
        summary: ['s'],
        lines: R.albumLines({ approved: [1], changes: [], notes: [] }),
      }).join('\n');
      expect(await takeReplyText(text, hooks)).toEqual({ ok: true });
      return useReplyNotices.getState().album?.message?.albumStale;
    };
    expect(album.cover ?? null).toBeNull();
    expect(await reply(false, false)).toBe(false);
    expect(await reply(true, false)).toBe(false);
    expect(await reply(false, true)).toBe(true);
    useAlbumDocument.setState({ album });
  });

  it('asks for a saved project and refuses an unknown code', async () => {
    useProjectStore.setState({ currentProjectPath: null });
    const text = R.compose({
      kind: 'A',
      code: '7K3FQ2',
      heading: 'album reply',
      title: 'T',
      summary: ['s'],
      lines: R.albumLines({ approved: [1], changes: [], notes: [] }),
    }).join('\n');
    expect(await takeReplyText(text, hooks)).toMatchObject({ ok: false, tone: 'info' });
    useProjectStore.setState({ currentProjectPath: '/p/a.corvane' });
    bridge.handle('lookup_delivery_package', null);
    expect(await takeReplyText(text, hooks)).toMatchObject({ ok: false, tone: 'warn' });
    expect(bridge.callsOf('import_client_notes')).toHaveLength(0);
  });
});

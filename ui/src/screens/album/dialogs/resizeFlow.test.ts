// Resizing in place takes a snapshot of a saved project first and is one undo step; a parent
// album is refused before anything is written when its file exists or is the open project.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../../bridge';
import { resetAlbumDocument, useAlbumDocument } from '../../../state/album/documentStore';
import { confirmResize, destinationFor, parentAlbumName, parentPathFor } from './resizeFlow';

let fake: FakeBridge;
const state = () => useAlbumDocument.getState();
const base = { widthMm: 200, heightMm: 200, parentPathText: '', projectPath: '/p/Wedding.albumproj' };

beforeEach(() => {
  resetAlbumDocument();
  fake = installFakeBridge()
    .handle('create_snapshot', { id: 's1', label: 'x', createdAtIso: '' })
    .handle('project_file_exists', (args: Record<string, unknown>) => args.path === '/p/Taken.albumproj')
    .handle('save_project_copy', 3)
    .handle('add_recent_project', null)
    .handle('sync_photo_assets', { synced: 0, folders: 0 });
});
afterEach(() => fake.uninstall());

describe('resize paths and names', () => {
  it.each([
    ['/p/Wedding.albumproj', '/p/Wedding Parent.albumproj'],
    ['/p/Wedding.ALBUMPROJ', '/p/Wedding Parent.albumproj'],
    [null, ''],
  ])('proposes the parent of %s', (path, parent) => {
    expect(parentPathFor(path)).toBe(parent);
  });

  it('adds the extension to a typed destination and names the parent after its file', () => {
    expect([destinationFor(' /p/Big '), destinationFor('/p/Big.albumproj'), destinationFor('  ')]).toEqual([
      '/p/Big.albumproj',
      '/p/Big.albumproj',
      '',
    ]);
    expect([parentAlbumName('/p/Big.albumproj', 'Anna'), parentAlbumName('/p/ .albumproj', 'Anna')]).toEqual(['Big', 'Anna Parent']);
  });
});

describe('confirming a resize', () => {
  it('takes a snapshot of the saved project, then resizes as one step', async () => {
    const result = await confirmResize({ ...base, mode: 'current' });
    expect(result).toEqual({ ok: true, value: 'resized' });
    expect(fake.callsOf('create_snapshot')).toHaveLength(1);
    expect(state().album.settings.pageDimensions).toEqual({ widthMm: 200, heightMm: 200 });
    expect(state().undoStack.at(-1)?.label).toBe('Resize album');
  });

  it('takes no snapshot of an unsaved album and records nothing at the same size', async () => {
    const size = state().album.settings.pageDimensions;
    const result = await confirmResize({ ...base, ...size, projectPath: null, mode: 'current' });
    expect(result).toEqual({ ok: true, value: 'unchanged' });
    expect(fake.callsOf('create_snapshot')).toHaveLength(0);
    expect(state().undoStack).toHaveLength(0);
  });

  it.each([
    ['a size out of range', { widthMm: 1200 }, 'Enter page dimensions between 50 mm and 1,000 mm.'],
    ['no destination', { parentPathText: ' ' }, 'Choose a destination file for the family album.'],
    ['the open project', { parentPathText: '/p/Wedding' }, 'Choose a file other than the main album.'],
    ['an existing file', { parentPathText: '/p/Taken' }, 'A project already exists at this location. Choose a different file name.'],
  ])('refuses %s before writing anything', async (_name, over, text) => {
    const before = state().album;
    const result = await confirmResize({ ...base, mode: 'parent', ...over });
    expect(result).toEqual({ ok: false, error: text });
    expect(fake.callsOf('save_project_copy')).toHaveLength(0);
    expect(state().album).toBe(before);
  });

  it('saves a resized parent album and leaves the open one alone', async () => {
    const before = state().album;
    const result = await confirmResize({ ...base, mode: 'parent', parentPathText: '/p/Big' });
    expect(result).toEqual({ ok: true, value: 'parent' });
    const [call] = fake.callsOf('save_project_copy');
    const saved = call.args as { path: string; album: { id: string; settings: { name: string; pageDimensions: unknown } } };
    expect(saved.path).toBe('/p/Big.albumproj');
    expect(saved.album.id).toMatch(/^album_parent_/);
    expect(saved.album.settings).toMatchObject({ name: 'Big', pageDimensions: { widthMm: 200, heightMm: 200 } });
    expect(state().album).toBe(before);
  });
});

// A selection gallery's answer in the culling studio: the client marks beside offline picks,
// the copy to the edit folder with what it marks as applied, and where the photos' pictures
// come from.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type CullOpened, type CullOutputReport, type FakeBridge, type GalleryRecord } from '../../bridge';
import { photoPictures, picturesNotice } from '../../engine/galleries/pictures';
import { resetCullStudio, useCullStudioStore } from '../culling/cullStudioStore';
import { useCullOutputStore } from '../culling/cullOutputStore';
import { followGalleryPicks } from './clientPicks';
import { takeSelectionIn, type EditCopyHooks } from './editCopy';
import { galleriesStore, resetGalleriesStore, useGalleriesStore } from './galleriesStore';
import { retireRounds } from './retire';
import { testOpenedShoot } from '../../test/cull';

const NOW = Date.UTC(2026, 5, 10, 9, 0);

const opened = (key: string, names: string[]): CullOpened =>
  testOpenedShoot(names, { generation: 3, key }, { hasRaw: true, hasJpeg: true });

const selection = (
  id: string,
  shootKey: string,
  photos: Array<[string, string?]>,
  submittedAt: number | null = NOW,
  hash = `h-${id}`,
): GalleryRecord =>
  ({
    id,
    state: 'open',
    pin: '123456',
    url: `https://g.test/${id}`,
    title: id,
    shootKey,
    selection: {},
    createdAt: NOW - 1000,
    expiresAt: NOW + 86_400_000,
    items: [],
    results: [
      {
        receivedAt: NOW,
        hash,
        result: {
          client: { submittedAt, name: 'Ann' },
          selection: photos.map(([name, note], i) => ({ id: `i${i}`, name, note })),
          approvals: [],
          album: {},
        },
      },
    ],
  }) as unknown as GalleryRecord;

const report = (patch: Partial<CullOutputReport>): CullOutputReport =>
  ({ editCopied: 0, skippedExisting: 0, editLeftOut: [], failed: [], stopped: false, diskFull: false, ...patch }) as CullOutputReport;

let fake: FakeBridge;
let stop: (() => void) | null = null;

async function openShoot(key: string, names: string[]) {
  fake
    .handle('cull_open_recent', () => opened(key, names))
    .handle('cull_analyze', () => [])
    .handle('cull_decide', () => [])
    .handle('cull_save_marks', null);
  await useCullStudioStore.getState().openRecent(key);
}

const yes: EditCopyHooks = { confirmNotFound: async () => true, confirmFailed: async () => true };
const options = { editFolder: '/edit', rawOnly: false, otherShot: false, language: 'en', keyword: 'Client selection' };

beforeEach(() => {
  resetGalleriesStore(() => NOW);
  resetCullStudio();
  useCullOutputStore.setState({ running: false, report: null, error: null });
  fake = installFakeBridge();
});
afterEach(() => {
  stop?.();
  stop = null;
  fake.uninstall();
});

describe('client picks from galleries', () => {
  it('marks the open shoot’s gallery picks together with the offline picks, and follows the open shoot', async () => {
    await openShoot('shoot-1', ['A_001.CR3', 'A_002.jpg', 'A_003.jpg']);
    useCullStudioStore.getState().setClientPicks(['a_003']);
    stop = followGalleryPicks();
    useGalleriesStore.setState({
      records: [
        selection('g1', 'shoot-1', [['a_001.jpg'], ['A_002.JPG']]),
        selection('g2', 'shoot-1', [['a_009.jpg']], null),
        selection('g3', 'other', [['a_003.jpg']]),
      ],
    });
    expect([...useCullStudioStore.getState().clientPicks].sort()).toEqual(['a_001', 'a_002', 'a_003']);
    // The offline side replacing its picks keeps the gallery's.
    useCullStudioStore.getState().setClientPicks([]);
    expect([...useCullStudioStore.getState().clientPicks].sort()).toEqual(['a_001', 'a_002']);
    await openShoot('other', ['a_003.jpg']);
    expect([...useCullStudioStore.getState().clientPicks]).toEqual(['a_003']);
  });
});

describe('copying a selection to the edit folder', () => {
  it('copies the matched frames with the notes and the selection file, and marks the answer with its counts', async () => {
    await openShoot('shoot-1', ['a_001.CR3', 'a_002.CR3']);
    const record = selection('g1', 'shoot-1', [['a_001.jpg', ' soften the light '], ['a_002.jpg'], ['gone.jpg']]);
    fake.handle('cull_write_output', () => report({ editCopied: 1, skippedExisting: 1 })).handle('gallery_mark_applied', () => record);
    const asked: string[][] = [];
    const outcome = await takeSelectionIn(record, options, { ...yes, confirmNotFound: async (names) => (asked.push(names), true) });
    expect(asked).toEqual([['gone.jpg']]);
    const request = fake.callsOf('cull_write_output')[0]!.args.request as Record<string, unknown>;
    expect(request.frames).toEqual([
      { index: 0, edit: true },
      { index: 1, edit: true },
    ]);
    expect(request.client).toEqual({ keyword: 'Client selection', notes: { '0': 'soften the light' } });
    expect(request.editFolder).toBe('/edit');
    expect(String(request.editNotesName)).toMatch(/\.txt$/);
    expect(String(request.editNotes)).toContain('a_001');
    expect(fake.callsOf('gallery_mark_applied')[0]!.args).toEqual({ id: 'g1', kind: 'selection', hash: 'h-g1', copied: 2, missing: 1 });
    expect(outcome).toMatchObject({ done: true, applied: true });
  });

  it.each([
    ['the photographer declines the photos not found', { notFound: false, failed: true }, report({ editCopied: 1 }), ['x.jpg'], 0],
    ['the run was stopped', { notFound: true, failed: true }, report({ stopped: true }), [], 0],
    ['every frame was left out for want of a RAW', { notFound: true, failed: true }, report({ editLeftOut: ['a_001.jpg'] }), [], 0],
    [
      'the photographer declines after failed copies',
      { notFound: true, failed: false },
      report({ editCopied: 1, failed: ['a_001.jpg'] }),
      [],
      0,
    ],
    ['failed copies are counted anyway', { notFound: true, failed: true }, report({ editCopied: 0, failed: ['a_001.jpg'] }), [], 1],
  ])('marks nothing when %s', async (_name, answers, reply, extra, marks) => {
    await openShoot('shoot-1', ['a_001.CR3']);
    const record = selection('g1', 'shoot-1', [['a_001.jpg'], ...extra.map((n) => [n] as [string])]);
    fake.handle('cull_write_output', () => reply).handle('gallery_mark_applied', () => record);
    await takeSelectionIn(record, options, { confirmNotFound: async () => answers.notFound, confirmFailed: async () => answers.failed });
    expect(fake.callsOf('gallery_mark_applied')).toHaveLength(marks);
  });

  it('refuses another shoot, a busy cull output and a selection with no frame of the shoot', async () => {
    await openShoot('shoot-1', ['a_001.CR3']);
    expect(await takeSelectionIn(selection('g1', 'shoot-2', [['a_001.jpg']]), options, yes)).toMatchObject({ problem: 'shootNotOpen' });
    expect(await takeSelectionIn(selection('g1', 'shoot-1', [['zzz.jpg']]), options, yes)).toMatchObject({ problem: 'noneFound' });
    useCullOutputStore.setState({ running: true });
    expect(await takeSelectionIn(selection('g1', 'shoot-1', [['a_001.jpg']]), options, yes)).toMatchObject({ problem: 'outputBusy' });
    expect(fake.callsOf('cull_write_output')).toHaveLength(0);
  });
});

describe('selection pictures', () => {
  const photos = [
    { id: 'i0', name: 'a_001.jpg' },
    { id: 'i1', name: 'A_002.JPG' },
    { id: 'i2', name: 'zzz.jpg' },
  ];
  it('takes the gallery’s own copy first, then the open shoot’s frame of the same stem', () => {
    const shoot = { generation: 4, frames: [{ index: 7, name: 'a_002.cr3' }] };
    const pictures = photoPictures('gal', photos, new Set(['i0']), shoot);
    expect(pictures.get('i0')).toEqual({
      thumb: 'album-asset://localhost/gallery/gal/i0',
      view: 'album-asset://localhost/gallery/gal/i0/view',
    });
    expect(pictures.get('i1')).toEqual({ thumb: 'album-asset://localhost/cull/4-thumb-7', view: 'album-asset://localhost/cull/4-view-7' });
    expect(pictures.get('i2')).toBeNull();
    expect(picturesNotice(pictures, 'framesMissing', true)).toEqual({ kind: 'missing', reason: 'framesMissing' });
    expect(picturesNotice(pictures, null, true)).toBeNull();
    const none = photoPictures('gal', photos, null, null);
    expect(picturesNotice(none, null, true)).toEqual({ kind: 'none' });
    expect(picturesNotice(photoPictures('gal', photos, new Set(['i0', 'i1', 'i2']), null), 'framesMissing', true)).toBeNull();
    // The library stands in only when no photo matched a frame of the open shoot.
    const library = new Map([['zzz', { thumb: 'lib-thumb', view: 'lib-view' }]]);
    expect(photoPictures('gal', photos, null, shoot, library).get('i2')).toBeNull();
    expect(photoPictures('gal', photos, null, null, library).get('i2')).toEqual({ thumb: 'lib-thumb', view: 'lib-view' });
  });
});

describe('retiring earlier approval rounds', () => {
  const round = (id: string, fields: Record<string, unknown>) =>
    ({
      id,
      state: 'open',
      pin: '1',
      url: 'u',
      title: id,
      approval: true,
      albumId: 'A',
      createdAt: NOW,
      expiresAt: NOW + 1,
      items: [],
      ...fields,
    }) as unknown as GalleryRecord;
  const withNotes = {
    results: [
      {
        receivedAt: NOW,
        hash: 'n1',
        result: { client: {}, selection: [], approvals: [{ id: 's1', status: 'changes', note: 'darker' }], album: {} },
      },
    ],
  };

  it('stops at a round whose notes can’t be taken in: it stays locked and undeleted, and the rounds after it stay open', async () => {
    const rounds = { r1: round('r1', withNotes), r2: round('r2', {}) };
    fake
      .handle('gallery_action', (a) => rounds[a.id as 'r1' | 'r2'])
      .handle('gallery_refresh', (a) => ({ record: rounds[a.id as 'r1' | 'r2'], newResult: false }));
    galleriesStore.setRetire({ state: 'running', rounds: [], taken: 0, problem: null, locked: false });
    const state = await retireRounds([
      { id: 'r1', round: 1 },
      { id: 'r2', round: 2 },
    ]);
    expect(state).toMatchObject({ state: 'failed', rounds: [1], locked: true });
    expect(state.problem).toBeTruthy();
    expect(fake.callsOf('gallery_action').map((c) => [c.args.id, (c.args.action as { action: string }).action])).toEqual([
      ['r1', 'lockEdits'],
    ]);
  });

  it('deletes a round whose answer was already taken in without taking its notes again', async () => {
    const done = round('r1', { ...withNotes, applied: { approval: { hash: 'n1', at: NOW } } });
    fake.handle('gallery_action', () => done).handle('gallery_refresh', { record: done, newResult: false });
    galleriesStore.setRetire({ state: 'running', rounds: [], taken: 0, problem: null, locked: false });
    expect(await retireRounds([{ id: 'r1', round: 1 }])).toMatchObject({ state: 'done', taken: 0 });
    expect(fake.callsOf('import_client_notes')).toHaveLength(0);
    expect(fake.callsOf('gallery_action').map((c) => (c.args.action as { action: string }).action)).toEqual(['lockEdits', 'delete']);
  });
});

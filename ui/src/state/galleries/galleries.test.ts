// The galleries store and its derivations over the fake bridge: phases, rounds and groups,
// the version-guarded poll merge, the polling schedule, failure texts and the client texts.
import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge, type GalleryRecord } from '../../bridge';
import { t } from '../../i18n';
import {
  lastAnswer,
  groupedList,
  phaseOf,
  roundOf,
  shownTab,
  timeLeft,
  timeline,
  uploadCounts,
  type ListFilter,
} from '../../engine/galleries/derive';
import {
  approvalReply,
  cleanNote,
  defaultMessage,
  isDefaultText,
  messageText,
  selectionFile,
  subjectText,
} from '../../engine/galleries/messages';
import { galleryErrorText } from './galleryCalls';
import { readStoredList } from './galleryListStore';
import { galleriesStore, resetGalleriesStore, startGalleryPolling, useGalleriesStore } from './galleriesStore';

const NOW = Date.UTC(2026, 5, 10, 9, 0);
const DAY = 86_400_000;

const rec = (id: string, fields: Record<string, unknown> = {}): GalleryRecord =>
  ({
    id,
    state: 'open',
    pin: '123456',
    url: `https://g.test/${id}`,
    title: id,
    createdAt: NOW - DAY,
    expiresAt: NOW + 7 * DAY,
    results: [],
    items: [],
    ...fields,
  }) as GalleryRecord;

const answered = (result: Record<string, unknown>, hash = 'h1') => ({ results: [{ receivedAt: NOW, hash, result }] });

let fake: FakeBridge;
beforeEach(() => {
  resetGalleriesStore(() => NOW);
  fake = installFakeBridge();
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

describe('derivations', () => {
  it.each([
    ['open at its end', rec('a', { expiresAt: NOW }), 'expired'],
    ['open a moment before its end', rec('a', { expiresAt: NOW + 1 }), 'open'],
    ['unmanaged at its end', rec('a', { state: 'unmanaged', expiresAt: NOW }), 'expired'],
    ['unmanaged before its end', rec('a', { state: 'unmanaged' }), 'unmanaged'],
    ['incomplete past its end', rec('a', { state: 'incomplete', expiresAt: NOW - 1 }), 'incomplete'],
    ['deleted', rec('a', { state: 'deleted' }), 'deleted'],
    ['approved album', rec('a', answered({ client: {}, selection: [], approvals: [], album: { approvedAt: NOW } })), 'answered'],
    ['still choosing', rec('a', answered({ client: {}, selection: [{ id: 'p', name: 'a.jpg' }], approvals: [], album: {} })), 'open'],
  ])('phase of a gallery %s', (_name, record, phase) => {
    expect(phaseOf(record, NOW)).toBe(phase);
  });

  it('numbers the approval rounds of an album only from the second, never counting an unfinished send', () => {
    const one = rec('one', { approval: true, albumId: 'A', createdAt: NOW - 3 * DAY });
    const broken = rec('broken', { approval: true, albumId: 'A', createdAt: NOW - 2 * DAY, unfinished: true });
    expect(roundOf([one, broken], one)).toBeNull();
    const two = rec('two', { approval: true, albumId: 'A', createdAt: NOW - DAY });
    expect([roundOf([two, broken, one], one), roundOf([two, broken, one], two), roundOf([one, broken, two], broken)]).toEqual([1, 2, null]);
  });

  it('groups by album and shoot, keeps the selected gallery whatever the filter, and puts "other" last', () => {
    const records = [
      rec('o', { createdAt: NOW }),
      rec('s1', { shootKey: 'S', selection: {}, names: 'Ada & Bo', createdAt: NOW - 5 * DAY, expiresAt: NOW - DAY }),
      rec('s2', { shootKey: 'S', selection: {}, createdAt: NOW - 2 * DAY }),
      rec('a1', { approval: true, albumId: 'A', shootKey: 'S', title: 'Album', createdAt: NOW - 2 * DAY }),
    ];
    const keys = (filter: ListFilter, selected: string | null) =>
      groupedList(records, filter, NOW, selected).map((g) => [g.key, g.title, g.records.map((r) => r.id)]);
    // Equal first rows keep their order of appearance.
    expect(keys('open', null)).toEqual([
      ['shoot:S', 'Ada & Bo', ['s2']],
      ['album:A', 'Album', ['a1']],
      ['other', null, ['o']],
    ]);
    expect(keys('done', null)).toEqual([['shoot:S', 'Ada & Bo', ['s1']]]);
    expect(keys('done', 'a1')).toEqual([
      ['album:A', 'Album', ['a1']],
      ['shoot:S', 'Ada & Bo', ['s1']],
    ]);
  });

  it('counts time left in calendar days and upload progress from the items', () => {
    const today = new Date(NOW);
    const endOfDay = new Date(today.getFullYear(), today.getMonth(), today.getDate(), 23, 59).getTime();
    const r = rec('a', { expiresAt: endOfDay });
    expect(timeLeft(r, 'open', endOfDay - 3_600_000)).toEqual({ kind: 'today' });
    expect(timeLeft(r, 'open', endOfDay - 25 * 3_600_000)).toEqual({ kind: 'days', count: 2 });
    expect(timeLeft(r, 'expired', endOfDay + 1)).toEqual({ kind: 'until', date: endOfDay });
    // As the record stores them: an item still to upload keeps its ticket (the address blanked).
    const ticket = { file: 'p.webp', bytes: 10, url: '', expiresAt: NOW + DAY };
    const uploading = rec('u', { state: 'uploading', items: [{}, {}, {}, { pending: ticket }, { pending: ticket }] });
    expect(uploadCounts(uploading, undefined)).toEqual({ done: 3, total: 5 });
  });

  it('opens an uploading gallery on its share tab and falls back from a tab it has not', () => {
    const both = rec('a', {
      state: 'uploading',
      selection: {},
      ...answered({ client: { submittedAt: NOW }, selection: [], approvals: [], album: {} }),
    });
    expect(shownTab(both, null, NOW)).toBe('share');
    expect(shownTab({ ...both, state: 'open' }, null, NOW)).toBe('select');
    expect(shownTab({ ...both, state: 'open' }, 'approval', NOW)).toBe('select');
  });
});

describe('failure texts', () => {
  it.each([
    ['gallery.network: timed out', t('gallery.error.network')],
    ['gallery.server.bad_note: rejected', t('gallery.error.badNote')],
    ['gallery.server.monthly_quota: 10 of 10', t('gallery.error.server.monthly_quota')],
  ])('%s shows its own text', (failure, text) => {
    expect(galleryErrorText(failure)).toBe(text);
  });

  it.each(['no colon here', 'gallery.unheard_of: odd', ':leading colon'])(
    '%s falls back to the generic text with the whole detail',
    (failure) => {
      const text = galleryErrorText(new Error(failure));
      expect(text).toContain(failure);
      expect(text).toContain('support@');
    },
  );
});

describe('the galleries store', () => {
  const enable = () => useGalleriesStore.setState({ config: { enabled: true, staging: false, identityRequired: false } });

  it("keeps an action taken during a poll over the poll's older copy of that gallery", async () => {
    enable();
    useGalleriesStore.setState({ records: [rec('x'), rec('y')] });
    // The checks answer only when released, whether the poll sends them together or in turn.
    const waiting: (() => void)[] = [];
    const release = () => waiting.splice(0).forEach((answer) => answer());
    fake
      .handle('gallery_cleanup', 0)
      .handle('gallery_list', [rec('x'), rec('y')])
      .handle(
        'gallery_refresh',
        (args) =>
          new Promise((resolve) => {
            waiting.push(() => resolve({ record: rec(String(args.id)), newResult: false }));
          }),
      )
      .handle('gallery_action', rec('x', { status: { editsLocked: true } }));
    const poll = galleriesStore.poll();
    await vi.waitFor(() => expect(fake.callsOf('gallery_refresh').length).toBeGreaterThan(0));
    await galleriesStore.act('x', { action: 'lockEdits', locked: true });
    release();
    await vi.waitFor(() => expect(fake.callsOf('gallery_refresh')).toHaveLength(2));
    release();
    await poll;
    const x = useGalleriesStore.getState().records.find((r) => r.id === 'x');
    expect(x?.status).toEqual({ editsLocked: true });
    expect(useGalleriesStore.getState().polling).toBe(false);
  });

  it('takes a checked answer in even when the gallery is opened while the check runs, and keeps it over a later stale read', async () => {
    enable();
    const stored = rec('x', { selection: {} });
    const checked = rec('x', {
      selection: {},
      ...answered({ client: { name: 'Ada', submittedAt: NOW }, selection: [{ id: '1', name: 'a.jpg' }], approvals: [], album: {} }),
    });
    useGalleriesStore.setState({ records: [stored] });
    let release: () => void = () => undefined;
    let readBack: () => void = () => undefined;
    fake
      .handle('gallery_cleanup', 0)
      .handle('gallery_list', [stored])
      .handle(
        'gallery_refresh',
        () =>
          new Promise((resolve) => {
            release = () => resolve({ record: checked, newResult: true });
          }),
      )
      .handle(
        'gallery_get',
        () =>
          new Promise((resolve) => {
            readBack = () => resolve(stored);
          }),
      );
    const poll = galleriesStore.poll();
    await vi.waitFor(() => expect(fake.callsOf('gallery_refresh')).toHaveLength(1));
    // Opened during the check: the stored copy is read first, the checked one arrives after…
    galleriesStore.select('x');
    await vi.waitFor(() => expect(fake.callsOf('gallery_get')).toHaveLength(1));
    readBack();
    await Promise.resolve();
    release();
    await poll;
    expect(lastAnswer(useGalleriesStore.getState().full.x)).toBeTruthy();
    // …and a read that began before a change was taken in does not put the old copy back.
    fake.handle('gallery_action', { ...checked, status: { editsLocked: true } });
    galleriesStore.select('x');
    await vi.waitFor(() => expect(fake.callsOf('gallery_get')).toHaveLength(2));
    await galleriesStore.act('x', { action: 'lockEdits', locked: true });
    readBack();
    await Promise.resolve();
    await Promise.resolve();
    expect(useGalleriesStore.getState().full.x?.status).toEqual({ editsLocked: true });
  });

  it('turns a new answer and a deletion request into notices, and a network failure into offline', async () => {
    enable();
    const before = rec('s', { selection: {}, title: 'Wedding' });
    const after = rec('s', {
      selection: {},
      title: 'Wedding',
      status: { deletionRequestedAt: NOW },
      ...answered({
        client: { name: 'Ada', submittedAt: NOW },
        selection: [
          { id: '1', name: 'a.jpg' },
          { id: '2', name: 'b.jpg' },
        ],
        approvals: [],
        album: {},
      }),
    });
    fake
      .handle('gallery_cleanup', 0)
      .handle('gallery_list', [before, rec('n')])
      .handle('gallery_refresh', (args) => {
        if (args.id === 'n') throw 'gallery.network: down';
        return { record: after, newResult: true };
      });
    await galleriesStore.poll();
    const s = useGalleriesStore.getState();
    expect(s.news.map((n) => [n.kind, n.count, n.name])).toEqual([
      ['selection', 2, 'Ada'],
      ['deletion', 0, null],
    ]);
    expect([s.offline, s.lastPoll]).toEqual([true, NOW]);
    expect(t('gallery.news.selection', { title: 'Wedding', count: 2 })).toContain('Wedding');
  });

  it('does not poll while the galleries are disabled, and a failed listing keeps the records', async () => {
    await galleriesStore.poll();
    expect(fake.calls).toHaveLength(0);
    enable();
    useGalleriesStore.setState({ records: [rec('kept')] });
    fake.handle('gallery_cleanup', 0).fail('gallery_list', 'gallery.network: down');
    await galleriesStore.poll();
    expect(useGalleriesStore.getState().records.map((r) => r.id)).toEqual(['kept']);
  });

  it('lets the finished state of the progress channel win over the "uploading" of the returned record', async () => {
    fake.handle('gallery_create', (args) => {
      fake.sendChannel(String(args.onProgress), { phase: 'finished', gallery: 'g', state: 'open', error: null });
      return { outcome: 'created', gallery: rec('g', { state: 'uploading', items: [{ id: 'i' }] }) };
    });
    fake.handle('gallery_get', rec('g', { items: [{ id: 'i' }] })).handle('gallery_usage', null);
    await galleriesStore.create({ title: '  Party  ' }, 'cull');
    const s = useGalleriesStore.getState();
    expect(s.records[0]?.state).toBe('open');
    expect([s.send.running, s.send.title, s.send.outcome?.outcome, s.selectedId]).toEqual([false, 'Party', 'created', 'g']);
    expect(s.news.map((n) => [n.kind, n.count])).toEqual([['created', 1]]);
  });

  it('keeps an upload failure until resumed and shows none for a cancelled upload', async () => {
    useGalleriesStore.setState({ records: [rec('g', { state: 'uploading' })] });
    fake.handle('gallery_get', rec('g', { state: 'incomplete' }));
    fake.handle('gallery_resume', (args) => {
      fake.sendChannel(String(args.onProgress), { phase: 'finished', gallery: 'g', state: 'incomplete', error: 'gallery.network: lost' });
      return rec('g', { state: 'incomplete' });
    });
    await galleriesStore.resume('g');
    expect(useGalleriesStore.getState().uploadErrors.g).toBe(t('gallery.error.network'));
    fake.handle('gallery_resume', (args) => {
      fake.sendChannel(String(args.onProgress), { phase: 'finished', gallery: 'g', state: 'incomplete', error: 'gallery.cancelled: stop' });
      return rec('g', { state: 'incomplete' });
    });
    await galleriesStore.resume('g');
    expect(useGalleriesStore.getState().uploadErrors.g).toBeUndefined();
  });

  it('polls at once, every 30 s with the panel open, every 5 min with it closed, and on focus', async () => {
    vi.useFakeTimers();
    let clock = NOW;
    resetGalleriesStore(() => clock);
    fake = installFakeBridge();
    fake
      .handle('gallery_config', { enabled: true, staging: false, identityRequired: false })
      .handle('gallery_cleanup', 0)
      .handle('gallery_list', [])
      .handle('gallery_usage', null);
    let known = false;
    const listeners = new Set<() => void>();
    const stop = startGalleryPolling(
      () => known,
      (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
    );
    const lists = () => fake.callsOf('gallery_list').length;
    await vi.advanceTimersByTimeAsync(0);
    expect(lists()).toBe(0); // the account state is not known yet
    known = true;
    listeners.forEach((l) => l());
    await vi.advanceTimersByTimeAsync(0);
    expect(lists()).toBe(1);
    await vi.advanceTimersByTimeAsync(299_000);
    expect(lists()).toBe(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(lists()).toBe(2);
    act(() => useGalleriesStore.setState({ panelOpen: true }));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(lists()).toBe(3);
    clock += 10_000;
    useGalleriesStore.setState({ lastPoll: clock });
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(lists()).toBe(3);
    clock += 30_000;
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(lists()).toBe(4);
    stop();
  });

  it('reads a stored list filter it does not know as "open" and drops non-text group keys', () => {
    localStorage.setItem('folioharbor:galleryList', JSON.stringify({ filter: 'closed', collapsed: ['shoot:S', 3, null] }));
    expect(readStoredList()).toEqual({ filter: 'open', collapsed: ['shoot:S'] });
    localStorage.setItem('folioharbor:galleryList', '{broken');
    expect(readStoredList()).toEqual({ filter: 'open', collapsed: [] });
  });
});

describe('client texts', () => {
  const g = rec('g', { names: '  Ada  ', studio: '', expiresAt: Date.UTC(2026, 5, 17, 12) });

  it('treats an older default as the default, drops a line whose value is empty, and fills placeholders of any language', () => {
    const older =
      'Hello {names},\nyour photos are waiting for you in your gallery.\nGallery: {link}\nPIN: {code}\nThe gallery deletes itself on {last day}.\n— {studio}';
    expect(isDefaultText('en', older.replace(/\n/g, '\r\n'))).toBe(true);
    const text = messageText(g, 'en', older);
    expect(text).toBe(messageText(g, 'en', null));
    expect(text).not.toContain('—'); // blank studio drops the signature line
    expect(text).toContain('Ada');
    expect(messageText({ ...g, pin: '' }, 'en')).not.toMatch(/123/);
    expect(messageText(g, 'en', 'Hi { isimler }, {kod} {unknown}')).toBe('Hi Ada, 123456 {unknown}');
    expect(subjectText({ ...g, names: 'Ada   and\tBo' }, 'en', 'Photos   for {names}')).toBe('Photos for Ada and Bo');
    expect(defaultMessage('tr')).toContain('{isimler}');
  });

  it('writes the selection file with a safe name and no gallery line when names equal the title', () => {
    const r = rec('g', { names: 'A/B: C', title: 'A/B: C', selection: { limit: 10 } });
    const answer = {
      receivedAt: NOW,
      hash: 'h',
      result: {
        client: { name: 'Ada', submittedAt: NOW, message: 'Thanks' },
        selection: [
          { id: '1', name: 'x.cr3', note: ' crop ' },
          { id: '2', name: 'y.cr3' },
        ],
        approvals: [],
        album: {},
      },
    };
    const file = selectionFile(r, answer, 'en');
    expect(file.name).toBe(`${file.text.split('\n')[0]?.replace(/[/:]/g, '-')}.txt`);
    expect(file.name).not.toMatch(/[/:]/);
    expect(file.text).not.toContain('A/B: C\nGallery');
    expect(file.text).toContain('x.cr3: crop');
    expect(file.text.endsWith('x.cr3, y.cr3\n')).toBe(true);
  });

  it('builds the approval reply with spread numbers and notes on photos outside the boxes', () => {
    const r = rec('g', {
      albumId: 'A',
      items: [
        { id: 's1', kind: 'spread', name: 'Spread 12', spreadId: 'sp1', boxes: [{ photoId: 'p1', elementId: 'e1' }] },
        { id: 's2', kind: 'spread', name: 'Cover', spreadId: 'sp2', boxes: [] },
      ],
    });
    const reply = approvalReply(r, {
      receivedAt: NOW,
      hash: 'h',
      result: {
        approvals: [{ id: 's1', name: 'Spread 12', status: 'changes', note: 'darker' }],
        notes: [
          { spread: 's1', photoId: 'p1', note: ' swap ', kind: 'replace' },
          { spread: 's2', photoId: 'px', note: 'hm', kind: 'other' },
        ],
        album: {},
      },
    });
    expect(reply.packageId).toBe('gallery-g');
    expect(
      reply.spreads.map((s) => [
        s.spreadId,
        s.spreadNumber,
        s.status,
        s.photoNotes.map((n) => [n.elementId, n.photoIndex, n.text, n.request]),
      ]),
    ).toEqual([
      ['sp1', 12, 'changes', [['e1', 1, 'swap', 'replace']]],
      ['sp2', 0, 'pending', [['px', 0, 'hm', 'general']]],
    ]);
  });

  it('keeps the first 600 characters of a typed note and removes direction controls', () => {
    expect([...cleanNote('a'.repeat(610))].length).toBe(600);
    expect(cleanNote('a\u202Eb\r\nc')).toBe('ab\nc');
  });
});

describe('activity', () => {
  it('lists a gallery’s events newest first, with the round it replaced and the counts it falls back to', () => {
    const one = rec('one', { approval: true, albumId: 'A', state: 'deleted', createdAt: NOW - 5 * DAY });
    const two = rec('two', {
      approval: true,
      albumId: 'A',
      createdAt: NOW - 3 * DAY,
      status: { items: { uploaded: 9, total: 10 }, deletionRequestedAt: NOW - 1000 },
      applied: { approval: { hash: 'h1', at: NOW - 2 * DAY } },
      ...answered({
        client: { submittedAt: NOW - DAY },
        selection: [{ id: 'p', name: 'a.jpg' }],
        approvals: [],
        album: { approvedAt: NOW - 2.5 * DAY },
      }),
    });
    expect(timeline([one, two], two).map((e) => [e.key, e.params])).toEqual([
      ['gallery.deletion.laterLine', { time: NOW - 1000 }],
      ['gallery.activity.selectionSent', { count: 1 }],
      ['gallery.activity.notesTaken', {}],
      ['gallery.activity.albumApproved', {}],
      ['gallery.activity.roundSent', { round: 2, previous: 1 }],
      ['gallery.activity.created', { count: 9 }],
    ]);
    // Round 1 still open: no round line; a selection taken in without counts shows the selected number.
    const copied = rec('c', {
      applied: { selection: { hash: 'h1', at: NOW } },
      ...answered({
        client: {},
        selection: [
          { id: 'p', name: 'a.jpg' },
          { id: 'q', name: 'b.jpg' },
        ],
        approvals: [],
        album: {},
      }),
    });
    expect(timeline([{ ...one, state: 'open' }, two], two).some((e) => e.key === 'gallery.activity.roundSent')).toBe(false);
    expect(timeline([copied], copied)[0]).toMatchObject({ key: 'gallery.activity.copied', params: { count: 2 } });
  });
});

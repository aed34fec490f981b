// The galleries screens over the fake bridge: the panel's list and detail and their actions,
// the closing keys, hostile client text, the send dialog's request and outcomes.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge, type GalleryRecord } from '../../bridge';
import { t } from '../../i18n';
import { answerDialog, cancelDialog, useDialogStore } from '../../state/dialogs/store';
import { accountStore } from '../../state/account';
import { resetCullStudio, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { useCullOutputStore } from '../../state/culling/cullOutputStore';
import { galleriesStore, resetGalleriesStore, useGalleriesStore } from '../../state/galleries/galleriesStore';
import { appActions, resetAppWorld } from '../../state/world/appWorld';
import { createAlbumLocally, defaultAlbumSettings } from '../../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { usePreferences } from '../../state/settings/preferencesStore';
import { columnsFor, visibleRows } from './AnswerTabs';
import { GalleriesRoot, isCloseKey } from './GalleriesRoot';

const DAY = 86_400_000;
const now = Date.now();
const rec = (id: string, fields: Record<string, unknown> = {}): GalleryRecord =>
  ({
    id,
    state: 'open',
    pin: '482913',
    url: `https://g.test/${id}`,
    title: id,
    createdAt: now - DAY,
    expiresAt: now + 5 * DAY,
    results: [],
    items: [],
    status: { editsLocked: false },
    ...fields,
  }) as GalleryRecord;

let fake: FakeBridge;
const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

function mount() {
  const utils = render(
    <>
      <div id="galleries-panel-slot" />
      <GalleriesRoot />
    </>,
  );
  return utils;
}

beforeEach(() => {
  resetAppWorld();
  resetGalleriesStore();
  resetCullStudio();
  accountStore.reset();
  fake = installFakeBridge();
  fake
    .handle('gallery_config', { enabled: true, staging: false, identityRequired: false })
    .handle('gallery_cleanup', 0)
    .handle('gallery_usage', null)
    .handle('account_status', { state: 'signed_out', accountName: null, notice: null });
});
afterEach(() => {
  resetAlbumDocument();
  cancelDialog();
  fake.uninstall();
});

describe('the galleries panel', () => {
  it('lists, selects and manages a gallery: lock, extend, delete after confirming, and copying the message', async () => {
    const hostile = '<b>Ada</b>\u202E & Bo';
    const g = rec('g1', { title: hostile, shootKey: 'S', selection: {} });
    fake
      .handle('gallery_list', [g, rec('old', { state: 'expired', expiresAt: now - DAY })])
      .handle('gallery_refresh', (a) => ({ record: a.id === 'g1' ? g : rec(String(a.id)), newResult: false }))
      .handle('gallery_get', g)
      .handle('gallery_action', (a) => {
        const action = a.action as { action: string; locked?: boolean };
        if (action.action === 'lockEdits') return { ...g, status: { editsLocked: action.locked } };
        if (action.action === 'delete') return { ...g, state: 'deleted' };
        return { ...g, status: { editsLocked: false, extended: true } };
      });
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    mount();
    await act(() => galleriesStore.loadConfig());
    await act(() => galleriesStore.poll());
    act(() => appActions().openGalleries(null));
    await flush();
    // Only the open gallery under the default filter, with the hostile title as plain text.
    expect(screen.getByTestId('gallery-row-g1')).toBeTruthy();
    expect(screen.queryByTestId('gallery-row-old')).toBeNull();
    const detail = screen.getByTestId('gallery-detail');
    expect(within(detail).getByRole('heading', { level: 2 }).textContent).toBe(hostile);
    expect(detail.querySelector('b')).toBeNull();
    expect(screen.getByTestId('gallery-pin').textContent).toBe('482 913');

    fireEvent.click(screen.getByTestId('gallery-copy-message'));
    await flush();
    expect(writeText).toHaveBeenCalledWith(expect.stringContaining('482913'));
    expect(screen.getByTestId('gallery-copy-message').textContent).toBe(t('gallery.copied'));

    // Another way to send it: the message goes to WhatsApp and the menu closes.
    fake.handle('gallery_share', null);
    const otherWays = screen.getByTestId('gallery-other-ways').parentElement as HTMLDetailsElement;
    otherWays.open = true;
    fireEvent.click(screen.getByTestId('gallery-share-whatsapp'));
    await flush();
    expect(fake.callsOf('gallery_share').at(-1)?.args).toMatchObject({ kind: 'whatsapp', subject: null });
    expect(otherWays.open).toBe(false);

    fireEvent.click(screen.getByTestId('gallery-lock-edits'));
    await flush();
    expect(fake.callsOf('gallery_action').at(-1)?.args.action).toEqual({ action: 'lockEdits', locked: true });
    expect((screen.getByTestId('gallery-lock-edits') as HTMLInputElement).checked).toBe(true);

    fireEvent.change(screen.getByTestId('gallery-extend-days'), { target: { value: '3' } });
    fireEvent.click(screen.getByTestId('gallery-extend'));
    await flush();
    expect(fake.callsOf('gallery_action').at(-1)?.args.action).toEqual({ action: 'extend', days: 3 });
    expect(screen.getByTestId('gallery-extend').textContent).toBe(t('gallery.manage.extended'));

    // Deleting asks first; cancelling sends nothing.
    fireEvent.click(screen.getByTestId('gallery-delete'));
    await flush();
    const count = fake.callsOf('gallery_action').length;
    cancelDialog();
    await flush();
    expect(fake.callsOf('gallery_action')).toHaveLength(count);
    fireEvent.click(screen.getByTestId('gallery-delete'));
    await flush();
    const request = useDialogStore.getState().request;
    act(() => void answerDialog(request!.id, 'confirm', true));
    await flush();
    expect(fake.callsOf('gallery_action').at(-1)?.args.action).toEqual({ action: 'delete' });
    expect(screen.getByTestId('gallery-remove')).toBeTruthy();
  });

  it('shows a failed action as its catalog text, never the raw code', async () => {
    fake
      .handle('gallery_list', [rec('g')])
      .handle('gallery_refresh', { record: rec('g'), newResult: false })
      .handle('gallery_get', rec('g'));
    fake.fail('gallery_action', 'gallery.server.rate_limited: slow down');
    mount();
    await act(() => galleriesStore.loadConfig());
    await act(() => galleriesStore.poll());
    act(() => galleriesStore.openPanel('g'));
    await flush();
    fireEvent.click(screen.getByTestId('gallery-lock-edits'));
    await flush();
    expect(screen.getByText(t('gallery.error.server.rate_limited'))).toBeTruthy();
    expect(screen.queryByText(/rate_limited/)).toBeNull();
  });

  it('saves an own message for one language, shows it filled in, and restores the default', async () => {
    const g = rec('g', { names: 'Ada' });
    fake
      .handle('gallery_list', [g])
      .handle('gallery_refresh', { record: g, newResult: false })
      .handle('gallery_get', g)
      .handle('set_preferences', (a) => a.preferences);
    mount();
    await act(() => galleriesStore.loadConfig());
    await act(() => galleriesStore.poll());
    act(() => galleriesStore.openPanel('g'));
    await flush();
    fireEvent.change(screen.getByTestId('gallery-message-language'), { target: { value: 'en' } });
    fireEvent.click(screen.getByTestId('gallery-edit-message'));
    fireEvent.change(screen.getByTestId('gallery-template-message'), { target: { value: 'Dear {names}, code {kod}\r\n\u0007bye' } });
    fireEvent.click(screen.getByTestId('gallery-template-save'));
    await flush();
    const stored = () =>
      (fake.callsOf('set_preferences').at(-1)?.args.preferences as { studio: Record<string, Record<string, string>> }).studio;
    expect(stored().galleryMessages?.en).toBe('Dear {names}, code {kod}\nbye');
    expect(screen.getByTestId('gallery-message').textContent).toBe('Dear Ada, code 482913\nbye');
    expect(screen.queryByTestId('gallery-template-editor')).toBeNull();
    fireEvent.click(screen.getByTestId('gallery-edit-message'));
    fireEvent.click(screen.getByTestId('gallery-template-restore'));
    await flush();
    expect(stored().galleryMessages?.en).toBe('');
    expect(screen.getByTestId('gallery-message').textContent).toContain('Code: 482913');
  });

  it('signed out with no galleries, shows why and the sign-in control instead of the empty state', async () => {
    fake.handle('gallery_list', []);
    mount();
    await act(() => accountStore.load());
    act(() => galleriesStore.openPanel());
    expect(screen.getByTestId('galleries-signed-out').textContent).toContain(t('gallery.error.signed_out'));
    expect(screen.getByTestId('galleries-sign-in')).toBeTruthy();
    expect(screen.queryByTestId('galleries-empty')).toBeNull();
  });

  it.each([
    [{ key: 'Escape' }, true],
    [{ key: '[', ctrlKey: true }, true],
    [{ key: '[', ctrlKey: true, shiftKey: true }, false],
    [{ key: 'Escape', ctrlKey: true }, false],
  ])('the key %j closes the panel: %s', (init, closes) => {
    expect(isCloseKey(new KeyboardEvent('keydown', init))).toBe(closes);
  });

  it('leaves Escape to a text field that has the focus', async () => {
    fake.handle('gallery_list', []);
    mount();
    await act(() => galleriesStore.loadConfig());
    act(() => galleriesStore.openPanel());
    const input = document.createElement('input');
    document.body.appendChild(input);
    input.focus();
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(useGalleriesStore.getState().panelOpen).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(useGalleriesStore.getState().panelOpen).toBe(false);
    input.remove();
  });
});

describe('the send dialog', () => {
  const opened = {
    generation: 1,
    key: 'shoot-1',
    folderName: 'Wedding',
    frames: ['a', 'b', 'c'].map((n, index) => ({ index, name: `${n}.jpg`, hasRaw: false, hasJpeg: true })),
    rawFolder: null,
    remeasuring: false,
    measured: 0,
  };

  it('sends the kept frames with the stars recommendation and shows the monthly quota outcome', async () => {
    useCullStudioStore.setState({
      session: opened,
      marks: { 'a.jpg': { level: 'keep', rating: 5 }, 'b.jpg': { level: 'keep', rating: 2 }, 'c.jpg': { level: 'reject' } },
    });
    fake
      .handle('gallery_list', [])
      .handle('gallery_create', { outcome: 'monthlyQuota', quota: 'galleries', used: 10, limit: 10, needed: 1, resetsAt: now + DAY });
    mount();
    await act(() => galleriesStore.loadConfig());
    act(() => appActions().openSendDialog('cull'));
    expect((screen.getByTestId('gallery-send-title') as HTMLInputElement).value).toBe('Wedding');
    fireEvent.change(screen.getByTestId('gallery-send-names'), { target: { value: '  Ada & Bo ' } });
    fireEvent.change(screen.getByTestId('gallery-send-limit'), { target: { value: '12x' } });
    fireEvent.change(screen.getByTestId('gallery-send-note'), { target: { value: 'Hi\u202E there ' } });
    fireEvent.click(screen.getByTestId('gallery-send-submit'));
    await flush();
    const request = fake.callsOf('gallery_create')[0]?.args.request as Record<string, unknown>;
    expect(request).toMatchObject({
      title: 'Wedding',
      names: 'Ada & Bo',
      selection: { limit: 12 },
      frames: [0, 1],
      recommended: [0],
      note: 'Hi there',
      approval: false,
      album: null,
    });
    expect(screen.getByTestId('gallery-send-quota')).toBeTruthy();
    fireEvent.click(screen.getByTestId('gallery-send-back'));
    expect(screen.getByTestId('gallery-send-form')).toBeTruthy();
  });

  it('keeps Send disabled for a bad limit or a missing studio name when the identity is required', async () => {
    useCullStudioStore.setState({ session: opened, marks: { 'a.jpg': { level: 'keep' } } });
    fake.handle('gallery_list', []).handle('gallery_config', { enabled: true, staging: false, identityRequired: true });
    mount();
    await act(() => galleriesStore.loadConfig());
    act(() => appActions().openSendDialog('cull'));
    const submit = () => screen.getByTestId('gallery-send-submit') as HTMLButtonElement;
    // Nothing saved yet and the identity required: the studio section opens unfolded.
    expect((screen.getByTestId('gallery-send-identity') as HTMLDetailsElement).open).toBe(true);
    fireEvent.change(screen.getByTestId('gallery-send-contact'), { target: { value: 'ada@studio.test' } });
    expect(submit().disabled).toBe(true);
    fireEvent.change(screen.getByTestId('gallery-send-studio'), { target: { value: 'Studio Ada' } });
    expect(submit().disabled).toBe(false);
    fireEvent.change(screen.getByTestId('gallery-send-limit'), { target: { value: '0' } });
    expect(submit().disabled).toBe(true);
  });
});

describe('sending next to an open gallery', () => {
  const session = {
    generation: 1,
    key: 'S1',
    folderName: 'Wedding',
    frames: [{ index: 0, name: 'a.jpg', hasRaw: false, hasJpeg: true }],
    rawFolder: null,
    remeasuring: false,
    measured: 0,
  };
  const live = rec('live', { shootKey: 'S1', selection: {}, expiresAt: now + 3 * DAY });
  const usage = (used: number) => ({
    month: '2026-06',
    resetsAt: now + DAY,
    galleries: { used, limit: 10 },
    bytes: { used: 0, limit: 1e9 },
  });

  async function openDialog(used: number) {
    useCullStudioStore.setState({ session, marks: { 'a.jpg': { level: 'keep' } } });
    fake
      .handle('gallery_list', [live])
      .handle('gallery_refresh', { record: live, newResult: false })
      .handle('gallery_get', live)
      .handle('gallery_usage', usage(used))
      .handle('gallery_create', { outcome: 'cancelled' });
    mount();
    await act(() => galleriesStore.loadConfig());
    act(() => galleriesStore.openPanel());
    await act(() => galleriesStore.poll());
    act(() => appActions().openSendDialog('cull'));
  }

  it('asks once on opening, and after "Send a New One Anyway" sends without a second question', async () => {
    await openDialog(3);
    expect(screen.getByTestId('gallery-send-existing')).toBeTruthy();
    fireEvent.click(screen.getByTestId('gallery-send-new-anyway'));
    fireEvent.click(screen.getByTestId('gallery-send-submit'));
    await flush();
    expect(screen.queryByTestId('gallery-send-confirm')).toBeNull();
    expect(fake.callsOf('gallery_create')).toHaveLength(1);
  });

  it('with the month’s galleries used up, neither asks nor confirms and leaves the answer to the service', async () => {
    await openDialog(10);
    expect(screen.queryByTestId('gallery-send-existing')).toBeNull();
    fireEvent.click(screen.getByTestId('gallery-send-submit'));
    await flush();
    expect(screen.queryByTestId('gallery-send-confirm')).toBeNull();
    expect(fake.callsOf('gallery_create')).toHaveLength(1);
  });

  it('"Open the Existing One" closes the dialog on that gallery, and the question comes back with the next opening', async () => {
    await openDialog(3);
    fireEvent.click(screen.getByTestId('gallery-send-open-existing'));
    expect(useGalleriesStore.getState().sendDialogOpen).toBe(false);
    expect(useGalleriesStore.getState().selectedId).toBe('live');
    act(() => appActions().openSendDialog('cull'));
    expect(screen.getByTestId('gallery-send-existing')).toBeTruthy();
  });

  it('confirms a new approval round beside a live one, creates it on "Create Anyway" with the chosen logo, and retires the earlier round', async () => {
    const base = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 2 });
    const spreads = base.spreads.map((sp, i) =>
      i === 0 ? { ...sp, elements: [{ id: 'e1', kind: 'image', photoId: 'p1', xMm: 0, yMm: 0, widthMm: 10, heightMm: 10 }] } : sp,
    );
    useAlbumDocument.setState({ album: { ...base, id: 'ALB', spreads } as typeof base });
    const round1 = rec('r1', { approval: true, albumId: 'ALB', createdAt: now - 2 * DAY });
    const created = rec('r2', { approval: true, albumId: 'ALB', createdAt: now, items: [{ id: 'x', pending: true }] });
    const prefs = usePreferences.getState().preferences;
    usePreferences.setState({
      preferences: {
        ...prefs,
        studio: { ...prefs.studio, logoPath: '/logos/mark.png', logoOpacity: 0.4, logoScale: 0.2, logoPosition: 'tile' },
      },
    });
    fake
      .handle('gallery_list', [round1])
      .handle('gallery_refresh', (a) => ({ record: a.id === 'r1' ? round1 : created, newResult: false }))
      .handle('gallery_get', (a) => (a.id === 'r1' ? round1 : created))
      .handle('gallery_usage', usage(2))
      .handle('gallery_action', (a) => ({ ...round1, state: (a.action as { action: string }).action === 'delete' ? 'deleted' : 'open' }))
      .handle('gallery_create', { outcome: 'created', gallery: created });
    mount();
    await act(() => galleriesStore.loadConfig());
    await act(() => galleriesStore.poll());
    act(() => appActions().openSendDialog('album'));
    expect(screen.getByTestId('gallery-send-rounds').textContent).toContain(t('gallery.round', { round: 1 }));
    fireEvent.click(screen.getByTestId('gallery-send-watermark'));
    fireEvent.click(screen.getByTestId('gallery-send-watermark-logo'));
    fireEvent.click(screen.getByTestId('gallery-send-submit'));
    await flush();
    expect(fake.callsOf('gallery_create')).toHaveLength(0);
    fireEvent.click(screen.getByTestId('gallery-send-create-anyway'));
    await flush();
    const request = fake.callsOf('gallery_create')[0]?.args.request as Record<string, unknown>;
    expect(request).toMatchObject({
      approval: true,
      watermark: null,
      logoWatermark: { imagePath: '/logos/mark.png', opacity: 0.4, scale: 0.2, position: 'tile' },
    });
    await flush();
    expect(fake.callsOf('gallery_action').map((c) => [c.args.id, (c.args.action as { action: string }).action])).toEqual([
      ['r1', 'lockEdits'],
      ['r1', 'delete'],
    ]);
    expect(useGalleriesStore.getState().send.retire).toMatchObject({ state: 'done', rounds: [1], taken: 0 });
  });
});

describe('taking a selection in', () => {
  const shoot = {
    generation: 2,
    key: 'S9',
    folderName: 'Wedding',
    frames: [
      { index: 0, name: 'a.cr3', hasRaw: true, hasJpeg: true },
      { index: 1, name: 'b.cr3', hasRaw: false, hasJpeg: true },
    ],
    rawFolder: null,
    remeasuring: false,
    measured: 0,
  };
  const answeredGallery = rec('sel', {
    shootKey: 'S9',
    selection: {},
    results: [
      {
        receivedAt: now,
        hash: 'ans1',
        result: {
          client: { submittedAt: now - 1000, name: 'Ada' },
          selection: [
            { id: 'i1', name: 'a.jpg', note: 'warmer' },
            { id: 'i2', name: 'b.jpg' },
            { id: 'i3', name: 'gone.jpg' },
          ],
          approvals: [],
          album: {},
        },
      },
    ],
  });

  async function openSelection() {
    fake
      .handle('gallery_list', [answeredGallery])
      .handle('gallery_refresh', { record: answeredGallery, newResult: false })
      .handle('gallery_get', answeredGallery)
      .handle('gallery_pictures', { items: [], missing: 'folderMissing' })
      .handle('cull_check_edit_copy', { raw: 1, noRaw: ['b.jpg'], otherShot: [], existing: 0 })
      .handle('cull_write_output', {
        editCopied: 1,
        skippedExisting: 0,
        editLeftOut: ['b.jpg'],
        failed: [],
        stopped: false,
        diskFull: false,
      })
      .handle('gallery_mark_applied', { ...answeredGallery, applied: { selection: { hash: 'ans1', at: now, copied: 1 } } });
    mount();
    await act(() => galleriesStore.loadConfig());
    await act(() => galleriesStore.poll());
    act(() => galleriesStore.openPanel('sel', 'select'));
    await flush();
  }

  it('asks the shoot to be opened first, and says why pictures are missing with the way to the shoot', async () => {
    await openSelection();
    expect(screen.getByTestId('gallery-edit-card').textContent).toContain(t('gallery.edit.openShoot'));
    expect(screen.getByTestId('gallery-pictures-notice').textContent).toContain(t('gallery.pictures.folderMissing'));
    expect(screen.getByTestId('gallery-pictures-open-shoot')).toBeTruthy();
  });

  it('with the shoot open, checks the RAWs, asks about frames without one, copies and marks the answer taken in', async () => {
    useCullStudioStore.setState({ session: shoot });
    await openSelection();
    const card = screen.getByTestId('gallery-edit-card');
    expect(screen.getByTestId('gallery-edit-raw-check').textContent).toContain(t('gallery.edit.rawsFound', { found: 1, total: 2 }));
    // No edit folder yet: the copy waits for one.
    expect((within(card).getByTestId('gallery-edit-copy') as HTMLButtonElement).disabled).toBe(true);
    act(() => useCullOutputStore.getState().setFolder('S9', 'edit', '/edit'));
    await flush();
    fireEvent.click(within(card).getByTestId('gallery-edit-copy'));
    expect(screen.getByTestId('gallery-edit-noraw')).toBeTruthy();
    fireEvent.click(screen.getByTestId('gallery-edit-skip'));
    fireEvent.click(screen.getByTestId('gallery-edit-noraw-copy'));
    await flush();
    // "gone.jpg" isn't in the shoot: asked, then taken in with the ones found.
    const request = useDialogStore.getState().request;
    act(() => void answerDialog(request!.id, 'confirm', true));
    await flush();
    const sent = fake.callsOf('cull_write_output')[0]!.args.request as Record<string, unknown>;
    expect(sent).toMatchObject({ editFolder: '/edit', editRawOnly: true, client: { notes: { '0': 'warmer' } } });
    expect(fake.callsOf('gallery_mark_applied')[0]!.args).toEqual({ id: 'sel', kind: 'selection', hash: 'ans1', copied: 1, missing: 2 });
    expect(screen.getByTestId('gallery-edit-not-found').textContent).toContain('gone.jpg');
  });
});

describe('wide windows', () => {
  it('move the status into the side rail beside the tab and list the gallery’s activity', async () => {
    const g = rec('w', { status: { editsLocked: false, items: { uploaded: 4, total: 4 } } });
    fake.handle('gallery_list', [g]).handle('gallery_refresh', { record: g, newResult: false }).handle('gallery_get', g);
    const width = window.innerWidth;
    Object.defineProperty(window, 'innerWidth', { value: 1920, configurable: true });
    try {
      mount();
      await act(() => galleriesStore.loadConfig());
      await act(() => galleriesStore.poll());
      act(() => galleriesStore.openPanel('w'));
      await flush();
      const rail = screen.getByTestId('gallery-rail');
      expect(screen.getAllByTestId('gallery-status')).toHaveLength(1);
      expect(within(rail).getByTestId('gallery-status')).toBeTruthy();
      expect(within(rail).getByTestId('gallery-activity').textContent).toContain(t('gallery.activity.created', { count: 4 }));
      expect(within(rail).getByTestId('gallery-rail-link')).toBeTruthy();
    } finally {
      Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
    }
  });
});

describe('the selection grid', () => {
  it('builds only the rows in view plus two either side, with columns by width', () => {
    expect([columnsFor(1400), columnsFor(1399), columnsFor(680), columnsFor(459)]).toEqual([6, 5, 4, 2]);
    expect(visibleRows(1500, 5, 0, 640)).toEqual({ first: 0, last: 5 });
    expect(visibleRows(1500, 5, 256 * 100, 640)).toEqual({ first: 98, last: 105 });
    // A position past the end of a shorter list still shows its last rows.
    expect(visibleRows(1500, 5, 256 * 400, 640)).toEqual({ first: 295, last: 300 });
  });
});

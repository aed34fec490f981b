// The galleries' texts as main.tsx composes the app: the top bar's Galleries button tells what it
// opens, a gallery's status lists each frame its preparation left out and why, and the send
// dialog's note to the client shows an example.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge, GalleryRecord } from '../bridge';
import { actionManager } from '../commands/actionManager';
import { resetCullStudio, useCullStudioStore } from '../state/culling/cullStudioStore';
import { galleriesStore, resetGalleriesStore, useGalleriesStore } from '../state/galleries/galleriesStore';
import { resetAlbumDocument } from '../state/album/documentStore';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { startComposedApp } from '../test/app';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    galleriesStore.closeSendDialog();
    resetGalleriesStore();
    resetCullStudio();
    resetAlbumDocument();
  });
  cleanup();
  fake?.uninstall();
  fake = null;
});

const now = Date.now();
const DAY = 86_400_000;

async function startWithGalleries(galleries: GalleryRecord[]) {
  fake = await startComposedApp((bridge) =>
    bridge
      .handle('gallery_config', { enabled: true, staging: false, identityRequired: false })
      .handle('gallery_cleanup', 0)
      .handle('gallery_usage', null)
      .handle('account_status', { state: 'signed_in', accountName: 'Ada', notice: null })
      .handle('gallery_list', galleries)
      .handle('gallery_refresh', (args) => ({ record: galleries.find((g) => g.id === args.id), newResult: false }))
      .handle('gallery_get', (args) => galleries.find((g) => g.id === args.id)),
  );
  act(() => useWelcomeStore.getState().close());
  await waitFor(() => expect(fake!.callsOf('gallery_list').length).toBeGreaterThan(0));
}

describe('the galleries’ texts', () => {
  it('names what the top bar’s Galleries button opens, and it opens the panel', async () => {
    await startWithGalleries([]);
    const button = screen.getByTestId('studio-galleries');
    fireEvent.pointerOver(button);
    expect((await screen.findByTestId('app-tooltip')).textContent).toBe('Client galleries: sharing, status, and answers');
    fireEvent.click(button);
    await waitFor(() => expect(useGalleriesStore.getState().panelOpen).toBe(true));
    expect(await screen.findByTestId('galleries-empty')).toBeTruthy();
  }, 30_000);

  it('lists in a gallery’s status each frame left out, with its reason', async () => {
    const gallery = {
      id: 'g1',
      state: 'open',
      pin: '482913',
      url: 'https://g.test/g1',
      title: 'Meadow Wedding',
      createdAt: now - DAY,
      expiresAt: now + 5 * DAY,
      items: [],
      results: [],
      status: { editsLocked: false },
      skipped: [
        { name: 'DSC_0012', reason: 'smallPreview', longEdge: 640 },
        { name: 'DSC_0040', reason: 'noPreview' },
        { name: 'DSC_0051', reason: 'unreadable' },
      ],
    } as unknown as GalleryRecord;
    await startWithGalleries([gallery]);
    // View › Galleries, then the gallery's Share tab.
    await act(async () => void actionManager.run('view.studio.galleries', 'menu'));
    fireEvent.click(await screen.findByTestId('gallery-row-g1'));
    fireEvent.click(await screen.findByTestId('gallery-tab-share'));
    const status = await screen.findByTestId('gallery-status');
    expect(status.textContent).toContain('Left out3 frames (preview too small)');
    const list = within(status).getByTestId('gallery-skipped');
    expect(list.querySelector('p')?.textContent).toBe('3 frames left out');
    expect([...list.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      'DSC_0012 · the RAW’s preview is small (640 px)',
      'DSC_0040 · the RAW has no preview',
      'DSC_0051 · couldn’t be read',
    ]);
  }, 30_000);

  it('shows an example in the send dialog’s note to the client', async () => {
    await startWithGalleries([]);
    act(() =>
      useCullStudioStore.setState({
        session: {
          generation: 1,
          key: 'shoot-1',
          folderName: 'Wedding',
          frames: ['a', 'b'].map((n, index) => ({ index, name: `${n}.jpg`, hasRaw: false, hasJpeg: true })),
          rawFolder: null,
          remeasuring: false,
          measured: 0,
        },
        marks: { 'a.jpg': { level: 'keep' }, 'b.jpg': { level: 'keep' } },
      } as never),
    );
    await act(async () => void actionManager.run('view.studio.galleries', 'menu'));
    fireEvent.click(await screen.findByTestId('galleries-empty-new'));
    const note = (await screen.findByTestId('gallery-send-note')) as HTMLTextAreaElement;
    expect(note.placeholder).toBe('Example: You can select 60 photos. Add a note to any you’re unsure about.');
    expect(note.value).toBe('');
  }, 30_000);
});

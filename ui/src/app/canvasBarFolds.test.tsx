// The canvas bar in a studio too narrow for it, as main.tsx composes it: what does not fit goes
// into its More Tools menu, and each entry there does what its control in the bar does.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../engine/album';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../state/album/documentStore';
import { replyNotices, useReplyNotices } from '../state/replies/noticeStore';
import { resetWelcome, useWelcomeStore } from '../state/welcome/welcomeStore';
import { resetSoftProof, useSoftProof } from '../state/proof/proofStore';
import { startComposedApp } from '../test/app';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

// The page has no layout here: the bar reports 1,000 px of room and its parts 200 px more
// until all of them are folded.
const widths = {
  scroll: Object.getOwnPropertyDescriptor(Element.prototype, 'scrollWidth'),
  client: Object.getOwnPropertyDescriptor(Element.prototype, 'clientWidth'),
};
beforeAll(() => {
  Object.defineProperty(Element.prototype, 'clientWidth', {
    configurable: true,
    get(this: Element) {
      return this.classList.contains('album-bar') ? 1000 : 0;
    },
  });
  Object.defineProperty(Element.prototype, 'scrollWidth', {
    configurable: true,
    get(this: Element) {
      if (!this.classList.contains('album-bar')) return 0;
      return this.querySelector('[data-testid="album-undo"]') ? 1200 : 1000;
    },
  });
});
afterAll(() => {
  if (widths.scroll) Object.defineProperty(Element.prototype, 'scrollWidth', widths.scroll);
  if (widths.client) Object.defineProperty(Element.prototype, 'clientWidth', widths.client);
});

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    resetAlbumDocument();
    resetWelcome();
    resetSoftProof();
  });
  cleanup();
  fake?.uninstall();
  fake = null;
});

const openMore = async () => {
  fireEvent.pointerDown(await screen.findByTestId('album-bar-more'), { button: 0, ctrlKey: false, pointerType: 'mouse' });
  return screen.findByTestId('album-bar-more-menu');
};
const choose = async (testId: string) => {
  await openMore();
  fireEvent.click(await screen.findByTestId(testId));
};

describe('the canvas bar folded into its More Tools menu', () => {
  it('offers the soft proof, the replies, the zoom and undo there, each doing what the bar does', async () => {
    fake = await startComposedApp();
    await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(true));
    act(() => {
      useWelcomeStore.getState().close();
      setAlbum(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 6 }));
    });
    await screen.findByTestId('album-studio');
    const bar = document.querySelector('.album-bar') as HTMLElement;
    await waitFor(() => expect(bar.dataset.folded).toBe('4'));
    for (const id of ['album-zoom-in', 'album-undo', 'reply-paste-open', 'proof-status-pill'])
      expect(bar.querySelector(`[data-testid="${id}"]`)).toBeNull();

    const menu = await openMore();
    expect([...menu.querySelectorAll('[data-testid]')].map((n) => (n as HTMLElement).dataset.testid)).toEqual([
      'overflow-undo',
      'overflow-redo',
      'overflow-reply-paste',
      'overflow-reply-import',
      'overflow-zoom-out',
      'overflow-zoom-in',
      'overflow-fit',
      'overflow-proof-status',
      'overflow-soft-proof',
      'overflow-gamut',
      'overflow-proof-options',
    ]);
    fireEvent.keyDown(menu, { key: 'Escape' });

    const zoom = () => useAlbumDocument.getState().viewport.zoomPercent;
    const before = zoom();
    await choose('overflow-zoom-in');
    await waitFor(() => expect(zoom()).toBeGreaterThan(before));
    await choose('overflow-zoom-out');
    await waitFor(() => expect(zoom()).toBe(before));

    await choose('overflow-reply-paste');
    expect(useReplyNotices.getState().pasteOpen).toBe(true);
    act(() => replyNotices.openPaste(false));

    const enabled = useSoftProof.getState().enabled;
    await choose('overflow-soft-proof');
    expect(useSoftProof.getState().enabled).toBe(!enabled);
    // The options panel opens where the pill was, at the bar's end.
    await choose('overflow-proof-options');
    const panel = await screen.findByTestId('soft-proof-popover');
    expect(bar.contains(panel)).toBe(true);
  }, 30_000);
});

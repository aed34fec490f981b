// After the album is resized in place, every text of the spreads and the cover is measured by
// the text engine; one notice says when some text no longer fits its box. The album studio as
// main.tsx composes it, the dialog opened from the menu's Resize Album.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../bridge';
import { buildCoverGeometry, createAlbumLocally, defaultAlbumSettings, type Album, type CoverSpec } from '../engine/album';
import { clearShapingCache } from '../components/text/shaping';
import { resetAlbumDocument, setAlbum, showNotice, useAlbumDocument } from '../state/album/documentStore';
import { actionManager } from '../commands/actionManager';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { startComposedApp } from '../test/app';
import { testText, withFirstSpread } from '../test/album';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    showNotice(null);
    resetAlbumDocument();
  });
  clearShapingCache();
  cleanup();
  fake?.uninstall();
  fake = null;
});

const OVERFLOW =
  'The album has its new size. Some text no longer fits its box: enlarge the box marked “Text doesn’t fit the box” or make the type smaller.';

/** The text engine: "Long …" overflows its box, "Broken …" cannot be measured, the rest fit. */
function shape({ content }: { content: string }) {
  if (content.startsWith('Broken')) throw 'text_shaping_failed: no face';
  return {
    lines: [],
    totalHeightMm: 10,
    overflow: content.startsWith('Long'),
    shapingVersion: 1,
    fontFamilyId: 'inter',
    fontMissing: false,
  };
}

async function resizeWith(texts: string[], onCover: string[] = []) {
  fake = await startComposedApp((bridge) =>
    bridge
      .handle('create_snapshot', { id: 's', label: '', createdAtIso: '' })
      .handle('run_preflight', { issues: [], canExport: true })
      .handle('shape_text_cmd', (args) => shape(args as { content: string })),
  );
  const base = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 });
  const album: Album = withFirstSpread(
    base,
    texts.map((content, i) => testText(`t${i}`, { content, yMm: 20 + 40 * i })),
  );
  const cover: CoverSpec | null = onCover.length
    ? {
        type: 'hardcover_wrap',
        mode: 'wrap',
        panelMm: null,
        spineWidthMm: 10,
        wrapMm: 15,
        hingeMm: 8,
        spineMode: 'manual',
        bleedMm: 0,
        safeMm: 0,
        window: null,
        previewMaterialHex: null,
        background: null,
        templateOverlay: null,
        geometryMm: buildCoverGeometry('wrap', [300, 300], 10, 15, 0, null),
        elements: onCover.map((content, i) => testText(`c${i}`, { content })),
      }
    : null;
  act(() => setAlbum({ ...album, cover }));
  await screen.findByTestId('album-studio');
  // The photographer has left the home page for the album.
  act(() => useWelcomeStore.getState().close());
  await act(async () => void actionManager.run('album.resize', 'menu'));
  await screen.findByTestId('resize-album-dialog', undefined, { timeout: 10_000 });
  fireEvent.click(await screen.findByTestId('preset-size-200x300'));
  await waitFor(() => expect((screen.getByTestId('resize-confirm-button') as HTMLButtonElement).disabled).toBe(false));
  fireEvent.click(screen.getByTestId('resize-confirm-button'));
  await waitFor(() => expect(screen.queryByTestId('resize-album-dialog')).toBeNull());
  await waitFor(() => expect(useAlbumDocument.getState().album.settings.pageDimensions).toEqual({ widthMm: 200, heightMm: 300 }));
  await act(async () => new Promise((r) => setTimeout(r, 20)));
}

describe('the text check after a resize', () => {
  it.each<[string, string[], string[], boolean]>([
    ['a text on a spread that overflows', ['Fits', 'Long vows'], [], true],
    ['a text on the cover that overflows', ['Fits'], ['Long title'], true],
    ['texts that fit, a blank one and one that cannot be measured', ['Fits', ' ', 'Broken'], [], false],
  ])(
    '%s',
    async (_, texts, onCover, told) => {
      await resizeWith(texts, onCover);
      const notice = screen.queryByTestId('album-notice');
      if (told) expect(notice?.textContent).toContain(OVERFLOW);
      else expect(notice?.textContent ?? '').not.toContain('no longer fits');
      // Every text was measured in its new box.
      const measured = fake!.callsOf('shape_text_cmd').map((c) => (c.args as { content: string }).content);
      for (const content of [...texts, ...onCover].filter((c) => c.trim() !== '')) expect(measured).toContain(content);
    },
    30_000,
  );
});

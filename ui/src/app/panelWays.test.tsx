// The side panel's ways between its panels and to the album size, as main.tsx composes the app:
// the text inspector's "Spread" goes back to the spread panel, its folding sections say what they
// hold; the spread panel's "Resize album…" opens the resize dialog, which tells that the cover follows.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../bridge';
import { createAlbumLocally, DEFAULT_TEXT_SHADOW, defaultAlbumSettings } from '../engine/album';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../state/album/documentStore';
import { textSelection, useTextSelection } from '../state/album/selection';
import { clearShapingCache } from '../components/text/shaping';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { startComposedApp } from '../test/app';
import { testText, withFirstSpread } from '../test/album';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    textSelection.reset();
    resetAlbumDocument();
  });
  clearShapingCache();
  cleanup();
  fake?.uninstall();
  fake = null;
});

async function start(texts: ReturnType<typeof testText>[] = []) {
  fake = await startComposedApp((bridge) =>
    bridge.handle('list_available_fonts', []).handle('run_preflight', { issues: [], canExport: true }).handle('shape_text_cmd', {
      lines: [],
      totalHeightMm: 10,
      overflow: false,
      shapingVersion: 1,
      fontFamilyId: 'inter',
      fontMissing: false,
    }),
  );
  act(() => {
    useWelcomeStore.getState().close();
    setAlbum(withFirstSpread(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 }), texts));
  });
  await screen.findByTestId('album-studio');
}

describe('the text inspector', () => {
  it('goes back to the spread panel with “Spread” and sums up position and effects in badges', async () => {
    await start([testText('t1', { xMm: 350.4, yMm: 49.6 })]);
    act(() => textSelection.selectText('t1'));
    const inspector = await screen.findByTestId('text-inspector');
    expect(within(inspector).getByTestId('text-inspector-position-badge').textContent).toBe('X 350 · Y 50');
    expect(within(inspector).getByTestId('text-inspector-effects-badge').textContent).toBe('none');
    // A folded section keeps its badge and hides what it holds.
    const position = within(inspector).getByTestId('text-inspector-position');
    expect(position.querySelector('.inspector-readout')?.textContent).toContain('X 350.4 · Y 49.6');
    fireEvent.click(within(position).getByTestId('text-inspector-position-fold'));
    expect(position.querySelector('.inspector-readout')).toBeNull();
    expect(within(position).getByTestId('text-inspector-position-badge').textContent).toBe('X 350 · Y 50');

    const back = within(inspector).getByTestId('text-inspector-back');
    expect(back.textContent).toBe('Spread');
    fireEvent.click(back);
    expect(await screen.findByTestId('spread-panel')).toBeTruthy();
    expect(screen.queryByTestId('text-inspector')).toBeNull();
    expect(useTextSelection.getState().selectedTextIds.size).toBe(0);
    // The text stays on the spread.
    expect(useAlbumDocument.getState().album.spreads[0].elements.map((e) => e.id)).toEqual(['t1']);
  }, 30_000);

  it.each([
    ['a see-through text', { opacity: 0.5 }],
    ['a text with a shadow', { shadow: DEFAULT_TEXT_SHADOW }],
  ])(
    'shows no “none” badge on the effects of %s',
    async (_label, extra) => {
      await start([testText('t1', extra as never)]);
      act(() => textSelection.selectText('t1'));
      const inspector = await screen.findByTestId('text-inspector');
      expect(within(inspector).queryByTestId('text-inspector-effects-badge')).toBeNull();
    },
    30_000,
  );
});

describe('the spread panel’s Resize album…', () => {
  it('opens the resize dialog for the open album, which notes that the cover follows, and resizes', async () => {
    await start();
    const panel = await screen.findByTestId('spread-panel');
    fireEvent.click(within(panel).getByTestId('spread-resize-album'));
    const dialog = await screen.findByTestId('resize-album-dialog', undefined, { timeout: 10_000 });
    expect(within(dialog).getByTestId('resize-cover-note').textContent).toBe(
      'If the album has a cover, it follows the new size: its panels, spine and elements are fitted again.',
    );
    // In place, not as a family album: the open album's snapshot note, no destination field.
    expect(within(dialog).getByTestId('resize-snapshot-note')).toBeTruthy();
    expect(within(dialog).queryByTestId('resize-parent-path')).toBeNull();
    fireEvent.click(within(dialog).getByTestId('preset-size-200x300'));
    await waitFor(() => expect((screen.getByTestId('resize-confirm-button') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('resize-confirm-button'));
    await waitFor(() => expect(useAlbumDocument.getState().album.settings.pageDimensions).toEqual({ widthMm: 200, heightMm: 300 }));
  }, 30_000);
});

// The album studio in the page: it shows the open project's spread, a drag moves a frame as
// one undo step, undo restores it, edits mark the window dirty and a save writes the album.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { projectDialogs, projectStore } from '../../state/project/projectStore';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { actionManager } from '../../commands/actionManager';
import { appActions, resetAppWorld } from '../../state/world/appWorld';
import { createAlbumLocally, defaultAlbumSettings, type Album, type SpreadElement } from '../../engine/album';
import { saveDocument } from '../../state/dialogs/saveGuard';
import { AlbumStudio } from './AlbumStudio';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { photoSelection, textSelection } from '../../state/album/selection';
import { registerPhotoSource } from '../../state/album/photoSource';

let fake: FakeBridge;

function projectAlbum(): Album {
  const album = createAlbumLocally({ ...defaultAlbumSettings, name: 'Ana & Luis', pageCount: 6 });
  const frame = (id: string, xMm: number, zIndex: number): SpreadElement =>
    ({
      id,
      kind: 'image',
      xMm,
      yMm: 40,
      widthMm: 120,
      heightMm: 90,
      rotationDeg: 0,
      zIndex,
      locked: false,
      opacity: 1,
      photoId: null,
      crop: { x: 0, y: 0, width: 1, height: 1 },
      fitMode: 'fill',
      sourceWidthPx: 0,
      sourceHeightPx: 0,
    }) as SpreadElement;
  const spreads = album.spreads.slice();
  spreads[0] = { ...spreads[0], elements: [frame('top', 60, 2), frame('below', 200, 1)] };
  return { ...album, id: 'album_project', spreads };
}

beforeEach(() => {
  resetAppWorld();
  projectStore.reset();
  projectDialogs.reset();
  resetAlbumDocument();
  photoSelection.reset();
  textSelection.reset();
  fake = installFakeBridge();
  fake.handle('set_app_dirty', null);
  fake.handle('add_recent_project', null);
  fake.handle('list_recent_projects', []);
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

async function openProject(): Promise<void> {
  fake.handle('open_project', projectAlbum());
  await act(async () => {
    await appActions().openProject('/w/Job.albumproj');
  });
}

describe('the album studio', () => {
  it('shows the opened project, moves a dragged frame as one step and undoes it', async () => {
    render(<AlbumStudio />);
    await openProject();
    expect(useAlbumDocument.getState().album.id).toBe('album_project');
    expect(screen.getByTestId('album-spread-position').textContent).toBe('Spread 1 of 3');
    const painted = [...screen.getByTestId('album-stage').querySelectorAll('[data-element-id]')].map((n) =>
      n.getAttribute('data-element-id'),
    );
    expect(painted).toEqual(['below', 'top']);

    const scale = useAlbumDocument.getState().viewport.pxPerMm;
    const canvas = screen.getByTestId('album-canvas');
    const top = screen.getByTestId('album-stage').querySelector('[data-element-id="top"]')!;
    fireEvent.pointerDown(top, { button: 0, clientX: 100, clientY: 100, pointerId: 1 });
    for (let i = 1; i <= 10; i++) fireEvent.pointerMove(canvas, { clientX: 100 + i * 3 * scale, clientY: 100, altKey: true, pointerId: 1 });
    fireEvent.pointerUp(canvas, { pointerId: 1 });
    const moved = useAlbumDocument.getState();
    expect(moved.album.spreads[0].elements[0].xMm).toBeCloseTo(90, 3);
    expect(moved.undoStack).toHaveLength(1);
    expect(moved.isDirty).toBe(true);
    await waitFor(() => expect(fake.callsOf('set_app_dirty').map((c) => c.args.dirty)).toEqual([true]));
    expect(actionManager.canRun('edit.undo')).toBe(true);

    fireEvent.click(screen.getByTestId('album-undo'));
    expect(useAlbumDocument.getState().album.spreads[0].elements[0].xMm).toBe(60);
    fireEvent.click(screen.getByTestId('album-redo'));
    expect(useAlbumDocument.getState().album).toBe(moved.album);
  });

  it.each([
    [
      'wrong-typed settings and elements',
      {
        id: 7,
        schemaVersion: 'two',
        settings: { name: 5, pageDimensions: 'big', bleed: null },
        spreads: [{ id: 'spread_1', elements: [{ id: 'e', kind: 'image', xMm: 'left', crop: 'none' }, 'junk', null] }],
      },
    ],
    ['no spreads key and a cover of the wrong type', { id: 'album_x', settings: {}, cover: 'front', chapters: 'all', info: 3 }],
    [
      'spreads that are not records and elements without ids',
      {
        id: 'album_y',
        settings: defaultAlbumSettings,
        spreads: [null, 4, { elements: [{ kind: 'text', content: 12, style: 'bold' }, { kind: 'shape' }] }],
        labProfileId: 9,
      },
    ],
  ])('shows an opened album with %s instead of failing', async (_name, broken) => {
    fake.handle('open_project', broken);
    render(<AlbumStudio />);
    await act(async () => {
      await appActions().openProject('/w/Broken.albumproj');
    });
    const state = useAlbumDocument.getState();
    expect(screen.getByTestId('album-spread-position').textContent).toMatch(/^Spread 1 of \d+$/);
    if (state.album.spreads.length === 0) expect(screen.getByText('There is no spread to show.')).toBeTruthy();
    // Every painted element has finite numbers for its box.
    for (const element of state.album.spreads[0]?.elements ?? [])
      expect([element.xMm, element.yMm, element.widthMm, element.heightMm].every(Number.isFinite)).toBe(true);
  });

  it('saves the album the store holds and marks it clean', async () => {
    render(<AlbumStudio />);
    await openProject();
    fireEvent.click(screen.getByTestId('album-add-spread'));
    expect(useAlbumDocument.getState().album.spreads).toHaveLength(4);
    fake.handle('save_project', 7);
    fake.handle('clear_recovery_for_project', null);
    await act(async () => {
      await saveDocument();
    });
    const saved = fake.callsOf('save_project')[0].args as { path: string; album: Album };
    expect(saved.path).toBe('/w/Job.albumproj');
    expect(saved.album.spreads.map((s) => s.id)).toEqual(['spread_1', 'spread_2', 'spread_3', 'spread_4']);
    expect(useAlbumDocument.getState().isDirty).toBe(false);
  });

  it('refuses to drag on a locked spread and says why', async () => {
    render(<AlbumStudio />);
    await openProject();
    fireEvent.click(screen.getByTestId('album-lock-spread'));
    const locked = useAlbumDocument.getState().album;
    const top = screen.getByTestId('album-stage').querySelector('[data-element-id="top"]')!;
    fireEvent.pointerDown(top, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(screen.getByTestId('album-canvas'), { clientX: 300, clientY: 100 });
    fireEvent.pointerUp(screen.getByTestId('album-canvas'));
    expect(useAlbumDocument.getState().album).toBe(locked);
    expect(screen.getByTestId('album-notice').textContent).toContain('This spread is locked. Unlock it before editing.');
  });

  it('shows a registered photo so that its crop fills the frame', async () => {
    const off = registerPhotoSource((photoId, w) => `album-asset://localhost/preview/${photoId}?w=${w}`);
    try {
      render(<AlbumStudio />);
      fake.handle('open_project', () => {
        const album = projectAlbum();
        const first = album.spreads[0].elements[0];
        album.spreads[0].elements[0] = {
          ...first,
          photoId: 'p1',
          sourceWidthPx: 6000,
          sourceHeightPx: 4000,
          crop: { x: 0, y: 0, width: 1, height: 1 },
        };
        return album;
      });
      await act(async () => {
        await appActions().openProject('/w/Job.albumproj');
      });
      const img = screen.getByTestId('album-stage').querySelector('[data-element-id="top"] img') as HTMLImageElement;
      expect(img.getAttribute('src')).toMatch(/^album-asset:\/\/localhost\/preview\/p1\?w=\d+$/);
      // 120 x 90 mm frame on a 3:2 photo: the normaliser's cover crop shows 8/9 of the width, so the picture is 9/8 as wide.
      const scale = useAlbumDocument.getState().viewport.pxPerMm;
      expect(parseFloat(img.style.width)).toBeCloseTo((120 * scale) / 0.888889, 1);
      expect(parseFloat(img.style.left)).toBeLessThan(0);
      expect(screen.getByTestId('album-stage').querySelector('[data-element-id="below"] img')).toBeNull();
    } finally {
      off();
    }
  });
});

// The cover panel in the inspector: the chooser creates a cover, the inspector edits it as
// one undo step per change, and controls without a backend are visibly unavailable.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installFakeBridge } from '../../../bridge';
import { windowBoard } from './CoverOverlays';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CoverSpec } from '../../../engine/album';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../../../state/album/documentStore';
import { Canvas } from '../Canvas';
import { Inspector } from '../Inspector';
import { goToCover } from '../../../state/album/navigation';

const state = () => useAlbumDocument.getState();
const cover = () => state().album.cover as CoverSpec;

beforeEach(() => {
  resetAlbumDocument();
  const album = state().album;
  setAlbum({ ...album, settings: { ...album.settings, name: 'Anna & Ben' } });
  goToCover();
});
afterEach(cleanup);

describe('cover panel', () => {
  it('creates a wrap cover from the chooser and edits its spine as one step', () => {
    render(<Inspector />);
    expect(screen.getByTestId('cover-chooser')).toBeTruthy();
    fireEvent.click(screen.getByTestId('cover-create-wrap'));
    expect(cover().mode).toBe('wrap');
    expect(screen.getByTestId('cover-spine-readout').textContent).toBe('Spine 10 mm · manual');
    expect(screen.getByTestId('cover-spine-auto').getAttribute('aria-disabled')).toBe('true');
    const steps = state().undoStack.length;
    const field = screen.getByTestId('cover-spine-width') as HTMLInputElement;
    fireEvent.change(field, { target: { value: '14,5' } });
    fireEvent.blur(field);
    expect(cover().spineWidthMm).toBe(14.5);
    expect(state().undoStack).toHaveLength(steps + 1);
    expect(state().undoStack.at(-1)?.label).toBe('Change spine width');
    expect(screen.getByTestId('cover-spine-readout').textContent).toBe('Spine 14.5 mm · manual');
  });

  it('switches the mode and shows the measurements of the new mode', () => {
    render(<Inspector />);
    fireEvent.click(screen.getByTestId('cover-create-wrap'));
    fireEvent.click(screen.getByTestId('cover-mode-window'));
    expect(cover().mode).toBe('window');
    expect(screen.getByTestId('cover-window-width')).toBeTruthy();
    expect(screen.queryByTestId('cover-spine')).toBeNull();
    expect(screen.getByTestId('cover-suggest').getAttribute('aria-disabled')).toBeNull();
    fireEvent.click(screen.getByTestId('cover-suggest'));
    expect(state().notice?.key).toBe('cover.suggest.noPhoto');
  });

  it('puts the cover on the canvas once it exists', () => {
    render(
      <>
        <Canvas />
        <Inspector />
      </>,
    );
    expect(screen.queryByTestId('album-stage')).toBeNull();
    fireEvent.click(screen.getByTestId('cover-create-wrap'));
    const stage = screen.getByTestId('album-stage');
    expect(stage.getAttribute('data-spread-id')).toBe('cover');
    const ids = [...stage.querySelectorAll('[data-element-id]')].map((node) => node.getAttribute('data-element-id'));
    expect(ids).toEqual(expect.arrayContaining(['cover_title_front', 'cover_spine_title']));
  });

  it('draws the material board of a window cover with the window cut out, and the hint on an empty cover', () => {
    render(
      <>
        <Canvas />
        <Inspector />
      </>,
    );
    fireEvent.click(screen.getByTestId('cover-create-window'));
    const board = windowBoard(cover())!;
    // The window lies inside the board at its offset, and the board is the material colour.
    expect(board.hole.xMm - board.board.xMm).toBe(cover().window!.offsetMm[0]);
    expect(board.hole.widthMm).toBe(cover().window!.sizeMm[0]);
    expect(screen.getByTestId('cover-window-board').querySelector('path')?.getAttribute('fill')).toBe('#2B2118');
    expect(screen.queryByTestId('cover-drop-hint')).toBeNull();
    act(() => useAlbumDocument.setState({ album: { ...state().album, cover: { ...cover(), elements: [] } } }));
    expect(screen.getByTestId('cover-drop-hint')).toBeTruthy();
  });

  it('shows a chosen lab template over the cover at its opacity; a template that fails to load changes nothing', async () => {
    const fake = installFakeBridge().handle('plugin:dialog|open', '/labs/wrap.psd').handle('load_cover_template', {
      dataUrl: 'data:image/png;base64,AAAA',
      widthPx: 10,
      heightPx: 10,
      sourceWidthPx: 10,
      sourceHeightPx: 10,
    });
    try {
      render(
        <>
          <Canvas />
          <Inspector />
        </>,
      );
      fireEvent.click(screen.getByTestId('cover-create-wrap'));
      fireEvent.click(screen.getByTestId('cover-overlay-choose'));
      await waitFor(() => expect(cover().templateOverlay).toEqual({ assetPath: '/labs/wrap.psd', opacity: 0.5 }));
      expect(state().undoStack.at(-1)?.label).toBe('Cover template');
      const image = (await screen.findByTestId('cover-template-overlay')) as HTMLImageElement;
      expect([image.getAttribute('src'), image.style.opacity]).toEqual(['data:image/png;base64,AAAA', '0.5']);
      fireEvent.change(screen.getByLabelText('Template opacity'), { target: { value: '80' } });
      expect(cover().templateOverlay?.opacity).toBe(0.8);
      expect(state().undoStack.at(-1)?.label).toBe('Cover template opacity');
      fake.handle('plugin:dialog|open', '/labs/broken.tif').fail('load_cover_template', 'cover_template_decode: not a TIFF');
      const steps = state().undoStack.length;
      fireEvent.click(screen.getByTestId('cover-overlay-choose'));
      expect((await screen.findByTestId('cover-overlay-error')).textContent).toContain('could not be opened');
      expect(cover().templateOverlay?.assetPath).toBe('/labs/wrap.psd');
      expect(state().undoStack).toHaveLength(steps);
      fireEvent.click(screen.getByTestId('cover-overlay-remove'));
      expect(cover().templateOverlay).toBeNull();
      expect(screen.queryByTestId('cover-template-overlay')).toBeNull();
    } finally {
      fake.uninstall();
    }
  });
});

describe('the cover in the editor', () => {
  it('lists the cover’s own elements in the layers panel, not those of spread 1', () => {
    const album = state().album;
    const spreads = album.spreads.slice();
    const spreadText = {
      kind: 'text',
      id: 'spread_text',
      xMm: 10,
      yMm: 10,
      widthMm: 50,
      heightMm: 10,
      rotationDeg: 0,
      zIndex: 1,
      locked: false,
      opacity: 1,
      content: 'On spread 1',
      style: {},
    };
    spreads[0] = { ...spreads[0], elements: [spreadText as never] };
    setAlbum({ ...album, spreads });
    goToCover();
    render(<Inspector />);
    fireEvent.click(screen.getByTestId('cover-create-wrap'));
    expect(cover().elements.length).toBeGreaterThan(0);
    const rows = [...screen.getByTestId('layers-panel').querySelectorAll('[data-layer-id]')].map((row) =>
      row.getAttribute('data-layer-id'),
    );
    expect(rows.sort()).toEqual(
      cover()
        .elements.map((e) => e.id)
        .sort(),
    );
    expect(rows).not.toContain('spread_text');
  });

  it('shows an album without a cover as such on the canvas, with what to do', () => {
    render(<Canvas />);
    const empty = screen.getByTestId('album-canvas-empty');
    expect(empty.textContent).toContain('This album has no cover yet');
    expect(empty.textContent).toContain('side panel');
    expect(empty.textContent).not.toContain('There is no spread to show.');
  });
});

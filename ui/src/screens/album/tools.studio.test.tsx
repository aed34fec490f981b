// The editor tools in the studio: the inspector styles a selected frame (one step per switch),
// Auto, Auto straighten and the histogram answer from the native side, a text added from the menu
// opens the inline editor, typing is one step, and its lines come from the native layout.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { appActions, resetAppWorld } from '../../state/world/appWorld';
import { createAlbumLocally, defaultAlbumSettings, type Album, type SpreadElement } from '../../engine/album';
import { AlbumStudio } from './AlbumStudio';
import { resetAlbumDocument, undo, useAlbumDocument } from '../../state/album/documentStore';
import { photoSelection, textSelection } from '../../state/album/selection';
import { clearShapingCache } from '../../components/text/shaping';
import { addText } from '../../state/album/textOperations';
import { LIBRARY_PHOTOS_DRAG_TYPE } from '../../state/album/photoSource';

let fake: FakeBridge;
const state = () => useAlbumDocument.getState();

function projectAlbum(): Album {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 6 });
  const frame = {
    id: 'f1',
    kind: 'image',
    xMm: 40,
    yMm: 40,
    widthMm: 120,
    heightMm: 90,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    photoId: 'p1',
    crop: { x: 0, y: 0, width: 1, height: 1 },
    fitMode: 'fill',
    sourceWidthPx: 6000,
    sourceHeightPx: 4000,
  } as SpreadElement;
  const spreads = album.spreads.slice();
  spreads[0] = { ...spreads[0], elements: [frame] };
  return { ...album, id: 'album_tools', spreads };
}

beforeEach(async () => {
  resetAppWorld();
  resetAlbumDocument();
  photoSelection.reset();
  textSelection.reset();
  clearShapingCache();
  fake = installFakeBridge();
  fake.handle('set_app_dirty', null);
  fake.handle('add_recent_project', null);
  fake.handle('list_recent_projects', []);
  fake.handle('list_available_fonts', []);
  fake.handle('list_system_fonts', []);
  fake.handle('shape_text_cmd', (args: Record<string, unknown>) => ({
    lines: [{ text: String(args.content), xMm: 5, baselineYMm: 12, advanceWidthMm: 60, inkWidthMm: 59, rtl: false }],
    totalHeightMm: 20,
    overflow: false,
    shapingVersion: 1,
    fontFamilyId: String((args.style as { fontFamilyId: string }).fontFamilyId),
    fontMissing: false,
  }));
  fake.handle('open_project', projectAlbum());
  render(<AlbumStudio />);
  await act(async () => {
    await appActions().openProject('/w/Tools.albumproj');
  });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

describe('the editor tools', () => {
  it('styles the selected frame with a keyline and a drop shadow, one step each', () => {
    act(() => photoSelection.selectPlacement('f1'));
    expect(screen.getByTestId('photo-inspector')).toBeTruthy();
    fireEvent.click(screen.getByTestId('inspector-border'));
    fireEvent.click(screen.getByTestId('inspector-shadow'));
    const frame = state().album.spreads[0].elements[0];
    expect(frame.border).toEqual({ widthMm: 2, colorHex: '#FFFFFF' });
    expect(frame.shadow).toEqual({ colorHex: '#000000', opacity: 0.35, offsetXMm: 2, offsetYMm: 3, blurMm: 4, spreadMm: 0 });
    expect(state().undoStack.map((e) => e.label)).toEqual(['Photo border', 'Drop shadow']);
    const keyline = screen.getByTestId('album-stage').querySelector('[data-element-id="f1"] .album-element__keyline') as HTMLElement;
    expect(keyline.style.boxShadow).toContain('inset');
  });

  it('Auto writes the native proposal as one step, Auto straighten the found angle, and Match Colors waits for two photos', async () => {
    fake.handle('quick_adjust_auto', {
      adjust: { exposure: 25, contrast: 4, temperature: 0 },
      faces: 1,
      skinLimited: false,
      balanced: false,
      millis: 3,
      blank: false,
    });
    fake.handle('straighten_auto', { kind: 'found', degrees: -2.9, confidence: 0.8 });
    fake.handle('photo_histogram_sample', { width: 2, height: 1, rgb: btoa('\x00\x00\x00\xff\xff\xff') });
    act(() => photoSelection.selectPlacement('f1'));
    const auto = screen.getByTestId('inspector-adjust-auto');
    expect(auto.getAttribute('aria-disabled')).toBeNull();
    await act(async () => {
      fireEvent.click(auto);
    });
    await waitFor(() => expect(state().album.spreads[0].elements[0].adjust).toMatchObject({ exposure: 25, contrast: 4 }));
    expect(fake.callsOf('quick_adjust_auto')[0].args).toMatchObject({ photoId: 'p1' });
    await act(async () => {
      fireEvent.click(screen.getByTestId('inspector-straighten-auto'));
    });
    await waitFor(() => expect(state().album.spreads[0].elements[0].straightenDeg).toBe(-2.9));
    expect(
      state()
        .undoStack.map((e) => e.label)
        .slice(-2),
    ).toEqual(['Quick adjust', 'Straighten']);
    // Half the sample is black and half white: both ends show as clipped.
    await waitFor(() => expect(screen.getByTestId('histogram-shadows-clipped')).toBeTruthy());
    expect(screen.getByTestId('histogram-highlights-clipped')).toBeTruthy();
    act(() => photoSelection.clearSelection());
    const match = screen.getByTestId('inspector-match-colors');
    expect(match.getAttribute('aria-disabled')).toBe('true');
    expect(match.getAttribute('data-tip')).toBe('Matching colors needs at least two photos on the spread.');
  });

  it('adds a text, types into the inline editor as one step, draws the native lines and undoes', async () => {
    let id = '';
    act(() => {
      const result = addText();
      id = result.ok ? (result.value as string) : '';
    });
    const editor = screen.getByTestId('album-inline-editor') as HTMLTextAreaElement;
    fireEvent.change(editor, { target: { value: 'A' } });
    fireEvent.change(editor, { target: { value: 'Ada' } });
    fireEvent.keyDown(editor, { key: 'Escape' });
    const text = state().album.spreads[0].elements.find((e) => e.id === id)!;
    expect(text.content).toBe('Ada');
    expect(state().undoStack.map((e) => e.label)).toEqual(['Add text', 'Edit text']);
    await waitFor(() => expect(screen.getByTestId('album-stage').querySelector(`[data-element-id="${id}"] text`)?.textContent).toBe('Ada'));
    const line = screen.getByTestId('album-stage').querySelector(`[data-element-id="${id}"] text`)!;
    expect(Number(line.getAttribute('textLength'))).toBeCloseTo(60 * state().viewport.pxPerMm, 3);
    const calls = fake.callsOf('shape_text_cmd');
    expect(calls[calls.length - 1].args).toMatchObject({ content: 'Ada', language: 'en' });
    act(() => void undo());
    expect(state().album.spreads[0].elements.find((e) => e.id === id)?.content).toBe('Your text here');
  });

  it('lays out three dropped library photos on the spread as one step', () => {
    const records = ['a', 'b', 'c'].map((id) => ({ id: `${id}`.repeat(64), widthPx: 6000, heightPx: 4000 }));
    const data = { types: [LIBRARY_PHOTOS_DRAG_TYPE], getData: () => JSON.stringify([...records, 42, { id: 'x' }]), dropEffect: '' };
    const canvas = screen.getByTestId('album-canvas');
    fireEvent.dragOver(canvas, { dataTransfer: data });
    fireEvent.drop(canvas, { dataTransfer: data, clientX: 5, clientY: 5 });
    const photos = state()
      .album.spreads[0].elements.filter((e) => e.kind === 'image')
      .map((e) => e.photoId);
    expect(photos.sort()).toEqual(['p1', ...records.map((r) => r.id)].sort());
    expect(state().undoStack.map((e) => e.label)).toEqual(['Add photo to spread']);
  });

  it('takes typed text into the album once typing pauses, as the same one step, and at once on closing', async () => {
    let id = '';
    act(() => {
      const result = addText();
      id = result.ok ? (result.value as string) : '';
    });
    const content = () => state().album.spreads[0].elements.find((e) => e.id === id)?.content;
    const editor = screen.getByTestId('album-inline-editor') as HTMLTextAreaElement;
    const album = state().album;
    fireEvent.change(editor, { target: { value: 'B' } });
    fireEvent.change(editor, { target: { value: 'Be' } });
    // A keystroke changes only the field: the album (and what draws it) waits.
    expect(editor.value).toBe('Be');
    expect(state().album).toBe(album);
    await waitFor(() => expect(content()).toBe('Be'));
    fireEvent.change(editor, { target: { value: 'Ben' } });
    fireEvent.keyDown(editor, { key: 'Escape' });
    expect(content()).toBe('Ben');
    expect(state().undoStack.map((e) => e.label)).toEqual(['Add text', 'Edit text']);
  });

  it('shows the floating toolbar for one selected text, whose bold button switches the weight', () => {
    let id = '';
    act(() => {
      const result = addText({ open: false });
      id = result.ok ? (result.value as string) : '';
    });
    const toolbar = screen.getByTestId('text-toolbar');
    fireEvent.click(toolbar.querySelector('[aria-label="Bold"]')!);
    expect(state().album.spreads[0].elements.find((e) => e.id === id)?.style).toMatchObject({ weight: 700 });
    act(() => photoSelection.togglePlacement('f1'));
    expect(screen.queryByTestId('text-toolbar')).toBeNull();
  });

  it('lists the layers top-most first, hides one with its eye and restacks a dragged row', () => {
    act(() => void addText({ open: false }));
    const panel = screen.getByTestId('layers-panel');
    const rows = () => [...panel.querySelectorAll('[data-layer-id]')].map((n) => n.getAttribute('data-layer-id'));
    const [textId, frameId] = rows();
    expect(frameId).toBe('f1');
    fireEvent.click(panel.querySelector('[data-layer-id="f1"] [aria-label="Hide Layer"]')!);
    expect(state().album.spreads[0].elements.find((e) => e.id === 'f1')?.visible).toBe(false);
    const transfer = { types: ['application/x-corvane-layer'], getData: () => 'f1', setData: () => undefined };
    fireEvent.drop(panel.querySelector(`[data-layer-id="${textId}"]`)!, { dataTransfer: transfer });
    expect(rows()).toEqual(['f1', textId]);
    expect(
      state()
        .undoStack.map((e) => e.label)
        .slice(-2),
    ).toEqual(['Toggle visibility', 'Reorder layer']);
  });

  it('shows a shaping failure as the error placeholder', async () => {
    fake.fail('shape_text_cmd', 'invalid_box: box width must be positive');
    act(() => void addText({ open: false }));
    await waitFor(() => expect(screen.getByTestId('album-stage').querySelector('[data-shaping-error="invalid_box"]')).toBeTruthy());
  });
});

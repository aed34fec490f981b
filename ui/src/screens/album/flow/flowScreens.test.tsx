// The wizard, the storyboard and the re-flow dialog as the photographer sees them: what is
// disabled and why, a rename from a chapter heading as one undo step, and a re-flow dialog that
// states what it rebuilds and closes on cancel.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type Album } from '../../../engine/album';
import { openDialog, openReflow, reset, useAutoFlow } from '../../../state/album/autoFlowStore';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../../../state/album/documentStore';
import { closeAutoFlowDialog, openAutoFlowDialog } from './autoFlowDialog';
import { FlowLayer } from './FlowMount';
import { closeStoryboard, openStoryboard } from './storyboardStore';

function chaptered(): Album {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 12 });
  return {
    ...album,
    chapters: [
      { id: 'ch1', title: 'Getting Ready', firstSpreadId: album.spreads[0].id },
      { id: 'ch2', title: 'Ceremony', firstSpreadId: album.spreads[3].id },
    ],
  };
}

beforeEach(() => {
  resetAlbumDocument();
  reset();
  setAlbum(chaptered());
});
afterEach(() => {
  act(() => {
    closeStoryboard();
    closeAutoFlowDialog();
  });
  cleanup();
});

describe('the auto-flow wizard', () => {
  it('with an empty library asks for a folder and keeps "Build Album" disabled with its reason', () => {
    act(() => openAutoFlowDialog(useAlbumDocument.getState().album, false, null));
    render(<FlowLayer />);
    expect(screen.getByTestId('autoflow-no-photos').textContent).toBe('Add a photo folder to the library first.');
    expect((screen.getByTestId('autoflow-build') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('autoflow-wait').textContent).toBe('The album can be built when the preview is ready.');
    expect(useAutoFlow.getState().isDialogOpen, 'the store knows the dialog is open').toBe(true);
  });

  it('opens when another flow opens the store dialog, and closes with it', () => {
    render(<FlowLayer />);
    expect(screen.queryByTestId('autoflow-dialog')).toBeNull();
    act(() => openDialog());
    expect(screen.getByTestId('autoflow-dialog')).toBeTruthy();
    fireEvent.click(screen.getByTestId('autoflow-cancel'));
    expect(screen.queryByTestId('autoflow-dialog')).toBeNull();
    expect(useAutoFlow.getState().isDialogOpen).toBe(false);
  });
});

describe('the storyboard', () => {
  it('renames a chapter from its heading as one undo step', () => {
    act(() => openStoryboard());
    render(<FlowLayer />);
    const heading = screen.getAllByLabelText('Chapter name')[1] as HTMLInputElement;
    expect(heading.value).toBe('Ceremony');
    fireEvent.change(heading, { target: { value: ' Vows ' } });
    fireEvent.blur(heading);
    expect(useAlbumDocument.getState().album.chapters?.[1].title).toBe('Vows');
    expect(useAlbumDocument.getState().lastHistoryLabel).toBe('Rename chapter');
    act(() => void undo());
    expect(useAlbumDocument.getState().album.chapters?.[1].title).toBe('Ceremony');
  });

  it('disables "Add Chapter" with the reason on a spread that starts a chapter, and enables it elsewhere', () => {
    act(() => openStoryboard());
    render(<FlowLayer />);
    const add = screen.getByTestId('storyboard-add-chapter') as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    expect(add.title).toBe('This spread already starts a chapter. Choose another spread.');
    act(() => useAlbumDocument.setState({ activeSpreadIndex: 1 }));
    expect(add.disabled).toBe(false);
    fireEvent.click(add);
    expect(useAlbumDocument.getState().album.chapters?.map((c) => c.title)).toEqual(['Getting Ready', 'New Chapter', 'Ceremony']);
  });
});

describe('the storyboard during the empty-spreads review', () => {
  it('highlights the cards left empty while the review is open, and none once it closes', () => {
    act(() => openStoryboard());
    render(<FlowLayer />);
    const marked = () =>
      screen
        .getAllByTestId('storyboard-card')
        .filter((c) => c.dataset.emptyReview === 'true')
        .map((c) => Number(c.dataset.index));
    expect(marked()).toEqual([]);
    act(() => useAutoFlow.setState({ emptySpreadNotice: { indices: [1, 2], count: 2 }, reviewEmptySpreads: true }));
    expect(marked()).toEqual([1, 2]);
    act(() => useAutoFlow.setState({ reviewEmptySpreads: false }));
    expect(marked()).toEqual([]);
  });
});

describe('the re-flow dialog', () => {
  it('states what it rebuilds and what stays, and cancel closes it', () => {
    setAlbum(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 }));
    act(() => openReflow(7));
    render(<FlowLayer />);
    expect(screen.getByTestId('reflow-dialog').textContent).toContain('Spread 8 and the 2 spreads after it are laid out again.');
    expect(screen.getByTestId('reflow-untouched-note').textContent).toBe('Spreads 1–7 stay exactly as they are.');
    fireEvent.click(screen.getByTestId('reflow-cancel'));
    expect(useAutoFlow.getState().reflowTargetIndex).toBeNull();
    expect(screen.queryByTestId('reflow-dialog')).toBeNull();
  });
});

// The spread strip's chapter groups and the book preview in the page: the keys turn the
// leaves, End jumps at once, and with reduced motion a single turn is instant too.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type Album } from '../../../engine/album';
import { useBookPreviewStore } from '../../../state/studio/studioStore';
import { resetAlbumDocument, setAlbum } from '../../../state/album/documentStore';
import { BookPreview } from './BookPreview';
import { SpreadStrip } from './SpreadStrip';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { spreadGroups } from '../flow/storyboardStore';

function album(chapters: { id: string; title: string; at: number }[] = []): Album {
  const a = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 });
  return { ...a, chapters: chapters.map((c) => ({ id: c.id, title: c.title, firstSpreadId: a.spreads[c.at].id })) };
}

const reducedMotion = (on: boolean) =>
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: on && query.includes('reduce'),
    media: query,
    addEventListener() {},
    removeEventListener() {},
    addListener() {},
    removeListener() {},
  }));

beforeEach(() => {
  resetAlbumDocument();
  useBookPreviewStore.setState({ open: true });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('strip groups', () => {
  it('leads with the spreads before the first chapter, then one group per chapter in spread order', () => {
    const a = album([
      { id: 'c2', title: 'Party', at: 3 },
      { id: 'c1', title: 'Ceremony', at: 1 },
    ]);
    const n = a.spreads.length;
    expect(spreadGroups(a)).toEqual([
      { chapterId: null, title: '', start: 0, end: 1 },
      { chapterId: 'c1', title: 'Ceremony', start: 1, end: 3 },
      { chapterId: 'c2', title: 'Party', start: 3, end: n },
    ]);
    expect(spreadGroups(album([{ id: 'c', title: 'All', at: 0 }]))).toEqual([{ chapterId: 'c', title: 'All', start: 0, end: n }]);
    expect(spreadGroups(album())).toEqual([{ chapterId: null, title: '', start: 0, end: n }]);
  });
});

describe('the spread strip', () => {
  it('makes a clicked spread active and opens the storyboard card menu on a right click', () => {
    setAlbum(album([{ id: 'c1', title: 'Ceremony', at: 1 }]));
    render(<SpreadStrip />);
    const thumbs = screen.getAllByTestId('strip-thumb');
    expect(thumbs).toHaveLength(album().spreads.length);
    expect(screen.getByText('Ceremony')).toBeTruthy();
    fireEvent.click(thumbs[2]);
    expect(useAlbumDocument.getState().activeSpreadIndex).toBe(2);
    expect(thumbs[2].getAttribute('aria-selected')).toBe('true');
    fireEvent.contextMenu(thumbs[1], { clientX: 40, clientY: 40 });
    expect(screen.getByTestId('storyboard-card-menu')).toBeTruthy();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByTestId('storyboard-card-menu')).toBeNull();
  });

  it('adds a spread from the "+" tile after the last spread, and at the limit says so instead', () => {
    setAlbum(album());
    const n = album().spreads.length;
    render(<SpreadStrip />);
    const tile = screen.getByTestId('strip-add-spread');
    expect(tile.previousElementSibling?.querySelectorAll('[data-testid="strip-thumb"]').length).toBe(n);
    fireEvent.click(tile);
    expect(useAlbumDocument.getState().album.spreads).toHaveLength(n + 1);
    expect(useAlbumDocument.getState().undoStack.at(-1)?.label).toBe('Add spread');
    expect(useAlbumDocument.getState().activeSpreadIndex).toBe(n);
    const full = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 80 });
    act(() => void setAlbum(full));
    const atLimit = screen.getByTestId('strip-add-spread');
    expect(atLimit.getAttribute('aria-label')).toBe('This album is at the 40-spread limit.');
    fireEvent.click(atLimit);
    expect(useAlbumDocument.getState().album.spreads).toHaveLength(40);
    expect(useAlbumDocument.getState().notice).toMatchObject({ kind: 'limit', key: 'spread.notice.max' });
  });
});

describe('the book preview', () => {
  const counter = () => screen.getByTestId('book-counter').textContent;
  const key = (k: string) => fireEvent.keyDown(screen.getByTestId('book-preview'), { key: k });

  it('turns one leaf with an animation, jumps with End and stays at the back cover', () => {
    reducedMotion(false);
    setAlbum(album());
    const n = album().spreads.length;
    render(<BookPreview />);
    expect(counter()).toBe('Cover');
    expect(screen.getByTestId('book-spine').textContent).toBe(`Spine ${(n * 0.3 + 5).toFixed(1)} mm`);
    key('ArrowRight');
    expect(counter()).toBe('Cover');
    key('End');
    expect(counter()).toBe('Back cover');
    key('ArrowRight');
    expect(counter()).toBe('Back cover');
    key('Home');
    expect(counter()).toBe('Cover');
  });

  it('turns at once when the system asks for reduced motion, and Escape closes', async () => {
    reducedMotion(true);
    setAlbum(album());
    render(<BookPreview />);
    key('ArrowRight');
    expect(counter()).toBe(`Spread 1 / ${album().spreads.length}`);
    key('ArrowLeft');
    expect(counter()).toBe('Cover');
    await act(async () => {
      key('Escape');
    });
    expect(useBookPreviewStore.getState().open).toBe(false);
  });
});

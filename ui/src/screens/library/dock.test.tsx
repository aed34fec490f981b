// The library's place in the album workspace: its size limits and defaults, the divider's keys
// and drag, the position switch of the toolbar menu, and the drawer of a narrow window.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { preferencesStore, SAVE_DELAY_MS, usePreferences } from '../../state/settings/preferencesStore';
import { LibraryWorkspace } from './LibraryDock';
import { dividerDragSize, dividerKeySize, libraryHeightPercent, libraryWidth } from '../../state/library/dockSize';
import { resetPhotoLibrary } from '../../state/library/libraryStore';

describe('library size', () => {
  it.each([
    [null, 1440, 268],
    [null, 1920, 400],
    [100, 1440, 240],
    [999, 1920, 480],
    [300.4, 1440, 300],
    [Number.NaN, 1440, 268],
  ])('stored width %s in a %i-pixel window gives %i', (stored, window, width) => {
    expect(libraryWidth(stored, window)).toBe(width);
  });

  it('holds the bottom height to 20–50 % with 32 by default', () => {
    expect([undefined, 10, 45, 70].map(libraryHeightPercent)).toEqual([32, 20, 45, 50]);
  });

  it.each([
    ['left', 'ArrowRight', 268, 276],
    ['left', 'ArrowLeft', 268, 260],
    ['left', 'ArrowLeft', 244, 240],
    ['left', 'ArrowRight', 476, 480],
    ['left', 'Home', 300, 240],
    ['left', 'End', 300, 480],
    ['left', 'ArrowUp', 300, null],
    ['bottom', 'ArrowUp', 32, 34],
    ['bottom', 'ArrowDown', 21, 20],
    ['bottom', 'ArrowUp', 49, 50],
    ['bottom', 'Home', 40, 20],
    ['bottom', 'End', 40, 50],
    ['bottom', 'ArrowLeft', 40, null],
  ] as const)('on the %s, %s from %i gives %s', (placement, key, size, next) => {
    expect(dividerKeySize(placement, key, size)).toBe(next);
  });

  it('follows the pointer within the limits', () => {
    const box = { left: 100, top: 50, width: 1200, height: 800 };
    expect(dividerDragSize('left', { x: 420, y: 0 }, box)).toBe(320);
    expect(dividerDragSize('left', { x: 150, y: 0 }, box)).toBe(240);
    expect(dividerDragSize('left', { x: 1000, y: 0 }, box)).toBe(480);
    // 300 px of the 800 below the pointer is 37.5 %, rounded to whole percent.
    expect(dividerDragSize('bottom', { x: 0, y: 550 }, box)).toBe(38);
    expect(dividerDragSize('bottom', { x: 0, y: 60 }, box)).toBe(50);
    expect(dividerDragSize('bottom', { x: 0, y: 840 }, box)).toBe(20);
  });
});

describe('library workspace', () => {
  let fake: FakeBridge;
  const layout = () => usePreferences.getState().preferences.layout;
  const savedLayouts = () => fake.callsOf('set_preferences').map((c) => (c.args.preferences as { layout: Record<string, unknown> }).layout);

  beforeEach(() => {
    vi.useFakeTimers();
    preferencesStore.resetForTests();
    resetPhotoLibrary();
    fake = installFakeBridge();
    fake.handle('set_preferences', ({ preferences }: Record<string, unknown>) => preferences);
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1440 });
  });
  afterEach(() => {
    fake.uninstall();
    vi.useRealTimers();
  });

  it('steps the width with the keys and saves it once when the key press ends', async () => {
    render(<LibraryWorkspace studio={<div data-testid="studio" />} />);
    const divider = screen.getByTestId('library-divider');
    expect(screen.getByTestId('library-dock').style.width).toBe('268px');
    fireEvent.keyDown(divider, { key: 'ArrowRight' });
    fireEvent.keyDown(divider, { key: 'ArrowRight' });
    expect(screen.getByTestId('library-dock').style.width).toBe('284px');
    expect(layout().libraryWidthPx).toBeNull();
    fireEvent.keyUp(divider, { key: 'ArrowRight' });
    expect(layout().libraryWidthPx).toBe(284);
    await act(() => vi.advanceTimersByTimeAsync(SAVE_DELAY_MS));
    expect(savedLayouts().map((l) => l.libraryWidthPx)).toEqual([284]);
  });

  it('builds each step of a held key on the one before, even before the screen catches up', () => {
    render(<LibraryWorkspace studio={<div />} />);
    const divider = screen.getByTestId('library-divider');
    // Events sent straight to the element, as a key held down sends them, without a render between.
    for (let i = 0; i < 4; i++) {
      divider.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
      divider.dispatchEvent(new KeyboardEvent('keyup', { key: 'ArrowRight', bubbles: true, cancelable: true }));
    }
    expect(layout().libraryWidthPx).toBe(300);
  });

  it('drags the width and saves only on release; a press without a move changes nothing', async () => {
    render(<LibraryWorkspace studio={<div />} />);
    const divider = screen.getByTestId('library-divider');
    fireEvent.pointerDown(divider, { button: 0, pointerId: 1, clientX: 268 });
    fireEvent.pointerUp(divider, { pointerId: 1, clientX: 270 });
    fireEvent.pointerDown(divider, { button: 0, pointerId: 2, clientX: 268 });
    fireEvent.pointerMove(divider, { pointerId: 2, clientX: 350 });
    fireEvent.pointerMove(divider, { pointerId: 2, clientX: 360 });
    expect(screen.getByTestId('library-dock').style.width).toBe('360px');
    expect(layout().libraryWidthPx).toBeNull();
    fireEvent.pointerUp(divider, { pointerId: 2, clientX: 360 });
    await act(() => vi.advanceTimersByTimeAsync(SAVE_DELAY_MS));
    expect(savedLayouts().map((l) => l.libraryWidthPx)).toEqual([360]);
  });

  it('moves the library to the bottom from the toolbar menu and back', () => {
    render(<LibraryWorkspace studio={<div data-testid="studio" />} />);
    fireEvent.click(screen.getByTestId('library-more-trigger'));
    fireEvent.click(screen.getByTestId('library-place-bottom'));
    expect(layout().browserAtBottom).toBe(true);
    const workspace = screen.getByTestId('album-workspace');
    expect(screen.getByTestId('library-dock').dataset.placement).toBe('bottom');
    expect(screen.getByTestId('library-dock').style.height).toBe('32%');
    // The studio comes first and the library below it.
    expect([...workspace.children].map((c) => c.getAttribute('data-testid'))).toEqual(['studio', 'library-dock']);
    fireEvent.keyDown(screen.getByTestId('library-divider'), { key: 'End' });
    fireEvent.keyUp(screen.getByTestId('library-divider'), { key: 'End' });
    expect(layout().browserHeightPercent).toBe(50);
    fireEvent.click(screen.getByTestId('library-more-trigger'));
    expect(screen.getByTestId('library-place-bottom').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByTestId('library-place-left'));
    expect(layout().browserAtBottom).toBe(false);
    expect([...workspace.children].map((c) => c.getAttribute('data-testid'))).toEqual(['library-dock', 'studio']);
  });

  it('shows the left library as a drawer in a window narrower than 1200 pixels', () => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1100 });
    render(<LibraryWorkspace studio={<div />} />);
    expect(screen.getByTestId('library-dock').dataset.drawer).toBe('true');
  });

  it('offers Analyze Photos once the library has photos, and Rescan waits for a folder', () => {
    render(<LibraryWorkspace studio={<div />} />);
    fireEvent.click(screen.getByTestId('library-more-trigger'));
    // An empty library has nothing to analyse.
    expect((screen.getByTestId('analyze-photos-button') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTestId('library-more-rescan') as HTMLButtonElement).disabled).toBe(true);
  });
});

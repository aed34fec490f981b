import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeAll, describe, expect, it } from 'vitest';
import { App } from './App';
import { loadDeferredScreens } from './deferred';

// The frame's later parts are loaded up front, as the page has them long before anyone acts.
beforeAll(() => loadDeferredScreens());

describe('App', () => {
  it('renders the frame and opens the searchable shortcut sheet with Ctrl+/', () => {
    render(<App />);
    expect(screen.getByTestId('project-toolbar').getAttribute('data-pillar')).toBe('album');
    act(() => void fireEvent.keyDown(window, { key: '/', code: 'Slash', ctrlKey: true }));
    const search = screen.getByTestId('shortcuts-search');
    expect(document.activeElement).toBe(search);
    expect(screen.getByTestId('shortcut-row-file.saveAs').getAttribute('data-keys')).toBe('Shift+Ctrl+S');
    expect(screen.getByTestId('shortcuts-linux-view.library')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'zoom' } });
    expect(screen.queryAllByTestId(/^shortcut-row-/).map((row) => row.getAttribute('data-testid'))).toEqual([
      'shortcut-row-view.zoomIn',
      'shortcut-row-view.zoomOut',
    ]);
    expect(screen.queryByTestId('shortcut-category-cull')).toBeNull();
    fireEvent.change(search, { target: { value: 'nothing like this' } });
    expect(screen.getByTestId('shortcuts-empty')).toBeTruthy();
    fireEvent.click(screen.getByTestId('shortcuts-done'));
    expect(screen.queryByTestId('shortcuts-dialog')).toBeNull();
  });

  it('hides the right-hand panel with Alt+Ctrl+I and shows it again', async () => {
    render(<App />);
    await screen.findByTestId('album-inspector');
    const chord = () => act(() => void fireEvent.keyDown(window, { key: 'i', code: 'KeyI', ctrlKey: true, altKey: true }));
    chord();
    expect(screen.queryByTestId('album-inspector')).toBeNull();
    expect(screen.getByTestId('album-studio')).toBeTruthy();
    chord();
    expect(screen.getByTestId('album-inspector')).toBeTruthy();
  });
});

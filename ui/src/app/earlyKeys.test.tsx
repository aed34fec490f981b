// The actions (what a chord or an action's button does) come as a part of their own after the
// first frame; a key pressed before then is not lost, and no action's button acts before it.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { actionsPart } from '../commands/actionsPart';
import { useShortcutSheet } from '../commands/shortcutSheetStore';
import { App } from './App';

describe('keys and action buttons before the actions have loaded', () => {
  it('runs the chords pressed meanwhile once the actions arrive, each one', async () => {
    render(<App />);
    expect(actionsPart.loaded()).toBeUndefined();
    const exportButton = screen.getByTestId('topbar-export');
    expect(exportButton.getAttribute('aria-disabled')).toBe('true');
    expect(exportButton.hasAttribute('data-unavailable')).toBe(true);

    // Ctrl+/ toggles the shortcut sheet: pressed three times, it ends open only if every press ran.
    for (let i = 0; i < 3; i += 1) fireEvent.keyDown(window, { key: '/', code: 'Slash', ctrlKey: true });
    expect(useShortcutSheet.getState().open).toBe(false);

    await act(() => actionsPart.load());
    await act(async () => {});
    expect(useShortcutSheet.getState().open).toBe(true);

    // From here a chord acts at once.
    fireEvent.keyDown(window, { key: '/', code: 'Slash', ctrlKey: true });
    expect(useShortcutSheet.getState().open).toBe(false);
  }, 20_000);
});

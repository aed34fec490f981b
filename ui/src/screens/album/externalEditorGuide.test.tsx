// The external editor's guide card: its own time, held while the pointer rests on it, the
// ways to close it, and "Don't show again" turning it off in the settings.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { liveSyncStatus, useLiveSyncStatus } from '../../state/library/liveSyncStatus';
import { usePreferences } from '../../state/settings/preferencesStore';
import { ExternalEditorGuide, GUIDE_CLOSE_MS, GUIDE_FADE_MS } from './ExternalEditorGuide';

const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
const hud = () => useLiveSyncStatus.getState().hud;
const showsNotice = () => usePreferences.getState().preferences.integrations.showExternalEditorNotice;

beforeEach(() => {
  vi.useFakeTimers();
  liveSyncStatus.reset();
  usePreferences.setState((s) => ({
    preferences: { ...s.preferences, integrations: { ...s.preferences.integrations, showExternalEditorNotice: true } },
  }));
});
afterEach(() => vi.useRealTimers());

describe('the external editor guide card', () => {
  it('names the editor, or the external editor in general', () => {
    render(<ExternalEditorGuide />);
    act(() => liveSyncStatus.showHud('GIMP'));
    expect(screen.getByTestId('external-editor-hud').textContent).toContain('Opened in GIMP');
    expect(screen.getByTestId('external-editor-hud-note')).toBeTruthy();
    act(() => liveSyncStatus.showHud(''));
    expect(screen.getByTestId('external-editor-hud').textContent).toContain('Opened in the external editor');
  });

  it('closes by itself, but not while the pointer rests on it; leaving starts the time again', () => {
    render(<ExternalEditorGuide />);
    act(() => liveSyncStatus.showHud('GIMP'));
    wait(GUIDE_CLOSE_MS - 500);
    fireEvent.pointerEnter(screen.getByTestId('external-editor-hud'));
    wait(GUIDE_CLOSE_MS * 3);
    expect(hud()).not.toBeNull();
    fireEvent.pointerLeave(screen.getByTestId('external-editor-hud'));
    wait(GUIDE_CLOSE_MS - 100);
    expect(screen.getByTestId('external-editor-hud').dataset.closing).toBe('false');
    wait(100);
    expect(screen.getByTestId('external-editor-hud').dataset.closing).toBe('true');
    expect(hud()).not.toBeNull();
    wait(GUIDE_FADE_MS);
    expect(hud()).toBeNull();
    expect(screen.queryByTestId('external-editor-hud')).toBeNull();
    expect(showsNotice()).toBe(true);
  });

  it.each([
    ['its button', () => fireEvent.click(screen.getByTestId('external-editor-hud-dismiss'))],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['a press outside it', () => fireEvent.pointerDown(document.body)],
  ])('closes with %s, and a ticked box turns the card off', (_name, closeIt) => {
    render(<ExternalEditorGuide />);
    act(() => liveSyncStatus.showHud('GIMP'));
    fireEvent.pointerDown(screen.getByTestId('external-editor-hud-suppress'));
    fireEvent.click(screen.getByTestId('external-editor-hud-suppress'));
    expect(hud()).not.toBeNull();
    act(closeIt);
    wait(GUIDE_FADE_MS);
    expect(hud()).toBeNull();
    expect(showsNotice()).toBe(false);
  });

  it('starts a new card unticked and visible', () => {
    render(<ExternalEditorGuide />);
    act(() => liveSyncStatus.showHud('GIMP'));
    fireEvent.click(screen.getByTestId('external-editor-hud-suppress'));
    fireEvent.click(screen.getByTestId('external-editor-hud-dismiss'));
    act(() => liveSyncStatus.showHud('Krita'));
    const card = screen.getByTestId('external-editor-hud');
    expect(card.dataset.closing).toBe('false');
    expect((screen.getByTestId('external-editor-hud-suppress') as HTMLInputElement).checked).toBe(false);
    wait(GUIDE_FADE_MS * 2);
    expect(hud()?.editorName).toBe('Krita');
    expect(showsNotice()).toBe(true);
  });
});

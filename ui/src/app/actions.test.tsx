import { act, cleanup, render, screen } from '@testing-library/react';
import { beforeAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import en from '../../../resources/i18n/en.json';
import menuFile from '../../../resources/menuBar.json';
import { ActionManager, actionManager } from '../commands/actionManager';
import { ACTIONS, ACTION_IDS } from '../commands/actions';
import { provideActions, resetAppWorld } from '../state/world/appWorld';
import { MENU_BAR, linuxChord, visitMenu, type MenuNode } from '../commands/menuBar';
import { CATEGORY_ORDER, LINUX_CHORD_CHANGES, SHORTCUTS } from '../commands/shortcuts';
import { useShortcutSheet } from '../commands/shortcutSheetStore';
import { resetLayoutStores } from '../state/studio/studioStore';
import { RootLayout } from './RootLayout';
import { resetWelcome } from '../state/welcome/welcomeStore';
import { loadDeferredScreens } from './deferred';

// The frame's later parts are loaded up front, as the page has them long before anyone acts.
beforeAll(() => loadDeferredScreens());

const english = en as Record<string, string>;

beforeEach(() => {
  resetAppWorld();
  resetLayoutStores();
  resetWelcome();
  useShortcutSheet.getState().setOpen(false);
});
afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
});

describe('one source for each fact', () => {
  it('reads the menu file itself, chords in their Linux form', () => {
    const fileIds = visitMenu((menuFile as { menus: MenuNode[] }).menus).map((n) => n.id);
    expect(visitMenu(MENU_BAR.menus).map((n) => n.id)).toEqual(fileIds);
    expect(ACTIONS['file.saveAs'].chord).toBe('Shift+Ctrl+S');
    expect(ACTIONS['app.preferences'].labelKey).toBe('menu.native.preferences');
    expect(visitMenu(MENU_BAR.menus).filter((n) => n.keys?.includes('Cmd'))).toEqual([]);
  });

  it.each([
    ['Cmd+N', 'Ctrl+N'],
    ['Shift+Cmd+]', 'Shift+Ctrl+]'],
    ['Alt+Cmd+H', 'Alt+Ctrl+H'],
    ['Ctrl+Cmd+F', 'Ctrl+F'],
    ['Cmd++', 'Ctrl++'],
    ['F11', 'F11'],
  ])('reads %s as %s', (keys, linux) => {
    expect(linuxChord(keys)).toBe(linux);
  });

  it('shows in the sheet the chord each action binds, under the action’s own id', () => {
    for (const entry of SHORTCUTS) {
      const action = (ACTIONS as Record<string, (typeof ACTIONS)[keyof typeof ACTIONS]>)[entry.id];
      if (action?.chord) expect(entry.keys, entry.id).toBe(action.chord);
    }
    const sheetIds = new Set(SHORTCUTS.map((e) => e.id));
    const unlisted = ACTION_IDS.filter((id) => ACTIONS[id].chord !== null && !sheetIds.has(id));
    // Quitting is the menu's own; everything else with a chord is on the sheet.
    expect(unlisted).toEqual([]);
  });

  it('has a text in English for every label, description and category the screens show', () => {
    const keys = [
      ...ACTION_IDS.map((id) => ACTIONS[id].labelKey),
      ...SHORTCUTS.map((e) => e.descriptionKey),
      ...CATEGORY_ORDER.map((c) => `shortcuts.category.${c}`),
      ...LINUX_CHORD_CHANGES.map((c) => c.reasonKey),
      'shell.notYet',
    ];
    expect(keys.filter((key) => !(key in english))).toEqual([]);
  });
});

describe('the keyboard', () => {
  const press = (init: KeyboardEventInit, target: EventTarget = window) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    act(() => {
      target.dispatchEvent(event);
    });
    return event;
  };

  it('toggles the shortcut sheet with Ctrl+/, also from a text field', () => {
    render(
      <>
        <RootLayout />
        <input data-testid="field" />
      </>,
    );
    press({ key: '/', code: 'Slash', ctrlKey: true });
    expect(useShortcutSheet.getState().open).toBe(true);
    expect(screen.getByTestId('shortcuts-dialog')).toBeTruthy();
    press({ key: '/', code: 'Slash', ctrlKey: true });
    expect(useShortcutSheet.getState().open).toBe(false);
    screen.getByTestId('field').focus();
    press({ key: '/', code: 'Slash', ctrlKey: true }, screen.getByTestId('field'));
    expect(useShortcutSheet.getState().open).toBe(true);
  });

  it('leaves a chord alone while its action is not there, and runs it once it is', () => {
    const manager = new ActionManager();
    const toggle = vi.fn();
    const event = (init: KeyboardEventInit) => Object.assign(new KeyboardEvent('keydown', { cancelable: true, ...init }), {});
    const library = event({ key: 's', code: 'KeyS', ctrlKey: true, altKey: true });
    expect(manager.handleKeyDown(library)).toBe(false);
    expect(library.defaultPrevented).toBe(false);
    provideActions({ toggleLibraryPanel: toggle });
    const again = event({ key: 's', code: 'KeyS', ctrlKey: true, altKey: true });
    expect(manager.handleKeyDown(again)).toBe(true);
    expect(again.defaultPrevented).toBe(true);
    expect(toggle).toHaveBeenCalledTimes(1);
    // Auto-repeat is swallowed without running again.
    manager.handleKeyDown(event({ key: 's', code: 'KeyS', ctrlKey: true, altKey: true, repeat: true }));
    expect(toggle).toHaveBeenCalledTimes(1);
  });

  it('keeps the editing chords of a text field for the field', () => {
    const command = vi.fn();
    provideActions({ command, toggleLibraryPanel: vi.fn() });
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    for (const init of [
      { key: 'd', code: 'KeyD', ctrlKey: true },
      { key: 's', code: 'KeyS', ctrlKey: true, altKey: true },
    ]) {
      const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
      Object.defineProperty(event, 'target', { value: input });
      expect(actionManager.handleKeyDown(event)).toBe(false);
      expect(event.defaultPrevented).toBe(false);
    }
    expect(command).not.toHaveBeenCalled();
  });
});

describe('menu items that have no screen yet', () => {
  it('are disabled until their subsystem provides them; Keyboard Shortcuts works at once', () => {
    const manager = new ActionManager();
    for (const id of ['app.preferences', 'file.newAlbum'] as const) {
      expect(manager.menuEnabled(id), id).toBe(false);
    }
    expect(manager.menuEnabled('help.shortcuts')).toBe(true);
    expect(manager.runMenuItem('help.shortcuts')).toBe(true);
    expect(useShortcutSheet.getState().open).toBe(true);
    const openSettings = vi.fn();
    provideActions({ openSettings });
    expect(manager.runMenuItem('app.preferences')).toBe(true);
    expect(openSettings).toHaveBeenCalledTimes(1);
  });
});

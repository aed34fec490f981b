import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { provideActions, provideCommands, provideFacts, resetAppWorld } from '../state/world/appWorld';
import { ActionManager, actionManager } from './actionManager';
import { ACTIONS, isActionId, readConditions } from './actions';
import { MENU_CHECK_IDS, MENU_COMMAND_IDS, MENU_NATIVE_IDS } from './menuBar';
import { createMenuSync, readMenuState, startMenuBridge, watchMenuSources, type MenuDelta } from './menuSync';
import { keepEarlyMenuCommands, takeEarlyMenuCommands } from './earlyMenu';
import { installFakeBridge } from '../bridge';
import { resetLayoutStores, useStudioStore } from '../state/studio/studioStore';
import { resetWelcome, useWelcomeStore } from '../state/welcome/welcomeStore';

beforeEach(() => {
  vi.useFakeTimers();
  resetAppWorld();
  resetLayoutStores();
  resetWelcome();
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('menu description', () => {
  it('yields the 85 command ids, 10 check ids and 4 native ids, each the id of an action', () => {
    expect(MENU_COMMAND_IDS).toHaveLength(85);
    expect(MENU_CHECK_IDS).toHaveLength(10);
    expect(MENU_NATIVE_IDS).toEqual(['edit.undo', 'edit.redo', 'edit.delete', 'edit.selectAll']);
    expect(MENU_COMMAND_IDS.filter((id) => !isActionId(id))).toEqual([]);
    // A check item's action says when it is checked.
    expect(MENU_CHECK_IDS.filter((id) => !isActionId(id) || !ACTIONS[id].checked)).toEqual([]);
  });
});

describe('menu sync', () => {
  function started() {
    const sent: MenuDelta[] = [];
    const sync = createMenuSync({ send: (d) => sent.push(d), watch: watchMenuSources });
    return { sent, sync };
  }

  it('sends one delta for a burst of changes within 60 ms, with only what changed', () => {
    const { sent, sync } = started();
    vi.advanceTimersByTime(60);
    expect(sent).toHaveLength(1);
    expect(sent[0].textFocus).toBe(false);
    expect(sent[0].recent).toEqual([]);
    expect(Object.keys(sent[0].enabled ?? {})).toHaveLength(85);

    useStudioStore.getState().setStudio('cull');
    provideFacts({ galleriesConfigured: true });
    useStudioStore.getState().setStudio('album');
    useStudioStore.getState().setStudio('cull');
    vi.advanceTimersByTime(59);
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(2);
    expect(sent[1].checked).toEqual({ 'view.studio.cull': true, 'view.studio.album': false });
    expect(sent[1].textFocus).toBeUndefined();
    expect(sent[1].recent).toBeUndefined();
    sync.stop();
  });

  it('marks the items whose screen is not there yet until it is provided', () => {
    const { sent, sync } = started();
    vi.advanceTimersByTime(60);
    expect(sent[0].notYet).toMatchObject({ 'app.preferences': true, 'app.account': true, 'help.shortcuts': false });
    provideActions({ openSettings: vi.fn() });
    vi.advanceTimersByTime(60);
    expect(sent[1].notYet).toEqual({ 'app.preferences': false, 'app.checkUpdates': false, 'app.account': false });
    expect(sent[1].enabled).toMatchObject({ 'app.preferences': true });
    sync.stop();
  });

  it('corrects a clicked check mark when the command did not change the state', () => {
    const { sent, sync } = started();
    vi.advanceTimersByTime(60);
    expect(sent[0].checked?.['view.studio.album']).toBe(true);
    // Clicking the studio already shown: the native mark flipped off, the studio stays.
    actionManager.runMenuItem('view.studio.album');
    sync.forget('view.studio.album');
    vi.advanceTimersByTime(60);
    expect(sent[1]).toEqual({ checked: { 'view.studio.album': true } });
    sync.stop();
  });

  it('sends the recent titles only when the first eight change', () => {
    const project = (n: number) => ({ path: `/p/${n}.albumproj`, title: `Album ${n}` });
    provideFacts({ recentProjects: [1, 2, 3, 4, 5, 6, 7, 8].map(project) });
    const { sent, sync } = started();
    vi.advanceTimersByTime(60);
    expect(sent[0].recent).toHaveLength(8);
    provideFacts({ recentProjects: [1, 2, 3, 4, 5, 6, 7, 8, 9].map(project) });
    vi.advanceTimersByTime(60);
    expect(sent).toHaveLength(1);
    sync.stop();
  });

  it('enables the text-editing items while a text field has focus', () => {
    const input = document.createElement('input');
    document.body.append(input);
    expect(readMenuState().enabled['edit.undo']).toBe(false);
    const { sent, sync } = started();
    vi.advanceTimersByTime(60);
    input.focus();
    vi.advanceTimersByTime(60);
    expect(sent[1].textFocus).toBe(true);
    expect(sent[1].enabled).toMatchObject({ 'edit.undo': true, 'edit.redo': true, 'edit.delete': true });
    expect(readMenuState().enabled['edit.selectAll']).toBe(true);
    sync.stop();
  });
});

describe('menu commands', () => {
  it('runs Open Recent entries by index, and does nothing past the list', () => {
    const manager = new ActionManager();
    const opened: string[] = [];
    const recents = Array.from({ length: 8 }, (_, i) => ({ path: `/p/${i}.albumproj`, title: `A${i}` }));
    manager.supplied.register('file.recent', (index) => {
      const project = recents[index as number];
      if (project) opened.push(project.path);
    });
    manager.runMenuItem('file.recent.3');
    manager.runMenuItem('file.recent.12');
    expect(opened).toEqual(['/p/3.albumproj']);
    expect(manager.runMenuItem('no.such.item')).toBe(false);
  });

  it('combines the rule with the supplier: Save needs the studio, an enabled supplier and a document', async () => {
    const { setSaveGuardHost, saveGuardHost } = await import('../state/dialogs/saveGuard');
    const manager = new ActionManager();
    const off = manager.supplied.register('file.save', () => undefined, true);
    expect(manager.menuEnabled('file.save', readConditions())).toBe(false);
    const restore = setSaveGuardHost({ ...saveGuardHost() });
    expect(manager.menuEnabled('file.save', readConditions())).toBe(true);
    const disabled = manager.supplied.register('file.save', () => undefined, false);
    expect(manager.menuEnabled('file.save', readConditions())).toBe(false);
    disabled();
    useWelcomeStore.getState().open();
    expect(manager.menuEnabled('file.save', readConditions())).toBe(false);
    restore();
    off();
  });

  it('hands album commands to the editor only once it is there and the rule holds', () => {
    const manager = new ActionManager();
    provideFacts({ album: { selectionCount: 2, canAlign: true } });
    // No editor yet: the item stays disabled although the selection allows it.
    expect(manager.menuEnabled('item.align.left')).toBe(false);
    const command = vi.fn();
    const off = provideCommands({ 'item.align.left': command });
    expect(manager.menuEnabled('item.align.left')).toBe(true);
    // An item whose command no subsystem handles stays disabled.
    expect(manager.menuEnabled('item.align.right')).toBe(false);
    expect(manager.runMenuItem('item.align.left')).toBe(true);
    expect(command).toHaveBeenCalledWith(undefined);
    // The menu is closed to album items while the home page covers the studio.
    useWelcomeStore.getState().open();
    expect(manager.menuEnabled('item.align.left')).toBe(false);
    expect(manager.runMenuItem('item.align.left')).toBe(false);
    expect(command).toHaveBeenCalledTimes(1);
    useWelcomeStore.getState().close();
    off();
    expect(manager.menuEnabled('item.align.left')).toBe(false);
  });

  it('leaves undo to a focused text field, which the native menu answers itself', () => {
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    expect(actionManager.menuEnabled('edit.undo')).toBe(true);
    expect(actionManager.canRun('edit.undo')).toBe(false);
  });
});

describe('menu commands before the menu bridge', () => {
  it('runs the commands chosen before it started, in order, then the later ones', () => {
    const fake = installFakeBridge().handle('sync_menu_state', null);
    try {
      keepEarlyMenuCommands();
      fake.emit('menu-command', 'view.studio.cull');
      fake.emit('menu-command', 'view.studio.album');
      fake.emit('menu-command', 'view.studio.cull');
      expect(useStudioStore.getState().studio).toBe('album');
      const stop = startMenuBridge();
      expect(useStudioStore.getState().studio).toBe('cull');
      fake.emit('menu-command', 'view.studio.album');
      expect(useStudioStore.getState().studio).toBe('album');
      // Nothing is kept twice.
      expect(takeEarlyMenuCommands()).toEqual([]);
      stop();
    } finally {
      fake.uninstall();
    }
  });
});

// Keeps the native menu's enabled and checked states, the items not there yet (the shell gives
// them the "not yet" tooltip), text focus and recent projects current: at most one
// `sync_menu_state` per 60 ms, carrying only what changed since the last push.
import { invokeQuietly, isInShell, listen } from '../bridge';
import { useAppFacts, getFacts } from '../state/world/appWorld';
import { actionManager } from './actionManager';
import { readConditions, type ActionId } from './actions';
import { MENU_CHECK_IDS, MENU_COMMAND_IDS } from './menuBar';
import { takeEarlyMenuCommands } from './earlyMenu';
import { useShortcutSheet } from './shortcutSheetStore';
import { useBookPreviewStore, useStudioStore, useZenStore } from '../state/studio/studioStore';
import { useWelcomeStore } from '../state/welcome/welcomeStore';

export const MENU_SYNC_DELAY_MS = 60;
const RECENT_LIMIT = 8;

export interface MenuState {
  enabled: Record<string, boolean>;
  checked: Record<string, boolean>;
  notYet: Record<string, boolean>;
  textFocus: boolean;
  recent: string[];
}

export type MenuDelta = Partial<MenuState>;

// Every menu item runs an action of the same id (the actions' test checks it).
const MENU_ACTIONS = MENU_COMMAND_IDS as readonly ActionId[];
const CHECK_ACTIONS = MENU_CHECK_IDS as readonly ActionId[];
const CHECKS = new Set<string>(MENU_CHECK_IDS);

export function readMenuState(): MenuState {
  const c = readConditions();
  const enabled: Record<string, boolean> = {};
  const notYet: Record<string, boolean> = {};
  for (const id of MENU_ACTIONS) {
    enabled[id] = actionManager.menuEnabled(id, c);
    notYet[id] = !actionManager.isAvailable(id);
  }
  const checked: Record<string, boolean> = {};
  for (const id of CHECK_ACTIONS) checked[id] = actionManager.isChecked(id, c);
  return {
    enabled,
    checked,
    notYet,
    textFocus: c.textFocus,
    recent: getFacts()
      .recentProjects.slice(0, RECENT_LIMIT)
      .map((p) => p.title),
  };
}

function changed(next: Record<string, boolean>, last: Record<string, boolean> | undefined): Record<string, boolean> {
  const out: Record<string, boolean> = {};
  for (const [id, value] of Object.entries(next)) {
    if (!last || last[id] !== value) out[id] = value;
  }
  return out;
}

export function menuDelta(next: MenuState, last: MenuState | null): MenuDelta {
  const delta: MenuDelta = {};
  const enabled = changed(next.enabled, last?.enabled);
  if (Object.keys(enabled).length > 0) delta.enabled = enabled;
  const checked = changed(next.checked, last?.checked);
  if (Object.keys(checked).length > 0) delta.checked = checked;
  const notYet = changed(next.notYet, last?.notYet);
  if (Object.keys(notYet).length > 0) delta.notYet = notYet;
  if (!last || last.textFocus !== next.textFocus) delta.textFocus = next.textFocus;
  if (!last || last.recent.join('\u0000') !== next.recent.join('\u0000')) delta.recent = next.recent;
  return delta;
}

export interface MenuSync {
  schedule(): void;
  /** A check item was clicked: the native mark has flipped by itself; assume so and re-check. */
  forget(id: string): void;
  stop(): void;
}

export interface MenuSyncOptions {
  read?: () => MenuState;
  send?: (delta: MenuDelta) => void;
  /** Subscribes the schedule to every source of change; returns the unsubscribe. */
  watch?: (schedule: () => void) => () => void;
}

function sendDelta(delta: MenuDelta): void {
  void invokeQuietly('sync_menu_state', { state: delta });
}

/** Schedules on every store that the rules read, on registry changes and on focus and key-up. */
export function watchMenuSources(schedule: () => void): () => void {
  const offs = [
    useAppFacts.subscribe(schedule),
    useStudioStore.subscribe(schedule),
    useZenStore.subscribe(schedule),
    useWelcomeStore.subscribe(schedule),
    useBookPreviewStore.subscribe(schedule),
    useShortcutSheet.subscribe(schedule),
    actionManager.subscribe(schedule),
  ];
  const events = ['focusin', 'focusout', 'keyup'] as const;
  for (const name of events) window.addEventListener(name, schedule, true);
  return () => {
    for (const off of offs) off();
    for (const name of events) window.removeEventListener(name, schedule, true);
  };
}

export function createMenuSync(options: MenuSyncOptions = {}): MenuSync {
  const read = options.read ?? readMenuState;
  const send = options.send ?? sendDelta;
  let last: MenuState | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;

  const flush = () => {
    timer = null;
    if (stopped) return;
    const next = read();
    const delta = menuDelta(next, last);
    last = next;
    if (Object.keys(delta).length > 0) send(delta);
  };
  const schedule = () => {
    if (stopped || timer !== null) return;
    timer = setTimeout(flush, MENU_SYNC_DELAY_MS);
  };
  const unwatch = options.watch ? options.watch(schedule) : () => undefined;
  schedule();

  return {
    schedule,
    forget(id) {
      if (last && id in last.checked) last = { ...last, checked: { ...last.checked, [id]: !last.checked[id] } };
      schedule();
    },
    stop() {
      stopped = true;
      unwatch();
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

/**
 * Starts the menu sync and the "menu-command" listener (inside the shell only). Returns the
 * function that stops both.
 */
export function startMenuBridge(): () => void {
  if (!isInShell()) return () => undefined;
  const sync = createMenuSync({ watch: watchMenuSources });
  const run = (id: string) => {
    actionManager.runMenuItem(id);
    if (CHECKS.has(id)) sync.forget(id);
  };
  const unlisten = listen<string>('menu-command', (event) => {
    const id = typeof event.payload === 'string' ? event.payload : '';
    if (id) run(id);
  });
  // Listening first, so the shell keeps sending the menu's commands while the kept ones run.
  for (const id of takeEarlyMenuCommands()) run(id);
  return () => {
    unlisten();
    sync.stop();
  };
}

// The action manager: the one place that decides whether an action is available, enabled and
// checked, and that runs it, whether the menu bar, a chord or a button asked.
import { useEffect, useReducer } from 'react';
import { useLatest } from '../state/hooks/useLatest';
import { useProvidedActions } from '../state/world/appWorld';
import { ACTIONS, ACTION_IDS, isActionId, readConditions, type Action, type ActionId, type ActionSource, type Conditions } from './actions';
import { eventMatchesChord, isTextInput, type KeyEventLike } from './keys';
import { CommandRegistry, type CommandRun } from './registry';

export interface KeyEventWithDefault extends KeyEventLike {
  preventDefault(): void;
}

const KEYED: readonly Action[] = ACTION_IDS.map((id) => ACTIONS[id]).filter((a) => a.chord !== null);
const RECENT_ENTRY = /^file\.recent\.(\d+)$/;

export class ActionManager {
  readonly supplied = new CommandRegistry();

  /** Its subsystems are there and, for an action a component supplies, one does. */
  isAvailable(id: ActionId): boolean {
    const action = ACTIONS[id];
    return action.available() && (action.run !== null || this.supplied.top(id) !== undefined);
  }

  /** Whether running it now does something: available, its rule holds and its supplier is enabled. */
  canRun(id: ActionId, c: Conditions = readConditions()): boolean {
    if (!this.isAvailable(id) || !ACTIONS[id].enabled(c)) return false;
    return this.supplied.top(id)?.enabled ?? true;
  }

  /** The menu item's state: a focused text field answers undo, delete and select-all itself. */
  menuEnabled(id: ActionId, c: Conditions = readConditions()): boolean {
    if (ACTIONS[id].nativeInText && c.textFocus) return true;
    return this.canRun(id, c);
  }

  isChecked(id: ActionId, c: Conditions = readConditions()): boolean {
    return ACTIONS[id].checked?.(c) ?? false;
  }

  /** Runs the action when it can run; false when it did not. */
  run(id: ActionId, source: ActionSource, argument?: unknown): boolean {
    if (!this.canRun(id)) return false;
    const supplied = this.supplied.top(id);
    if (supplied) supplied.run(argument);
    else ACTIONS[id].run?.(argument, source);
    return true;
  }

  /** Runs a menu item's id; "file.recent.N" opens the N-th recent project. */
  runMenuItem(id: string): boolean {
    const recent = RECENT_ENTRY.exec(id);
    if (recent) return this.run('file.recent', 'menu', Number(recent[1]));
    return isActionId(id) ? this.run(id, 'menu') : false;
  }

  /**
   * Runs the action whose chord the event is. Inside a text field only actions meant for
   * it act; the field keeps its editing keys. True when the event was handled.
   */
  handleKeyDown(event: KeyEventWithDefault): boolean {
    if (event.defaultPrevented) return false;
    const inText = isTextInput(event.target ?? null);
    for (const action of KEYED) {
      if (!eventMatchesChord(event, action.chord as string)) continue;
      if (inText && !action.inText) return false;
      if (!this.canRun(action.id)) return false;
      event.preventDefault();
      if (!event.repeat) this.run(action.id, 'keyboard');
      return true;
    }
    return false;
  }

  subscribe(listener: () => void): () => void {
    const offSupplied = this.supplied.subscribe(listener);
    const offProvided = useProvidedActions.subscribe(listener);
    return () => {
      offSupplied();
      offProvided();
    };
  }
}

/** The page's manager. */
export const actionManager = new ActionManager();

/**
 * Supplies an action's run while the component is mounted. The latest `run` is always
 * called; changing the id or the enabled flag supplies it again on top of the others.
 */
export function useAction(id: ActionId, run: CommandRun, enabled = true, manager: ActionManager = actionManager): void {
  const latest = useLatest(run);
  useEffect(() => manager.supplied.register(id, (argument) => latest.current(argument), enabled), [id, enabled, manager, latest]);
}

/** Re-renders when what is available may have changed, and answers whether the action is. */
export function useActionAvailable(id: ActionId, manager: ActionManager = actionManager): boolean {
  const [, changed] = useReducer((n: number) => n + 1, 0);
  useEffect(() => manager.subscribe(changed), [manager]);
  return manager.isAvailable(id);
}

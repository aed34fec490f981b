// Menu commands chosen before the menu bridge has started (it comes with the application's
// bindings, after the first frame; with the launch card skipped the window, and its menu, is
// there before them) are kept from the entry's start and run, in order, once it has.
import { isInShell, listen } from '../bridge';

const early: string[] = [];
let stop: () => void = () => undefined;

/** Starts keeping the menu's commands; called once, as the entry is evaluated. */
export function keepEarlyMenuCommands(): void {
  if (!isInShell()) return;
  stop = listen<string>('menu-command', (event) => {
    if (typeof event.payload === 'string' && event.payload) early.push(event.payload);
  });
}

/** The commands kept so far, in the order they came; keeping stops. */
export function takeEarlyMenuCommands(): string[] {
  stop();
  stop = () => undefined;
  return early.splice(0);
}

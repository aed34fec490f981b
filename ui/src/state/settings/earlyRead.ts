// The start-up read of the settings, sent before the rest of the interface's code has run:
// the shell reads the file while the page is still evaluating, and the start-up load takes
// the reply instead of asking again. Only the bridge is imported, so that the read can go
// out first.
import { invoke, isInShell, type PreferencesPayload } from '../../bridge';

let pending: Promise<PreferencesPayload> | null = null;

/** Sends the read at once (inside the shell only); later calls do nothing until it is taken. */
export function readPreferencesEarly(): void {
  if (pending || !isInShell()) return;
  pending = invoke('get_preferences');
  // The taker reports a failure; until then it is not an unhandled one.
  pending.catch(() => undefined);
}

/** The read sent early, once; null when none was sent or it was already taken. */
export function takeEarlyPreferencesRead(): Promise<PreferencesPayload> | null {
  const read = pending;
  pending = null;
  return read;
}

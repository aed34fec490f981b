// What the shell tells a page it loaded again after the page's web process was lost: whether
// the album had unsaved changes then, and the key of the culling session still open natively.
export interface ShellRestart {
  unsaved: boolean;
  cullKey: string | null;
}

/** The restart the shell reported for this page, or null for a page started as usual. */
export function shellRestart(): ShellRestart | null {
  const shell = (globalThis as { __CORVANE_SHELL__?: { restarted?: unknown } }).__CORVANE_SHELL__;
  const restarted = shell?.restarted;
  if (!restarted || typeof restarted !== 'object') return null;
  const { unsaved, cullKey } = restarted as { unsaved?: unknown; cullKey?: unknown };
  return { unsaved: unsaved === true, cullKey: typeof cullKey === 'string' && cullKey !== '' ? cullKey : null };
}

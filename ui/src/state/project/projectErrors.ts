// The two error shapes the project wrappers recognise in command errors: a project held by
// another copy of the program ("project.locked: " + JSON of the holder) and a file written
// by a newer version ("project_newer_version: ").
import { detailOf } from '../notices/errorText';

export const DESKTOP_REQUIRED = 'Project persistence requires the Corvane desktop runtime.';

export class ProjectLockedError extends Error {
  readonly machineName: string | null;
  readonly openedAtIso: string | null;
  constructor(machineName: string | null, openedAtIso: string | null) {
    super('project.locked');
    this.name = 'ProjectLockedError';
    this.machineName = machineName;
    this.openedAtIso = openedAtIso;
  }
}

const LOCKED = 'project.locked:';

/** The lock error a command error stands for, or null when it is not one. */
export function asLockError(error: unknown): ProjectLockedError | null {
  if (error instanceof ProjectLockedError) return error;
  const text = detailOf(error);
  if (!text.startsWith(LOCKED)) return null;
  const rest = text.slice(LOCKED.length).trim();
  let holder: Record<string, unknown> = {};
  if (rest) {
    try {
      const parsed: unknown = JSON.parse(rest);
      if (parsed && typeof parsed === 'object') holder = parsed as Record<string, unknown>;
    } catch {
      // An unreadable holder shows as an unknown machine and time.
    }
  }
  const str = (v: unknown) => (typeof v === 'string' ? v : null);
  return new ProjectLockedError(str(holder.machine), str(holder.openedAtIso));
}

export function isNewerVersionError(error: unknown): boolean {
  return detailOf(error).startsWith('project_newer_version:');
}

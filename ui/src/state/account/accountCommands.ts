// The account commands of the native side, sent through one function: outside the desktop
// shell it fails at once with "desktop_runtime_required"; a failure reply "code: message"
// becomes an AccountCommandError with that code.
import { invoke, isInShell, type CommandArgs, type CommandName, type CommandReply, type ArgsParameter } from '../../bridge';

/** The code of a failure text without a usable colon. */
export const FALLBACK_CODE = 'account.failed';

export class AccountCommandError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = 'AccountCommandError';
    this.code = code;
  }
  /** The message without the code and its colon, trimmed; null when nothing is left. */
  get detail(): string | null {
    const rest = this.message.startsWith(`${this.code}:`) ? this.message.slice(this.code.length + 1).trim() : this.message.trim();
    return rest === '' || rest === this.code ? null : rest;
  }
}

/** The error of a failure reply. */
export function accountError(reply: unknown): AccountCommandError {
  if (reply instanceof AccountCommandError) return reply;
  const text = typeof reply === 'string' ? reply : reply instanceof Error ? reply.message : JSON.stringify(reply);
  const colon = text.indexOf(':');
  if (colon > 0) return new AccountCommandError(text.slice(0, colon), text);
  return new AccountCommandError(FALLBACK_CODE, text);
}

export async function sendAccount<K extends CommandName>(cmd: K, ...args: ArgsParameter<K>): Promise<CommandReply<K>> {
  if (!isInShell()) throw new AccountCommandError('desktop_runtime_required', 'desktop_runtime_required');
  try {
    return await invoke(cmd, ...args);
  } catch (error) {
    throw accountError(error);
  }
}

export type { CommandArgs };

import { currentTransport } from './transport';
import type { ArgsParameter, CommandName, CommandReply } from './commands';

/** Error thrown by `invoke` when the page does not run inside the native shell. */
export class ShellUnavailableError extends Error {
  constructor(cmd: string) {
    super(`shell.unavailable: ${cmd} needs the Corvane desktop shell`);
    this.name = 'ShellUnavailableError';
  }
}

/** True when the page runs inside the native shell (or a test has installed the fake bridge). */
export function isInShell(): boolean {
  return currentTransport() !== null;
}

const CHANNEL_PREFIX = '__CHANNEL__:';
let nextChannelId = 1;
const channels = new Map<number, Channel<unknown>>();

/**
 * A per-call stream of messages from a native command to the page. Passed as an argument,
 * it travels as the text "__CHANNEL__:<id>"; the shell then delivers messages for that id in order.
 * Messages that arrive before `onmessage` is set are kept and handed over when it is set.
 */
export class Channel<T = unknown> {
  readonly id: number;
  #handler: ((message: T) => void) | null = null;
  #pending: T[] = [];
  #closed = false;

  constructor(onmessage?: (message: T) => void) {
    this.id = nextChannelId++;
    channels.set(this.id, this as Channel<unknown>);
    if (onmessage) this.onmessage = onmessage;
  }

  get onmessage(): ((message: T) => void) | null {
    return this.#handler;
  }

  set onmessage(handler: ((message: T) => void) | null) {
    this.#handler = handler;
    if (!handler) return;
    while (this.#pending.length > 0 && this.#handler === handler) {
      handler(this.#pending.shift() as T);
    }
  }

  /** Stops delivery; later messages for this id are dropped. */
  close(): void {
    this.#closed = true;
    this.#pending = [];
    channels.delete(this.id);
  }

  get closed(): boolean {
    return this.#closed;
  }

  /** @internal delivery from the shell */
  deliver(message: T): void {
    if (this.#closed) return;
    if (this.#handler) this.#handler(message);
    else this.#pending.push(message);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }
}

/** Delivers one channel message (called by the shell through window.__corvane.channel). */
export function deliverChannelMessage(id: number | string, message: unknown): void {
  const numeric = typeof id === 'number' ? id : Number(String(id).replace(CHANNEL_PREFIX, ''));
  const channel = channels.get(numeric);
  if (!channel) return;
  try {
    channel.deliver(message);
  } catch (e) {
    reportHandlerFailure(e);
  }
}

/**
 * Runs a command of the native side. Resolves with its reply; rejects with the error value
 * the command replied (usually a text "code: detail"), or with `ShellUnavailableError`
 * outside the shell, where nothing is sent.
 */
export async function invoke<K extends CommandName>(cmd: K, ...[args]: ArgsParameter<K>): Promise<CommandReply<K>> {
  const transport = currentTransport();
  if (!transport) throw new ShellUnavailableError(cmd);
  const argsJson = JSON.stringify(args ?? {});
  return (await transport.invoke(cmd, argsJson)) as CommandReply<K>;
}

/**
 * For fire-and-forget calls whose failure the page does not report (dirty flag, menu
 * language, session-log entries): skipped outside the shell, failures swallowed.
 */
export async function invokeQuietly<K extends CommandName>(cmd: K, ...args: ArgsParameter<K>): Promise<CommandReply<K> | undefined> {
  if (!isInShell()) return undefined;
  try {
    return await invoke(cmd, ...args);
  } catch {
    return undefined;
  }
}

export interface BridgeEvent<T> {
  event: string;
  payload: T;
}
export type EventHandler<T> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

const listeners = new Map<string, Set<EventHandler<unknown>>>();

/**
 * Subscribes to an event sent by the native side (or emitted in the page). Returns the
 * function that removes the subscription; calling it twice is harmless. The first
 * subscription to a name tells the shell with `plugin:event|listen`, the last removal
 * with `plugin:event|unlisten` (both only inside the shell, failures ignored).
 */
export function listen<T = unknown>(event: string, handler: EventHandler<T>): UnlistenFn {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
    void invokeQuietly('plugin:event|listen', { event });
  }
  const entry = handler as EventHandler<unknown>;
  set.add(entry);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const current = listeners.get(event);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) {
      listeners.delete(event);
      void invokeQuietly('plugin:event|unlisten', { event });
    }
  };
}

/** Like `listen`, removed after the first delivery. */
export function once<T = unknown>(event: string, handler: EventHandler<T>): UnlistenFn {
  const unlisten = listen<T>(event, (e) => {
    unlisten();
    handler(e);
  });
  return unlisten;
}

/** Delivers an event to the page's listeners; the shell's events arrive through this. */
export function emit(event: string, payload: unknown = null): void {
  const set = listeners.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler({ event, payload });
    } catch (e) {
      reportHandlerFailure(e);
    }
  }
}

/** Number of page listeners for an event (used by tests and diagnostics). */
export function listenerCount(event: string): number {
  return listeners.get(event)?.size ?? 0;
}

// A throwing handler must not stop delivery to the others; the failure still reaches the
// page's global error handler (and so the session log) on a later tick.
function reportHandlerFailure(error: unknown): void {
  setTimeout(() => {
    throw error;
  }, 0);
}

/** Defines window.__corvane, the functions the shell calls. Idempotent. */
export function installPageHooks(): void {
  if (typeof window === 'undefined') return;
  window.__corvane = {
    emit: (name, payload) => emit(name, payload),
    channel: (id, message) => deliverChannelMessage(id, message),
  };
}

installPageHooks();

// A stand-in for the native shell in tests: scripted replies per command, a record of every
// call, and injection of events and channel messages.
import { deliverChannelMessage, emit } from './core';
import { setTransport, type Transport } from './transport';
import type { CommandName } from './commands';

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** A handler answers with a value (or a promise of one); throwing rejects the call. */
export type FakeHandler = (args: Record<string, unknown>, call: RecordedCall) => unknown;

export interface FakeBridge {
  /** Every call in order, with its arguments parsed back from their JSON text. */
  readonly calls: RecordedCall[];
  /** Scripts a command; a non-function value is the reply of every call. */
  handle(cmd: CommandName, handler: FakeHandler): FakeBridge;
  handle(cmd: CommandName, reply: unknown): FakeBridge;
  /** Scripts a command that rejects with the given error value. */
  fail(cmd: CommandName, error: unknown): FakeBridge;
  /** Calls of one command. */
  callsOf(cmd: CommandName): RecordedCall[];
  /** Sends an event to the page as the shell would. */
  emit(event: string, payload?: unknown): void;
  /** Sends a message on a channel; `channelRef` is the id or the "__CHANNEL__:<id>" text of an argument. */
  sendChannel(channelRef: number | string, message: unknown): void;
  reset(): void;
  uninstall(): void;
}

let installed: FakeBridge | null = null;

/**
 * Installs the fake as the transport, so `isInShell()` is true and every invoke reaches it.
 * Unscripted commands reject with "Command <name> not found", as the shell does; the
 * shell's event subscription commands answer null unless scripted.
 */
export function installFakeBridge(): FakeBridge {
  installed?.uninstall();
  const handlers = new Map<string, FakeHandler>();
  const calls: RecordedCall[] = [];
  const quietDefaults = new Set(['plugin:event|listen', 'plugin:event|unlisten']);

  const transport: Transport = {
    async invoke(cmd, argsJson) {
      const args = JSON.parse(argsJson) as Record<string, unknown>;
      const call = { cmd, args };
      calls.push(call);
      const handler = handlers.get(cmd);
      if (!handler) {
        if (quietDefaults.has(cmd)) return null;
        throw `Command ${cmd} not found`;
      }
      const value = await handler(args, call);
      return value === undefined ? null : value;
    },
  };

  const fake: FakeBridge = {
    calls,
    handle(cmd, handler) {
      handlers.set(cmd, typeof handler === 'function' ? (handler as FakeHandler) : () => handler);
      return fake;
    },
    fail(cmd, error) {
      handlers.set(cmd, () => {
        throw error;
      });
      return fake;
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd);
    },
    emit(event, payload = null) {
      if (window.__corvane) window.__corvane.emit(event, payload);
      else emit(event, payload);
    },
    sendChannel(channelRef, message) {
      if (window.__corvane) window.__corvane.channel(channelRef, message);
      else deliverChannelMessage(channelRef, message);
    },
    reset() {
      handlers.clear();
      calls.length = 0;
    },
    uninstall() {
      if (installed === fake) {
        setTransport(null);
        installed = null;
      }
    },
  };
  setTransport(transport);
  installed = fake;
  return fake;
}

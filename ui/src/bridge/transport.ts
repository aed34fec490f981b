// The page's side of the command channel to the native shell.
//
// Outgoing: each invoke is posted to the shell's script message handler "invoke" as
// {cmd, args} with the arguments as JSON text; the handler's promise settles with
// {ok: value} or {err: value}.
// Incoming: the shell calls window.__corvane.emit(name, payload) for events and
// window.__corvane.channel(id, message) for channel messages, with parsed JSON values.

export interface InvokeReply {
  ok?: unknown;
  err?: unknown;
}

export interface Transport {
  /** Sends one command; resolves with the reply value or rejects with the error value. */
  invoke(cmd: string, argsJson: string): Promise<unknown>;
}

interface WebkitInvokeHandler {
  postMessage(message: { cmd: string; args: string }): Promise<InvokeReply | undefined>;
}

interface WebkitGlobal {
  messageHandlers?: { invoke?: WebkitInvokeHandler };
}

export interface CorvanePageHooks {
  emit(name: string, payload: unknown): void;
  channel(id: number | string, message: unknown): void;
}

declare global {
  interface Window {
    webkit?: WebkitGlobal;
    __corvane?: CorvanePageHooks;
  }
}

function webkitHandler(): WebkitInvokeHandler | null {
  if (typeof window === 'undefined') return null;
  const handler = window.webkit?.messageHandlers?.invoke;
  return handler && typeof handler.postMessage === 'function' ? handler : null;
}

/** The transport over the WebKitGTK script message handler. */
export const webkitTransport: Transport = {
  async invoke(cmd, argsJson) {
    const handler = webkitHandler();
    if (!handler) throw new Error('The native shell is not available.');
    let reply: InvokeReply | undefined;
    try {
      reply = await handler.postMessage({ cmd, args: argsJson });
    } catch (e) {
      // The shell may refuse a call itself (for example an ACL refusal); its text is the error.
      throw e instanceof Error ? e.message : e;
    }
    if (reply && typeof reply === 'object' && 'err' in reply) throw reply.err;
    if (reply && typeof reply === 'object' && 'ok' in reply) return reply.ok ?? null;
    return null;
  },
};

let override: Transport | null = null;

/** Replaces the transport (the fake bridge uses this); null restores the real one. */
export function setTransport(transport: Transport | null): void {
  override = transport;
}

export function currentTransport(): Transport | null {
  if (override) return override;
  return webkitHandler() ? webkitTransport : null;
}

// The handlers that mounted components supply for actions, keyed by action id. Each id holds
// a stack; the one registered last answers, and a disabled top handler hides the ones below.

export type CommandRun = (argument?: unknown) => void;

export interface CommandHandler {
  run: CommandRun;
  enabled: boolean;
}

type Listener = () => void;

export class CommandRegistry {
  private readonly stacks = new Map<string, CommandHandler[]>();
  private readonly listeners = new Set<Listener>();

  register(id: string, run: CommandRun, enabled = true): () => void {
    const handler: CommandHandler = { run, enabled };
    const stack = this.stacks.get(id) ?? [];
    stack.push(handler);
    this.stacks.set(id, stack);
    this.notify();
    let removed = false;
    return () => {
      if (removed) return;
      removed = true;
      const current = this.stacks.get(id);
      if (!current) return;
      const at = current.indexOf(handler);
      if (at >= 0) current.splice(at, 1);
      if (current.length === 0) this.stacks.delete(id);
      this.notify();
    };
  }

  top(id: string): CommandHandler | undefined {
    const stack = this.stacks.get(id);
    return stack ? stack[stack.length - 1] : undefined;
  }

  isEnabled(id: string): boolean {
    return this.top(id)?.enabled ?? false;
  }

  run(id: string, argument?: unknown): boolean {
    const handler = this.top(id);
    if (!handler || !handler.enabled) return false;
    handler.run(argument);
    return true;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

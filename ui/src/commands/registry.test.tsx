import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { CommandRegistry, useCommand } from './registry';

function Owner({ registry, run, enabled = true }: { registry: CommandRegistry; run: () => void; enabled?: boolean }) {
  useCommand('file.open', run, enabled, registry);
  return null;
}

describe('command registry', () => {
  it('runs the handler registered last and falls back when it unmounts', () => {
    const registry = new CommandRegistry();
    const first = vi.fn();
    const second = vi.fn();
    const a = render(<Owner registry={registry} run={first} />);
    const b = render(<Owner registry={registry} run={second} />);
    expect(registry.run('file.open')).toBe(true);
    expect(second).toHaveBeenCalledTimes(1);
    b.unmount();
    registry.run('file.open');
    expect(first).toHaveBeenCalledTimes(1);
    a.unmount();
    expect(registry.top('file.open')).toBeUndefined();
    expect(registry.run('file.open')).toBe(false);
  });

  it('lets a disabled top handler hide enabled handlers below it', () => {
    const registry = new CommandRegistry();
    const below = vi.fn();
    registry.register('file.save', below, true);
    const off = registry.register('file.save', vi.fn(), false);
    expect(registry.isEnabled('file.save')).toBe(false);
    expect(registry.run('file.save')).toBe(false);
    expect(below).not.toHaveBeenCalled();
    off();
    expect(registry.run('file.save')).toBe(true);
    expect(below).toHaveBeenCalledTimes(1);
  });

  it('moves a handler to the top when its enabled flag flips, and always calls its latest function', () => {
    const registry = new CommandRegistry();
    const early = vi.fn();
    const later = vi.fn();
    const view = render(<Owner registry={registry} run={early} enabled={false} />);
    registry.register('file.open', later, true);
    registry.run('file.open');
    expect(later).toHaveBeenCalledTimes(1);
    const newest = vi.fn();
    view.rerender(<Owner registry={registry} run={newest} enabled />);
    registry.run('file.open');
    expect(newest).toHaveBeenCalledTimes(1);
    expect(early).not.toHaveBeenCalled();
  });

  it('notifies listeners on every registration and removal', () => {
    const registry = new CommandRegistry();
    const listener = vi.fn();
    registry.subscribe(listener);
    const off = registry.register('x', vi.fn());
    off();
    off();
    expect(listener).toHaveBeenCalledTimes(2);
  });
});

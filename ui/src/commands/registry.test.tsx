import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ActionManager, useAction } from './actionManager';
import { resetAppWorld } from '../state/world/appWorld';
import { CommandRegistry } from './registry';

function Owner({ manager, run, enabled = true }: { manager: ActionManager; run: () => void; enabled?: boolean }) {
  useAction('file.open', run, enabled, manager);
  return null;
}

beforeEach(() => resetAppWorld());

describe('supplied actions', () => {
  it('runs the supplier registered last and falls back when it unmounts', () => {
    const manager = new ActionManager();
    const first = vi.fn();
    const second = vi.fn();
    const a = render(<Owner manager={manager} run={first} />);
    const b = render(<Owner manager={manager} run={second} />);
    expect(manager.run('file.open', 'ui')).toBe(true);
    expect(second).toHaveBeenCalledTimes(1);
    b.unmount();
    manager.run('file.open', 'keyboard');
    expect(first).toHaveBeenCalledTimes(1);
    a.unmount();
    // Opening a project has no run of its own: without a supplier it is not available.
    expect(manager.isAvailable('file.open')).toBe(false);
    expect(manager.run('file.open', 'ui')).toBe(false);
  });

  it('lets a disabled top supplier hide enabled suppliers below it', () => {
    const manager = new ActionManager();
    const below = vi.fn();
    manager.supplied.register('file.open', below, true);
    const off = manager.supplied.register('file.open', vi.fn(), false);
    expect(manager.canRun('file.open')).toBe(false);
    expect(manager.run('file.open', 'menu')).toBe(false);
    expect(below).not.toHaveBeenCalled();
    off();
    expect(manager.run('file.open', 'menu')).toBe(true);
    expect(below).toHaveBeenCalledTimes(1);
  });

  it('moves a supplier to the top when its enabled flag flips, and always calls its latest function', () => {
    const manager = new ActionManager();
    const early = vi.fn();
    const later = vi.fn();
    const view = render(<Owner manager={manager} run={early} enabled={false} />);
    manager.supplied.register('file.open', later, true);
    manager.run('file.open', 'ui');
    expect(later).toHaveBeenCalledTimes(1);
    const newest = vi.fn();
    view.rerender(<Owner manager={manager} run={newest} enabled />);
    manager.run('file.open', 'ui');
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

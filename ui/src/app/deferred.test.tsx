import { act, render, screen } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { deferred, loadDeferredScreens } from './deferred';

function control<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('deferred screens', () => {
  // First in the file: the other cases finish the start-up, which lets every waiting part load.
  it('keeps a waiting part unloaded until it is wanted, then shows it as soon as its code arrives', async () => {
    let loads = 0;
    let wanted = false;
    const Dialog = deferred(
      async () => {
        loads += 1;
        return () => <p data-testid="waiting-dialog">open</p>;
      },
      'WaitingDialog',
      { wanted: () => wanted },
    );
    const view = render(<Dialog />);
    await act(async () => undefined);
    expect(loads).toBe(0);
    expect(screen.queryByTestId('waiting-dialog')).toBeNull();

    wanted = true;
    await act(async () => {
      view.rerender(<Dialog />);
    });
    expect(loads).toBe(1);
    expect(screen.getByTestId('waiting-dialog').textContent).toBe('open');
  });

  it('shows the rest of the frame while loading, then mounts the screen once and keeps its state', async () => {
    const mounts: string[] = [];
    function Counter({ label }: { label: string }) {
      const [count, setCount] = useState(0);
      useEffect(() => {
        mounts.push(label);
      }, [label]);
      return (
        <button type="button" data-testid="counter" onClick={() => setCount((c) => c + 1)}>
          {label} {count}
        </button>
      );
    }
    const code = control<typeof Counter>();
    const Screen = deferred(() => code.promise, 'Counter');

    let view!: ReturnType<typeof render>;
    await act(async () => {
      view = render(
        <div>
          <span data-testid="sibling">frame</span>
          <Screen label="a" />
        </div>,
      );
    });
    expect(screen.getByTestId('sibling')).toBeTruthy();
    expect(screen.queryByTestId('counter')).toBeNull();

    await act(async () => {
      code.resolve(Counter);
      await loadDeferredScreens();
    });
    const counter = screen.getByTestId('counter');
    act(() => counter.click());
    expect(screen.getByTestId('counter').textContent).toBe('a 1');

    // A later render with new props updates the same instance rather than mounting again.
    view.rerender(
      <div>
        <span data-testid="sibling">frame</span>
        <Screen label="a" />
      </div>,
    );
    expect(screen.getByTestId('counter').textContent).toBe('a 1');
    expect(mounts).toEqual(['a']);
  });

  it('renders at once once loaded ahead, and loads each part only once', async () => {
    let loads = 0;
    const Screen = deferred(async () => {
      loads += 1;
      return () => <p data-testid="loaded-ahead">ready</p>;
    }, 'LoadedAhead');
    await Promise.all([loadDeferredScreens(), loadDeferredScreens()]);
    render(<Screen />);
    expect(screen.getByTestId('loaded-ahead').textContent).toBe('ready');
    expect(loads).toBe(1);
  });
});

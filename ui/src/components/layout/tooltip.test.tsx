import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppTooltip, TOOLTIP_DELAY_MS } from './AppTooltip';

/** Gives `element` a box `box` pixels wide holding text `text` pixels wide. */
function sized(element: HTMLElement, text: number, box: number) {
  Object.defineProperty(element, 'scrollWidth', { configurable: true, value: text });
  Object.defineProperty(element, 'clientWidth', { configurable: true, value: box });
}

afterEach(() => vi.useRealTimers());

describe('tooltip of a cut text', () => {
  it.each([
    ['a button whose text is cut', 'button', 120, 43, 'Remaining · 45'],
    ['a tab whose label inside is cut', 'tab', 90, 40, 'Empfohlen'],
    ['a button whose text fits', 'button', 40, 43, null],
  ])('%s', (_, kind, text, box, tip) => {
    vi.useFakeTimers();
    const label = kind === 'tab' ? 'Empfohlen' : 'Remaining · 45';
    render(
      <>
        <AppTooltip />
        {kind === 'tab' ? (
          <div role="tab" data-testid="control">
            <span data-testid="inner">{label}</span>
          </div>
        ) : (
          <button type="button" data-testid="control">
            {label}
          </button>
        )}
      </>,
    );
    sized(kind === 'tab' ? screen.getByTestId('inner') : screen.getByTestId('control'), text, box);
    fireEvent.mouseOver(screen.getByTestId('control'));
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS + 10));
    if (tip === null) expect(screen.queryByRole('tooltip')).toBeNull();
    else expect(screen.getByRole('tooltip').textContent).toContain(tip);
  });
});

import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { App } from './App';

// No part is loaded up front here: the top bar's "more" button is pressed before its menu's
// code has arrived, as in the first moments of the page.
describe('the top bar before its menu has loaded', () => {
  it('opens the "more" menu once its code arrives when its button was pressed earlier', async () => {
    render(<App />);
    const button = screen.getByTestId('topbar-more');
    expect(button.getAttribute('aria-haspopup')).toBe('menu');
    act(() => void fireEvent.click(button));
    expect(screen.queryByTestId('topbar-more-menu')).toBeNull();
    // The menu's code is compiled on first use here, which can take a while under a loaded run.
    expect(await screen.findByTestId('topbar-more-menu', undefined, { timeout: 5000 })).toBeTruthy();
    expect(screen.getByTestId('topbar-more-shortcuts')).toBeTruthy();
    expect(screen.getByTestId('topbar-more').getAttribute('aria-expanded')).toBe('true');
  });
});

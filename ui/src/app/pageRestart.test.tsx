import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { App } from './App';
import { loadDeferredScreens } from './deferred';
import { useWelcomeStore } from '../state/welcome/welcomeStore';

beforeAll(() => loadDeferredScreens());

// The page the shell loaded again after its web process was lost.
describe('a page the shell restarted', () => {
  afterEach(() => {
    delete (window as { __CORVANE_SHELL__?: unknown }).__CORVANE_SHELL__;
  });
  const restarted = (restart: object) =>
    Object.defineProperty(window, '__CORVANE_SHELL__', {
      value: { platform: 'linux', label: 'main', restarted: restart },
      configurable: true,
    });

  it('says the view had to be restarted, keeps the home page closed, and closes the notice', async () => {
    restarted({ unsaved: false, cullKey: null });
    render(<App />);
    const notice = await screen.findByTestId('view-restarted-notice');
    expect(notice.textContent).toContain('The view stopped unexpectedly and was restarted');
    expect(useWelcomeStore.getState().isOpen).toBe(false);
    fireEvent.click(screen.getByTestId('view-restarted-close'));
    expect(screen.queryByTestId('view-restarted-notice')).toBeNull();
  });
});

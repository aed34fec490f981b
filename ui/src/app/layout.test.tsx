import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeAll, afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetAppWorld } from '../state/world/appWorld';
import { resetWelcome } from '../state/welcome/welcomeStore';
import { RootLayout } from './RootLayout';
import { resetLayoutStores, switchStudio, useZenStore } from '../state/studio/studioStore';
import { loadDeferredScreens } from './deferred';

// The frame's later parts are loaded up front, as the page has them long before anyone acts.
beforeAll(() => loadDeferredScreens());

beforeEach(() => {
  resetAppWorld();
  resetLayoutStores();
  resetWelcome();
});
afterEach(() => {
  document.body.innerHTML = '';
});

function pane(studio: string): HTMLElement | null {
  return document.querySelector(`[data-studio-pane="${studio}"]`);
}

describe('studio panes', () => {
  it('mounts the culling pane on first use and afterwards only hides it', () => {
    render(<RootLayout />);
    expect(pane('cull')).toBeNull();
    act(() => switchStudio('cull'));
    const culling = pane('cull')!;
    expect(culling.hidden).toBe(false);
    expect(pane('album')!.hidden).toBe(true);
    expect(pane('album')!.hasAttribute('inert')).toBe(true);
    act(() => switchStudio('album'));
    expect(pane('cull')).toBe(culling);
    expect(culling.hidden).toBe(true);
    expect(culling.hasAttribute('inert')).toBe(true);
    expect(screen.getByTestId('studio-album').getAttribute('aria-current')).toBe('page');
  });
});

describe('canvas-only and lights keys', () => {
  const press = (key: string, target: Element = document.body, init: KeyboardEventInit = {}) =>
    act(() => {
      fireEvent.keyDown(target, { key, ...init });
    });
  const state = () => {
    const { zen, lights } = useZenStore.getState();
    return `${lights}/${zen ? 'zen' : '-'}`;
  };

  it('cycles L on → dim → off → on, and Tab leaves the canvas-only mode lights-off made', () => {
    render(<RootLayout />);
    const seen = [state()];
    for (let i = 0; i < 3; i += 1) {
      press('l');
      seen.push(state());
    }
    expect(seen).toEqual(['on/-', 'dim/-', 'off/zen', 'on/-']);
    expect(document.documentElement.getAttribute('data-lights')).toBe('on');
    press('l');
    press('l');
    press('Tab');
    expect(state()).toBe('on/-');
    press('Tab');
    expect(state()).toBe('on/zen');
    press('Escape');
    expect(state()).toBe('on/-');
  });

  it('leaves Tab and L to text fields, sliders and auto-repeat', () => {
    render(
      <>
        <RootLayout />
        <input data-testid="field" />
        <div role="slider" tabIndex={0} aria-valuenow={1} data-testid="slider" />
      </>,
    );
    press('Tab', screen.getByTestId('field'));
    press('l', screen.getByTestId('field'));
    press('Tab', screen.getByTestId('slider'));
    press('l', document.body, { repeat: true });
    press('Tab', document.body, { shiftKey: true });
    expect(state()).toBe('on/-');
  });
});

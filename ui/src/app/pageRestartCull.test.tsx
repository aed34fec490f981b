import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { App } from './App';
import { loadDeferredScreens } from './deferred';
import { installFakeBridge } from '../bridge';
import { useCullStudioStore } from '../state/culling/cullStudioStore';
import { useStudioStore } from '../state/studio/studioStore';
import { testOpenedShoot } from '../test/cull';

beforeAll(() => loadDeferredScreens());

// The page the shell loaded again while a culling session was open (a file of its own: the
// page resumes once per load).
describe('a page the shell restarted during culling', () => {
  afterEach(() => {
    delete (window as { __CORVANE_SHELL__?: unknown }).__CORVANE_SHELL__;
  });
  const restarted = (restart: object) =>
    Object.defineProperty(window, '__CORVANE_SHELL__', {
      value: { platform: 'linux', label: 'main', restarted: restart },
      configurable: true,
    });

  it('reopens the culling session that is still open natively, on its shoot', async () => {
    const bridge = installFakeBridge()
      .handle('cull_open_recent', testOpenedShoot(['a.jpg', 'b.jpg'], { generation: 2, key: 'k7', folderName: 'Wedding' }))
      .handle('cull_analyze', [])
      .handle('cull_decide', [])
      .handle('cull_suggest', []);
    try {
      restarted({ unsaved: false, cullKey: 'k7' });
      render(<App />);
      await screen.findByTestId('view-restarted-notice');
      await act(async () => {
        for (let i = 0; i < 50 && useCullStudioStore.getState().session?.key !== 'k7'; i++) await new Promise((r) => setTimeout(r, 20));
      });
      expect(bridge.callsOf('cull_open_recent').map((c) => c.args)).toEqual([{ key: 'k7' }]);
      expect(useCullStudioStore.getState().session?.key).toBe('k7');
      expect(useStudioStore.getState()).toMatchObject({ studio: 'cull', cullHome: false });
    } finally {
      bridge.uninstall();
    }
  });
});

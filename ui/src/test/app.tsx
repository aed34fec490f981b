// The interface started as main.tsx composes it, for the interface tests: the real providers
// of every subsystem, only the native side faked with the replies the start-up asks for.
import { act, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { App } from '../app/App';
import { loadDeferredScreens } from '../app/deferred';
import { installFakeBridge, type FakeBridge } from '../bridge';
import { loadPreferencesAtStart } from '../state/settings/bootstrap';

/**
 * Installs the fake bridge with an empty start (no opened paths, no recent work, English
 * preferences), lets `prepare` add the replies a test needs, then loads the preferences and
 * renders the app the way the page does, and waits for the deferred screens.
 */
export async function startComposedApp(prepare?: (fake: FakeBridge) => void): Promise<FakeBridge> {
  const fake = installFakeBridge();
  fake
    .handle('take_opened_paths', [])
    .handle('has_pending_opened_project', false)
    .handle('list_recent_projects', [])
    .handle('cull_recent', [])
    .handle('get_preferences', {
      preferences: { general: { language: 'en', units: 'cm' }, gettingStarted: { hidden: false, cullDone: false } },
      path: '/p/preferences.json',
      created: false,
    });
  prepare?.(fake);
  await act(async () => {
    void loadPreferencesAtStart();
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
  });
  await act(() => loadDeferredScreens());
  return fake;
}

// The interface as the page starts it: the real providers of every subsystem, only the native
// side faked. No action the menus, the keys and the buttons run may still be a stand-in, and
// every fact their rules read must come from its subsystem.
import { act, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { beforeAll, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../bridge';
import { App } from './App';
import { loadDeferredScreens } from './deferred';
import { loadPreferencesAtStart } from '../state/settings/bootstrap';
import { unprovidedActions, unpublishedFacts } from '../state/world/appWorld';

beforeAll(() => loadDeferredScreens(), 30_000);

describe('the interface as main.tsx composes it', () => {
  it('leaves no app action and no fact at its placeholder', async () => {
    const fake = installFakeBridge();
    fake.handle('take_opened_paths', []);
    fake.handle('has_pending_opened_project', false);
    fake.handle('list_recent_projects', []);
    fake.handle('cull_recent', []);
    fake.handle('get_preferences', {
      preferences: { general: { language: 'en', units: 'cm' }, gettingStarted: { hidden: false, cullDone: false } },
      path: '/p/preferences.json',
      created: false,
    });
    await act(async () => {
      void loadPreferencesAtStart();
      render(
        <StrictMode>
          <App />
        </StrictMode>,
      );
    });
    await act(() => loadDeferredScreens());
    expect(unprovidedActions()).toEqual([]);
    expect(unpublishedFacts()).toEqual([]);
  }, 30_000);
});

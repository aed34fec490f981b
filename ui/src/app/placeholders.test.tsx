// The interface as the page starts it: the real providers of every subsystem, only the native
// side faked. No action the menus, the keys and the buttons run may still be a stand-in, and
// every fact their rules read must come from its subsystem.
import { beforeAll, describe, expect, it } from 'vitest';
import { unprovidedActions, unpublishedFacts } from '../state/world/appWorld';
import { startComposedApp } from '../test/app';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

describe('the interface as main.tsx composes it', () => {
  it('leaves no app action and no fact at its placeholder', async () => {
    await startComposedApp();
    expect(unprovidedActions()).toEqual([]);
    expect(unpublishedFacts()).toEqual([]);
  }, 30_000);
});

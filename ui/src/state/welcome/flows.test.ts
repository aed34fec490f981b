// File › New Culling…: the folder dialog, then the shoot in the culling studio; a folder that
// cannot be opened keeps the shoots home and says so.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { t } from '../../i18n';
import { cancelDialog, useDialogStore } from '../dialogs/store';
import { resetLayoutStores, useStudioStore } from '../studio/studioStore';
import { provideActions, resetAppWorld } from '../world/appWorld';
import { newCullingFlow } from './flows';

beforeEach(() => {
  resetAppWorld();
  resetLayoutStores();
});
afterEach(() => cancelDialog());

describe('a new cull', () => {
  it('opens the chosen folder and shows its workspace; a cancelled dialog opens nothing', async () => {
    const openCullingSession = vi.fn(async () => undefined);
    const pickFolder = vi.fn(async () => '/shoots/wedding' as string | null);
    provideActions({ pickFolder, openCullingSession });
    expect(await newCullingFlow()).toBe(true);
    expect(pickFolder).toHaveBeenCalledWith(t('cullWindow.pickFolder'));
    expect(openCullingSession).toHaveBeenCalledWith('/shoots/wedding');
    expect(useStudioStore.getState()).toMatchObject({ studio: 'cull', cullHome: false });
    pickFolder.mockResolvedValueOnce(null);
    expect(await newCullingFlow()).toBe(false);
    expect(openCullingSession).toHaveBeenCalledTimes(1);
  });

  it('keeps the shoots home with the opening notice when the folder cannot be read', async () => {
    provideActions({
      pickFolder: async () => '/shoots/locked',
      openCullingSession: async () => {
        throw 'culling scan: permission denied';
      },
    });
    const done = newCullingFlow();
    await vi.waitFor(() => expect(useDialogStore.getState().request?.kind).toBe('alert'));
    expect((useDialogStore.getState().request as { message: string }).message).toBe(t('cullWindow.openFailed'));
    expect(useStudioStore.getState()).toMatchObject({ studio: 'cull', cullHome: true });
    cancelDialog();
    expect(await done).toBe(false);
  });
});

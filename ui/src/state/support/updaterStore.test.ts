import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge/fake';
import { setSaveGuardHost, saveGuardHost } from '../dialogs/saveGuard';
import * as dialogs from '../dialogs/store';
import { cancel, checkAtLaunch, checkNow, install, later, resetUpdater, updaterErrorCode, useUpdater } from './updaterStore';

const OFFER = { checked: true, currentVersion: '0.9.3', version: '1.0.0', notes: 'Faster.\nFixes.' };
const NONE = { checked: true, currentVersion: '0.9.3', version: null, notes: null };

describe('updater store', () => {
  let bridge: FakeBridge;
  let restoreHost: (() => void) | null = null;
  beforeEach(() => {
    bridge = installFakeBridge();
    resetUpdater();
  });
  afterEach(() => {
    restoreHost?.();
    restoreHost = null;
    vi.restoreAllMocks();
    bridge.uninstall();
  });

  function dirtyDocument(path: string | null, write: () => Promise<number | null>) {
    let dirty = true;
    restoreHost = setSaveGuardHost({
      ...saveGuardHost(),
      isDirty: () => dirty,
      projectPath: () => path,
      albumName: () => 'Wedding',
      writeProject: async () => {
        const generation = await write();
        dirty = false;
        return generation;
      },
      markSaved: () => true,
    });
  }

  it.each([
    ['updater.check_failed: timed out', 'updater.check_failed'],
    ['updater.download_cancelled: cancelled', 'updater.download_cancelled'],
    [': a colon first', 'updater.io'],
    ['no colon at all', 'updater.io'],
  ])('reads the code of %j', (text, code) => {
    expect(updaterErrorCode(new Error(text))).toBe(code);
  });

  it('offers from the launch check only while idle, and a later check still counts as an offer', async () => {
    bridge.handle('check_for_update', OFFER);
    await checkAtLaunch();
    expect(bridge.callsOf('check_for_update')[0].args).toEqual({ automatic: true });
    expect(useUpdater.getState()).toMatchObject({ phase: 'offer', offer: { version: '1.0.0', notes: 'Faster.\nFixes.' } });

    useUpdater.setState({ phase: 'failed', error: 'updater.install_failed' });
    bridge.handle('check_for_update', { ...OFFER, version: '1.0.1' });
    expect(await checkNow()).toBe('offer');
    expect(useUpdater.getState()).toMatchObject({ phase: 'failed', offer: { version: '1.0.0' } });

    bridge.handle('check_for_update', NONE);
    later();
    expect(await checkNow()).toBe('none');
    expect(useUpdater.getState().phase).toBe('idle');

    bridge.fail('check_for_update', 'updater.check_failed: no route');
    expect(await checkNow()).toBe('updater.check_failed');
    await checkAtLaunch(); // ignored silently
    expect(useUpdater.getState()).toMatchObject({ phase: 'idle', error: null });
  });

  it('installs with progress records, and the native answer decides the phase', async () => {
    bridge.handle('check_for_update', OFFER);
    await checkAtLaunch();
    let release: (value: { restarting: boolean }) => void = () => undefined;
    bridge.handle('install_update', (args) => {
      bridge.sendChannel(args.progress as string, { downloaded: 50, total: 100 });
      return new Promise((resolve) => (release = resolve));
    });
    const running = install();
    await vi.waitFor(() => expect(useUpdater.getState().download).toEqual({ downloaded: 50, total: 100 }));
    expect(useUpdater.getState().phase).toBe('installing');
    later(); // cannot dismiss while installing
    expect(useUpdater.getState().phase).toBe('installing');
    release({ restarting: false });
    await running;
    expect(useUpdater.getState().phase).toBe('restart-later');
  });

  it.each([
    ['updater.download_cancelled: cancelled', { phase: 'offer', error: null, download: null }],
    ['updater.invalid_signature: the signature does not verify', { phase: 'failed', error: 'updater.invalid_signature' }],
  ])('after %j the prompt shows %j', async (failure, expected) => {
    useUpdater.setState({ phase: 'offer', offer: { version: '1.0.0', notes: null } });
    bridge.handle('install_update', (args) => {
      bridge.sendChannel(args.progress as string, { downloaded: 5, total: null });
      throw failure;
    });
    bridge.handle('cancel_update_download', null);
    await install();
    expect(useUpdater.getState()).toMatchObject(expected);
    await cancel(); // only while installing
    expect(bridge.callsOf('cancel_update_download')).toHaveLength(0);
  });

  it('saves a dirty saved project first and stops when that fails', async () => {
    useUpdater.setState({ phase: 'offer', offer: { version: '1.0.0', notes: null } });
    bridge.handle('install_update', { restarting: false });
    const written: string[] = [];
    dirtyDocument('/home/me/a.albumproj', async () => {
      written.push('saved');
      throw new Error('disk full');
    });
    await install();
    expect(written).toEqual(['saved']);
    expect(useUpdater.getState()).toMatchObject({ phase: 'failed', error: 'updater.save_failed' });
    expect(bridge.callsOf('install_update')).toHaveLength(0);
  });

  it('asks about a never-saved album, and Cancel leaves the offer as it was', async () => {
    useUpdater.setState({ phase: 'offer', offer: { version: '1.0.0', notes: null } });
    dirtyDocument(null, async () => null);
    const ask = vi.spyOn(dialogs, 'askSavePrompt').mockResolvedValue('cancel');
    await install();
    expect(ask).toHaveBeenCalledOnce();
    expect(useUpdater.getState()).toMatchObject({ phase: 'offer', error: null });
    expect(bridge.callsOf('install_update')).toHaveLength(0);
  });

  it('fails at once outside the desktop shell', async () => {
    bridge.uninstall();
    expect(await checkNow()).toBe('desktop_runtime_required');
    bridge = installFakeBridge();
  });
});

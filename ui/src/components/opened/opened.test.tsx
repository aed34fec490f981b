import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { provideActions, provideFacts, resetAppWorld } from '../../state/world/appWorld';
import { resetLayoutStores, useStudioStore } from '../../state/studio/studioStore';
import { isWelcomeClaimed, resetWelcome, useWelcomeStore } from '../../state/welcome/welcomeStore';
import { handleDroppedPaths, handleOpenedPaths, pendingRecoverySlot } from '../../state/opened/openedFiles';
import { sortPaths } from '../../state/opened/sortOpened';
import { ExternalDropOverlay, useWindowDrop } from './dropOverlay';

let fake: FakeBridge;
const PROOF = JSON.stringify({ format: 'folioharbor.proof', version: 1, packageId: 'p', albumId: 'a', title: 'T' });

function actions() {
  const calls = {
    openProject: vi.fn(async (_path?: string) => true),
    importClientNotes: vi.fn(async (_path: string) => undefined),
    openCullingSession: vi.fn(async (_path: string) => undefined),
    setScanError: vi.fn(),
    setPendingRecoverySlot: vi.fn(),
  };
  provideActions(calls);
  return calls;
}

beforeEach(() => {
  resetAppWorld();
  resetLayoutStores();
  resetWelcome();
  fake = installFakeBridge();
  fake.handle('read_proof_file', ({ path }: Record<string, unknown>) => {
    if (path === '/in/reply.json') return PROOF;
    if (path === '/in/settings.json') return JSON.stringify({ format: 'other' });
    throw 'io: cannot read';
  });
  fake.handle('start_paths_import', 1);
  fake.handle('list_recovery_slots', []);
});
afterEach(() => fake.uninstall());

describe('sorting opened paths', () => {
  it('recognises proof replies by name and by content', async () => {
    const sorted = await sortPaths([
      '/in/a.ALBUMPROOF',
      '/in/b.albumproof.json',
      '/in/reply.json',
      '/in/settings.json',
      '/in/broken.json',
      '/in/photo.jpg',
    ]);
    expect(sorted.proofs).toEqual(['/in/a.ALBUMPROOF', '/in/b.albumproof.json', '/in/reply.json']);
    expect(sorted.others).toEqual(['/in/settings.json', '/in/broken.json', '/in/photo.jpg']);
  });
});

describe('files opened from the file manager', () => {
  it('opens only the first of two projects and imports the photos', async () => {
    const calls = actions();
    fake.handle('take_opened_paths', ['/w/One.albumproj', '/w/Two.AlbumProj', '/w/a.jpg']);
    useWelcomeStore.getState().open();
    await handleOpenedPaths({ disposed: false });
    expect(calls.openProject.mock.calls).toEqual([['/w/One.albumproj']]);
    expect(isWelcomeClaimed()).toBe(true);
    expect(useWelcomeStore.getState().isOpen).toBe(false);
    expect(fake.callsOf('start_paths_import').map((c) => c.args.paths)).toEqual([['/w/a.jpg']]);
  });

  it('keeps the import channel open after the command answers, until the scan ends', async () => {
    const events: unknown[] = [];
    provideActions({ scanEvent: (message: unknown) => void events.push(message) });
    fake.handle('take_opened_paths', ['/w/a.jpg']);
    await handleOpenedPaths({ disposed: false });
    const channel = fake.callsOf('start_paths_import')[0].args.onEvent as string;
    fake.sendChannel(channel, { event: 'started', scanId: 1 });
    fake.sendChannel(channel, { event: 'completed', scanId: 1 });
    fake.sendChannel(channel, { event: 'started', scanId: 2 });
    expect(events).toEqual([
      { event: 'started', scanId: 1 },
      { event: 'completed', scanId: 1 },
    ]);
  });

  it('only focuses the window when the project is already open, leaving photos and proofs alone', async () => {
    const calls = actions();
    provideFacts({ projectPath: '/w/One.albumproj' });
    fake.handle('take_opened_paths', ['/w/One.albumproj', '/w/a.jpg', '/in/reply.json']);
    await handleOpenedPaths({ disposed: false });
    expect(calls.openProject).not.toHaveBeenCalled();
    expect(fake.callsOf('start_paths_import')).toEqual([]);
    expect(calls.importClientNotes).not.toHaveBeenCalled();
  });

  it('stores a failure as the scan error', async () => {
    const calls = actions();
    fake.fail('take_opened_paths', 'queue: gone');
    await handleOpenedPaths({ disposed: false });
    expect(calls.setScanError).toHaveBeenCalledWith('queue: gone');
  });

  it('offers the recovery slot of the opened project only while it is current', () => {
    const slot = (id: string, projectPath: string, extra = {}) => ({
      id,
      projectPath,
      projectExists: true,
      projectSavedSinceSlot: false,
      ...extra,
    });
    const slots = [
      slot('a', '/w/Other.albumproj'),
      slot('b', '/w/One.albumproj/', { projectSavedSinceSlot: true }),
      slot('c', '/w/One.albumproj'),
    ];
    expect(pendingRecoverySlot(slots, '/w/One.albumproj')?.id).toBe('c');
    expect(pendingRecoverySlot([slot('d', '/w/One.albumproj', { projectExists: false })], '/w/One.albumproj')).toBeNull();
  });
});

describe('dropping files on the window', () => {
  it('starts culling the first path when the home page is open, else imports everything', async () => {
    const calls = actions();
    fake.handle('get_dropped_paths', ['/shoot/day1', '/shoot/day2']);
    useWelcomeStore.getState().open();
    await handleDroppedPaths();
    expect(calls.openCullingSession.mock.calls).toEqual([['/shoot/day1']]);
    expect(useStudioStore.getState()).toMatchObject({ studio: 'cull', cullHome: false });
    expect(useWelcomeStore.getState().isOpen).toBe(false);
    expect(fake.callsOf('start_paths_import')).toEqual([]);

    await handleDroppedPaths();
    expect(calls.openCullingSession).toHaveBeenCalledTimes(1);
    expect(fake.callsOf('start_paths_import').map((c) => c.args.paths)).toEqual([['/shoot/day1', '/shoot/day2']]);
  });

  it('reads dropped proofs first and then imports, even with the home page open', async () => {
    const calls = actions();
    fake.handle('get_dropped_paths', ['/in/reply.json', '/shoot/a.jpg']);
    useWelcomeStore.getState().open();
    await handleDroppedPaths();
    expect(calls.importClientNotes.mock.calls).toEqual([['/in/reply.json']]);
    expect(calls.openCullingSession).not.toHaveBeenCalled();
    expect(fake.callsOf('start_paths_import').map((c) => c.args.paths)).toEqual([['/shoot/a.jpg']]);
  });

  it('shows the overlay for outside files and hides it 120 ms after they leave', () => {
    vi.useFakeTimers();
    function Harness() {
      useWindowDrop(async () => undefined);
      return <ExternalDropOverlay />;
    }
    render(<Harness />);
    const files = { dataTransfer: { types: ['Files'], dropEffect: 'none' } };
    act(() => void fireEvent.dragEnter(window, files));
    expect(screen.getByTestId('external-drop-overlay')).toBeTruthy();
    act(() => void fireEvent.dragLeave(window, files));
    act(() => void fireEvent.dragOver(window, files));
    act(() => void vi.advanceTimersByTime(200));
    expect(screen.queryByTestId('external-drop-overlay')).not.toBeNull();
    act(() => void fireEvent.dragLeave(window, files));
    act(() => void vi.advanceTimersByTime(120));
    expect(screen.queryByTestId('external-drop-overlay')).toBeNull();
    act(() => void fireEvent.dragEnter(window, { dataTransfer: { types: ['text/plain'] } }));
    expect(screen.queryByTestId('external-drop-overlay')).toBeNull();
    vi.useRealTimers();
  });
});

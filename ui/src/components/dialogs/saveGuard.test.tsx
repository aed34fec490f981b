import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import {
  askToSaveBeforeReplacing,
  saveDocument,
  saveProject,
  setSaveGuardHost,
  startNewAlbum,
  type ProjectWrite,
  type SaveGuardHost,
} from '../../state/dialogs/saveGuard';
import { answerDialog, cancelDialog, currentDialogRequest, type DialogKind } from '../../state/dialogs/store';
import { useCloseGuard, useReportDirty } from './useSaveGuard';

interface Doc {
  dirty: boolean;
  path: string | null;
  title: string | null;
  albumName: string | null;
  writes: ProjectWrite[];
  lastError: string | null;
  failWrite: unknown;
  restoredSlot: string | null;
  savedPaths: string[];
  recent: string[];
  pendingSlot: string | null;
}

let doc: Doc;
let fake: FakeBridge;
let restoreHost: () => void;
const choosePath = vi.fn<(suggestion: string) => Promise<string | null>>();

function makeHost(): SaveGuardHost {
  return {
    isDirty: () => doc.dirty,
    albumName: () => doc.albumName,
    projectTitle: () => doc.title,
    projectPath: () => doc.path,
    discardChanges: () => {
      doc.dirty = false;
    },
    writeProject: async (write) => {
      if (doc.failWrite !== null) throw doc.failWrite;
      doc.writes.push(write);
      return doc.writes.length;
    },
    markSaved: (path) => {
      const changed = doc.dirty || doc.path !== path;
      doc.dirty = false;
      doc.path = path;
      doc.savedPaths.push(path);
      return changed;
    },
    takeRestoredRecoverySlotId: () => {
      const id = doc.restoredSlot;
      doc.restoredSlot = null;
      return id;
    },
    setPendingRecoverySlotId: (id) => {
      doc.pendingSlot = id;
    },
    recordRecent: async (path) => {
      doc.recent.push(path);
    },
    setLastError: (message) => {
      doc.lastError = message;
    },
    chooseSavePath: choosePath,
  };
}

beforeEach(() => {
  doc = {
    dirty: true,
    path: null,
    title: 'Smith Wedding',
    albumName: 'Smith & Jones',
    writes: [],
    lastError: null,
    failWrite: null,
    restoredSlot: null,
    savedPaths: [],
    recent: [],
    pendingSlot: 'slot-pending',
  };
  choosePath.mockReset();
  fake = installFakeBridge()
    .handle('project_file_exists', (args: Record<string, unknown>) => args.path === '/albums/taken.albumproj')
    .handle('confirm_close', null)
    .handle('set_app_dirty', null)
    .handle('clear_recovery_slot', null)
    .handle('clear_recovery_for_project', 0);
  restoreHost = setSaveGuardHost(makeHost());
});

afterEach(() => {
  cancelDialog();
  restoreHost();
  fake.uninstall();
});

/** Waits until a dialog of `kind` is shown, then answers it. */
async function answerNext<K extends DialogKind>(kind: K, value: Parameters<typeof answerDialog<K>>[2]) {
  await vi.waitFor(() => expect(currentDialogRequest()?.kind).toBe(kind));
  const request = currentDialogRequest();
  answerDialog(request?.id as number, kind, value);
  return request;
}

describe('ask to save before replacing', () => {
  it('answers at once when nothing is unsaved', async () => {
    doc.dirty = false;
    await expect(askToSaveBeforeReplacing()).resolves.toBe('saved');
    expect(currentDialogRequest()).toBeNull();
  });

  it('names the album and discards without writing', async () => {
    const result = askToSaveBeforeReplacing();
    const prompt = await answerNext('savePrompt', 'discard');
    expect(prompt?.message).toBe('“Smith & Jones” has unsaved changes. If you don’t save, they’re lost.');
    expect(prompt?.title).toBe('Save changes?');
    await expect(result).resolves.toBe('discarded');
    expect(doc.dirty).toBe(false);
    expect(doc.writes).toEqual([]);
  });

  it('saves a project that has a path in place and clears its recovery data', async () => {
    doc.path = '/albums/smith.albumproj';
    doc.restoredSlot = 'slot-7';
    const result = askToSaveBeforeReplacing();
    await answerNext('savePrompt', 'save');
    await expect(result).resolves.toBe('saved');
    expect(doc.writes).toEqual([{ mode: 'save', path: '/albums/smith.albumproj' }]);
    expect(fake.callsOf('clear_recovery_slot')[0]?.args).toEqual({ slotId: 'slot-7' });
    expect(fake.callsOf('clear_recovery_for_project')[0]?.args).toEqual({ projectPath: '/albums/smith.albumproj' });
    expect(doc.pendingSlot).toBeNull();
    expect(doc.recent).toEqual(['/albums/smith.albumproj']);
  });

  it('answers "cancelled" when choosing a path is cancelled in a never-saved project', async () => {
    choosePath.mockResolvedValueOnce(null);
    const result = askToSaveBeforeReplacing();
    await answerNext('savePrompt', 'save');
    await expect(result).resolves.toBe('cancelled');
    expect(choosePath).toHaveBeenCalledWith('Smith Wedding.albumproj');
    expect(doc.writes).toEqual([]);
    expect(doc.dirty).toBe(true);
  });

  it('answers "cancelled" and keeps the error when the save fails', async () => {
    doc.path = '/albums/smith.albumproj';
    doc.failWrite = 'storage.io: No space left on device';
    const result = askToSaveBeforeReplacing();
    await answerNext('savePrompt', 'save');
    await expect(result).resolves.toBe('cancelled');
    expect(doc.lastError).toBe('storage.io: No space left on device');
    expect(doc.dirty).toBe(true);
  });

  it('answers "cancelled" when edits made during the save leave the album dirty', async () => {
    doc.path = '/albums/smith.albumproj';
    const host = makeHost();
    restoreHost();
    restoreHost = setSaveGuardHost({ ...host, markSaved: () => false });
    const result = askToSaveBeforeReplacing();
    await answerNext('savePrompt', 'save');
    await expect(result).resolves.toBe('cancelled');
  });
});

describe('save with a path to choose', () => {
  it('asks again with the chosen path after "new name", then writes a new project', async () => {
    choosePath.mockResolvedValueOnce('/albums/taken.albumproj').mockResolvedValueOnce('/albums/fresh.albumproj');
    const saved = saveProject();
    const question = await answerNext('threeWay', 'primary');
    expect(question?.title).toBe('Replace the existing project?');
    expect(question?.message).toContain('“taken.albumproj” already exists.');
    expect(question?.message).toContain('the snapshot “Before replacing”');
    await expect(saved).resolves.toBe(true);
    expect(choosePath.mock.calls).toEqual([['Smith Wedding.albumproj'], ['/albums/taken.albumproj']]);
    expect(doc.writes).toEqual([{ mode: 'saveAs', path: '/albums/fresh.albumproj' }]);
    expect(doc.path).toBe('/albums/fresh.albumproj');
  });

  it.each([
    ['destructive', true, [{ mode: 'replace', path: '/albums/taken.albumproj', beforeLabel: 'Before replacing' }]],
    ['cancel', false, []],
  ] as const)('answers the replace question with %s', async (choice, result, writes) => {
    choosePath.mockResolvedValueOnce('/albums/taken.albumproj');
    const saved = saveProject();
    await answerNext('threeWay', choice);
    await expect(saved).resolves.toBe(result);
    expect(doc.writes).toEqual(writes);
  });

  it('proposes the album name, else "Album", when the project has no title', async () => {
    doc.title = null;
    choosePath.mockResolvedValue(null);
    await saveProject();
    doc.albumName = '';
    await saveProject();
    expect(choosePath.mock.calls).toEqual([['Smith & Jones.albumproj'], ['Album.albumproj']]);
  });
});

describe('new album and the save command', () => {
  it('opens the new-album dialog unless the save question is cancelled', async () => {
    const openNewAlbumDialog = vi.fn();
    restoreHost();
    restoreHost = setSaveGuardHost({ ...makeHost(), openNewAlbumDialog });
    const cancelled = startNewAlbum();
    await answerNext('savePrompt', 'cancel');
    await expect(cancelled).resolves.toBe(false);
    expect(openNewAlbumDialog).not.toHaveBeenCalled();
    const discarded = startNewAlbum();
    await answerNext('savePrompt', 'discard');
    await expect(discarded).resolves.toBe(true);
    expect(openNewAlbumDialog).toHaveBeenCalledTimes(1);
  });

  it('opens save-as for a never-saved project and reports progress while saving in place', async () => {
    const openSaveAsDialog = vi.fn();
    const progress: Array<string | null> = [];
    restoreHost();
    restoreHost = setSaveGuardHost({
      ...makeHost(),
      openSaveAsDialog,
      setProgressText: (text) => progress.push(text),
    });
    await saveDocument();
    expect(openSaveAsDialog).toHaveBeenCalledTimes(1);
    expect(doc.writes).toEqual([]);
    doc.path = '/albums/smith.albumproj';
    doc.failWrite = 'storage.locked: busy';
    await saveDocument();
    expect(progress).toEqual(['Saving…', null]);
    expect(doc.lastError).toBe('storage.locked: busy');
  });
});

describe('close guard', () => {
  function Guard({ dirty = true, exportHost }: { dirty?: boolean; exportHost?: Parameters<typeof useCloseGuard>[0] }) {
    useCloseGuard(exportHost);
    useReportDirty(dirty);
    return null;
  }

  it.each([
    ['discard', 1],
    ['cancel', 0],
  ] as const)('on save-guard-close, %s quits %i times', async (answer, quits) => {
    render(<Guard />);
    act(() => fake.emit('save-guard-close', null));
    await answerNext('savePrompt', answer);
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.callsOf('confirm_close')).toHaveLength(quits);
  });

  it('keeps the window open when saving a never-saved project is cancelled at the path', async () => {
    choosePath.mockResolvedValueOnce(null);
    render(<Guard />);
    act(() => fake.emit('save-guard-close', null));
    await answerNext('savePrompt', 'save');
    await vi.waitFor(() => expect(choosePath).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.callsOf('confirm_close')).toHaveLength(0);
  });

  it('quits at once when nothing is unsaved, and ignores the event once unmounted', async () => {
    doc.dirty = false;
    const { unmount } = render(<Guard dirty={false} />);
    act(() => fake.emit('save-guard-close', null));
    await vi.waitFor(() => expect(fake.callsOf('confirm_close')).toHaveLength(1));
    unmount();
    act(() => fake.emit('save-guard-close', null));
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.callsOf('confirm_close')).toHaveLength(1);
  });

  it.each([
    [true, true, 'showCancelConfirm'],
    [true, false, 'reopenExportDialog'],
    [false, false, null],
  ] as const)('on export-close-requested (running %s, dialog open %s) calls %s', (running, open, expected) => {
    const exportHost = {
      isExportRunning: () => running,
      isExportDialogOpen: () => open,
      showCancelConfirm: vi.fn(),
      reopenExportDialog: vi.fn(),
    };
    render(<Guard exportHost={exportHost} />);
    act(() => fake.emit('export-close-requested', null));
    expect(exportHost.showCancelConfirm).toHaveBeenCalledTimes(expected === 'showCancelConfirm' ? 1 : 0);
    expect(exportHost.reopenExportDialog).toHaveBeenCalledTimes(expected === 'reopenExportDialog' ? 1 : 0);
    expect(fake.callsOf('confirm_close')).toHaveLength(0);
    expect(currentDialogRequest()).toBeNull();
  });

  it('reports the dirty flag at mount and on every change', async () => {
    const { rerender } = render(<Guard dirty={false} />);
    rerender(<Guard dirty />);
    rerender(<Guard dirty />);
    rerender(<Guard dirty={false} />);
    await vi.waitFor(() => expect(fake.callsOf('set_app_dirty').map((c) => c.args.dirty)).toEqual([false, true, false]));
  });

  it('refuses the page unload only while the album is dirty', () => {
    render(<Guard />);
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    doc.dirty = false;
    const clean = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(clean);
    expect(clean.defaultPrevented).toBe(false);
  });
});

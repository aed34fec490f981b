// A save of the marks that kept them but not everything else, or that wrote nothing, is
// told in the culling studio's message strip: the interface as main.tsx composes it, the
// shoot opened from the File menu and a frame marked from the keyboard.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../bridge';
import { actionManager } from '../commands/actionManager';
import { t } from '../i18n';
import { resetCullStudio } from '../state/culling/cullStudioStore';
import { startComposedApp } from '../test/app';
import { testFrameResult, testOpenedShoot } from '../test/cull';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

const LEARNED = 'learned culling data: the stored file cannot be read; nothing was written';
const NEWER = 'culling marks: /data/culling/k7.marks.json was saved by a newer version of Corvane; nothing was written';

const opened = testOpenedShoot(['a.jpg', 'b.jpg', 'c.jpg'], { generation: 7, key: 'k7', folderName: 'Wedding', measured: 3 });

const result = (index: number) => testFrameResult(index, { captureTime: index * 10, width: 600, height: 400 });

let fake: FakeBridge;
let saveReply: () => unknown = () => null;

afterEach(() => {
  cleanup();
  fake.uninstall();
  resetCullStudio();
});

async function startWithShoot() {
  fake = await startComposedApp((bridge) =>
    bridge
      .handle('plugin:dialog|open', '/shoots/wedding')
      .handle('cull_open_folder', opened)
      .handle('cull_analyze', [0, 1, 2].map(result))
      .handle('cull_decide', [0, 1, 2].map(result))
      .handle('cull_suggest', [])
      .handle('cull_focus', null)
      .handle('cull_shot_info', null)
      .handle('cull_save_marks', () => saveReply()),
  );
  await act(async () => void actionManager.run('file.newCulling', 'menu'));
  await waitFor(() => expect(fake.callsOf('cull_open_folder').map((c) => c.args)).toEqual([{ folder: '/shoots/wedding' }]));
}

const strip = () => screen.getByTestId('message-strip');
const saves = () => fake.callsOf('cull_save_marks').length;

async function markWith(key: string) {
  const before = saves();
  fireEvent.keyDown(window, { key });
  await waitFor(() => expect(saves()).toBeGreaterThan(before));
  await act(async () => undefined);
}

describe('the save of the marks in the culling studio', () => {
  it('shows what a save could not keep, stays closed for the same news, and shows a save that wrote nothing', async () => {
    saveReply = () => null;
    await startWithShoot();
    await markWith('p');
    expect(within(strip()).queryByTestId('cull-save-notice')).toBeNull();

    saveReply = () => ({ warnings: [LEARNED] });
    await markWith('3');
    const notice = await within(strip()).findByTestId('cull-save-notice');
    expect(notice.textContent).toContain(t('cullWindow.saveWarning', { message: LEARNED }));
    expect(notice.getAttribute('role')).toBe('status');

    // Closed, it stays closed while the saves say the same.
    fireEvent.click(within(notice).getByRole('button', { name: t('common.close') }));
    expect(within(strip()).queryByTestId('cull-save-notice')).toBeNull();
    await markWith('4');
    expect(within(strip()).queryByTestId('cull-save-notice')).toBeNull();

    // A save that wrote nothing is an error of its own; a clean save takes it away.
    saveReply = () => {
      throw NEWER;
    };
    await markWith('5');
    const failed = await within(strip()).findByTestId('cull-save-notice');
    expect(failed.textContent).toContain(t('cullWindow.saveFailed', { message: NEWER }));
    expect(failed.getAttribute('role')).toBe('alert');
    saveReply = () => null;
    await markWith('2');
    await waitFor(() => expect(within(strip()).queryByTestId('cull-save-notice')).toBeNull());
  }, 30_000);
});

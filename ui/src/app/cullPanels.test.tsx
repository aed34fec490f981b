// The culling studio's panels and its home as main.tsx composes them: the output summary of a
// JPEG-only shoot, the selection-file panel's reply controls, and a selection reply pasted on
// the shoots home.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { CorvaneReply as R } from '@corvane/reply-message';
import type { FakeBridge } from '../bridge';
import { actionManager } from '../commands/actionManager';
import { t } from '../i18n';
import { resetCullStudio, useCullStudioStore } from '../state/culling/cullStudioStore';
import { cancelDialog, useDialogStore } from '../state/dialogs/store';
import { useStudioStore } from '../state/studio/studioStore';
import { startComposedApp } from '../test/app';
import { testFrameResult, testOpenedShoot } from '../test/cull';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

const opened = testOpenedShoot(['a.jpg', 'b.jpg', 'c.jpg'], { generation: 3, key: 'k3', folderName: 'Meadow', measured: 3 });
const result = (index: number) => testFrameResult(index, { captureTime: index * 10, width: 600, height: 400 });
const reply = R.compose({
  kind: 'S',
  code: '7K3FQ2',
  heading: 'selection reply',
  title: 'Meadow',
  summary: ['Chosen photos'],
  lines: R.selectionLines(['a'], null),
}).join('\n');

let fake: FakeBridge;

afterEach(() => {
  act(() => cancelDialog());
  cleanup();
  fake.uninstall();
  resetCullStudio();
});

async function start(withShoot: boolean) {
  fake = await startComposedApp((bridge) =>
    bridge
      .handle('plugin:dialog|open', '/shoots/meadow')
      .handle('cull_open_folder', opened)
      .handle('cull_analyze', [0, 1, 2].map(result))
      .handle('cull_decide', [0, 1, 2].map(result))
      .handle('cull_suggest', [])
      .handle('cull_focus', null)
      .handle('cull_shot_info', null)
      .handle('cull_save_marks', null)
      .handle('cull_output_options', { xmp: true, finderTags: true, selection: false, delivery: false, edit: false })
      .handle('cull_output_sample', [600, 400])
      .handle('cull_output_written', null)
      .handle('cull_selection_estimate', { frames: 3, bytesPerFrame: 1000, totalBytes: 3000, sections: 1, onlineSuggested: false })
      .handle('cull_selection_package', null)
      .handle('cull_offline_picks', { picks: [] }),
  );
  if (!withShoot) return;
  await act(async () => void actionManager.run('file.newCulling', 'menu'));
  await waitFor(() => expect(useCullStudioStore.getState().session?.key).toBe('k3'));
  await waitFor(() => expect(screen.getByTestId('cull-output-button')).toBeTruthy());
}

const paste = (text: string) =>
  act(() => {
    const event = new Event('paste', { bubbles: true, cancelable: true }) as Event & { clipboardData: unknown };
    event.clipboardData = { getData: () => text };
    window.dispatchEvent(event);
  });

describe('the culling studio’s export window', () => {
  it('leaves sidecars out of a JPEG-only shoot’s summary, and offers no album reply file beside the selection file', async () => {
    await start(true);
    fireEvent.click(screen.getByTestId('cull-output-button'));
    const summary = await screen.findByTestId('cull-output-summary');
    await waitFor(() => expect((screen.getByTestId('cull-output-xmp') as HTMLInputElement).checked).toBe(true));
    expect(screen.getByTestId('cull-output-no-sidecar').textContent).toContain(t('cullOutput.noSidecar', { count: 3 }));
    expect(summary.textContent).not.toContain(t('cullOutput.xmp'));
    expect(summary.textContent).toContain(t('cullOutput.finderTags'));

    fireEvent.click(screen.getByTestId('cull-export-tab-selection'));
    const form = await screen.findByTestId('selection-form');
    expect(within(form).getByTestId('selection-paste-reply').textContent).toBe(t('replyMessage.paste.open'));
    // An album's reply file has no place beside a shoot's selection file.
    expect(within(form).queryByTestId('reply-file-import')).toBeNull();
  }, 30_000);
});

describe('a selection reply pasted on the shoots home', () => {
  it('says to open the shoot first when none is open', async () => {
    await start(false);
    await act(async () => void actionManager.run('view.studio.cull', 'menu'));
    expect(useStudioStore.getState().studio).toBe('cull');
    expect(useCullStudioStore.getState().session).toBeNull();
    await paste(reply);
    await waitFor(() => expect(useDialogStore.getState().request?.kind).toBe('alert'));
    expect((useDialogStore.getState().request as { message: string }).message).toBe(t('selection.import.noShoot'));
  }, 30_000);

  it('takes it into the open shoot and shows its workspace with what was taken in', async () => {
    await start(true);
    fake
      .handle('cull_selection_package', () => ({
        package: {
          code: '7K3FQ2',
          kind: 'selection',
          formatVersion: 1,
          packageId: 'p1',
          albumId: null,
          shootKey: 'k3',
          title: 'Meadow',
          createdAtIso: '2026-01-01T00:00:00Z',
          items: ['a.jpg', 'b.jpg', 'c.jpg'].map((itemId, i) => ({ position: i + 1, itemId, fingerprint: null, photoIds: [] })),
        },
        section: { code: '7K3FQ2', setId: 'set1', section: 1, sections: 1, firstNumber: 1, lastNumber: 3, limit: null },
        sameShoot: true,
        folderName: 'Meadow',
        namesMatch: true,
      }))
      .handle('cull_store_selection_reply', 'new');
    fireEvent.click(screen.getByTestId('cull-shoots-button'));
    expect(useStudioStore.getState().cullHome).toBe(true);
    await paste(reply);
    await waitFor(() =>
      expect(fake.callsOf('cull_store_selection_reply').map((c) => c.args.request)).toEqual([
        { code: '7K3FQ2', parts: 1, received: [{ part: 1, names: ['a.jpg'], note: null }] },
      ]),
    );
    await waitFor(() => expect(useStudioStore.getState().cullHome).toBe(false));
    expect(useDialogStore.getState().request).toBeNull();
  }, 30_000);
});

// The print-files window as main.tsx composes it, opened from File › Export: the cover's mode
// under a ticked cover, and the preflight panel's face hints, its "Fix Issues" that opens the
// first blocking issue's spread, and the line that asks for the blocking issues to be fixed.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge, PreflightIssue } from '../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../engine/album';
import { actionManager } from '../commands/actionManager';
import { createCover } from '../state/album/cover/coverActions';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../state/album/documentStore';
import { exportStore } from '../state/export/exportStore';
import { forgetAllPreflights, gateView } from '../state/preflight/preflightModel';
import type { PreflightGate } from '../state/preflight/usePreflightGate';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { PreflightPanel } from '../screens/preflight/PreflightPanel';
import { startComposedApp } from '../test/app';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    exportStore.closeDialog();
    resetAlbumDocument();
  });
  forgetAllPreflights();
  cleanup();
  fake?.uninstall();
  fake = null;
});

const face = { frameRectMm: [0, 0, 100, 100], faceRectMm: [40, 40, 20, 20] };

async function openPrintWindow(issues: PreflightIssue[], withCover: boolean) {
  fake = await startComposedApp((bridge) =>
    bridge.handle('run_preflight', { canExport: false, issues }).handle('existing_output_names', []).handle('cancel_export', null),
  );
  act(() => {
    setAlbum(createAlbumLocally({ ...defaultAlbumSettings, name: 'Road', pageCount: 8 }));
    if (withCover) createCover('wrap');
    useWelcomeStore.getState().close();
  });
  await screen.findByTestId('album-studio');
  await act(async () => void actionManager.run('file.export', 'menu'));
  return screen.findByTestId('export-window', undefined, { timeout: 10_000 });
}

describe('the print window', () => {
  it('names the cover’s mode while the cover is ticked', async () => {
    await openPrintWindow([], true);
    const cover = screen.getByTestId('export-format-cover') as HTMLInputElement;
    if (!cover.checked) fireEvent.click(cover);
    expect(screen.getByTestId('export-cover-mode-hint').textContent).toBe('The cover is written as its own print file: Wrap.');
    fireEvent.click(cover);
    expect(screen.queryByTestId('export-cover-mode-hint')).toBeNull();
  }, 30_000);

  it('hints under face issues, opens the first blocking issue with "Fix Issues" and asks to fix them first', async () => {
    const spreads = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 8 }).spreads;
    await openPrintWindow(
      [
        { code: 'preflight.face_cut', level: 'warning', spreadId: spreads[0].id, messageArgs: { ...face, cutRatio: 0.3, spreadNumber: 1 } },
        { code: 'preflight.gutter_face', level: 'blocking', spreadId: spreads[2].id, messageArgs: { ...face, spreadNumber: 3 } },
        { code: 'preflight.low_dpi', level: 'blocking', spreadId: spreads[3].id, messageArgs: { dpi: 90, spreadNumber: 4 } },
      ],
      false,
    );
    const panel = await screen.findByTestId('preflight-panel');
    await waitFor(() => expect(within(panel).getAllByTestId('preflight-issue')).toHaveLength(3));
    expect(
      within(panel)
        .getAllByTestId('preflight-face-hint')
        .map((n) => n.textContent),
    ).toEqual([
      'Widen the crop or apply smart crop. This warning doesn’t block the export.',
      'Apply smart crop to the photo or pin the face, then run preflight again.',
    ]);
    expect(within(panel).getByTestId('preflight-fix-first').textContent).toBe('Fix the issues marked “Issues to fix” before exporting.');
    fireEvent.click(within(panel).getByTestId('preflight-fix'));
    expect(useAlbumDocument.getState().activeSpreadIndex).toBe(2);
  }, 30_000);

  it('keeps a sample text whole in the short message, whatever it holds', async () => {
    const spreads = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 8 }).spreads;
    await openPrintWindow(
      [
        {
          code: 'preflight.text_placeholder',
          level: 'warning',
          spreadId: spreads[0].id,
          messageArgs: { context: 'spread', spreadNumber: 1, text: '14 · 06 · 2026' },
        },
      ],
      false,
    );
    const panel = await screen.findByTestId('preflight-panel');
    const issue = await within(panel).findByTestId('preflight-issue');
    expect(issue.querySelector('.preflight__message')?.textContent).toBe('Spread 1: sample text is still there (“14 · 06 · 2026”)');
  }, 30_000);

  it('asks nothing to be fixed first when only gutter faces block, and still offers Fix Issues', async () => {
    await openPrintWindow([{ code: 'preflight.gutter_face', level: 'blocking', messageArgs: { ...face } }], false);
    const panel = await screen.findByTestId('preflight-panel');
    await within(panel).findByTestId('preflight-fix');
    expect(within(panel).queryByTestId('preflight-fix-first')).toBeNull();
  }, 30_000);
});

describe('the gallery form’s summarized warnings', () => {
  it('fold into one line that shows and hides the list', () => {
    const issues: PreflightIssue[] = [
      { code: 'preflight.face_cut', level: 'warning', messageArgs: { ...face, cutRatio: 0.3 } },
      { code: 'preflight.flipped', level: 'info', messageArgs: { count: 1 } },
    ];
    const state = { result: { issues, canExport: true }, loading: false, error: null, acknowledged: false, acknowledgedGutter: false };
    const gate: PreflightGate = {
      state,
      view: gateView(state, { summarizeWarnings: true, projectSaved: true }),
      projectPath: '/p.albumproj',
      refresh: () => undefined,
      continueAnyway: () => undefined,
      setAcknowledgedGutter: () => undefined,
      recordGutterAcknowledgements: async () => undefined,
    };
    render(
      <PreflightPanel gate={gate} album={createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 })} onNavigate={() => undefined} />,
    );
    expect(screen.getByTestId('preflight-summary').textContent).toBe('2 print warnings Show');
    expect(screen.queryByTestId('preflight-issues')).toBeNull();
    fireEvent.click(screen.getByTestId('preflight-summary-toggle'));
    expect(screen.getAllByTestId('preflight-issue')).toHaveLength(2);
    expect(screen.getByTestId('preflight-summary-toggle').textContent).toBe('Hide');
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { appActions } from '../../state/world/appWorld';
import { createAlbumLocally, defaultAlbumSettings, type Album } from '../../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { useProjectStore } from '../../state/project/projectStore';
import { CollectDialog, useCollectDialog, usedPhotoIds } from './CollectDialog';
import { exportStore } from '../../state/export/exportStore';

const button = (id: string) => screen.getByTestId(id) as HTMLButtonElement;

function albumWith(photoIds: string[]): Album {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 });
  const elements = photoIds.map((photoId, i) => ({ id: `e${i}`, kind: 'image', photoId }));
  return {
    ...album,
    spreads: [{ ...album.spreads[0]!, elements } as unknown as Album['spreads'][number], ...album.spreads.slice(1)],
    cover: {
      elements: [
        { id: 'c', kind: 'image', photoId: 'p1' },
        { id: 'd', kind: 'image', photoId: 'p9' },
      ],
    },
  };
}

const result = (patch: Record<string, unknown> = {}) => ({
  copiedFiles: 2,
  totalBytes: 10,
  estimatedSizeMb: 12345.67,
  files: [{ photoId: 'p1' }, { photoId: 'p2' }],
  missing: [],
  fingerprintMismatches: [],
  manifestPath: '/c/manifest.json',
  projectPath: null,
  elapsedMs: 1,
  cancelled: false,
  dryRun: false,
  ...patch,
});

let fake: FakeBridge;
beforeEach(() => {
  resetAlbumDocument();
  exportStore.setOutputDir('/from-window');
  fake = installFakeBridge();
});
afterEach(() => {
  cleanup();
  fake.uninstall();
  useCollectDialog.setState({ open: false });
  useProjectStore.setState({ currentProjectPath: null });
});

describe('collect dialog', () => {
  it('counts each photo of the spreads and the cover once', () => {
    expect(usedPhotoIds(albumWith(['p1', 'p2', 'p1'])).sort()).toEqual(['p1', 'p2', 'p9']);
  });

  it('estimates a saved project first, warns about a huge copy, and asks again after an option changes', async () => {
    useAlbumDocument.setState({ album: albumWith(['p1', 'p2']) });
    useProjectStore.setState({ currentProjectPath: '/p.albumproj' });
    fake.handle('collect_project', (args: Record<string, unknown>) => result({ dryRun: (args.options as { dryRun: boolean }).dryRun }));
    render(<CollectDialog />);
    act(() => appActions().command('file.collectOriginals'));
    expect((screen.getByTestId('collect-destination') as HTMLInputElement).value).toBe('/from-window');
    expect(button('collect-run').textContent).toBe('Estimate Size');
    fireEvent.click(button('collect-run'));
    const estimate = await screen.findByTestId('collect-estimate');
    expect(estimate.textContent).toContain('12,345.67 MB');
    expect(estimate.textContent).toContain('12,346 MB');
    expect(fake.callsOf('collect_project')[0]!.args.options).toEqual({ includeAnalysis: false, includeSnapshots: false, dryRun: true });
    expect(button('collect-run').textContent).toBe('Copy 3 Photos');
    fireEvent.click(screen.getByTestId('collect-analysis'));
    expect(button('collect-run').textContent).toBe('Estimate Size');
    fireEvent.click(button('collect-run'));
    await screen.findByTestId('collect-estimate');
    fireEvent.click(button('collect-run'));
    expect((await screen.findByTestId('collect-result')).textContent).toContain('2 photos collected.');
    expect(fake.callsOf('collect_project')[2]!.args.options).toEqual({ includeAnalysis: true, includeSnapshots: false, dryRun: false });
  });

  it('copies an unsaved album at once, can be stopped, and words what went missing', async () => {
    useAlbumDocument.setState({ album: albumWith(['p1']) });
    let finish: (v: unknown) => void = () => undefined;
    fake.handle('collect_assets', () => new Promise((r) => (finish = r))).handle('cancel_collect', null);
    render(<CollectDialog />);
    act(() => useCollectDialog.setState({ open: true }));
    expect(button('collect-run').textContent).toBe('Collect Photos');
    fireEvent.click(button('collect-run'));
    fireEvent.click(await screen.findByTestId('collect-stop'));
    expect(button('collect-stop').disabled).toBe(true);
    expect(fake.callsOf('cancel_collect')).toHaveLength(1);
    await act(async () =>
      finish({
        files: [{ photoId: 'p1' }],
        missing: ['p9'],
        fingerprintMismatches: [],
        manifestPath: '/c/m.json',
        elapsedMs: 1,
        cancelled: true,
      }),
    );
    const shown = (await screen.findByTestId('collect-result')).textContent;
    expect(shown).toContain('Collecting stopped after 1 photo.');
    expect(shown).toContain('1 photo is missing or unreadable');
  });

  it('keeps the button disabled for an album without photos and shows a refused destination', async () => {
    render(<CollectDialog />);
    act(() => useCollectDialog.setState({ open: true }));
    expect(button('collect-run').disabled).toBe(true);
    cleanup();
    useAlbumDocument.setState({ album: albumWith(['p1']) });
    fake.fail('collect_assets', 'io_error: I/O error: Permission denied');
    render(<CollectDialog />);
    fireEvent.click(button('collect-run'));
    const error = await screen.findByTestId('collect-error');
    expect(error.textContent).toContain('The files couldn’t be written.');
    await waitFor(() => expect(button('collect-run').disabled).toBe(false));
  });
});

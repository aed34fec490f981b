// The resize dialog: a lab size resizes the open album as one step; an invalid size shows the
// dash in the target card and the error on confirming.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../../bridge';
import { resetAlbumDocument, useAlbumDocument } from '../../../state/album/documentStore';
import { openResizeDialog, ResizeDialog, useResizeDialog } from './ResizeDialog';

let fake: FakeBridge;
beforeEach(() => {
  resetAlbumDocument();
  fake = installFakeBridge()
    .handle('create_snapshot', { id: 's', label: '', createdAtIso: '' })
    .handle('run_preflight', { issues: [], canExport: true });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

describe('resize dialog', () => {
  it('resizes the open album to a lab size and closes', async () => {
    openResizeDialog('current');
    render(<ResizeDialog />);
    expect(screen.getByTestId('resize-snapshot-note').textContent).toContain('not saved');
    fireEvent.click(screen.getByTestId('preset-size-200x300'));
    expect(screen.getByTestId('resize-target').textContent).toContain('200 × 300');
    // Confirming waits for the resolution check.
    expect((screen.getByTestId('resize-confirm-button') as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() =>
      expect(screen.getByTestId('resize-low-dpi').textContent).toBe('Every photo keeps enough resolution at the new size.'),
    );
    fireEvent.click(screen.getByTestId('resize-confirm-button'));
    await waitFor(() => expect(useResizeDialog.getState().open).toBe(false));
    expect(useAlbumDocument.getState().album.settings.pageDimensions).toEqual({ widthMm: 200, heightMm: 300 });
    expect(useAlbumDocument.getState().undoStack.at(-1)?.label).toBe('Resize album');
  });

  it('shows a dash for a size out of range and refuses it', async () => {
    openResizeDialog('current');
    render(<ResizeDialog />);
    fireEvent.click(screen.getByTestId('preset-size-custom'));
    fireEvent.change(screen.getByTestId('custom-width-mm'), { target: { value: '1200' } });
    expect(screen.getByTestId('resize-target').textContent).toContain('—');
    fireEvent.click(screen.getByTestId('resize-confirm-button'));
    await waitFor(() => expect(screen.getByTestId('resize-error').textContent).toBe('Enter page dimensions between 50 mm and 1,000 mm.'));
    expect(useAlbumDocument.getState().undoStack).toHaveLength(0);
  });

  it('counts the spreads, the cover as one, whose photos would print too coarse at the typed size, for the latest size only', async () => {
    const issue = (spreadId: string, code = 'preflight.low_dpi') => ({ code, level: 'warning', spreadId, messageArgs: {} });
    fake.handle('run_preflight', (args: Record<string, unknown>) => {
      const page = (args.album as { settings: { pageDimensions: { widthMm: number } } }).settings.pageDimensions.widthMm;
      return { issues: page === 400 ? [issue('s1'), issue('s1'), issue('cover'), issue('s2', 'preflight.bleed')] : [], canExport: true };
    });
    openResizeDialog('current');
    render(<ResizeDialog />);
    fireEvent.click(screen.getByTestId('preset-size-200x300'));
    fireEvent.click(screen.getByTestId('preset-size-400x300'));
    await waitFor(() =>
      expect(screen.getByTestId('resize-low-dpi').textContent).toBe(
        '2 spreads would print photos at too low a resolution. Use larger photos there or make their frames smaller.',
      ),
    );
    // Only the last size was checked.
    expect(fake.callsOf('run_preflight')).toHaveLength(1);
  });

  it('never blocks confirming once the check failed', async () => {
    fake.fail('run_preflight', 'preflight unavailable');
    openResizeDialog('current');
    render(<ResizeDialog />);
    fireEvent.click(screen.getByTestId('preset-size-250x250'));
    await waitFor(() => expect((screen.getByTestId('resize-confirm-button') as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByTestId('resize-low-dpi')).toBeNull();
  });
});

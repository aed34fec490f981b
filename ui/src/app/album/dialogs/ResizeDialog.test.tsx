// The resize dialog: a lab size resizes the open album as one step; an invalid size shows the
// dash in the target card and the error on confirming.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../../bridge';
import { resetAlbumDocument, useAlbumDocument } from '../documentStore';
import { openResizeDialog, ResizeDialog, useResizeDialog } from './ResizeDialog';

let fake: FakeBridge;
beforeEach(() => {
  resetAlbumDocument();
  fake = installFakeBridge().handle('create_snapshot', { id: 's', label: '', createdAtIso: '' });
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
});

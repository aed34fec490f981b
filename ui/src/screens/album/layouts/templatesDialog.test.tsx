// The Templates dialog in the page: a refused template file shows the native side's reason and
// adds nothing; a saved template is listed and applied; a library template of another photo
// count says why it does not fit.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../../bridge';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages } from '../../../engine/album';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../../../state/album/documentStore';
import { reloadCustomTemplates, useCustomTemplates } from './customTemplates';
import { TemplatesDialog, useTemplatesDialog } from './TemplatesDialog';
import { extendedTemplates } from '../../../engine/layout';
import { testFrame } from '../../../test/album';

const frame = (id: string, x: number, slotIndex: number) =>
  testFrame(id, id, { xMm: x, yMm: 40, zIndex: slotIndex, slotRole: 'grid_slot', layoutMeta: { slotIndex } });

let fake: FakeBridge | null = null;
beforeEach(() => {
  localStorage.clear();
  reloadCustomTemplates();
  resetAlbumDocument();
  const album = createAlbumLocally(defaultAlbumSettings);
  setAlbum({
    ...album,
    spreads: album.spreads.map((s, i) => ({
      ...s,
      elements: i === 0 ? [frame('a', 20, 0), frame('b', 140, 1)] : i === 1 ? [frame('c', 20, 0)] : [],
    })),
  });
  useTemplatesDialog.setState({ open: true, tab: 'mine', realPhotos: false });
});
afterEach(() => {
  cleanup();
  fake?.uninstall();
  fake = null;
});

describe('the Templates dialog', () => {
  it('shows the native refusal of a file that is not ours and adds nothing', async () => {
    fake = installFakeBridge()
      .handle('plugin:dialog|open', '/tmp/x.albumtemplate')
      .fail('read_album_template', 'TEMPLATE_BAD_FORMAT: missing "format"');
    render(<TemplatesDialog />);
    await act(async () => {
      fireEvent.click(screen.getByTestId('templates-import'));
    });
    expect(screen.getByTestId('templates-status').textContent).toBe(
      'That couldn’t be done with the template. Try again. This file isn’t a Corvane template.',
    );
    expect(useCustomTemplates.getState().templates).toEqual([]);
    expect(screen.queryAllByTestId('custom-template-card')).toHaveLength(0);
  });

  it('saves this spread, lists it and applies it to another spread, closing the dialog', () => {
    render(<TemplatesDialog />);
    fireEvent.click(screen.getByTestId('templates-save-open'));
    expect((screen.getByTestId('templates-save') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId('templates-save-name'), { target: { value: 'Pair' } });
    fireEvent.click(screen.getByTestId('templates-save'));
    expect(screen.getByTestId('templates-status').textContent).toBe('Template saved.');
    expect(screen.getAllByTestId('custom-template-card')).toHaveLength(1);
    act(() => useAlbumDocument.setState({ activeSpreadIndex: 1 }));
    fireEvent.click(screen.getByTestId('templates-tab-mine'));
    fireEvent.click(screen.getByTestId('custom-template-card'));
    fireEvent.click(screen.getByTestId('templates-apply'));
    expect(useTemplatesDialog.getState().open).toBe(false);
    const spread = useAlbumDocument.getState().album.spreads[1];
    expect(gridSlotImages(spread).map((e) => e.photoId ?? null)).toEqual(['c', null]);
    expect(useAlbumDocument.getState().undoStack.map((e) => e.label)).toEqual(['Apply custom template']);
  });

  it('says why a library template of another photo count does not fit', () => {
    useTemplatesDialog.setState({ tab: 'library' });
    render(<TemplatesDialog />);
    expect(screen.getByTestId('templates-count').textContent).toBe('2');
    fireEvent.click(screen.getByLabelText('More photos'));
    fireEvent.click(screen.getAllByTestId('template-card')[0]);
    expect(screen.getByTestId('templates-status').textContent).toBe('This template is for 3 photos; the spread has 2.');
    expect((screen.getByTestId('templates-apply') as HTMLButtonElement).disabled).toBe(true);
  });

  it('filters the library by style: only the styles templates carry are offered, and every card listed has it', () => {
    useTemplatesDialog.setState({ tab: 'library' });
    render(<TemplatesDialog />);
    const select = screen.getByTestId('templates-style') as HTMLSelectElement;
    const offered = [...select.options].map((o) => o.value);
    expect(offered[0]).toBe('all');
    expect(offered).toContain('balanced');
    expect(offered).not.toContain('page');
    expect(offered).not.toContain('playful');
    const tagsOf = (id: string | null) => extendedTemplates().find((tp) => tp.id === id)?.tags ?? [];
    const all = screen.getAllByTestId('template-card').length;
    const expected = extendedTemplates().filter((tp) => tp.photoCount === 2 && tp.tags.includes('balanced')).length;
    fireEvent.change(select, { target: { value: 'balanced' } });
    const cards = screen.queryAllByTestId('template-card');
    expect(expected).toBeGreaterThan(0);
    expect(cards).toHaveLength(expected);
    expect(cards.length).toBeLessThan(all);
    for (const card of cards) expect(tagsOf(card.getAttribute('data-template-id'))).toContain('balanced');
    fireEvent.change(select, { target: { value: 'all' } });
    expect(screen.getAllByTestId('template-card')).toHaveLength(all);
  });
});

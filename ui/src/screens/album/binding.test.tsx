// The editor's commands are offered from the first frame while their operations load later:
// what is asked for before they arrive runs once they have, in the order asked, and the
// menus' checks of the selection follow from then on.
import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../bridge';
import { appActions, getFacts, resetAppWorld } from '../../state/world/appWorld';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { clearAllSelections, photoSelection } from '../../state/album/selection';
import { openFirstSpread, testFrame } from '../../test/album';
import { editorPart, useAlbumStudioBinding } from './binding';

function Binding() {
  useAlbumStudioBinding();
  return null;
}

const elementIds = () => {
  const state = useAlbumDocument.getState();
  return state.album.spreads[state.activeSpreadIndex]?.elements.map((e) => e.id) ?? [];
};

beforeEach(() => {
  resetAppWorld();
  resetAlbumDocument();
  clearAllSelections();
  installFakeBridge();
});

describe('the editor’s commands before and after their operations have loaded', () => {
  it('runs the commands asked for early once the operations arrive, in the order asked', async () => {
    openFirstSpread([testFrame('a', 'p1'), testFrame('b', 'p2', { xMm: 140 })]);
    render(<Binding />);
    // Nothing selected yet: the menus' checks answer as for an empty selection.
    expect(getFacts().album.canGroup).toBe(false);

    // Select both frames, group them, undo the group: only this order leaves them ungrouped.
    act(() => {
      appActions().command('edit.selectAll');
      appActions().command('item.group');
      appActions().command('album.undo');
      appActions().command('edit.duplicate');
    });
    expect(elementIds()).toEqual(['a', 'b']);

    await act(() => editorPart.load().then(() => new Promise((done) => setTimeout(done, 0))));
    const elements = useAlbumDocument.getState().album.spreads[0].elements;
    // Duplicated after the undo: four frames, none in a group.
    expect(elements).toHaveLength(4);
    expect(elements.every((e) => typeof e.groupId !== 'string')).toBe(true);
  });

  it('computes the selection’s checks once the operations have loaded', async () => {
    openFirstSpread([testFrame('a', 'p1'), testFrame('b', 'p2', { xMm: 140 })]);
    render(<Binding />);
    await act(() => editorPart.load());
    act(() => photoSelection.selectAllPlacements(['a', 'b']));
    expect(getFacts().album).toMatchObject({ canGroup: true, canAlign: true, canFlip: true, selectionCount: 2 });
  });
});

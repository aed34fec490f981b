// The text controls of a selected group: the panel appears for one whole group of texts, its size
// scales the whole group about its centre as one step, within the 1 to 300 pt text sizes, and
// leaves locked members and their notice; letter spacing reaches every unlocked text.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { SpreadElement, TextElement } from '../../../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../../../state/album/documentStore';
import { photoSelection, textSelection } from '../../../state/album/selection';
import { scaleGroupTextSize } from '../../../state/album/textOperations';
import { SelectionPanel } from './SelectionPanel';
import { openFirstSpread } from '../../../test/album';

const state = () => useAlbumDocument.getState();

function text(id: string, x: number, y: number, size: number, extra: Partial<TextElement> = {}): SpreadElement {
  return {
    kind: 'text',
    id,
    xMm: x,
    yMm: y,
    widthMm: 80,
    heightMm: 20,
    rotationDeg: 0,
    zIndex: 10,
    locked: false,
    opacity: 1,
    content: id,
    style: { fontFamilyId: 'inter', fontSizePt: size, letterSpacingEm: 0.02 },
    groupId: 'g1',
    ...extra,
  } as SpreadElement;
}

const withElements = (elements: SpreadElement[]) => void openFirstSpread(elements);

const texts = () => state().album.spreads[0].elements.filter((e) => e.kind === 'text') as TextElement[];

beforeEach(() => {
  resetAlbumDocument();
  textSelection.reset();
  photoSelection.clearSelection();
});

describe('the group text panel', () => {
  it('shows for one whole group of texts only', () => {
    const group = [text('a', 100, 100, 40), text('b', 100, 130, 10)];
    const loose = text('c', 10, 10, 12, { groupId: undefined });
    withElements([...group, loose]);
    const { rerender } = render(<SelectionPanel elements={[...group, loose]} selected={['a', 'b']} />);
    expect(screen.getByTestId('group-text-panel').textContent).toContain('Group · 2 Texts');
    expect((screen.getByTestId('group-text-size') as HTMLInputElement).value).toBe('40');
    for (const selected of [['a'], ['a', 'b', 'c']]) {
      rerender(<SelectionPanel elements={[...group, loose]} selected={selected} />);
      expect(screen.queryByTestId('group-text-panel')).toBeNull();
    }
  });

  it('scales the whole group by new size / largest size about its centre, one step "Change group size"', () => {
    const group = [text('a', 100, 100, 40), text('b', 100, 130, 10)];
    withElements(group);
    render(<SelectionPanel elements={group} selected={['a', 'b']} />);
    const field = screen.getByTestId('group-text-size');
    fireEvent.change(field, { target: { value: '80' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    const [a, b] = texts();
    expect([a.style.fontSizePt, b.style.fontSizePt]).toEqual([80, 20]);
    // The group's box (100..180 × 100..150) doubles about its centre (140, 125).
    expect([a.xMm, a.yMm, a.widthMm, a.heightMm]).toEqual([60, 75, 160, 40]);
    expect([b.xMm, b.yMm]).toEqual([60, 135]);
    expect(state().undoStack.map((e) => e.label)).toEqual(['Change group size']);
  });

  it.each([
    // asked, sizes, reached sizes, notice
    [400, [40, 10], [300, 75], 'panel.group.sizeMax'],
    [2, [40, 10], [4, 1], 'panel.group.sizeMin'],
    [20, [40, 10], [20, 5], null],
  ] as const)('asked for %d pt, a group of %j pt reaches %j with notice %s', (asked, sizes, reached, notice) => {
    withElements([text('a', 0, 0, sizes[0]), text('b', 0, 30, sizes[1])]);
    const result = scaleGroupTextSize(['a', 'b'], asked);
    expect(result.ok).toBe(true);
    expect(texts().map((e) => e.style.fontSizePt)).toEqual(reached);
    if (result.ok) expect(result.value?.limited ?? null).toBe(notice === null ? null : notice.endsWith('Max') ? 'max' : 'min');
  });

  it('leaves locked members as they are and says so; a group of locked texts changes nothing', () => {
    const group = [text('a', 100, 100, 40), text('b', 100, 130, 10, { locked: true })];
    withElements(group);
    render(<SelectionPanel elements={group} selected={['a', 'b']} />);
    const field = screen.getByTestId('group-text-size');
    fireEvent.change(field, { target: { value: '20' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(texts().map((e) => e.style.fontSizePt)).toEqual([20, 10]);
    expect(texts()[1].xMm).toBe(100);
    expect(state().notice?.key).toBe('panel.group.lockedSkipped');

    const locked = [text('c', 0, 0, 30, { locked: true, groupId: 'g2' }), text('d', 0, 30, 12, { locked: true, groupId: 'g2' })];
    withElements(locked);
    const before = state().undoStack.length;
    expect(scaleGroupTextSize(['c', 'd'], 60).ok).toBe(true);
    expect(texts().map((e) => e.style.fontSizePt)).toEqual([30, 12]);
    expect(state().undoStack.length).toBe(before);
  });

  it('sets the letter spacing of every unlocked text, and shows — while they differ', () => {
    const group = [
      text('a', 0, 0, 40),
      text('b', 0, 30, 10, { style: { fontFamilyId: 'inter', fontSizePt: 10, letterSpacingEm: 0.1 } } as Partial<TextElement>),
    ];
    withElements(group);
    const { rerender } = render(<SelectionPanel elements={group} selected={['a', 'b']} />);
    const field = screen.getByTestId('group-text-letter-spacing') as HTMLInputElement;
    expect(field.value).toBe('—');
    fireEvent.change(field, { target: { value: '0.05' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(texts().map((e) => e.style.letterSpacingEm)).toEqual([0.05, 0.05]);
    act(() => rerender(<SelectionPanel elements={state().album.spreads[0].elements} selected={['a', 'b']} />));
    expect((screen.getByTestId('group-text-letter-spacing') as HTMLInputElement).value).toBe('0.05');
  });
});

// "Choose by Hand…": clicks, ⌘-clicks and ⇧-clicks build the selection, the star filter narrows
// the grid, and "Use Selection" makes exactly the selected photos the picks in one marks step;
// the wizard counts the planned spreads of each chapter.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { culling, useCulling } from '../../../state/library/cullingStore';
import type { LibraryPhoto } from '../../../state/library/photos';
import { chapterSpreadCounts } from './AutoFlowDialog';
import { clickSelection, HandPicker } from './HandPicker';

const library = ['p1', 'p2', 'p3', 'p4', 'p5'].map((id) => ({ id, fileName: `${id}.jpg`, thumbUrl: '' }) as unknown as LibraryPhoto);
const photos = () => screen.getAllByTestId('autoflow-hand-photo');
const picks = () => library.filter((p) => useCulling.getState().entries.get(p.id)?.flag === 'pick').map((p) => p.id);

beforeEach(() => culling.reset());
afterEach(cleanup);

describe('the hand picker selection', () => {
  const shown = ['a', 'b', 'c', 'd', 'e'];
  it.each<[string, string[], number, 'single' | 'toggle' | 'range', number | null, string[]]>([
    ['a click selects only that photo', ['a', 'b'], 3, 'single', null, ['d']],
    ['⌘ adds a photo', ['a'], 2, 'toggle', 0, ['a', 'c']],
    ['⌘ removes a selected photo', ['a', 'c'], 2, 'toggle', 0, ['a']],
    ['⇧ adds the range from the last click, either way', ['b'], 4, 'range', 1, ['b', 'c', 'd', 'e']],
    ['⇧ backwards', ['e'], 1, 'range', 3, ['e', 'b', 'c', 'd']],
  ])('%s', (_name, before, index, how, anchor, after) => {
    expect([...clickSelection(new Set(before), shown, index, how, anchor)].sort()).toEqual([...after].sort());
  });
});

describe('the hand picker', () => {
  it('starts with the picks, and "Use Selection" makes exactly the selection the picks in one step', () => {
    culling.applyEach([['p2', { flag: 'pick' }]]);
    const steps = useCulling.getState().undoStack.length;
    const onClose = vi.fn();
    render(<HandPicker library={library} onClose={onClose} />);
    expect(
      photos()
        .filter((b) => b.getAttribute('aria-selected') === 'true')
        .map((b) => b.dataset.photoId),
    ).toEqual(['p2']);
    fireEvent.click(photos()[0]);
    fireEvent.click(photos()[2], { ctrlKey: true });
    fireEvent.click(photos()[4], { shiftKey: true });
    expect(screen.getByTestId('autoflow-hand-count').textContent).toBe('4 selected');
    fireEvent.click(screen.getByTestId('autoflow-hand-use'));
    expect(picks()).toEqual(['p1', 'p3', 'p4', 'p5']);
    expect(useCulling.getState().undoStack.length).toBe(steps + 1);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('narrows the grid by stars; "Select All" takes the shown photos and "Clear" empties', () => {
    culling.applyEach([
      ['p3', { rating: 4 }],
      ['p5', { rating: 5 }],
    ]);
    render(<HandPicker library={library} onClose={() => undefined} />);
    fireEvent.change(screen.getByTestId('autoflow-hand-stars'), { target: { value: '4' } });
    expect(photos().map((b) => b.dataset.photoId)).toEqual(['p3', 'p5']);
    fireEvent.click(screen.getByTestId('autoflow-hand-all'));
    expect(screen.getByTestId('autoflow-hand-count').textContent).toBe('2 selected');
    fireEvent.click(screen.getByTestId('autoflow-hand-clear'));
    fireEvent.click(screen.getByTestId('autoflow-hand-use'));
    expect(picks()).toEqual([]);
  });
});

describe('the spreads of each chapter in the wizard', () => {
  // Photos a..h; chapters start at a, d and g.
  const order = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'];
  it.each<[string, string[][], { count: number; shares: boolean }[]]>([
    [
      'each chapter on its own spreads',
      [['a', 'b'], ['c'], ['d', 'e', 'f'], ['g', 'h']],
      [
        { count: 2, shares: false },
        { count: 1, shares: false },
        { count: 1, shares: false },
      ],
    ],
    [
      'the last chapter shares the spread of the one before',
      [
        ['a', 'b', 'c'],
        ['d', 'e'],
        ['f', 'g', 'h'],
      ],
      [
        { count: 1, shares: false },
        { count: 2, shares: false },
        { count: 1, shares: true },
      ],
    ],
    [
      'a chapter left out of the plan',
      [
        ['a', 'b', 'c'],
        ['d', 'e', 'f'],
      ],
      [
        { count: 1, shares: false },
        { count: 1, shares: false },
        { count: 0, shares: false },
      ],
    ],
  ])('%s', (_name, spreads, expected) => {
    expect(chapterSpreadCounts([0, 3, 6], order, spreads)).toEqual(expected);
  });
});

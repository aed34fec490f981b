import { renderToStaticMarkup } from 'react-dom/server';
import { ChevronLeft, Ellipsis, House, Redo2, Undo2 } from 'lucide-react';
import { describe, expect, it } from 'vitest';
import { FRAME_ICON_MARKUP } from './frameIcons';

describe('the top bar icons drawn as markup', () => {
  it.each([
    ['house', House],
    ['undo-2', Undo2],
    ['redo-2', Redo2],
    ['chevron-left', ChevronLeft],
    ['ellipsis', Ellipsis],
  ] as const)('%s is the icon component’s own SVG', (name, Component) => {
    const parse = (html: string) => new DOMParser().parseFromString(html, 'image/svg+xml').documentElement;
    const ours = parse(FRAME_ICON_MARKUP[name]);
    const theirs = parse(renderToStaticMarkup(<Component size={16} aria-hidden="true" />));
    expect(ours.getAttribute('class')).toBe(theirs.getAttribute('class'));
    expect(ours.isEqualNode(theirs)).toBe(true);
  });
});

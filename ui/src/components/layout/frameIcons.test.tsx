import { renderToStaticMarkup } from 'react-dom/server';
import { ChevronLeft, Ellipsis, House, Redo2, Undo2 } from 'lucide-react';
import { describe, expect, it } from 'vitest';
import * as chevronLeft from 'lucide-react/icons/chevron-left';
import * as ellipsis from 'lucide-react/icons/ellipsis';
import * as house from 'lucide-react/icons/house';
import * as redo2 from 'lucide-react/icons/redo-2';
import * as undo2 from 'lucide-react/icons/undo-2';
import { iconMarkup } from './frameIcons';

describe('the top bar icons drawn as markup', () => {
  it.each([
    ['house', house, House],
    ['undo-2', undo2, Undo2],
    ['redo-2', redo2, Redo2],
    ['chevron-left', chevronLeft, ChevronLeft],
    ['ellipsis', ellipsis, Ellipsis],
  ] as const)('%s is the icon component’s own SVG', (_name, module, Component) => {
    const parse = (html: string) => new DOMParser().parseFromString(html, 'image/svg+xml').documentElement;
    const ours = parse(iconMarkup(module, 16));
    const theirs = parse(renderToStaticMarkup(<Component size={16} aria-hidden="true" />));
    expect(ours.isEqualNode(theirs)).toBe(true);
  });
});

// The top bar's icons on the first frame, as one piece of markup each: the browser builds the
// little SVG itself, where the icon components would have the first render create and set
// each of its elements and attributes one by one, and the icon set's code stays out of the
// entry. The markup is the icon set's own drawing at 16 pixels (frameIcons.test.tsx holds
// each one equal to what the icon component draws).

const svg = (classes: string, shapes: string) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24" fill="none" ` +
  `stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" ` +
  `class="lucide ${classes}" aria-hidden="true">${shapes}</svg>`;

const path = (d: string) => `<path d="${d}"></path>`;
const dot = (cx: number) => `<circle cx="${cx}" cy="12" r="1"></circle>`;

/** The markup of each icon, by the icon set's name for it. */
export const FRAME_ICON_MARKUP = {
  house: svg(
    'lucide-house lucide-home',
    path('M15 21v-8a1 1 0 0 0-1-1h-4a1 1 0 0 0-1 1v8') +
      path('M3 10a2 2 0 0 1 .709-1.528l7-6a2 2 0 0 1 2.582 0l7 6A2 2 0 0 1 21 10v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'),
  ),
  'undo-2': svg('lucide-undo-2', path('M9 14 4 9l5-5') + path('M4 9h10.5a5.5 5.5 0 0 1 5.5 5.5 5.5 5.5 0 0 1-5.5 5.5H11')),
  'redo-2': svg('lucide-redo-2', path('m15 14 5-5-5-5') + path('M20 9H9.5A5.5 5.5 0 0 0 4 14.5 5.5 5.5 0 0 0 9.5 20H13')),
  'chevron-left': svg('lucide-chevron-left', path('m15 18-6-6 6-6')),
  ellipsis: svg('lucide-ellipsis lucide-more-horizontal', dot(12) + dot(19) + dot(5)),
} as const;

function markupIcon(name: keyof typeof FRAME_ICON_MARKUP) {
  const html = { __html: FRAME_ICON_MARKUP[name] };
  return function FrameIcon() {
    return <span className="frame-icon" dangerouslySetInnerHTML={html} />;
  };
}

export const HomeIcon = markupIcon('house');
export const UndoIcon = markupIcon('undo-2');
export const RedoIcon = markupIcon('redo-2');
export const BackIcon = markupIcon('chevron-left');
export const MoreIcon = markupIcon('ellipsis');

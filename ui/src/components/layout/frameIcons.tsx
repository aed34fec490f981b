// The top bar's icons on the first frame, drawn from the icon set's own shapes as one piece of
// markup each: the browser builds the little SVG itself, where the icon components would
// have the first render create and set each of its elements and attributes one by one. The
// markup is the icon component's own (frameIcons.test.tsx holds the two alike).
import * as chevronLeft from 'lucide-react/icons/chevron-left';
import * as ellipsis from 'lucide-react/icons/ellipsis';
import * as house from 'lucide-react/icons/house';
import * as redo2 from 'lucide-react/icons/redo-2';
import * as undo2 from 'lucide-react/icons/undo-2';

type Shape = [string, Record<string, string>];
interface IconData {
  name: string;
  node: Shape[];
  aliases?: string[];
}

const escaped = (value: string) => value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

/** The icon's SVG markup at `size` pixels, as the icon set's component draws it. */
export function iconMarkup(module: unknown, size: number): string {
  const { name, node, aliases = [] } = (module as { __iconData: IconData }).__iconData;
  const classes = ['lucide', ...[name, ...aliases].map((n) => `lucide-${n}`)].join(' ');
  const shapes = node
    .map(([tag, attributes]) => {
      const named = Object.entries(attributes).filter(([key]) => key !== 'key');
      return `<${tag}${named.map(([key, value]) => ` ${key}="${escaped(value)}"`).join('')}></${tag}>`;
    })
    .join('');
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" ` +
    `stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" ` +
    `class="${classes}" aria-hidden="true">${shapes}</svg>`
  );
}

function markupIcon(module: unknown) {
  const html = { __html: iconMarkup(module, 16) };
  return function FrameIcon() {
    return <span className="frame-icon" dangerouslySetInnerHTML={html} />;
  };
}

export const HomeIcon = markupIcon(house);
export const UndoIcon = markupIcon(undo2);
export const RedoIcon = markupIcon(redo2);
export const BackIcon = markupIcon(chevronLeft);
export const MoreIcon = markupIcon(ellipsis);

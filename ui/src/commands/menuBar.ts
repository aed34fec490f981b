// The menu bar as resources/menuBar.json describes it, the same file the native shell builds
// its menu from. Chords are read in their Linux form: the file's "Cmd" is Ctrl here.
import description from '../../../resources/menuBar.json';

export interface MenuNode {
  id?: string;
  label?: string;
  keys?: string;
  native?: string;
  predefined?: string;
  separator?: boolean;
  check?: boolean;
  dynamic?: boolean;
  betaOnly?: boolean;
  items?: MenuNode[];
}

/** A chord of the menu file in its Linux form: "Shift+Cmd+S" reads "Shift+Ctrl+S". */
export function linuxChord(keys: string): string {
  const parts = keys.split('+');
  const key = parts.pop() ?? '';
  const modifiers: string[] = [];
  for (const part of parts) {
    const name = part === 'Cmd' ? 'Ctrl' : part;
    if (!modifiers.includes(name)) modifiers.push(name);
  }
  return [...modifiers, key].join('+');
}

function linuxNodes(nodes: readonly MenuNode[]): MenuNode[] {
  return nodes.map((node) => ({
    ...node,
    ...(node.keys !== undefined ? { keys: linuxChord(node.keys) } : {}),
    ...(node.items ? { items: linuxNodes(node.items) } : {}),
  }));
}

export const MENU_BAR: { menus: readonly MenuNode[] } = {
  menus: linuxNodes((description as { menus: MenuNode[] }).menus),
};

/** Every node, each before its descendants. */
export function visitMenu(nodes: readonly MenuNode[], out: MenuNode[] = []): MenuNode[] {
  for (const node of nodes) {
    out.push(node);
    if (node.items) visitMenu(node.items, out);
  }
  return out;
}

const ALL_NODES = visitMenu(MENU_BAR.menus);

/** Items whose click the native side handles itself (quitting asks through the save guard). */
const NATIVE_ONLY = new Set(['app.quit']);

/** Every node with an id, submenus included. */
export const MENU_NODES: ReadonlyMap<string, MenuNode> = new Map(ALL_NODES.filter((n) => n.id).map((n) => [n.id as string, n]));

/** The items that run interface actions, by id. */
export const MENU_ITEMS: ReadonlyMap<string, MenuNode> = new Map(
  ALL_NODES.filter((n) => n.id && !n.items && !n.separator && !n.predefined && !NATIVE_ONLY.has(n.id)).map((n) => [n.id as string, n]),
);

export const MENU_COMMAND_IDS: readonly string[] = [...MENU_ITEMS.keys()];

export const MENU_CHECK_IDS: readonly string[] = ALL_NODES.filter((n) => n.check && n.id).map((n) => n.id as string);

/** Items that act on a focused text field natively (undo in a text field undoes typing). */
export const MENU_NATIVE_IDS: readonly string[] = ALL_NODES.filter((n) => n.native && n.id).map((n) => n.id as string);

/** The node of a predefined item ("copy", "paste", "minimize"), which the native menu runs. */
export function predefinedItem(kind: string): MenuNode | undefined {
  return ALL_NODES.find((n) => n.predefined === kind);
}

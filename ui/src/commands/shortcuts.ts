// The table of documented keyboard shortcuts in its Linux form: the primary modifier is Ctrl.
import { displayChord, eventMatchesChord, type KeyEventLike } from './keys';

export type ShortcutCategory = 'cull' | 'album' | 'edit' | 'view' | 'file';

export interface ShortcutEntry {
  id: string;
  keys: string;
  descriptionKey: string;
  category: ShortcutCategory;
  global?: boolean;
}

export const CATEGORY_ORDER: readonly ShortcutCategory[] = ['cull', 'album', 'edit', 'view', 'file'];

type Row = [id: string, keys: string, category: ShortcutCategory, global?: true];

const ROWS: Row[] = [
  ['cull.edit', 'M', 'cull'],
  ['cull.frames', '← · →', 'cull'],
  ['cull.views', 'E · G · C · T', 'cull'],
  ['cull.zoom', 'Z · 0 · I', 'cull'],
  ['cull.faces', 'Tab · Shift+Tab', 'cull'],
  ['cull.series', 'S · Alt+S', 'cull'],
  ['cull.seriesPick', '1 – 9 · ← / →', 'cull'],
  ['cull.size', 'Ctrl+= · Ctrl+-', 'cull'],
  ['file.new', 'Ctrl+N', 'file'],
  ['file.open', 'Ctrl+O', 'file'],
  ['file.save', 'Ctrl+S', 'file'],
  ['file.saveAs', 'Shift+Ctrl+S', 'file'],
  ['file.preferences', 'Ctrl+,', 'file', true],
  ['edit.undo', 'Ctrl+Z', 'edit'],
  ['edit.redo', 'Shift+Ctrl+Z', 'edit'],
  ['edit.copy', 'Ctrl+C', 'edit'],
  ['edit.selectAll', 'Ctrl+A', 'edit'],
  ['edit.paste', 'Ctrl+V', 'edit'],
  ['text.bold', 'Ctrl+B', 'edit'],
  ['text.italic', 'Ctrl+I', 'edit'],
  ['text.underline', 'Ctrl+U', 'edit'],
  ['edit.delete', 'Backspace', 'edit'],
  ['edit.deselect', 'Escape', 'edit'],
  ['edit.arrange.front', 'Shift+Ctrl+]', 'edit'],
  ['edit.arrange.back', 'Shift+Ctrl+[', 'edit'],
  ['edit.arrange.forward', 'Ctrl+]', 'edit'],
  ['edit.arrange.backward', 'Ctrl+[', 'edit'],
  ['edit.group', 'Ctrl+G', 'edit'],
  ['edit.ungroup', 'Shift+Ctrl+G', 'edit'],
  ['edit.lock', 'Shift+Ctrl+L', 'edit'],
  ['edit.hide', 'Shift+Ctrl+H', 'edit'],
  ['live.editExternal', 'Ctrl+E', 'edit', true],
  ['edit.swap', 'X', 'edit'],
  ['edit.duplicate', 'Ctrl+D', 'edit'],
  ['edit.emptyFrame', 'F', 'album'],
  ['spread.mirror', 'Shift+Ctrl+M', 'album'],
  ['edit.copyStyle', 'Alt+Ctrl+C', 'edit'],
  ['edit.pasteStyle', 'Alt+Ctrl+V', 'edit'],
  ['tool.select', 'V', 'view'],
  ['tool.pan', 'H · Space', 'view'],
  ['view.zoomIn', 'Ctrl+=', 'view'],
  ['view.zoomOut', 'Ctrl+-', 'view'],
  ['view.fit', 'Ctrl+0', 'view'],
  ['view.zoom100', 'Ctrl+1', 'view'],
  ['view.zen', 'Tab', 'view'],
  ['view.lightsOut', 'L', 'view'],
  ['view.softProof', 'Ctrl+Y', 'view'],
  ['view.gamutWarning', 'Shift+Ctrl+Y', 'view'],
  ['view.layers', 'Shift+Alt+Ctrl+L', 'view'],
  ['view.library', 'Alt+Ctrl+S', 'view', true],
  ['view.inspector', 'Alt+Ctrl+I', 'view', true],
  ['view.storyboard', 'Shift+Ctrl+B', 'view'],
  ['view.bookPreview', 'Alt+Ctrl+B', 'view'],
  ['view.cheatSheet', 'Ctrl+/', 'view', true],
  ['spread.new', 'Alt+Ctrl+N', 'album'],
  ['spread.nudgeLeft', 'ArrowLeft', 'album'],
  ['spread.nudgeRight', 'ArrowRight', 'album'],
  ['spread.nudgeUp', 'ArrowUp', 'album'],
  ['spread.nudgeDown', 'ArrowDown', 'album'],
  ['spread.next', ']', 'album'],
  ['spread.previous', '[', 'album'],
  ['spread.arrowNav', '←/→', 'album'],
  ['spread.open', 'Enter', 'album'],
  ['spread.layoutNext', 'Space', 'album'],
  ['spread.layoutPrevious', 'Shift+Space', 'album'],
  ['library.rating', '0 – 5', 'cull'],
  ['library.label', '6 – 9', 'cull'],
  ['library.flag', 'P · X · U', 'cull'],
  ['library.autoAdvance', 'Caps Lock', 'album'],
  ['library.reselect', 'Shift+Ctrl+D', 'cull'],
  ['library.quickLook', 'Space · Esc', 'album'],
  ['library.loupeNav', '← / →', 'album'],
  ['export.export', 'Shift+Ctrl+E', 'file', true],
];

export const SHORTCUTS: readonly ShortcutEntry[] = ROWS.map(([id, keys, category, global]) => ({
  id,
  keys,
  descriptionKey: `shortcuts.${id}`,
  category,
  ...(global ? { global: true } : {}),
}));

/**
 * Chords that differ from a plain Cmd→Ctrl reading, because that reading would collide with
 * another entry or with a chord the desktop keeps for itself. The sheet lists them.
 */
export interface ChordChange {
  id: string;
  /** The chord a plain Cmd→Ctrl reading would give. */
  plain: string;
  reasonKey: string;
}

export const LINUX_CHORD_CHANGES: readonly ChordChange[] = [
  { id: 'view.library', plain: 'Ctrl+S', reasonKey: 'shortcuts.linux.reason.save' },
  { id: 'view.inspector', plain: 'Ctrl+I', reasonKey: 'shortcuts.linux.reason.italic' },
  { id: 'view.layers', plain: 'Alt+Ctrl+L', reasonKey: 'shortcuts.linux.reason.lockScreen' },
];

/** Chords that Linux desktops commonly take before an application sees them. */
export const RESERVED_DESKTOP_CHORDS: readonly string[] = [
  'Alt+Ctrl+L',
  'Alt+Ctrl+T',
  'Alt+Ctrl+Delete',
  'Alt+Ctrl+ArrowLeft',
  'Alt+Ctrl+ArrowRight',
  'Alt+Ctrl+ArrowUp',
  'Alt+Ctrl+ArrowDown',
];

const BY_ID = new Map(SHORTCUTS.map((entry) => [entry.id, entry]));

export function findShortcut(id: string): ShortcutEntry | undefined {
  return BY_ID.get(id);
}

export function matchesShortcut(event: KeyEventLike, entry: ShortcutEntry | string): boolean {
  const found = typeof entry === 'string' ? findShortcut(entry) : entry;
  return found ? eventMatchesChord(event, found.keys) : false;
}

export function shortcutDisplay(id: string, spaceLabel?: string): string | undefined {
  const entry = findShortcut(id);
  return entry ? displayChord(entry.keys, undefined, spaceLabel) : undefined;
}

/** A label followed by its shortcut in parentheses, for tooltips. */
export function labelWithShortcut(label: string, id: string, spaceLabel?: string): string {
  const shown = shortcutDisplay(id, spaceLabel);
  return shown ? `${label} (${shown})` : label;
}

export function searchShortcuts(
  query: string,
  translate: (key: string) => string,
  locale?: string,
): ShortcutEntry[] {
  const lower = (text: string) => (locale ? text.toLocaleLowerCase(locale) : text.toLocaleLowerCase());
  const needle = lower(query.trim());
  if (needle === '') return [...SHORTCUTS];
  return SHORTCUTS.filter((entry) => {
    const text = `${translate(entry.descriptionKey)} ${entry.keys} ${translate(`shortcuts.category.${entry.category}`)}`;
    return lower(text).includes(needle);
  });
}

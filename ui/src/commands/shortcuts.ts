// The shortcut sheet's table in its Linux form (the primary modifier is Ctrl). A row of an
// action shows the action's chord, so that the menu, the keyboard and the sheet agree; the
// other rows document keys that a studio handles itself.
import { ACTIONS, type ActionId } from './actions';
import { eventMatchesChord, type KeyEventLike } from './keys';
import { predefinedItem } from './menuBar';

export type ShortcutCategory = 'cull' | 'album' | 'edit' | 'view' | 'file';

export interface ShortcutEntry {
  /** The action's id, or the name of a studio's own key. */
  id: string;
  keys: string;
  descriptionKey: string;
  category: ShortcutCategory;
}

export const CATEGORY_ORDER: readonly ShortcutCategory[] = ['cull', 'album', 'edit', 'view', 'file'];

/** An action's row; `descriptionKey` defaults to "shortcuts.<id>". */
function action(id: ActionId, category: ShortcutCategory, descriptionKey = `shortcuts.${id}`): ShortcutEntry {
  const keys = ACTIONS[id].chord;
  if (keys === null) throw new Error(`${id} has no chord; its row names the key the studio handles`);
  return { id, keys, descriptionKey, category };
}

/** A key a studio handles itself; for an action without a chord, the key its studio binds. */
function studioKey(id: string, keys: string, category: ShortcutCategory, descriptionKey = `shortcuts.${id}`): ShortcutEntry {
  if (Object.prototype.hasOwnProperty.call(ACTIONS, id) && ACTIONS[id as ActionId].chord !== null) {
    throw new Error(`${id}: the row of an action with a chord shows that chord`);
  }
  return { id, keys, descriptionKey, category };
}

/** An item of the menu bar that the desktop runs itself (copy, paste). */
function system(kind: string, id: string, category: ShortcutCategory): ShortcutEntry {
  const keys = predefinedItem(kind)?.keys;
  if (!keys) throw new Error(`the menu bar has no ${kind} item with keys`);
  return { id, keys, descriptionKey: `shortcuts.${id}`, category };
}

export const SHORTCUTS: readonly ShortcutEntry[] = [
  studioKey('cull.edit', 'M', 'cull'),
  studioKey('cull.frames', '← · →', 'cull'),
  studioKey('cull.views', 'E · G · C · T', 'cull'),
  studioKey('cull.zoom', 'Z · 0 · I', 'cull'),
  studioKey('cull.faces', 'Tab · Shift+Tab', 'cull'),
  studioKey('cull.series', 'S · Alt+S', 'cull'),
  studioKey('cull.seriesPick', '1 – 9 · ← / →', 'cull'),
  studioKey('cull.size', 'Ctrl+= · Ctrl+-', 'cull'),
  action('file.newAlbum', 'file', 'shortcuts.file.new'),
  action('file.open', 'file'),
  action('file.save', 'file'),
  action('file.saveAs', 'file'),
  action('app.preferences', 'file', 'shortcuts.file.preferences'),
  action('edit.undo', 'edit'),
  action('edit.redo', 'edit'),
  system('copy', 'edit.copy', 'edit'),
  action('edit.selectAll', 'edit'),
  system('paste', 'edit.paste', 'edit'),
  studioKey('text.bold', 'Ctrl+B', 'edit'),
  studioKey('text.italic', 'Ctrl+I', 'edit'),
  studioKey('text.underline', 'Ctrl+U', 'edit'),
  studioKey('edit.delete', 'Backspace', 'edit'),
  studioKey('edit.deselect', 'Escape', 'edit'),
  action('item.arrange.front', 'edit', 'shortcuts.edit.arrange.front'),
  action('item.arrange.back', 'edit', 'shortcuts.edit.arrange.back'),
  action('item.arrange.forward', 'edit', 'shortcuts.edit.arrange.forward'),
  action('item.arrange.backward', 'edit', 'shortcuts.edit.arrange.backward'),
  action('item.group', 'edit', 'shortcuts.edit.group'),
  action('item.ungroup', 'edit', 'shortcuts.edit.ungroup'),
  action('item.lock', 'edit', 'shortcuts.edit.lock'),
  action('item.hide', 'edit', 'shortcuts.edit.hide'),
  action('item.editExternal', 'edit', 'shortcuts.live.editExternal'),
  studioKey('edit.swap', 'X', 'edit'),
  action('edit.duplicate', 'edit'),
  studioKey('item.emptyFrame', 'F', 'album', 'shortcuts.edit.emptyFrame'),
  action('album.mirror', 'album', 'shortcuts.spread.mirror'),
  action('edit.copyStyle', 'edit'),
  action('edit.pasteStyle', 'edit'),
  studioKey('tool.select', 'V', 'view'),
  studioKey('tool.pan', 'H · Space', 'view'),
  action('view.zoomIn', 'view'),
  action('view.zoomOut', 'view'),
  action('view.fit', 'view'),
  action('view.zoom100', 'view'),
  studioKey('view.canvasOnly', 'Tab', 'view', 'shortcuts.view.zen'),
  studioKey('view.lightsOut', 'L', 'view'),
  action('view.softProof', 'view'),
  studioKey('view.gamutWarning', 'Shift+Ctrl+Y', 'view'),
  studioKey('view.layers', 'Shift+Alt+Ctrl+L', 'view'),
  action('view.library', 'view'),
  action('view.inspector', 'view'),
  action('view.storyboard', 'view'),
  action('view.bookPreview', 'view'),
  action('help.shortcuts', 'view', 'shortcuts.view.cheatSheet'),
  action('album.addSpread', 'album', 'shortcuts.spread.new'),
  studioKey('spread.nudgeLeft', 'ArrowLeft', 'album'),
  studioKey('spread.nudgeRight', 'ArrowRight', 'album'),
  studioKey('spread.nudgeUp', 'ArrowUp', 'album'),
  studioKey('spread.nudgeDown', 'ArrowDown', 'album'),
  studioKey('spread.next', ']', 'album'),
  studioKey('spread.previous', '[', 'album'),
  studioKey('spread.arrowNav', '←/→', 'album'),
  studioKey('spread.open', 'Enter', 'album'),
  studioKey('spread.layoutNext', 'Space', 'album'),
  studioKey('spread.layoutPrevious', 'Shift+Space', 'album'),
  studioKey('library.rating', '0 – 5', 'cull'),
  studioKey('library.label', '6 – 9', 'cull'),
  studioKey('library.flag', 'P · X · U', 'cull'),
  studioKey('library.autoAdvance', 'Caps Lock', 'album'),
  action('edit.reselect', 'cull', 'shortcuts.library.reselect'),
  studioKey('library.quickLook', 'Space · Esc', 'album'),
  studioKey('library.loupeNav', '← / →', 'album'),
  action('file.export', 'file', 'shortcuts.export.export'),
];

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

export function searchShortcuts(query: string, translate: (key: string) => string, locale?: string): ShortcutEntry[] {
  const lower = (text: string) => (locale ? text.toLocaleLowerCase(locale) : text.toLocaleLowerCase());
  const needle = lower(query.trim());
  if (needle === '') return [...SHORTCUTS];
  return SHORTCUTS.filter((entry) => {
    const text = `${translate(entry.descriptionKey)} ${entry.keys} ${translate(`shortcuts.category.${entry.category}`)}`;
    return lower(text).includes(needle);
  });
}

// The root's key handler: the six global shortcuts, then the chords of menu items (the
// desktop's menu bar shows them but leaves the keys to the page).
import { appActions, getFacts } from './appWorld';
import { eventMatchesChord, isTextInput, type KeyEventLike } from './keys';
import { matchesShortcut } from './shortcuts';
import { useShortcutSheet } from './shortcutSheetStore';
import { MENU_BAR, visitMenu } from './menuDescription';
import { menuEnabled, readConditions, runMenuCommand } from './menuCommands';
import { useStudioStore } from '../app/layout/studioStore';
import { useWelcomeStore } from '../app/welcome/welcomeStore';
import { openExportForStudio } from '../app/welcome/flows';

interface KeyEventWithDefault extends KeyEventLike {
  preventDefault(): void;
}

function albumStudioActive(): boolean {
  return useStudioStore.getState().studio === 'album' && !getFacts().galleriesOpen && !useWelcomeStore.getState().isOpen;
}

const KEYED_ITEMS = visitMenu(MENU_BAR.menus).filter((n) => n.id && n.keys && !n.predefined && !n.items && n.id !== 'app.quit');
// Inside a text field only application-level items act; the field keeps its editing keys.
const TEXT_SAFE_PREFIXES = ['file.', 'app.', 'help.'];

/** Returns true when the event was handled. */
export function handleRootShortcut(event: KeyEventWithDefault): boolean {
  if (event.defaultPrevented) return false;
  const inText = isTextInput(event.target ?? null);
  if (matchesShortcut(event, 'view.cheatSheet')) {
    if (event.repeat) return true;
    event.preventDefault();
    useShortcutSheet.getState().toggle();
    return true;
  }
  for (const [id, toggle] of [
    ['view.library', () => appActions().toggleLibraryPanel()],
    ['view.inspector', () => appActions().toggleInspectorPanel()],
  ] as const) {
    if (matchesShortcut(event, id) && !inText && albumStudioActive()) {
      event.preventDefault();
      if (!event.repeat) toggle();
      return true;
    }
  }
  if (matchesShortcut(event, 'file.preferences')) {
    event.preventDefault();
    appActions().openSettings();
    return true;
  }
  if (matchesShortcut(event, 'live.editExternal') && !inText) {
    event.preventDefault();
    if (!event.repeat) appActions().openExternalEditor();
    return true;
  }
  if (matchesShortcut(event, 'export.export') && !inText) {
    event.preventDefault();
    openExportForStudio();
    return true;
  }
  for (const node of KEYED_ITEMS) {
    const id = node.id as string;
    if (!eventMatchesChord(event, node.keys as string)) continue;
    if (inText && !TEXT_SAFE_PREFIXES.some((p) => id.startsWith(p))) return false;
    if (!menuEnabled(id, readConditions())) return false;
    event.preventDefault();
    if (!event.repeat) runMenuCommand(id);
    return true;
  }
  return false;
}

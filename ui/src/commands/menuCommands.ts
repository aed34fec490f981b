// What every menu item does, when it is enabled and when its check mark shows.
import { isBeta } from '../i18n';
import { isInShell } from '../bridge';
import { appActions, getFacts, type AppFacts } from './appWorld';
import { commandRegistry, type CommandRegistry } from './registry';
import { MENU_CHECK_IDS, MENU_COMMAND_IDS, MENU_NATIVE_IDS } from './menuDescription';
import { isTextInput } from './keys';
import { useShortcutSheet } from './shortcutSheetStore';
import { useBookPreviewStore, useStudioStore, useZenStore, switchStudio, type Studio } from '../app/layout/studioStore';
import { useWelcomeStore } from '../app/welcome/welcomeStore';
import {
  newCullingFlow,
  openExportForStudio,
  openSampleFromMenu,
  showGettingStarted,
  startTourFlow,
} from '../app/welcome/flows';

/** The conditions the rules read, taken from the stores at the moment of evaluation. */
export interface MenuConditions {
  facts: AppFacts;
  studio: Studio;
  zen: boolean;
  hubOpen: boolean;
  bookPreviewOpen: boolean;
  albumActive: boolean;
  cullingActive: boolean;
  cullingOpen: boolean;
  textFocus: boolean;
  textEditing: boolean;
  canvas: boolean;
  selection: number;
  selectedFrames: number;
}

export function readConditions(): MenuConditions {
  const facts = getFacts();
  const { studio, cullHome } = useStudioStore.getState();
  const hubOpen = useWelcomeStore.getState().isOpen;
  const bookPreviewOpen = useBookPreviewStore.getState().open;
  const albumActive = studio === 'album' && !facts.galleriesOpen && !hubOpen && !bookPreviewOpen;
  const cullingActive = studio === 'cull' && !cullHome && !facts.galleriesOpen && !hubOpen;
  const textFocus = typeof document !== 'undefined' && isTextInput(document.activeElement);
  const textEditing = textFocus || facts.album.textEditing;
  return {
    facts,
    studio,
    zen: useZenStore.getState().zen,
    hubOpen,
    bookPreviewOpen,
    albumActive,
    cullingActive,
    cullingOpen: cullingActive && facts.cull.sessionOpen,
    textFocus,
    textEditing,
    canvas: albumActive && !textEditing && !facts.album.layoutSession && !facts.album.storyboardOpen,
    selection: facts.album.selectionCount,
    selectedFrames: facts.album.selectedFrameCount,
  };
}

type Rule = (c: MenuConditions) => boolean;
const always: Rule = () => true;
const canvasAndSelection: Rule = (c) => c.canvas && c.selection > 0;

/** Ids whose action a component registers; enabled = rule and the registry's flag. */
const OWNED_RULES: Record<string, Rule> = {
  'file.open': always,
  'file.recent': always,
  'file.save': (c) => !c.hubOpen,
  'file.collectOriginals': (c) => !c.hubOpen,
  'file.addFolder': (c) => c.albumActive,
  'album.autoFlow': (c) => c.canvas,
  'album.addSpread': (c) => c.canvas,
  'album.deleteSpread': (c) => c.canvas && !c.facts.album.onCover,
};

interface BuiltIn {
  enabled: Rule;
  checked?: Rule;
  run: (argument?: unknown) => void;
}

const delegate = (id: string) => (argument?: unknown) => appActions().command(id, argument);

function undoRedo(kind: 'undo' | 'redo'): BuiltIn {
  return {
    enabled: (c) =>
      c.albumActive
        ? !c.facts.album.layoutSession && (kind === 'undo' ? c.facts.album.undoAvailable : c.facts.album.redoAvailable)
        : c.cullingOpen,
    run: () => {
      const c = readConditions();
      if (c.cullingActive) appActions().command(`cull.${kind}`);
      else if (c.albumActive && c.facts.album.storyboardOpen) appActions().command(`album.${kind}`, { scope: 'album' });
      else if (c.albumActive) appActions().command(`${c.facts.keyboardScope}.${kind}`);
    },
  };
}

function studioItem(target: Studio): BuiltIn {
  return {
    enabled: (c) => !c.bookPreviewOpen,
    checked: (c) => !c.hubOpen && !c.facts.galleriesOpen && c.studio === target,
    run: () => {
      const hub = useWelcomeStore.getState();
      if (hub.isOpen) hub.close();
      switchStudio(target);
    },
  };
}

function guide(id: string, flag: keyof AppFacts['album']['guides']): [string, BuiltIn] {
  return [
    id,
    { enabled: (c) => c.albumActive, checked: (c) => c.albumActive && c.facts.album.guides[flag], run: delegate(id) },
  ];
}

const canvasOffCover: Rule = (c) => c.canvas && !c.facts.album.onCover;
const alignRule: Rule = (c) => c.canvas && c.selection >= 2 && c.facts.album.canAlign;

function sendTarget(): 'album' | 'cull' {
  return useStudioStore.getState().studio === 'cull' ? 'cull' : 'album';
}

async function sendForApproval(target: 'album' | 'cull' | 'auto'): Promise<void> {
  if (target !== 'album') await appActions().saveCullMarks();
  appActions().openSendDialog(target);
}

const BUILT_INS: Record<string, BuiltIn> = {
  'app.preferences': { enabled: always, run: () => appActions().openSettings() },
  'app.checkUpdates': { enabled: always, run: () => appActions().openSettings('about') },
  'app.account': { enabled: always, run: () => appActions().openSettings('account') },
  'file.newAlbum': {
    enabled: always,
    run: () => {
      void appActions()
        .confirmDiscardOrSave()
        .then((ok) => {
          if (ok) appActions().openNewAlbumDialog();
        });
    },
  },
  'file.newCulling': { enabled: always, run: () => void newCullingFlow() },
  'file.recent.all': { enabled: always, run: () => appActions().openProjectDialog('recent') },
  'file.openSample': { enabled: always, run: () => void openSampleFromMenu() },
  'file.saveAs': { enabled: (c) => !c.hubOpen, run: () => appActions().openProjectDialog('save_as') },
  'file.export': {
    enabled: (c) => !c.hubOpen && (c.studio === 'album' || c.cullingOpen),
    run: () => openExportForStudio(),
  },
  'file.sendForApproval': {
    enabled: (c) => c.facts.galleriesConfigured && !c.hubOpen && (c.albumActive || c.cullingOpen),
    run: () => void sendForApproval(sendTarget()),
  },
  'file.newGallery': {
    enabled: (c) => c.facts.galleriesConfigured && !c.hubOpen,
    run: () => void sendForApproval('auto'),
  },
  'edit.undo': undoRedo('undo'),
  'edit.redo': undoRedo('redo'),
  'edit.delete': { enabled: canvasAndSelection, run: delegate('edit.delete') },
  'edit.selectAll': { enabled: (c) => c.canvas || c.cullingOpen, run: delegate('edit.selectAll') },
  'edit.deselect': { enabled: canvasAndSelection, run: delegate('edit.deselect') },
  'edit.duplicate': { enabled: canvasAndSelection, run: delegate('edit.duplicate') },
  'edit.reselect': { enabled: (c) => (c.albumActive && !c.textEditing) || c.cullingOpen, run: delegate('edit.reselect') },
  'edit.copyStyle': { enabled: (c) => c.canvas && c.selectedFrames > 0, run: delegate('edit.copyStyle') },
  'edit.pasteStyle': {
    enabled: (c) => c.canvas && c.facts.album.styleCopied && c.selectedFrames > 0,
    run: delegate('edit.pasteStyle'),
  },
  'view.studio.cull': studioItem('cull'),
  'view.studio.album': studioItem('album'),
  'view.studio.galleries': {
    enabled: (c) => !c.bookPreviewOpen,
    checked: (c) => !c.hubOpen && c.facts.galleriesOpen,
    run: () => {
      const hub = useWelcomeStore.getState();
      if (hub.isOpen) hub.close();
      switchStudio('galleries');
    },
  },
  'view.zoomIn': {
    enabled: (c) => (c.albumActive && !c.facts.album.storyboardOpen) || (c.cullingOpen && c.facts.cull.view !== 'series'),
    run: delegate('view.zoomIn'),
  },
  'view.zoomOut': {
    enabled: (c) => (c.albumActive && !c.facts.album.storyboardOpen) || (c.cullingOpen && c.facts.cull.view !== 'series'),
    run: delegate('view.zoomOut'),
  },
  'view.fit': { enabled: (c) => c.albumActive && !c.facts.album.storyboardOpen, run: delegate('view.fit') },
  'view.zoom100': { enabled: (c) => c.albumActive && !c.facts.album.storyboardOpen, run: delegate('view.zoom100') },
  'view.canvasOnly': {
    enabled: (c) => c.albumActive && !c.textEditing && !c.facts.album.layoutSession,
    checked: (c) => c.zen,
    run: () => useZenStore.getState().toggle(),
  },
  'view.storyboard': {
    enabled: (c) => c.albumActive && !c.textEditing,
    checked: (c) => c.facts.album.storyboardOpen,
    run: delegate('view.storyboard'),
  },
  'view.bookPreview': { enabled: (c) => c.albumActive, run: () => useBookPreviewStore.getState().setOpen(true) },
  ...Object.fromEntries([
    guide('view.guides.bleed', 'showBleed'),
    guide('view.guides.safeArea', 'showSafeArea'),
    guide('view.guides.gutter', 'showGutter'),
    guide('view.guides.dimensions', 'showDimensions'),
  ]),
  'view.softProof': {
    enabled: (c) => c.albumActive && !c.textEditing,
    checked: (c) => c.facts.album.softProof,
    run: delegate('view.softProof'),
  },
  'album.mirror': { enabled: (c) => c.canvas && c.facts.album.canMirror, run: delegate('album.mirror') },
  'album.matchSpread': {
    enabled: (c) => canvasOffCover(c) && isInShell() && c.facts.album.canMatchSpread,
    run: delegate('album.matchSpread'),
  },
  'album.templates': { enabled: (c) => c.canvas, run: delegate('album.templates') },
  'album.resize': { enabled: (c) => c.albumActive && !c.textEditing, run: delegate('album.resize') },
  'album.cover': { enabled: (c) => c.canvas, run: delegate('album.cover') },
  'item.emptyFrame': { enabled: canvasOffCover, run: delegate('item.emptyFrame') },
  'item.addText': { enabled: (c) => c.canvas, run: delegate('item.addText') },
  'item.shape.rect': { enabled: canvasOffCover, run: delegate('item.shape.rect') },
  'item.shape.ellipse': { enabled: canvasOffCover, run: delegate('item.shape.ellipse') },
  'item.shape.line': { enabled: canvasOffCover, run: delegate('item.shape.line') },
  'item.flip.horizontal': { enabled: (c) => c.canvas && c.facts.album.canFlip, run: delegate('item.flip.horizontal') },
  'item.flip.vertical': { enabled: (c) => c.canvas && c.facts.album.canFlip, run: delegate('item.flip.vertical') },
  'item.straightenAuto': {
    enabled: (c) => c.canvas && isInShell() && c.facts.album.canStraighten,
    run: delegate('item.straightenAuto'),
  },
  'item.quickAdjustAuto': {
    enabled: (c) => c.canvas && isInShell() && c.facts.album.canQuickAdjust,
    run: delegate('item.quickAdjustAuto'),
  },
  'item.resetStyle': { enabled: (c) => c.canvas && c.facts.album.canResetStyle, run: delegate('item.resetStyle') },
  ...Object.fromEntries(
    ['front', 'forward', 'backward', 'back'].map((k) => [`item.arrange.${k}`, { enabled: canvasAndSelection, run: delegate(`item.arrange.${k}`) }]),
  ),
  ...Object.fromEntries(
    ['left', 'centerH', 'right', 'top', 'centerV', 'bottom'].map((k) => [`item.align.${k}`, { enabled: alignRule, run: delegate(`item.align.${k}`) }]),
  ),
  'item.group': { enabled: (c) => c.canvas && c.selection >= 2 && c.facts.album.canGroup, run: delegate('item.group') },
  'item.ungroup': { enabled: (c) => c.canvas && c.facts.album.canUngroup, run: delegate('item.ungroup') },
  'item.lock': { enabled: canvasAndSelection, run: delegate('item.lock') },
  'item.hide': { enabled: canvasAndSelection, run: delegate('item.hide') },
  'item.editExternal': {
    enabled: (c) => c.albumActive && !c.textEditing && c.facts.album.photoSelected,
    run: () => appActions().openExternalEditor(),
  },
  'cull.pick': { enabled: (c) => c.cullingOpen, run: delegate('cull.pick') },
  'cull.reject': { enabled: (c) => c.cullingOpen, run: delegate('cull.reject') },
  'cull.acceptSuggestion': {
    enabled: (c) => c.cullingOpen && (c.facts.cull.view === 'series' || (c.facts.cull.view === 'loupe' && c.facts.cull.currentHasSuggestion)),
    run: delegate('cull.acceptSuggestion'),
  },
  'cull.output': { enabled: (c) => c.cullingOpen, run: () => appActions().openCullOutput() },
  'help.guide': { enabled: always, run: () => appActions().openHelp('index') },
  'help.knownLimits': { enabled: always, run: () => appActions().openHelp('knownLimits') },
  'help.gettingStarted': { enabled: always, run: () => showGettingStarted() },
  'help.quickTour': { enabled: always, run: () => void startTourFlow() },
  'help.shortcuts': { enabled: always, run: () => useShortcutSheet.getState().setOpen(true) },
  'help.diagnostics': { enabled: always, run: () => appActions().openDiagnostics() },
  'help.support': { enabled: always, run: () => appActions().sendSupport() },
  'help.reportTranslation': { enabled: () => isBeta(), run: () => appActions().reportTranslation(currentScreen()) },
};

/** The screen a translation report is about. */
export function currentScreen(): 'settings' | 'home' | 'galleries' | 'culling' | 'shoots' | 'album' {
  const facts = getFacts();
  if (facts.settingsOpen) return 'settings';
  if (useWelcomeStore.getState().isOpen) return 'home';
  if (facts.galleriesOpen) return 'galleries';
  const { studio, cullHome } = useStudioStore.getState();
  if (studio === 'cull') return cullHome || !facts.cull.sessionOpen ? 'shoots' : 'culling';
  return 'album';
}

const NATIVE = new Set(MENU_NATIVE_IDS);
const CHECKS = new Set(MENU_CHECK_IDS);

export function isCheckId(id: string): boolean {
  return CHECKS.has(id);
}

export function menuEnabled(id: string, c: MenuConditions = readConditions(), registry: CommandRegistry = commandRegistry): boolean {
  if (NATIVE.has(id) && c.textFocus) return true;
  const owned = OWNED_RULES[id];
  if (owned) return owned(c) && registry.isEnabled(id);
  const builtIn = BUILT_INS[id];
  return builtIn ? builtIn.enabled(c) : false;
}

export function menuChecked(id: string, c: MenuConditions = readConditions()): boolean {
  return BUILT_INS[id]?.checked?.(c) ?? false;
}

const RECENT_ENTRY = /^file\.recent\.(\d+)$/;

/** Runs a menu item's command through the registry. */
export function runMenuCommand(id: string, registry: CommandRegistry = commandRegistry): void {
  const recent = RECENT_ENTRY.exec(id);
  if (recent) {
    registry.run('file.recent', Number(recent[1]));
    return;
  }
  registry.run(id);
}

let builtInsInstalled = false;

/** Registers every built-in action once per page; components registering later win. */
export function installBuiltIns(registry: CommandRegistry = commandRegistry): void {
  if (registry === commandRegistry) {
    if (builtInsInstalled) return;
    builtInsInstalled = true;
  }
  for (const [id, builtIn] of Object.entries(BUILT_INS)) registry.register(id, builtIn.run, true);
}

/** Ids that have a rule: the owned ones and the built-ins. Every menu command id is one. */
export function ruledIds(): string[] {
  return [...Object.keys(OWNED_RULES), ...Object.keys(BUILT_INS)];
}

export { MENU_COMMAND_IDS, MENU_CHECK_IDS };

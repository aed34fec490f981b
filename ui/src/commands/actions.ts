// Every user action, defined once: its id (the menu item's id when it is one), label, chord,
// when it is enabled and checked, and what it does. The menu bar, the keyboard and the
// interface's buttons all run actions through the action manager.
//
// A menu item's label and chord are the menu file's; only actions outside the menu bar give
// their own. An action lists the app actions it needs: until a subsystem provides each, the
// action is unavailable, and the menu item and buttons that run it are disabled.
import { isBeta } from '../i18n';
import { isInShell, openOneDialog } from '../bridge';
import { hasSaveGuardHost } from '../state/dialogs/saveGuard';
import { accountStore, useAccountStore } from '../state/account';
import {
  appActions,
  getFacts,
  handlesCommand,
  isProvided,
  provideDefaultActions,
  type AppActions,
  type AppFacts,
} from '../state/world/appWorld';
import { preferencesStore } from '../state/settings/preferencesStore';
import { MENU_NODES } from './menuBar';
import { displayChord, isTextInput } from './keys';
import { useShortcutSheet } from './shortcutSheetStore';
import { useBookPreviewStore, useStudioStore, useZenStore, switchStudio, type Studio } from '../state/studio/studioStore';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { lazyPart, noticePartFailure } from '../state/world/lazyPart';
import { holdCardUntil } from '../state/launch';

// The actions' work is in a part of its own (actionWork.ts), loaded with the start-up's other
// parts; a run before it has arrived waits for it, and runs made meanwhile keep their order.
const work = lazyPart('action-work', () => import('./actionWork'), noticePartFailure);
holdCardUntil(work);
const withWork = <R>(use: (m: typeof import('./actionWork')) => Promise<R>): Promise<R> => work.load().then(use);

// Opening, listing and saving projects is done by the project side itself, with or without a
// view mounted: its actions are defaults, which the rules below find provided.
provideDefaultActions({
  openProject: (path) => withWork((m) => m.projectActions.openProject(path)),
  refreshRecentProjects: () => withWork((m) => m.projectActions.refreshRecentProjects()),
  removeRecentProject: (path) => withWork((m) => m.projectActions.removeRecentProject(path)),
  openProjectDialog: (kind) => work.call((m) => m.projectActions.openProjectDialog(kind)),
  setPendingRecoverySlot: (slotId) => work.call((m) => m.projectActions.setPendingRecoverySlot(slotId)),
});
provideDefaultActions({ openSample: () => withWork((m) => m.openSampleProject()) });

// The folder dialog, the right-hand panel and proof replies opened from the file manager need
// no screen either.
provideDefaultActions({
  pickFolder: (title) => openOneDialog({ directory: true, title }).catch(() => null),
  toggleInspectorPanel: () =>
    preferencesStore.change((d) => {
      d.layout.inspectorOpen = !(d.layout.inspectorOpen !== false);
    }),
  importClientNotes: (path) => withWork(async (m) => m.showImportFailure(await m.importProofFile(path), 'clientNotes.import.title')),
});

/** The conditions the rules read, taken from the stores at the moment of evaluation. */
export interface Conditions {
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

export function readConditions(): Conditions {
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

export type Rule = (c: Conditions) => boolean;
/** Where a run comes from; the keyboard toggles what a menu item opens. */
export type ActionSource = 'menu' | 'keyboard' | 'ui';
export type ActionRun = (argument: unknown, source: ActionSource) => void;

interface ActionSpec {
  /** Only for actions outside the menu bar: the menu item's label is the menu file's. */
  labelKey?: string;
  /** Only for actions outside the menu bar; the keyboard binds it. */
  chord?: string;
  enabled: Rule;
  checked?: Rule;
  /** Absent for actions that a mounted component supplies (see `useAction`). */
  run?: ActionRun;
  /** App actions that `run` calls; the action is unavailable until each is provided. */
  needs?: readonly (keyof AppActions)[];
  /** Other availability, for what is not an app action. */
  available?: () => boolean;
  /** The chord also acts while a text field has the focus. */
  inText?: boolean;
}

const always: Rule = () => true;
const canvasAndSelection: Rule = (c) => c.canvas && c.selection > 0;
const canvasOffCover: Rule = (c) => c.canvas && !c.facts.album.onCover;
const alignRule: Rule = (c) => c.canvas && c.selection >= 2 && c.facts.album.canAlign;
const outsideHub: Rule = (c) => !c.hubOpen;

/** An editor or culling command, handed to the subsystem by id; there once a subsystem handles the id. */
function editor(id: string, enabled: Rule, checked?: Rule): ActionSpec {
  return {
    enabled,
    ...(checked ? { checked } : {}),
    run: (argument) => appActions().command(id, argument),
    needs: ['command'],
    available: () => handlesCommand(id),
  };
}

function undoRedo(kind: 'undo' | 'redo'): ActionSpec {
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
    needs: ['command'],
    available: () => handlesCommand(`album.${kind}`) || handlesCommand(`cull.${kind}`),
  };
}

function leaveHubFor(target: Studio | 'galleries'): void {
  const hub = useWelcomeStore.getState();
  if (hub.isOpen) hub.close();
  switchStudio(target);
}

function studioItem(target: Studio): ActionSpec {
  return {
    enabled: (c) => !c.bookPreviewOpen,
    checked: (c) => !c.hubOpen && !c.facts.galleriesOpen && c.studio === target,
    run: () => leaveHubFor(target),
  };
}

function guide(id: string, flag: keyof AppFacts['album']['guides']): ActionSpec {
  return editor(
    id,
    (c) => c.albumActive,
    (c) => c.albumActive && c.facts.album.guides[flag],
  );
}

function sendTarget(): 'album' | 'cull' {
  return useStudioStore.getState().studio === 'cull' ? 'cull' : 'album';
}

async function sendForApproval(target: 'album' | 'cull' | 'auto'): Promise<void> {
  if (target !== 'album') await appActions().saveCullMarks();
  appActions().openSendDialog(target);
}

function albumPanel(toggle: 'toggleLibraryPanel' | 'toggleInspectorPanel', labelKey: string, chord: string): ActionSpec {
  return {
    labelKey,
    chord,
    enabled: (c) => c.studio === 'album' && !c.facts.galleriesOpen && !c.hubOpen,
    run: () => appActions()[toggle](),
    needs: [toggle],
  };
}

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

const DEFINITIONS = {
  'app.preferences': { enabled: always, run: () => appActions().openSettings(), needs: ['openSettings'], inText: true },
  'app.checkUpdates': { enabled: always, run: () => appActions().openSettings('about'), needs: ['openSettings'] },
  'app.account': { enabled: always, run: () => appActions().openSettings('account'), needs: ['openSettings'] },
  'account.signIn': {
    labelKey: 'account.gate.signIn',
    enabled: () => {
      const account = useAccountStore.getState();
      return account.status.state === 'signed_out' && !account.signingIn;
    },
    run: () => void accountStore.signIn(),
  },
  'account.signOut': {
    labelKey: 'account.signOut',
    enabled: () => {
      const account = useAccountStore.getState();
      return account.status.state !== 'signed_out' && !account.busy;
    },
    run: () => void accountStore.signOut(),
  },

  'file.newAlbum': {
    enabled: always,
    run: () => {
      void appActions()
        .confirmDiscardOrSave()
        .then((ok) => {
          if (ok) appActions().openNewAlbumDialog();
        });
    },
    needs: ['openNewAlbumDialog'],
    inText: true,
  },
  'file.newCulling': { enabled: always, run: () => work.call((m) => void m.newCullingFlow()), needs: ['pickFolder', 'openCullingSession'] },
  'file.open': { enabled: always, needs: ['openProject'], inText: true },
  'file.recent': { enabled: always, needs: ['openProject'] },
  'file.recent.all': { enabled: always, run: () => appActions().openProjectDialog('recent'), needs: ['openProjectDialog'] },
  'file.openSample': { enabled: always, run: () => work.call((m) => void m.openSampleFromMenu()), needs: ['openSample'] },
  'file.save': { enabled: outsideHub, available: hasSaveGuardHost, inText: true },
  'file.saveAs': {
    enabled: outsideHub,
    run: () => appActions().openProjectDialog('save_as'),
    needs: ['openProjectDialog'],
    inText: true,
  },
  'file.addFolder': { enabled: (c) => c.albumActive },
  'file.export': {
    enabled: (c) => !c.hubOpen && (c.studio === 'album' || c.cullingOpen),
    run: () => work.call((m) => m.openExportForStudio()),
    available: () => isProvided(useStudioStore.getState().studio === 'cull' ? 'openCullOutput' : 'openPrintExport'),
  },
  'file.sendForApproval': {
    enabled: (c) => c.facts.galleriesConfigured && !c.hubOpen && (c.albumActive || c.cullingOpen),
    run: () => void sendForApproval(sendTarget()),
    needs: ['openSendDialog'],
  },
  'file.newGallery': {
    enabled: (c) => c.facts.galleriesConfigured && !c.hubOpen,
    run: () => void sendForApproval('auto'),
    needs: ['openSendDialog'],
  },
  'file.collectOriginals': { enabled: outsideHub, needs: ['command'], available: () => handlesCommand('file.collectOriginals') },
  'file.importClientReply': editor('file.importClientReply', (c) => c.albumActive),

  'edit.undo': undoRedo('undo'),
  'edit.redo': undoRedo('redo'),
  'edit.delete': editor('edit.delete', canvasAndSelection),
  'edit.selectAll': editor('edit.selectAll', (c) => c.canvas || c.cullingOpen),
  'edit.deselect': editor('edit.deselect', canvasAndSelection),
  'edit.duplicate': editor('edit.duplicate', canvasAndSelection),
  'edit.reselect': editor('edit.reselect', (c) => (c.albumActive && !c.textEditing) || c.cullingOpen),
  'edit.copyStyle': editor('edit.copyStyle', (c) => c.canvas && c.selectedFrames > 0),
  'edit.pasteStyle': editor('edit.pasteStyle', (c) => c.canvas && c.facts.album.styleCopied && c.selectedFrames > 0),

  'view.studio.cull': studioItem('cull'),
  'view.studio.album': studioItem('album'),
  'view.studio.galleries': {
    enabled: (c) => !c.bookPreviewOpen,
    checked: (c) => !c.hubOpen && c.facts.galleriesOpen,
    run: () => leaveHubFor('galleries'),
    needs: ['openGalleries'],
  },
  'view.zoomIn': editor(
    'view.zoomIn',
    (c) => (c.albumActive && !c.facts.album.storyboardOpen) || (c.cullingOpen && c.facts.cull.view !== 'series'),
  ),
  'view.zoomOut': editor(
    'view.zoomOut',
    (c) => (c.albumActive && !c.facts.album.storyboardOpen) || (c.cullingOpen && c.facts.cull.view !== 'series'),
  ),
  'view.fit': editor('view.fit', (c) => c.albumActive && !c.facts.album.storyboardOpen),
  'view.zoom100': editor('view.zoom100', (c) => c.albumActive && !c.facts.album.storyboardOpen),
  'view.canvasOnly': {
    enabled: (c) => c.albumActive && !c.textEditing && !c.facts.album.layoutSession,
    checked: (c) => c.zen,
    run: () => useZenStore.getState().toggle(),
  },
  'view.storyboard': editor(
    'view.storyboard',
    (c) => c.albumActive && !c.textEditing,
    (c) => c.facts.album.storyboardOpen,
  ),
  // The 3D book preview supplies its own run when it is mounted.
  'view.bookPreview': { enabled: (c) => c.albumActive },
  'view.guides.bleed': guide('view.guides.bleed', 'showBleed'),
  'view.guides.safeArea': guide('view.guides.safeArea', 'showSafeArea'),
  'view.guides.gutter': guide('view.guides.gutter', 'showGutter'),
  'view.guides.dimensions': guide('view.guides.dimensions', 'showDimensions'),
  'view.softProof': editor(
    'view.softProof',
    (c) => c.albumActive && !c.textEditing,
    (c) => c.facts.album.softProof,
  ),
  'view.library': albumPanel('toggleLibraryPanel', 'shortcuts.view.library', 'Alt+Ctrl+S'),
  'view.inspector': albumPanel('toggleInspectorPanel', 'shortcuts.view.inspector', 'Alt+Ctrl+I'),

  'album.autoFlow': { enabled: (c) => c.canvas && c.facts.album.libraryHasPhotos },
  'album.addSpread': { enabled: (c) => c.canvas },
  'album.deleteSpread': { enabled: (c) => c.canvas && !c.facts.album.onCover },
  'album.mirror': editor('album.mirror', (c) => c.canvas && c.facts.album.canMirror),
  'album.matchSpread': editor('album.matchSpread', (c) => canvasOffCover(c) && isInShell() && c.facts.album.canMatchSpread),
  'album.templates': editor('album.templates', (c) => c.canvas),
  'album.resize': editor('album.resize', (c) => c.albumActive && !c.textEditing),
  'album.cover': editor('album.cover', (c) => c.canvas),

  'item.emptyFrame': editor('item.emptyFrame', canvasOffCover),
  'item.addText': editor('item.addText', (c) => c.canvas),
  'item.shape.rect': editor('item.shape.rect', canvasOffCover),
  'item.shape.ellipse': editor('item.shape.ellipse', canvasOffCover),
  'item.shape.line': editor('item.shape.line', canvasOffCover),
  'item.flip.horizontal': editor('item.flip.horizontal', (c) => c.canvas && c.facts.album.canFlip),
  'item.flip.vertical': editor('item.flip.vertical', (c) => c.canvas && c.facts.album.canFlip),
  'item.straightenAuto': editor('item.straightenAuto', (c) => c.canvas && isInShell() && c.facts.album.canStraighten),
  'item.quickAdjustAuto': editor('item.quickAdjustAuto', (c) => c.canvas && isInShell() && c.facts.album.canQuickAdjust),
  'item.resetStyle': editor('item.resetStyle', (c) => c.canvas && c.facts.album.canResetStyle),
  'item.arrange.front': editor('item.arrange.front', canvasAndSelection),
  'item.arrange.forward': editor('item.arrange.forward', canvasAndSelection),
  'item.arrange.backward': editor('item.arrange.backward', canvasAndSelection),
  'item.arrange.back': editor('item.arrange.back', canvasAndSelection),
  'item.align.left': editor('item.align.left', alignRule),
  'item.align.centerH': editor('item.align.centerH', alignRule),
  'item.align.right': editor('item.align.right', alignRule),
  'item.align.top': editor('item.align.top', alignRule),
  'item.align.centerV': editor('item.align.centerV', alignRule),
  'item.align.bottom': editor('item.align.bottom', alignRule),
  'item.group': editor('item.group', (c) => c.canvas && c.selection >= 2 && c.facts.album.canGroup),
  'item.ungroup': editor('item.ungroup', (c) => c.canvas && c.facts.album.canUngroup),
  'item.lock': editor('item.lock', canvasAndSelection),
  'item.hide': editor('item.hide', canvasAndSelection),
  'item.editExternal': {
    enabled: (c) => c.albumActive && !c.textEditing && c.facts.album.photoSelected,
    run: () => appActions().openExternalEditor(),
    needs: ['openExternalEditor'],
  },

  'cull.pick': editor('cull.pick', (c) => c.cullingOpen),
  'cull.reject': editor('cull.reject', (c) => c.cullingOpen),
  'cull.acceptSuggestion': editor(
    'cull.acceptSuggestion',
    (c) => c.cullingOpen && (c.facts.cull.view === 'series' || (c.facts.cull.view === 'loupe' && c.facts.cull.currentHasSuggestion)),
  ),
  'cull.output': { enabled: (c) => c.cullingOpen, run: () => appActions().openCullOutput(), needs: ['openCullOutput'] },

  'help.guide': { enabled: always, run: () => appActions().openHelp('index'), needs: ['openHelp'] },
  'help.knownLimits': { enabled: always, run: () => appActions().openHelp('knownLimits'), needs: ['openHelp'] },
  'help.gettingStarted': { enabled: always, run: () => work.call((m) => m.showGettingStarted()) },
  'help.quickTour': { enabled: always, run: () => work.call((m) => void m.startTourFlow()), needs: ['openSample'] },
  'help.shortcuts': {
    enabled: always,
    run: (_argument, source) => {
      const sheet = useShortcutSheet.getState();
      if (source === 'keyboard') sheet.toggle();
      else sheet.setOpen(true);
    },
    inText: true,
  },
  'help.diagnostics': { enabled: always, run: () => appActions().openDiagnostics(), needs: ['openDiagnostics'] },
  'help.support': { enabled: always, run: () => appActions().sendSupport(), needs: ['sendSupport'] },
  'help.reportTranslation': {
    enabled: () => isBeta(),
    run: () => appActions().reportTranslation(currentScreen()),
    needs: ['reportTranslation'],
  },
} satisfies Record<string, ActionSpec>;

export type ActionId = keyof typeof DEFINITIONS;

export interface Action {
  id: ActionId;
  labelKey: string;
  /** The chord, in its Linux form; null when the action has none. */
  chord: string | null;
  enabled: Rule;
  checked?: Rule;
  /** Null for actions a mounted component supplies. */
  run: ActionRun | null;
  /** Whether the subsystems it needs are there (a supplied run is checked by the manager). */
  available(): boolean;
  inText: boolean;
  /** True for menu items that a focused text field answers natively (undo of typing). */
  nativeInText: boolean;
}

function build(id: ActionId, spec: ActionSpec): Action {
  const item = MENU_NODES.get(id);
  if (item && spec.labelKey) throw new Error(`${id}: a menu item's label is the menu file's`);
  if (item && spec.chord) throw new Error(`${id}: a menu item's chord is the menu file's`);
  const labelKey = item?.label ?? spec.labelKey;
  if (!labelKey) throw new Error(`${id}: an action outside the menu bar needs a label`);
  const needs = spec.needs ?? [];
  const other = spec.available ?? (() => true);
  return {
    id,
    labelKey,
    chord: item?.keys ?? spec.chord ?? null,
    enabled: spec.enabled,
    ...(spec.checked ? { checked: spec.checked } : {}),
    run: spec.run ?? null,
    available: () => needs.every(isProvided) && other(),
    inText: spec.inText ?? false,
    nativeInText: Boolean(item?.native),
  };
}

export const ACTIONS: Readonly<Record<ActionId, Action>> = Object.fromEntries(
  (Object.entries(DEFINITIONS) as [ActionId, ActionSpec][]).map(([id, spec]) => [id, build(id, spec)]),
) as Record<ActionId, Action>;

export const ACTION_IDS: readonly ActionId[] = Object.keys(ACTIONS) as ActionId[];

export function isActionId(id: string): id is ActionId {
  return Object.prototype.hasOwnProperty.call(ACTIONS, id);
}

/** The chord of an action as the user reads it; undefined when it has none. */
export function actionChordText(id: ActionId): string | undefined {
  const chord = ACTIONS[id].chord;
  return chord === null ? undefined : displayChord(chord);
}

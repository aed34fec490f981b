// The facts and actions that the shell's commands, menu rules and home page need from the
// subsystems around it (album editor, culling, galleries, projects, preferences, account).
// Each subsystem publishes its part with `provideFacts` and `provideActions`; until it does,
// the shell sees neutral defaults and the actions do nothing.
import { create } from 'zustand';
import { invoke, type AlbumDocument } from '../../bridge';

export interface GettingStartedFlags {
  cullDone: boolean;
  galleryDone: boolean;
  albumDone: boolean;
  printDone: boolean;
  hidden: boolean;
}

export interface RecentProject {
  path: string;
  title: string;
  /** Number of spreads; undefined when unknown. */
  spreads?: number;
  pageWidthMm?: number;
  pageHeightMm?: number;
  /** Last opened, milliseconds since the epoch. */
  openedAt?: number;
  coverUrl?: string;
}

export interface RecentShoot {
  folderPath: string;
  folderName: string;
  frames: number;
  reviewed: number;
  picked: number;
  available: boolean;
  coverUrl?: string;
}

/** Per-selection facts of the album editor, computed by the editor itself. */
export interface AlbumFacts {
  undoAvailable: boolean;
  redoAvailable: boolean;
  /** A text element is being edited in place. */
  textEditing: boolean;
  /** A layout-alternatives session is open on a spread. */
  layoutSession: boolean;
  storyboardOpen: boolean;
  onCover: boolean;
  selectionCount: number;
  selectedFrameCount: number;
  styleCopied: boolean;
  canMirror: boolean;
  canMatchSpread: boolean;
  canFlip: boolean;
  canStraighten: boolean;
  canQuickAdjust: boolean;
  canResetStyle: boolean;
  canAlign: boolean;
  canGroup: boolean;
  canUngroup: boolean;
  photoSelected: boolean;
  softProof: boolean;
  guides: { showBleed: boolean; showSafeArea: boolean; showGutter: boolean; showDimensions: boolean };
  /** Album id of the open album, and whether it is still the untouched default album. */
  albumId: string | null;
  untouchedDefault: boolean;
  /** The spreads hold at least one photo. */
  hasPlacedPhoto: boolean;
  /** The photo library holds at least one photo (Auto-Flow has something to flow). */
  libraryHasPhotos: boolean;
  /** Identity of the top undo entry; a change means a new undoable edit. */
  undoTop: unknown;
}

export interface CullFacts {
  sessionOpen: boolean;
  opening: boolean;
  view: string | null;
  currentHasSuggestion: boolean;
  error: string | null;
  remeasuring: boolean;
}

export interface AppFacts {
  preferencesLoaded: boolean;
  preferencesWarning: boolean;
  gettingStarted: GettingStartedFlags;
  units: 'cm' | 'inch';
  projectPath: string | null;
  projectError: string | null;
  recentProjects: RecentProject[];
  recentProjectsState: 'idle' | 'loading' | 'error';
  recentShoots: RecentShoot[];
  recoverySlots: number;
  galleriesOpen: boolean;
  galleriesConfigured: boolean;
  galleryServiceAvailable: boolean;
  galleryCount: number;
  accountName: string | null;
  settingsOpen: boolean;
  keyboardScope: 'album' | 'library';
  album: AlbumFacts;
  cull: CullFacts;
}

export const DEFAULT_FACTS: AppFacts = {
  preferencesLoaded: false,
  preferencesWarning: false,
  gettingStarted: { cullDone: false, galleryDone: false, albumDone: false, printDone: false, hidden: false },
  units: 'cm',
  projectPath: null,
  projectError: null,
  recentProjects: [],
  recentProjectsState: 'idle',
  recentShoots: [],
  recoverySlots: 0,
  galleriesOpen: false,
  galleriesConfigured: false,
  galleryServiceAvailable: false,
  galleryCount: 0,
  accountName: null,
  settingsOpen: false,
  keyboardScope: 'album',
  album: {
    undoAvailable: false,
    redoAvailable: false,
    textEditing: false,
    layoutSession: false,
    storyboardOpen: false,
    onCover: false,
    selectionCount: 0,
    selectedFrameCount: 0,
    styleCopied: false,
    canMirror: false,
    canMatchSpread: false,
    canFlip: false,
    canStraighten: false,
    canQuickAdjust: false,
    canResetStyle: false,
    canAlign: false,
    canGroup: false,
    canUngroup: false,
    photoSelected: false,
    softProof: false,
    guides: { showBleed: false, showSafeArea: false, showGutter: false, showDimensions: false },
    albumId: null,
    untouchedDefault: true,
    hasPlacedPhoto: false,
    libraryHasPhotos: false,
    undoTop: null,
  },
  cull: { sessionOpen: false, opening: false, view: null, currentHasSuggestion: false, error: null, remeasuring: false },
};

type DeepPartialFacts = Partial<Omit<AppFacts, 'album' | 'cull'>> & {
  album?: Partial<AlbumFacts>;
  cull?: Partial<CullFacts>;
};

export const useAppFacts = create<AppFacts>(() => DEFAULT_FACTS);

// The facts some subsystem has published at least once ("album.undoAvailable" for the nested
// ones); a fact never published is still its neutral default.
const publishedFacts = new Set<string>();

export function provideFacts(partial: DeepPartialFacts): void {
  for (const [key, value] of Object.entries(partial)) {
    if ((key === 'album' || key === 'cull') && value) for (const inner of Object.keys(value)) publishedFacts.add(`${key}.${inner}`);
    else publishedFacts.add(key);
  }
  useAppFacts.setState((state) => ({
    ...state,
    ...partial,
    album: partial.album ? { ...state.album, ...partial.album } : state.album,
    cull: partial.cull ? { ...state.cull, ...partial.cull } : state.cull,
  }));
}

/** The facts no subsystem has published yet. */
export function unpublishedFacts(): string[] {
  const all = Object.keys(DEFAULT_FACTS).flatMap((key) =>
    key === 'album' || key === 'cull' ? Object.keys(DEFAULT_FACTS[key]).map((inner) => `${key}.${inner}`) : [key],
  );
  return all.filter((key) => !publishedFacts.has(key));
}

export function getFacts(): AppFacts {
  return useAppFacts.getState();
}

export type SettingsPage = 'general' | 'about' | 'account' | string;
export type SendTarget = 'album' | 'cull' | 'auto';
export type ProjectDialogKind = 'recent' | 'save_as' | string;

/**
 * Actions owned by other subsystems. Flows answer `false` when nothing was done (a cancelled
 * prompt or picker) and throw on failure.
 */
export interface AppActions {
  openSettings(page?: SettingsPage): void;
  closeSettings(): void;
  toggleLibraryPanel(): void;
  toggleInspectorPanel(): void;
  openExternalEditor(): void;
  openPrintExport(): void;
  openCullOutput(): void;
  openGalleries(galleryId?: string | null): void;
  closeGalleries(): void;
  openSendDialog(target: SendTarget): void;
  saveCullMarks(): Promise<void>;
  openProjectDialog(kind: ProjectDialogKind): void;
  /** Asks to save unsaved changes; false when the user cancelled. */
  confirmDiscardOrSave(): Promise<boolean>;
  openNewAlbumDialog(): void;
  /** Opens a project (asking for a file without a path); false when nothing was opened. */
  openProject(path?: string): Promise<boolean>;
  /** Makes an opened project's album the document the album editor holds. */
  adoptAlbum(album: AlbumDocument): void;
  openSample(): Promise<boolean>;
  pickFolder(title: string): Promise<string | null>;
  /** Opens a folder as a culling session and resolves once it exists (or opening failed). */
  openCullingSession(path: string): Promise<void>;
  openRecentShoot(folderPath: string): Promise<void>;
  forgetRecentShoot(folderPath: string): Promise<void>;
  removeRecentProject(path: string): Promise<void>;
  revealInFileManager(path: string): void;
  refreshRecentProjects(): Promise<void>;
  refreshRecentShoots(): Promise<void>;
  /** Receives the progress messages of a photo import or folder scan. */
  scanEvent(message: unknown): void;
  /** Marks the recovery slot the recovery prompt offers for the opened project. */
  setPendingRecoverySlot(slotId: string | null): void;
  importClientNotes(proofPath: string): Promise<void>;
  setScanError(message: string): void;
  setPreference(group: 'gettingStarted', patch: Partial<GettingStartedFlags>): void;
  /** Stores the interface language in the preferences. */
  setLanguagePreference(code: string): void;
  openHelp(topic: string): void;
  openDiagnostics(): void;
  sendSupport(): void;
  reportTranslation(screen: string): void;
  /** Commands of the album editor and culling studio, by menu id. */
  command(id: string, argument?: unknown): void;
}

// The stand-ins in place of actions no subsystem has provided yet. An action whose slot holds
// one is not available: the buttons and menu items that need it are disabled and say so.
const placeholders = new Set<unknown>();
function placeholder<F>(standIn: F): F {
  placeholders.add(standIn);
  return standIn;
}
const noop = placeholder(() => undefined);
const noopAsync = placeholder(async () => undefined);

function revealInFileManager(path: string): void {
  void invoke('reveal_in_finder', { path }).catch(() => undefined);
}

export const DEFAULT_ACTIONS: AppActions = {
  openSettings: noop,
  closeSettings: noop,
  toggleLibraryPanel: noop,
  toggleInspectorPanel: noop,
  openExternalEditor: noop,
  openPrintExport: noop,
  openCullOutput: noop,
  openGalleries: noop,
  closeGalleries: noop,
  openSendDialog: noop,
  saveCullMarks: noopAsync,
  openProject: placeholder(async () => false),
  refreshRecentProjects: noopAsync,
  removeRecentProject: noopAsync,
  openProjectDialog: noop,
  setPendingRecoverySlot: noop,
  // The save guard's code comes with its first use, not with the first frame.
  confirmDiscardOrSave: async () => (await (await import('../dialogs/saveGuard')).askToSaveBeforeReplacing()) !== 'cancelled',
  openNewAlbumDialog: noop,
  adoptAlbum: noop,
  openSample: placeholder(async () => false),
  pickFolder: placeholder(async () => null),
  openCullingSession: noopAsync,
  openRecentShoot: noopAsync,
  forgetRecentShoot: noopAsync,
  revealInFileManager,
  refreshRecentShoots: noopAsync,
  scanEvent: noop,
  importClientNotes: noopAsync,
  setScanError: noop,
  setPreference: noop,
  setLanguagePreference: noop,
  openHelp: noop,
  openDiagnostics: noop,
  sendSupport: noop,
  reportTranslation: noop,
  command: runCommand,
};

// The defaults together with the actions their owners do themselves (the project files, the
// project dialogs and the recent list): a reset keeps these.
let defaults: AppActions = { ...DEFAULT_ACTIONS };
let actions: AppActions = { ...defaults };

// The editor and culling commands by id. `command` runs the handler registered for an id;
// an editor action is available only while a handler for its id is registered.
const commandHandlers = new Map<string, (argument?: unknown) => void>();

function runCommand(id: string, argument?: unknown): void {
  commandHandlers.get(id)?.(argument);
}

/** Registers command handlers by id; returns the function that removes them. */
export function provideCommands(handlers: Record<string, (argument?: unknown) => void>): () => void {
  const entries = Object.entries(handlers);
  for (const [id, handler] of entries) commandHandlers.set(id, handler);
  useProvidedActions.setState((s) => ({ version: s.version + 1 }));
  return () => {
    for (const [id, handler] of entries) if (commandHandlers.get(id) === handler) commandHandlers.delete(id);
    useProvidedActions.setState((s) => ({ version: s.version + 1 }));
  };
}

/** Whether a subsystem handles the command id. */
export function handlesCommand(id: string): boolean {
  return commandHandlers.has(id);
}

/** Counts the provisions, so that views can re-read which actions are available. */
export const useProvidedActions = create<{ version: number }>(() => ({ version: 0 }));

export function provideActions(partial: Partial<AppActions>): void {
  actions = { ...actions, ...partial };
  useProvidedActions.setState((s) => ({ version: s.version + 1 }));
}

/** Adds actions that work without any view mounted; a reset keeps them. */
export function provideDefaultActions(partial: Partial<AppActions>): void {
  defaults = { ...defaults, ...partial };
  provideActions(partial);
}

export function appActions(): AppActions {
  return actions;
}

/** Whether a subsystem has provided the action (or its default does the work itself). */
export function isProvided(name: keyof AppActions): boolean {
  return !placeholders.has(actions[name]);
}

/** The actions no subsystem has provided yet. */
export function unprovidedActions(): (keyof AppActions)[] {
  return (Object.keys(DEFAULT_ACTIONS) as (keyof AppActions)[]).filter((name) => !isProvided(name));
}

/** Restores the defaults; for tests. */
export function resetAppWorld(): void {
  commandHandlers.clear();
  actions = { ...defaults };
  useProvidedActions.setState((s) => ({ version: s.version + 1 }));
  useAppFacts.setState(DEFAULT_FACTS, true);
  publishedFacts.clear();
}

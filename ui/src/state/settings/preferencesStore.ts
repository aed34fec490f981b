// The interface's working copy of the settings document. Every screen reads it; edits go
// through `change`, which applies them at once and saves 400 ms after the last one, so a
// burst of edits costs one save. A save's reply replaces the copy only when no edit came in
// after that save started, so a late reply never overwrites newer edits. The copy is also
// kept in local storage so the page can paint the photographer's choices before the native
// side answers.
import { create } from 'zustand';
import { invoke, isInShell, type PreferencesDocument } from '../../bridge';
import { applyPreferredLanguage, isKnownLanguage, t } from '../../i18n';
import { provideFacts } from '../world/appWorld';
import { detailOf } from '../notices/errorText';
import { usePhotoLibrary } from '../library/libraryStore';
import {
  applyPageSettings,
  latestSettingsDocument,
  PHOTO_SURROUNDS,
  noteStoredPreferences,
  onSettingsDocument,
  provideSettingsDialog,
} from './pageSettings';

export { shownTheme } from './pageSettings';

export type SaveState = 'idle' | 'saving' | 'saved' | 'error';
type Section = Record<string, unknown>;
export type Preferences = PreferencesDocument & {
  general: Section & { language: string };
  performance: Section;
  layout: Section;
  export: Section;
  studio: Section;
  integrations: Section;
};

export const CACHE_KEY = 'folioharbor:preferences';
export const SAVE_DELAY_MS = 400;

export const DEFAULTS = {
  general: {
    units: 'mm',
    exportDpi: 300,
    language: 'en',
    theme: 'dark',
    photoSurround: 'auto',
    defaultPagePresetId: '30x30_cm_square',
    defaultBleedMm: 3,
    defaultSafeAreaMm: 12,
    defaultGutterMm: 10,
    gridSizePx: 72,
    autosaveSeconds: 30,
    undoDepth: 100,
    canvasBackdrop: 'theme',
    defaultFrameGapMm: 6,
    smartGuides: true,
    lowDpiWarning: 250,
    checkUpdatesAtLaunch: true,
  },
  performance: { cacheLimitMb: 5120, analysisCacheLimitMb: 500, workerThreads: 4, canvasAntiAliasing: true, previewQuality: 'preview' },
  onboarding: { completed: false, completedAtIso: null },
  gettingStarted: { hidden: false, cullDone: false, galleryDone: false, albumDone: false, printDone: false },
  layout: {
    libraryWidthPx: null,
    storyboardOpen: false,
    browserAtBottom: false,
    browserHeightPercent: 32,
    libraryOpen: true,
    inspectorOpen: true,
    faceDetailOpen: true,
  },
  export: { jpegQuality: 95, pdfQuality: 95, outputFolder: null, fileNameTemplate: '{project}_spread_{n:02}' },
  studio: { creator: '', copyrightNotice: '', logoPath: null, logoOpacity: 0.5, logoScale: 0.15, logoPosition: 'bottom_right' },
  integrations: {
    externalEditor: { kind: 'auto' },
    externalEditorStrategy: 'ask',
    showExternalEditorNotice: true,
    liveSyncEnabled: true,
    pollNetworkVolumes: true,
    xmpSidecars: true,
    pollIntervalSec: 10,
  },
} as const;

const section = (value: unknown): Section => (value && typeof value === 'object' && !Array.isArray(value) ? (value as Section) : {});
const oneOf = <T>(value: unknown, allowed: readonly T[], fallback: T): T => (allowed.includes(value as T) ? (value as T) : fallback);
const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
function clamp(value: unknown, lo: number, hi: number, fallback: number, digits = 0): number {
  const v = finite(value);
  if (v === null) return fallback;
  const f = 10 ** digits;
  return Math.round(Math.min(hi, Math.max(lo, v)) * f) / f;
}
const notFalse = (value: unknown) => value !== false;
const isTrue = (value: unknown) => value === true;

/** The interface's check of a file-name template (the native check decides what is stored). */
export function templateIsValid(template: unknown): template is string {
  if (typeof template !== 'string') return false;
  const length = [...template].length;
  if (length < 1 || length > 120 || template !== template.trim()) return false;
  if (template.startsWith('.') || template.endsWith('.') || !template.includes('{project}')) return false;
  const index = /\{n(?::\d{1,2})?\}/g;
  if (!index.test(template)) return false;
  return !/[/\\:\0]/.test(template.replace(index, ''));
}

/** The template rendered for a preview: "{project}" and the padded index replaced. */
export function renderTemplate(template: string, project: string, n: number): string {
  return template
    .replaceAll('{project}', project)
    .replace(/\{n(?::(\d{1,2}))?\}/g, (_m, width?: string) => String(n).padStart(Number(width ?? 0), '0'));
}

function outputFolder(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  return trimmed && trimmed.length <= 4096 && !trimmed.includes('\0') && trimmed.startsWith('/') ? trimmed : null;
}

/** Brings every key within the interface's rules; unknown top-level keys ride along. */
export function normalizePreferences(input: unknown): Preferences {
  const doc = section(input);
  const g = section(doc.general);
  const p = section(doc.performance);
  const l = section(doc.layout);
  const e = section(doc.export);
  const s = section(doc.studio);
  const i = section(doc.integrations);
  const gs = section(doc.gettingStarted);
  const d = DEFAULTS;
  const preset =
    typeof g.defaultPagePresetId === 'string' && /^[a-z0-9][a-z0-9_-]{0,63}$/.test(g.defaultPagePresetId)
      ? g.defaultPagePresetId
      : d.general.defaultPagePresetId;
  const editor = section(i.externalEditor);
  return {
    ...doc,
    schemaVersion: 1,
    general: {
      ...g,
      units: g.units ?? d.general.units,
      exportDpi: oneOf(g.exportDpi, [150, 240, 300, 400, 600], 300),
      language: isKnownLanguage(g.language) ? g.language : 'en',
      theme: g.theme ?? d.general.theme,
      photoSurround: oneOf(g.photoSurround, PHOTO_SURROUNDS, 'auto'),
      defaultPagePresetId: preset,
      defaultBleedMm: clamp(g.defaultBleedMm, 0, 50, 3, 1),
      defaultSafeAreaMm: clamp(g.defaultSafeAreaMm, 0, 100, 12, 1),
      defaultGutterMm: clamp(g.defaultGutterMm, 0, 100, 10, 1),
      gridSizePx: clamp(g.gridSizePx, 60, 200, 72),
      autosaveSeconds: oneOf(g.autosaveSeconds, [15, 30, 60, 120], 30),
      undoDepth: oneOf(g.undoDepth, [50, 100, 200], 100),
      canvasBackdrop: oneOf(g.canvasBackdrop, ['theme', 'neutral18', 'charcoal', 'light_gray', 'black', 'white'], 'theme'),
      defaultFrameGapMm: oneOf(g.defaultFrameGapMm, [0, 2, 3, 4, 6, 8, 10], 6),
      smartGuides: notFalse(g.smartGuides),
      lowDpiWarning: oneOf(g.lowDpiWarning, [150, 200, 250, 300], 250),
      checkUpdatesAtLaunch: notFalse(g.checkUpdatesAtLaunch),
    },
    performance: {
      ...p,
      cacheLimitMb: clamp(p.cacheLimitMb, 256, 51200, 5120),
      analysisCacheLimitMb: clamp(p.analysisCacheLimitMb, 100, 51200, 500),
      workerThreads: clamp(p.workerThreads, 1, 32, 4),
      canvasAntiAliasing: typeof p.canvasAntiAliasing === 'boolean' ? p.canvasAntiAliasing : true,
      previewQuality: oneOf(p.previewQuality, ['thumb', 'preview', 'hires'], 'preview'),
    },
    onboarding: { ...d.onboarding, ...section(doc.onboarding) },
    gettingStarted: {
      hidden: isTrue(gs.hidden),
      cullDone: isTrue(gs.cullDone),
      galleryDone: isTrue(gs.galleryDone),
      albumDone: isTrue(gs.albumDone),
      printDone: isTrue(gs.printDone),
    },
    layout: {
      ...l,
      libraryWidthPx: finite(l.libraryWidthPx) === null ? null : clamp(l.libraryWidthPx, 240, 480, 240),
      storyboardOpen: isTrue(l.storyboardOpen),
      browserAtBottom: isTrue(l.browserAtBottom),
      browserHeightPercent: clamp(l.browserHeightPercent, 20, 50, 32),
      libraryOpen: notFalse(l.libraryOpen),
      inspectorOpen: notFalse(l.inspectorOpen),
      faceDetailOpen: notFalse(l.faceDetailOpen),
    },
    export: {
      ...d.export,
      ...e,
      jpegQuality: clamp(e.jpegQuality, 90, 98, 95),
      pdfQuality: clamp(e.pdfQuality, 90, 98, 95),
      outputFolder: outputFolder(e.outputFolder),
      fileNameTemplate: templateIsValid(e.fileNameTemplate) ? e.fileNameTemplate : d.export.fileNameTemplate,
    },
    studio: { ...d.studio, ...s },
    integrations: {
      ...i,
      externalEditor:
        editor.kind === 'app' && typeof editor.appPath === 'string' && editor.appPath.startsWith('/') && editor.appPath.endsWith('.desktop')
          ? { ...editor }
          : editor.kind === 'system_default'
            ? { kind: 'system_default' }
            : { kind: 'auto' },
      externalEditorStrategy: oneOf(i.externalEditorStrategy, ['copy', 'original', 'ask'], 'ask'),
      showExternalEditorNotice: typeof i.showExternalEditorNotice === 'boolean' ? i.showExternalEditorNotice : true,
      liveSyncEnabled: typeof i.liveSyncEnabled === 'boolean' ? i.liveSyncEnabled : true,
      pollNetworkVolumes: typeof i.pollNetworkVolumes === 'boolean' ? i.pollNetworkVolumes : true,
      xmpSidecars: typeof i.xmpSidecars === 'boolean' ? i.xmpSidecars : true,
      pollIntervalSec: clamp(Number(i.pollIntervalSec), 5, 60, 10),
    },
    updatedAtIso: doc.updatedAtIso ?? null,
  } as unknown as Preferences;
}

function readCache(): Preferences {
  try {
    const cached: unknown = JSON.parse(localStorage.getItem(CACHE_KEY) ?? 'null');
    if (!cached || typeof cached !== 'object' || Array.isArray(cached)) return normalizePreferences({});
    const c = cached as Section;
    const merged: Section = { ...c };
    delete merged.privacy;
    for (const key of ['general', 'performance', 'onboarding', 'layout', 'export'] as const) {
      merged[key] = { ...DEFAULTS[key], ...section(c[key]) };
    }
    return normalizePreferences(merged);
  } catch {
    return normalizePreferences({});
  }
}

function writeCache(document: Preferences): void {
  try {
    localStorage.setItem(CACHE_KEY, JSON.stringify(document));
  } catch {
    // Local storage is a convenience for the first paint.
  }
}

function applyLibrarySize(prefs: Preferences): void {
  const size = Number(prefs.general.gridSizePx);
  if (usePhotoLibrary.getState().thumbnailSizePx !== size) usePhotoLibrary.setState({ thumbnailSizePx: size });
}

/** The side effects of a document: language, page attributes, library size, frame facts. */
function applySideEffects(prefs: Preferences): void {
  applyPreferredLanguage(prefs.general.language);
  applyPageSettings(prefs.general);
  applyLibrarySize(prefs);
  provideFacts({ gettingStarted: prefs.gettingStarted, units: prefs.general.units === 'inch' ? 'inch' : 'cm' });
}

export interface PreferencesState {
  preferences: Preferences;
  loaded: boolean;
  loading: boolean;
  error: string | null;
  warning: string | null;
  path: string | null;
  saveState: SaveState;
  isDialogOpen: boolean;
  requestedTab: string | null;
  /** Counts the openings of the dialog, so each one starts afresh. */
  openings: number;
}

/** The store with `preferences` before anything is loaded, saved or opened. */
const restingState = (preferences: Preferences): Omit<PreferencesState, 'openings'> => ({
  preferences,
  loaded: false,
  loading: false,
  error: null,
  warning: null,
  path: null,
  saveState: 'idle',
  isDialogOpen: false,
  requestedTab: null,
});

// The store comes after the first frame: it starts from the document the start-up loaded, if
// that has arrived (the start-up already showed it on the page), else from the cached copy.
const startupDocument = latestSettingsDocument();
export const usePreferences = create<PreferencesState>(() => ({
  ...restingState(startupDocument ? normalizePreferences(startupDocument) : readCache()),
  openings: 0,
}));
if (startupDocument) applyLibrarySize(usePreferences.getState().preferences);

const get = () => usePreferences.getState();
const set = (patch: Partial<PreferencesState>) => usePreferences.setState(patch);

let timer: ReturnType<typeof setTimeout> | null = null;
let cacheLimitChanged = false;

function failureText(error: unknown, fallbackKey: string): string {
  if (!isInShell()) return 'Preferences require the Corvane desktop runtime.';
  return detailOf(error) || t(fallbackKey);
}

async function save(document: Preferences): Promise<boolean> {
  const sent = normalizePreferences(document);
  const noted = sent.performance.cacheLimitMb;
  const flagged = cacheLimitChanged;
  cacheLimitChanged = false;
  applySideEffects(sent);
  writeCache(sent);
  set({ preferences: sent, saveState: 'saving', error: null });
  try {
    if (!isInShell()) throw new Error('desktop_runtime_required');
    const reply = normalizePreferences(await invoke('set_preferences', { preferences: sent }));
    if (get().preferences === sent) {
      applySideEffects(reply);
      writeCache(reply);
      set({ preferences: reply });
    }
    if (flagged || reply.performance.cacheLimitMb !== noted) {
      const pinnedFingerprints = usePhotoLibrary.getState().assets.map((p) => p.fastFingerprint);
      void invoke('prune_thumbnail_cache', { pinnedFingerprints, limitMb: Number(reply.performance.cacheLimitMb) }).catch(() => undefined);
    }
    set({ saveState: 'saved', loaded: true, warning: null });
    noteStoredPreferences(reply);
    return true;
  } catch (error) {
    set({ saveState: 'error', error: failureText(error, 'preferences.error.save') });
    return false;
  }
}

export const preferencesStore = {
  get,
  async load(): Promise<void> {
    const state = get();
    if (state.loading || state.loaded) return;
    set({ loading: true, error: null });
    applySideEffects(state.preferences);
    try {
      if (!isInShell()) throw new Error('desktop_runtime_required');
      const payload = await invoke('get_preferences');
      const document = normalizePreferences(payload.preferences);
      applySideEffects(document);
      writeCache(document);
      set({ preferences: document, loaded: true, loading: false, path: payload.path, warning: payload.warning ?? null });
    } catch (error) {
      set({ loaded: true, loading: false, warning: null, error: failureText(error, 'preferences.error.load') });
    }
  },
  save,
  /** Edits a copy and saves it 400 ms after the last edit. */
  change(edit: (document: Preferences) => Preferences | void): void {
    const current = get().preferences;
    const copy = structuredClone(current);
    const next = normalizePreferences(edit(copy) ?? copy);
    if (next.performance.cacheLimitMb !== current.performance.cacheLimitMb) cacheLimitChanged = true;
    applySideEffects(next);
    writeCache(next);
    set({ preferences: next, error: null });
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void save(get().preferences);
    }, SAVE_DELAY_MS);
  },
  /** Runs a pending save now; true when none was pending. */
  async flush(): Promise<boolean> {
    if (!timer) return true;
    clearTimeout(timer);
    timer = null;
    return save(get().preferences);
  },
  /** Sets one key of a section and saves at once. */
  setNow(sectionName: 'general' | 'studio' | 'integrations' | 'export', patch: Section): Promise<boolean> {
    const current = get().preferences;
    return save({ ...current, [sectionName]: { ...current[sectionName], ...patch } } as Preferences);
  },
  openDialog(tab?: string | null): void {
    set({ isDialogOpen: true, saveState: 'idle', error: null, requestedTab: tab ?? null, openings: get().openings + 1 });
    provideFacts({ settingsOpen: true });
  },
  async closeDialog(): Promise<void> {
    await preferencesStore.flush();
    set({ isDialogOpen: false, saveState: 'idle' });
    provideFacts({ settingsOpen: false });
  },
  /** Normalises and shows a document without saving it. */
  apply(document: unknown): void {
    const next = normalizePreferences(document);
    applySideEffects(next);
    set({ preferences: next });
  },
  /** The first state; for tests. */
  resetForTests(): void {
    if (timer) clearTimeout(timer);
    timer = null;
    cacheLimitChanged = false;
    usePreferences.setState(restingState(normalizePreferences({})));
  },
};

// What the start-up loads or stores from here on is shown here; the start-up opens the dialog
// through the link.
onSettingsDocument((document) => preferencesStore.apply(document));
provideSettingsDialog({
  open: (tab) => preferencesStore.openDialog(tab),
  close: () => preferencesStore.closeDialog(),
  isOpen: () => get().isDialogOpen,
});

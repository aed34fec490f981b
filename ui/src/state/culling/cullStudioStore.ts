// The culling studio's store: the open session, its verdicts, the photographer's marks with undo
// and redo, the decision events and the chain of saves, suggestions, the review clock, the
// filter, view, zoom and selection. Every answer of the native side is checked against the
// session generation it was asked for before it is applied.
import { create } from 'zustand';
import { Channel, invoke } from '../../bridge';
import type { CullDecisionEvent, CullFrameResult, CullMark, CullOpened, CullOpenedFrame, CullProgress, CullSettings } from '../../bridge';
import {
  buildItems,
  filterCounts,
  visibleItems,
  type CullFrameItem,
  type FilterCounts,
  type FilterId,
  type MarkGroup,
} from '../../engine/culling/frameModel';
import { markStepDone } from '../welcome/gettingStarted';
import { readFlag, writeFlag } from './storage';

export type CullView = 'loupe' | 'grid' | 'compare' | 'series';

export interface CullZoom {
  level: number;
  cx: number;
  cy: number;
  face: number | null;
}

export interface CullSession {
  generation: number;
  key: string;
  folderName: string;
  frames: CullOpenedFrame[];
  rawFolder: CullOpened['rawFolder'];
  remeasuring: boolean;
  measured: number;
}

/**
 * What the last save of the marks could not do: the warnings of a save that kept the marks
 * ("warning"), or the error of a save that wrote nothing ("failed").
 */
export interface CullSaveNotice {
  kind: 'warning' | 'failed';
  messages: string[];
}

export interface CullStudioData {
  session: CullSession | null;
  results: Map<number, CullFrameResult>;
  marks: Record<string, CullMark>;
  candidates: Set<number>;
  reviewed: Set<string>;
  reviewSeconds: number;
  settings: CullSettings;
  progress: CullProgress | null;
  error: string | null;
  saveNotice: CullSaveNotice | null;
  past: Record<string, CullMark>[];
  future: Record<string, CullMark>[];
  filter: FilterId;
  expandedSeries: Set<number>;
  view: CullView;
  zoom: CullZoom | null;
  opening: boolean;
  pictureShown: boolean;
  selectedIds: string[];
  lastSelectedId: string | null;
  activeInspectorId: string | null;
  selectionHistory: string[][];
  advance: boolean;
  warnings: boolean;
  clientPicks: Set<string>;
}

export type ClickMode = 'single' | 'toggle' | 'range';

/** Where client picks come from: offline selection replies, or the answers of online galleries. */
export type ClientPickSource = 'offline' | 'gallery';

const pickSources = new Map<ClientPickSource, Set<string>>();

function allClientPicks(): Set<string> {
  const all = new Set<string>();
  for (const stems of pickSources.values()) for (const stem of stems) all.add(stem);
  return all;
}

export interface CullStudioActions {
  open(folder: string): Promise<void>;
  openRecent(key: string): Promise<void>;
  setRawFolder(folder: string | null): Promise<void>;
  analyze(): Promise<void>;
  cancel(): Promise<void>;
  setSettings(patch: Partial<CullSettings>): void;
  close(): void;
  closeWritten(): Promise<void>;
  mark(ids: readonly string[], patch: CullMark, action?: string): void;
  markEach(groups: readonly MarkGroup[], action?: string): void;
  markReviewed(ids: readonly string[]): void;
  undo(): void;
  redo(): void;
  logEvent(action: string, value?: number | null): void;
  flushMarks(): Promise<void>;
  /** Hides the save notice until a save says something else. */
  dismissSaveNotice(): void;
  setFilter(filter: FilterId): void;
  toggleSeries(series: number): void;
  setView(view: CullView): void;
  setZoom(zoom: CullZoom | null): void;
  setAdvance(on: boolean): void;
  setWarnings(on: boolean): void;
  setPictureShown(): void;
  /** The frames a client picked, by stem, from one source; the marks show every source together. */
  setClientPicks(stems: Iterable<string>, source?: ClientPickSource): void;
  click(id: string, mode: ClickMode): void;
  setSelection(ids: readonly string[], how: 'add' | 'replace'): void;
  restorePreviousSelection(): void;
}

export type CullStudioState = CullStudioData & CullStudioActions;

export const UNDO_DEPTH = 200;
export const SELECTION_HISTORY = 10;
export const CLOCK_GAP_SECONDS = 45;
const REVIEW_SAVE_MS = 4000;
const SUGGEST_DELAY_MS = 500;
const VERDICT_INTERVAL_MS = 1000;

export const DEFAULT_SETTINGS: CullSettings = { strictness: 'balanced', seriesDist: 0.2 };

function initialData(keep: { advance: boolean; warnings: boolean; clientPicks: Set<string> }): CullStudioData {
  return {
    session: null,
    results: new Map(),
    marks: {},
    candidates: new Set(),
    reviewed: new Set(),
    reviewSeconds: 0,
    settings: { ...DEFAULT_SETTINGS },
    progress: null,
    error: null,
    saveNotice: null,
    past: [],
    future: [],
    filter: 'all',
    expandedSeries: new Set(),
    view: 'loupe',
    zoom: null,
    opening: false,
    pictureShown: false,
    selectedIds: [],
    lastSelectedId: null,
    activeInspectorId: null,
    selectionHistory: [],
    ...keep,
  };
}

// ---- Work outside the state: events, saves, timers ----

interface PendingSave {
  generation: number;
  settings: CullSettings;
  marks: Record<string, CullMark>;
  reviewed: string[];
  reviewSeconds: number;
}

let events: CullDecisionEvent[] = [];
let pending: PendingSave | null = null;
let saveChain: Promise<void> = Promise.resolve();
// Bumped by a reset, so that saves chained before it do nothing.
let chainEpoch = 0;
let reviewSaveTimer: ReturnType<typeof setTimeout> | null = null;
let suggestTimer: ReturnType<typeof setTimeout> | null = null;
let lastClockRead: number | null = null;
let verdictRunning = false;
let verdictAgain = false;
let lastVerdictAt = 0;
// The save notice the photographer closed; shown again only when a save says something else.
let dismissedNotice: string | null = null;

function resetWork(): void {
  events = [];
  lastClockRead = null;
  if (reviewSaveTimer) clearTimeout(reviewSaveTimer);
  if (suggestTimer) clearTimeout(suggestTimer);
  reviewSaveTimer = null;
  suggestTimer = null;
}

const noticeKey = (notice: CullSaveNotice) => JSON.stringify([notice.kind, notice.messages]);

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

function resultsMap(list: readonly CullFrameResult[]): Map<number, CullFrameResult> {
  return new Map(list.map((r) => [r.index, r]));
}

function withoutEmpty(mark: CullMark): CullMark | null {
  const empty = !mark.level && !mark.rating && !mark.label && !mark.edit && !mark.surplus;
  return empty ? null : mark;
}

/** Merges a patch into a mark: unset fields keep their value; a level clears surplus. */
export function mergeMark(existing: CullMark | undefined, patch: CullMark): CullMark | null {
  const base = existing ?? {};
  const next: CullMark = {
    level: 'level' in patch ? (patch.level ?? null) : (base.level ?? null),
    rating: patch.rating ?? base.rating ?? 0,
    label: 'label' in patch ? (patch.label ?? null) : (base.label ?? null),
    surplus: patch.surplus ?? ('level' in patch ? false : (base.surplus ?? false)),
  };
  const edit = 'edit' in patch ? patch.edit : base.edit;
  if (edit !== null && edit !== undefined) next.edit = edit;
  return withoutEmpty(next);
}

function defaultAction(patch: CullMark): string {
  if (patch.surplus) return 'seriesSurplus';
  if ('level' in patch) return patch.level === 'keep' ? 'keep' : patch.level === 'reject' ? 'reject' : 'clear';
  if (patch.rating !== undefined) return 'rating';
  if ('edit' in patch) return 'edit';
  return 'label';
}

function eventValue(patch: CullMark): number | null {
  if (patch.rating !== undefined) return patch.rating;
  if ('edit' in patch) return patch.edit ? 1 : 0;
  return null;
}

// ---- The store ----

export const useCullStudioStore = create<CullStudioState>((set, get) => {
  const keepAcross = () => ({ advance: get().advance, warnings: get().warnings, clientPicks: get().clientPicks });
  const generation = () => get().session?.generation ?? null;
  const isOpen = (g: number) => get().session?.generation === g;

  const readClock = (): number => {
    const now = Date.now();
    let seconds = get().reviewSeconds;
    if (lastClockRead !== null) {
      const gap = (now - lastClockRead) / 1000;
      if (gap > 0 && gap <= CLOCK_GAP_SECONDS) seconds += gap;
    }
    lastClockRead = now;
    return seconds;
  };

  const queueEvent = (action: string, ids: readonly string[], value: number | null) => {
    const s = get();
    const byName = new Map(s.session?.frames.map((f) => [f.name, f.index]));
    events.push({
      atMs: Date.now(),
      action,
      value,
      view: s.view,
      frames: ids.map((name) => {
        const index = byName.get(name);
        return { name, candidate: index !== undefined && s.candidates.has(index) };
      }),
    });
  };

  const runSave = async (epoch: number): Promise<void> => {
    if (epoch !== chainEpoch) return;
    const state = pending;
    pending = null;
    if (!state) return;
    const taken = events;
    events = [];
    let notice: CullSaveNotice | null = null;
    try {
      const reply = await invoke('cull_save_marks', { ...state, events: taken });
      if (reply && reply.warnings.length > 0) notice = { kind: 'warning', messages: reply.warnings };
    } catch (error) {
      // The events go back for the next save of the same session; its state replaces this one.
      if (isOpen(state.generation)) events = [...taken, ...events];
      notice = { kind: 'failed', messages: [errorText(error)] };
    }
    // An answer for a shoot that is no longer open says nothing about the one that is.
    if (!isOpen(state.generation)) return;
    const shown = notice ? noticeKey(notice) : null;
    if (shown === null) dismissedNotice = null;
    if (shown !== null && shown === dismissedNotice) notice = null;
    const current = get().saveNotice;
    if ((current ? noticeKey(current) : null) !== (notice ? noticeKey(notice) : null)) set({ saveNotice: notice });
  };

  const save = (): Promise<void> => {
    const s = get();
    if (!s.session) return saveChain;
    if (reviewSaveTimer) {
      clearTimeout(reviewSaveTimer);
      reviewSaveTimer = null;
    }
    pending = {
      generation: s.session.generation,
      settings: s.settings,
      marks: s.marks,
      reviewed: [...s.reviewed],
      reviewSeconds: s.reviewSeconds,
    };
    return chainSave();
  };

  const chainSave = (): Promise<void> => {
    const epoch = chainEpoch;
    saveChain = saveChain.then(
      () => runSave(epoch),
      () => runSave(epoch),
    );
    return saveChain;
  };

  const suggest = async () => {
    const s = get();
    const g = generation();
    if (g === null) return;
    const marks = s.marks;
    try {
      const indices = await invoke('cull_suggest', { marks, reviewed: [...s.reviewed] });
      if (isOpen(g) && get().marks === marks) set({ candidates: new Set(indices) });
    } catch {
      // Suggestions are a help; without them nothing is marked.
    }
  };

  const suggestSoon = () => {
    if (suggestTimer) clearTimeout(suggestTimer);
    suggestTimer = setTimeout(() => {
      suggestTimer = null;
      void suggest();
    }, SUGGEST_DELAY_MS);
  };

  const requestVerdicts = async (g: number): Promise<void> => {
    if (verdictRunning) {
      verdictAgain = true;
      return;
    }
    verdictRunning = true;
    lastVerdictAt = Date.now();
    try {
      const list = await invoke('cull_decide', { settings: get().settings });
      if (isOpen(g) && get().progress) set({ results: resultsMap(list) });
    } catch {
      // A failed refresh leaves the verdicts shown; the next one tries again.
    } finally {
      verdictRunning = false;
    }
    if (verdictAgain) {
      verdictAgain = false;
      if (isOpen(g) && get().progress) await requestVerdicts(g);
    }
  };

  const applyOpened = (opened: CullOpened) => {
    resetWork();
    const first = opened.frames[0]?.name ?? null;
    set({
      ...initialData(keepAcross()),
      session: {
        generation: opened.generation,
        key: opened.key,
        folderName: opened.folderName,
        frames: opened.frames,
        rawFolder: opened.rawFolder ?? null,
        remeasuring: opened.remeasuring ?? false,
        measured: opened.measured,
      },
      marks: opened.marks ?? {},
      reviewed: new Set(opened.reviewed ?? []),
      reviewSeconds: opened.reviewSeconds ?? 0,
      settings: opened.settings ?? { ...DEFAULT_SETTINGS },
      selectedIds: first ? [first] : [],
      lastSelectedId: first,
      activeInspectorId: first,
    });
    lastClockRead = Date.now();
  };

  const openWith = async (send: () => Promise<CullOpened>) => {
    set({ opening: true });
    let opened: CullOpened;
    try {
      await get().flushMarks();
      opened = await send();
    } finally {
      set({ opening: false });
    }
    applyOpened(opened);
    void get().analyze();
  };

  const pushSelection = (next: string[]): Partial<CullStudioData> => {
    const s = get();
    const same = s.selectedIds.length === next.length && s.selectedIds.every((id, i) => id === next[i]);
    if (s.selectedIds.length === 0 || same) return {};
    return { selectionHistory: [...s.selectionHistory, s.selectedIds].slice(-SELECTION_HISTORY) };
  };

  const afterMarksChange = (nextMarks: Record<string, CullMark>, ids: readonly string[]) => {
    const reviewed = new Set(get().reviewed);
    for (const id of ids) reviewed.add(id);
    set({ marks: nextMarks, reviewed, reviewSeconds: readClock() });
    void save();
    suggestSoon();
  };

  return {
    ...initialData({ advance: readFlag('cullAdvance'), warnings: readFlag('cullLayers'), clientPicks: new Set() }),

    open: (folder) => openWith(() => invoke('cull_open_folder', { folder })),
    openRecent: (key) => openWith(() => invoke('cull_open_recent', { key })),

    setRawFolder: async (folder) => {
      const g = generation();
      if (g === null) return;
      const rawFolder = await invoke('cull_set_raw_folder', { folder });
      if (isOpen(g)) set((s) => ({ session: s.session ? { ...s.session, rawFolder } : null }));
    },

    analyze: async () => {
      const g = generation();
      if (g === null) return;
      set({ progress: { done: 0, total: 0, shown: false }, error: null });
      const started = get().settings;
      const channel = new Channel<CullProgress>((record) => {
        if (!isOpen(g)) return;
        set({ progress: record });
        if (record.done > 0 && (record.shown || Date.now() - lastVerdictAt >= VERDICT_INTERVAL_MS)) void requestVerdicts(g);
      });
      try {
        let list = await invoke('cull_analyze', { settings: started, onProgress: channel });
        if (get().settings !== started && isOpen(g)) {
          try {
            list = await invoke('cull_decide', { settings: get().settings });
          } catch {
            // The verdicts of the run's settings stay until the next change.
          }
        }
        if (!isOpen(g)) return;
        set((s) => ({
          results: resultsMap(list),
          progress: null,
          session: s.session ? { ...s.session, remeasuring: false, measured: list.length } : null,
        }));
        void suggest();
      } catch (error) {
        if (!isOpen(g)) return;
        set({ progress: null, error: errorText(error) });
        try {
          const list = await invoke('cull_decide', { settings: get().settings });
          if (isOpen(g)) set({ results: resultsMap(list) });
        } catch {
          // Nothing more to show than before.
        }
      } finally {
        channel.close();
      }
    },

    cancel: async () => {
      await invoke('cull_cancel').catch(() => undefined);
    },

    setSettings: (patch) => {
      const g = generation();
      const settings = { ...get().settings, ...patch };
      set({ settings });
      if (g === null) return;
      void save();
      if (get().progress) return;
      void invoke('cull_decide', { settings })
        .then((list) => {
          if (isOpen(g) && get().settings === settings) set({ results: resultsMap(list) });
        })
        .catch(() => undefined);
    },

    close: () => {
      void get().closeWritten();
    },

    closeWritten: async () => {
      const g = generation();
      const flushed = get().flushMarks();
      resetWork();
      set({ ...initialData(keepAcross()) });
      await flushed.catch(() => undefined);
      if (g !== null && get().session === null) await invoke('cull_close').catch(() => undefined);
    },

    markEach: (groups, action) => {
      const s = get();
      if (!s.session) return;
      const next = { ...s.marks };
      const touched: string[] = [];
      let decided = false;
      for (const group of groups) {
        if (group.ids.length === 0) continue;
        for (const id of group.ids) {
          const merged = mergeMark(next[id], group.patch);
          if (merged) next[id] = merged;
          else delete next[id];
          touched.push(id);
        }
        queueEvent(group.action ?? action ?? defaultAction(group.patch), group.ids, eventValue(group.patch));
        if ((group.patch.level ?? null) !== null || (group.patch.rating ?? 0) !== 0) decided = true;
      }
      if (touched.length === 0) return;
      set({ past: [...s.past, s.marks].slice(-UNDO_DEPTH), future: [] });
      afterMarksChange(next, touched);
      if (decided) markStepDone('cull');
    },

    mark: (ids, patch, action) => get().markEach([{ ids: [...ids], patch }], action),

    markReviewed: (ids) => {
      const s = get();
      if (!s.session) return;
      const fresh = ids.filter((id) => !s.reviewed.has(id));
      const reviewSeconds = readClock();
      if (fresh.length === 0) {
        set({ reviewSeconds });
        return;
      }
      set({ reviewed: new Set([...s.reviewed, ...fresh]), reviewSeconds });
      if (!reviewSaveTimer) {
        reviewSaveTimer = setTimeout(() => {
          reviewSaveTimer = null;
          void save();
        }, REVIEW_SAVE_MS);
      }
    },

    undo: () => {
      const s = get();
      const previous = s.past[s.past.length - 1];
      if (!s.session || !previous) return;
      queueEvent('undo', changedNames(s.marks, previous), null);
      set({ past: s.past.slice(0, -1), future: [s.marks, ...s.future] });
      afterMarksChange(previous, []);
    },

    redo: () => {
      const s = get();
      const next = s.future[0];
      if (!s.session || !next) return;
      queueEvent('redo', changedNames(s.marks, next), null);
      set({ past: [...s.past, s.marks].slice(-UNDO_DEPTH), future: s.future.slice(1) });
      afterMarksChange(next, []);
    },

    logEvent: (action, value = null) => {
      const s = get();
      if (!s.session || !s.activeInspectorId) return;
      queueEvent(action, [s.activeInspectorId], value);
      void save();
    },

    dismissSaveNotice: () => {
      const notice = get().saveNotice;
      if (!notice) return;
      dismissedNotice = noticeKey(notice);
      set({ saveNotice: null });
    },

    flushMarks: () => {
      if (reviewSaveTimer || events.length > 0 || pending) {
        if (get().session) return save();
        if (pending || events.length > 0) return chainSave();
      }
      return saveChain;
    },

    setFilter: (filter) => {
      const s = get();
      if (s.view === 'loupe' && s.activeInspectorId) get().markReviewed([s.activeInspectorId]);
      const view = s.view === 'compare' || s.view === 'series' ? 'loupe' : s.view;
      set({ filter, view });
      const visible = cullModel(get()).visible;
      const active = get().activeInspectorId;
      if (!active || !visible.some((i) => i.id === active)) {
        const first = visible[0]?.id ?? null;
        set({ ...pushSelection(first ? [first] : []), selectedIds: first ? [first] : [], lastSelectedId: first, activeInspectorId: first });
      }
    },

    toggleSeries: (series) =>
      set((s) => {
        const expandedSeries = new Set(s.expandedSeries);
        if (!expandedSeries.delete(series)) expandedSeries.add(series);
        return { expandedSeries };
      }),

    setView: (view) => set((s) => ({ view, zoom: view === 'loupe' ? s.zoom : null })),

    setZoom: (zoom) => {
      const before = get().zoom;
      set({ zoom });
      if ((before === null) !== (zoom === null) && get().session) get().logEvent('zoom', zoom ? Math.round(zoom.level * 100) : 0);
    },

    setAdvance: (advance) => {
      writeFlag('cullAdvance', advance);
      set({ advance });
    },
    setWarnings: (warnings) => {
      writeFlag('cullLayers', warnings);
      set({ warnings });
    },
    setPictureShown: () => {
      if (!get().pictureShown) set({ pictureShown: true });
    },
    setClientPicks: (stems, source = 'offline') => {
      pickSources.set(source, new Set(stems));
      set({ clientPicks: allClientPicks() });
    },

    click: (id, mode) => {
      const s = get();
      if (mode === 'single') {
        set({ ...pushSelection([id]), selectedIds: [id], lastSelectedId: id, activeInspectorId: id });
        return;
      }
      if (mode === 'toggle') {
        if (s.selectedIds.includes(id)) {
          const selectedIds = s.selectedIds.filter((x) => x !== id);
          const active =
            s.activeInspectorId && s.activeInspectorId !== id && selectedIds.includes(s.activeInspectorId)
              ? s.activeInspectorId
              : (selectedIds[selectedIds.length - 1] ?? null);
          set({ ...pushSelection(selectedIds), selectedIds, lastSelectedId: id, activeInspectorId: active });
        } else {
          const selectedIds = [...s.selectedIds, id];
          set({ ...pushSelection(selectedIds), selectedIds, lastSelectedId: id, activeInspectorId: id });
        }
        return;
      }
      const visible = cullModel(s).visible;
      const anchor = s.lastSelectedId ?? id;
      const from = visible.findIndex((i) => i.id === anchor);
      const to = visible.findIndex((i) => i.id === id);
      if (from < 0 || to < 0) {
        get().click(id, 'single');
        return;
      }
      const range = visible.slice(Math.min(from, to), Math.max(from, to) + 1).map((i) => i.id);
      const selectedIds = [...s.selectedIds, ...range.filter((x) => !s.selectedIds.includes(x))];
      set({ ...pushSelection(selectedIds), selectedIds, activeInspectorId: id });
    },

    setSelection: (ids, how) => {
      const s = get();
      const unique = [...new Set(ids)];
      const selectedIds = how === 'add' ? [...s.selectedIds, ...unique.filter((x) => !s.selectedIds.includes(x))] : unique;
      const last = unique[unique.length - 1] ?? null;
      set({ ...pushSelection(selectedIds), selectedIds, lastSelectedId: last, activeInspectorId: last });
    },

    restorePreviousSelection: () => {
      const s = get();
      const previous = s.selectionHistory[s.selectionHistory.length - 1];
      if (!previous) return;
      const last = previous[previous.length - 1] ?? null;
      set({ selectionHistory: s.selectionHistory.slice(0, -1), selectedIds: previous, lastSelectedId: last, activeInspectorId: last });
    },
  };
});

function changedNames(a: Record<string, CullMark>, b: Record<string, CullMark>): string[] {
  const names = new Set([...Object.keys(a), ...Object.keys(b)]);
  return [...names].filter((n) => JSON.stringify(a[n] ?? null) !== JSON.stringify(b[n] ?? null));
}

// ---- The derived frame model, kept while its inputs stay the same ----

export interface CullModel {
  items: CullFrameItem[];
  visible: CullFrameItem[];
  counts: FilterCounts;
  byId: Map<string, CullFrameItem>;
}

let memo: { key: unknown[]; model: CullModel } | null = null;

export function cullModel(s: CullStudioData): CullModel {
  const key = [s.session, s.results, s.marks, s.candidates, s.reviewed, s.clientPicks, s.filter, s.expandedSeries];
  if (memo && memo.key.every((v, i) => v === key[i])) return memo.model;
  const items = buildItems({
    frames: s.session?.frames ?? [],
    results: s.results,
    marks: s.marks,
    candidates: s.candidates,
    reviewed: s.reviewed,
    clientPicks: s.clientPicks,
  });
  const model: CullModel = {
    items,
    visible: visibleItems(items, s.filter, s.expandedSeries),
    counts: filterCounts(items, s.expandedSeries),
    byId: new Map(items.map((i) => [i.id, i])),
  };
  memo = { key, model };
  return model;
}

export function useCullModel(): CullModel {
  return useCullStudioStore(cullModel);
}

/** For tests: the initial state and no work in flight. */
export function resetCullStudio(): void {
  resetWork();
  pending = null;
  chainEpoch++;
  saveChain = Promise.resolve();
  verdictRunning = false;
  verdictAgain = false;
  lastVerdictAt = 0;
  dismissedNotice = null;
  pickSources.clear();
  useCullStudioStore.setState(initialData({ advance: true, warnings: true, clientPicks: new Set() }));
}

// The galleries store: the records (light and whole), the panel and send dialog, the one
// sending in progress, upload progress, notices and polling. Records accepted while a poll
// runs carry a newer version than the poll's start, so the poll's older data never wins.
import { create } from 'zustand';
import { Channel } from '../../bridge';
import type { GalleryConfig, GalleryCreateRequest, GalleryOutcome, GalleryProgress, GalleryRecord, GalleryUsage } from '../../bridge';
import type { GalleryAction } from '../../bridge/commands';
import {
  answerNotices,
  isRefreshedByPoll,
  lastAnswer,
  lightRecord,
  statusOf,
  type DetailTab,
  type Notice,
} from '../../engine/galleries/derive';
import { appActions } from '../world/appWorld';
import { callGallery, galleryErrorText, toGalleryError } from './galleryCalls';

export type SendOrigin = 'album' | 'cull';
export type SendMode = 'auto' | 'album' | 'cull';

export interface SendState {
  running: boolean;
  origin: SendOrigin | null;
  title: string | null;
  progress: { phase: 'copies'; done: number; total: number } | null;
  outcome: GalleryOutcome | null;
  error: string | null;
  errorCode: string | null;
  retire: RetireState | null;
}

/** The retiring of earlier approval rounds after a new round was created. */
export interface RetireState {
  state: 'running' | 'done' | 'failed';
  rounds: number[];
  taken: number;
  problem: string | null;
  /** The failing round had been locked before the failure. */
  locked: boolean;
}

export const INITIAL_SEND: SendState = {
  running: false,
  origin: null,
  title: null,
  progress: null,
  outcome: null,
  error: null,
  errorCode: null,
  retire: null,
};

type UploadProgress = Extract<GalleryProgress, { phase: 'upload' }>;

export interface GalleriesState {
  config: GalleryConfig;
  records: GalleryRecord[];
  full: Record<string, GalleryRecord>;
  panelOpen: boolean;
  selectedId: string | null;
  activeTab: DetailTab | null;
  sendDialogOpen: boolean;
  sendDialogMode: SendMode;
  news: Notice[];
  polling: boolean;
  lastPoll: number;
  offline: boolean;
  send: SendState;
  uploads: Record<string, UploadProgress>;
  uploadErrors: Record<string, string>;
  uploadErrorCodes: Record<string, string>;
  usage: GalleryUsage | null;
}

const OFF: GalleryConfig = { enabled: false, staging: false, identityRequired: false };

const initial = (): GalleriesState => ({
  config: OFF,
  records: [],
  full: {},
  panelOpen: false,
  selectedId: null,
  activeTab: null,
  sendDialogOpen: false,
  sendDialogMode: 'auto',
  news: [],
  polling: false,
  lastPoll: 0,
  offline: false,
  send: INITIAL_SEND,
  uploads: {},
  uploadErrors: {},
  uploadErrorCodes: {},
  usage: null,
});

export const useGalleriesStore = create<GalleriesState>(() => initial());

const get = () => useGalleriesStore.getState();
const set = (partial: Partial<GalleriesState> | ((s: GalleriesState) => Partial<GalleriesState>)) => useGalleriesStore.setState(partial);

// Private bookkeeping.
let version = 0;
/** How many galleries a poll checks with the service at once. */
const REFRESH_AT_ONCE = 4;
let versions = new Map<string, number>();
let removed = new Set<string>();
let finished = new Map<string, GalleryRecord['state']>();
let clock: () => number = () => Date.now();

const without = <T>(map: Record<string, T>, id: string): Record<string, T> => {
  if (!(id in map)) return map;
  const next = { ...map };
  delete next[id];
  return next;
};

const createdId = (send: SendState): string | null => (send.outcome?.outcome === 'created' ? send.outcome.gallery.id : null);

/**
 * Takes a record returned by a command into the store. A change (an action's answer, a
 * check with the service) counts as newer than anything a running poll read before it; a
 * plain read of the stored record (`read`) does not, so opening a gallery while a check runs
 * never makes the poll drop the checked record.
 */
function accept(record: GalleryRecord, whole = false, read = false): void {
  if (!read) {
    version += 1;
    versions.set(record.id, version);
  }
  set((s) => {
    const light = lightRecord(record);
    const index = s.records.findIndex((r) => r.id === record.id);
    const records = index >= 0 ? s.records.map((r, i) => (i === index ? light : r)) : [light, ...s.records];
    const items = Array.isArray(record.items) && record.items.length > 0;
    const full = items || whole || record.id in s.full ? { ...s.full, [record.id]: record } : s.full;
    const patch: Partial<GalleriesState> = { records, full };
    if (record.state === 'deleted' || record.state === 'expired') {
      patch.uploads = without(s.uploads, record.id);
      patch.uploadErrors = without(s.uploadErrors, record.id);
      patch.uploadErrorCodes = without(s.uploadErrorCodes, record.id);
      if (!s.send.running && createdId(s.send) === record.id) patch.send = INITIAL_SEND;
    }
    return patch;
  });
}

async function fetchWhole(id: string): Promise<void> {
  const asked = versions.get(id) ?? 0;
  try {
    const record = await callGallery<GalleryRecord>('gallery_get', { id });
    // A change taken in while the stored record was read is newer than it.
    if ((versions.get(id) ?? 0) === asked) accept(record, true, true);
  } catch {
    // The light record stays.
  }
}

function onProgress(message: GalleryProgress): void {
  if (message.phase === 'copies') {
    set((s) => ({ send: { ...s.send, progress: message } }));
    return;
  }
  if (message.phase === 'upload') {
    set((s) => ({ uploads: { ...s.uploads, [message.gallery]: message } }));
    return;
  }
  const id = message.gallery;
  const dropped = (s: GalleriesState) => ({
    uploads: without(s.uploads, id),
    uploadErrors: without(s.uploadErrors, id),
    uploadErrorCodes: without(s.uploadErrorCodes, id),
  });
  if (removed.has(id)) {
    set(dropped);
    return;
  }
  finished.set(id, message.state);
  if (message.state === 'open' && !message.error) appActions().setPreference('gettingStarted', { galleryDone: true });
  set((s) => {
    const patch: Partial<GalleriesState> = dropped(s);
    const light = s.records.find((r) => r.id === id);
    const closed = light?.state === 'deleted' || light?.state === 'expired';
    if (message.error && !message.error.startsWith('gallery.cancelled') && !closed) {
      const error = toGalleryError(message.error);
      patch.uploadErrors = { ...patch.uploadErrors, [id]: galleryErrorText(error) };
      patch.uploadErrorCodes = { ...patch.uploadErrorCodes, [id]: error.code };
    }
    const retag = (r: GalleryRecord) => (r.id === id && r.state === 'uploading' ? { ...r, state: message.state } : r);
    patch.records = s.records.map(retag);
    if (s.full[id]) patch.full = { ...s.full, [id]: retag(s.full[id] as GalleryRecord) };
    return patch;
  });
  void fetchWhole(id);
}

const progressChannel = () => new Channel<GalleryProgress>((message) => onProgress(message));

/** Hooks for the account side, set by whoever mounts the studio. */
export interface GalleryAccountHooks {
  reloadAccount(): void;
  /** Asks for the terms to be accepted and runs `retry` once they are. */
  requireTerms(retry: () => unknown): void;
}
let accountHooks: GalleryAccountHooks = { reloadAccount: () => undefined, requireTerms: () => undefined };
export function setGalleryAccountHooks(hooks: GalleryAccountHooks): void {
  accountHooks = hooks;
}

export const galleriesStore = {
  async loadConfig(): Promise<void> {
    const config = await callGallery<GalleryConfig>('gallery_config').catch(() => OFF);
    set({ config });
  },

  async poll(): Promise<void> {
    if (!get().config.enabled || get().polling) return;
    set({ polling: true });
    const start = version;
    try {
      await callGallery('gallery_cleanup').catch(() => undefined);
      let listed: GalleryRecord[];
      try {
        listed = (await callGallery<GalleryRecord[]>('gallery_list')).filter((r) => !removed.has(r.id));
      } catch {
        set({ lastPoll: clock() });
        return;
      }
      let usage = get().usage;
      if (get().panelOpen) usage = (await callGallery<GalleryUsage | null>('gallery_usage').catch(() => usage)) ?? usage;
      let offline = false;
      const notices: Notice[] = [];
      const refreshed: GalleryRecord[] = [];
      // A few galleries are checked at a time, so a long list is not checked one by one;
      // the notices keep the list's order.
      const due = listed.filter(isRefreshedByPoll);
      const replies: ({ record: GalleryRecord; newResult: boolean } | null)[] = due.map(() => null);
      let next = 0;
      const worker = async () => {
        while (next < due.length) {
          const at = next++;
          try {
            replies[at] = await callGallery<{ record: GalleryRecord; newResult: boolean }>('gallery_refresh', { id: due[at].id });
          } catch (failure) {
            if (toGalleryError(failure).code === 'gallery.network') offline = true;
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(REFRESH_AT_ONCE, due.length) }, worker));
      due.forEach((record, at) => {
        const reply = replies[at];
        if (!reply) return;
        refreshed.push(reply.record);
        const answer = lastAnswer(reply.record);
        const title = typeof reply.record.title === 'string' ? reply.record.title : '';
        if (reply.newResult && answer) notices.push(...answerNotices(record.id, title, lastAnswer(record)?.result, answer.result));
        const asked = statusOf(reply.record)?.deletionRequestedAt;
        if (asked != null && asked !== statusOf(record)?.deletionRequestedAt)
          notices.push({ id: record.id, title, kind: 'deletion', count: 0, name: null });
      });
      const touched = (id: string) => (versions.get(id) ?? 0) > start;
      set((s) => {
        const listedIds = new Set(listed.map((r) => r.id));
        const kept = s.records.filter((r) => !listedIds.has(r.id) && touched(r.id));
        const current = new Map(s.records.map((r) => [r.id, r]));
        const records = [
          ...kept,
          ...listed.map((r) => (touched(r.id) && current.has(r.id) ? (current.get(r.id) as GalleryRecord) : lightRecord(r))),
        ];
        return { records };
      });
      for (const record of refreshed) {
        if (touched(record.id)) continue;
        accept(record, record.id in get().full || record.id === get().selectedId);
      }
      set((s) => {
        const id = createdId(s.send);
        const shown = id === null ? null : s.records.find((r) => r.id === id);
        const gone = id !== null && (!shown || shown.state === 'deleted' || shown.state === 'expired');
        return {
          send: !s.send.running && gone ? INITIAL_SEND : s.send,
          offline,
          usage,
          lastPoll: clock(),
          news: [...s.news, ...notices],
        };
      });
    } finally {
      set({ polling: false });
    }
  },

  openPanel(id?: string | null, tab?: DetailTab | null): void {
    const s = get();
    let activeTab = s.activeTab;
    if (tab) activeTab = tab;
    else if (id && id !== s.selectedId) activeTab = null;
    set({ panelOpen: true, activeTab });
    const target = id ?? s.selectedId ?? s.records[0]?.id ?? null;
    if (target) galleriesStore.select(target, activeTab);
  },

  closePanel(): void {
    set({ panelOpen: false });
  },

  select(id: string, tab?: DetailTab | null): void {
    const s = get();
    const activeTab = tab ?? (id === s.selectedId ? s.activeTab : null);
    set({ selectedId: id, activeTab, news: s.news.filter((n) => n.id !== id) });
    void fetchWhole(id);
  },

  setActiveTab(tab: DetailTab): void {
    set({ activeTab: tab });
  },

  openSendDialog(mode: SendMode = 'auto'): void {
    set((s) => ({ sendDialogOpen: true, sendDialogMode: mode, send: s.send.running ? s.send : INITIAL_SEND }));
  },

  closeSendDialog(): void {
    set({ sendDialogOpen: false });
  },

  async act(id: string, action: GalleryAction): Promise<void> {
    accept(await callGallery<GalleryRecord>('gallery_action', { id, action }));
  },

  /** Refreshes one gallery from the service and takes the refreshed record in. */
  async refresh(id: string): Promise<GalleryRecord> {
    const reply = await callGallery<{ record: GalleryRecord; newResult: boolean }>('gallery_refresh', { id });
    accept(reply.record, true);
    return reply.record;
  },

  setRetire(retire: RetireState | null): void {
    set((s) => ({ send: { ...s.send, retire } }));
  },

  async markApplied(id: string, kind: 'selection' | 'approval', hash: string, counts?: { copied: number; missing: number }) {
    accept(await callGallery<GalleryRecord>('gallery_mark_applied', { id, kind, hash, ...(counts ?? {}) }));
  },

  async remove(id: string): Promise<void> {
    await callGallery('gallery_remove', { id });
    removed.add(id);
    finished.delete(id);
    set((s) => ({
      records: s.records.filter((r) => r.id !== id),
      full: without(s.full, id),
      uploads: without(s.uploads, id),
      uploadErrors: without(s.uploadErrors, id),
      uploadErrorCodes: without(s.uploadErrorCodes, id),
      news: s.news.filter((n) => n.id !== id),
      selectedId: s.selectedId === id ? null : s.selectedId,
      send: !s.send.running && createdId(s.send) === id ? INITIAL_SEND : s.send,
    }));
  },

  async create(request: GalleryCreateRequest, origin: SendOrigin, retried = false): Promise<void> {
    if (get().send.running) return;
    const title = request.title.trim();
    set({ send: { ...INITIAL_SEND, running: true, origin, title: title === '' ? null : title } });
    let retry = false;
    try {
      const outcome = await callGallery<GalleryOutcome>('gallery_create', { request, onProgress: progressChannel() });
      if (outcome.outcome === 'created') {
        let record = outcome.gallery;
        const done = finished.get(record.id);
        if (done && record.state === 'uploading') record = { ...record, state: done };
        accept(record, true);
        set((s) => ({ send: { ...s.send, outcome: { outcome: 'created', gallery: record } } }));
        galleriesStore.select(record.id);
        const items = Array.isArray(record.items) ? record.items.length : 0;
        const recordTitle = typeof record.title === 'string' ? record.title : title;
        set((s) => ({ news: [...s.news, { id: record.id, title: recordTitle, kind: 'created', count: items, name: null }] }));
        if (done) void fetchWhole(record.id);
        if (retried && get().sendDialogOpen) {
          set({ sendDialogOpen: false });
          galleriesStore.openPanel(record.id, 'share');
        }
        void callGallery<GalleryUsage | null>('gallery_usage')
          .then((usage) => set({ usage }))
          .catch(() => undefined);
      } else {
        set((s) => ({ send: { ...s.send, outcome } }));
      }
    } catch (failure) {
      const error = toGalleryError(failure);
      set((s) => ({ send: { ...s.send, error: galleryErrorText(error), errorCode: error.code } }));
      accountHooks.reloadAccount();
      retry = error.code === 'gallery.server.terms_required' && !retried;
    } finally {
      set((s) => ({ send: { ...s.send, running: false, progress: null } }));
    }
    if (retry) accountHooks.requireTerms(() => galleriesStore.create(request, origin, true));
  },

  async resume(id: string): Promise<void> {
    finished.delete(id);
    set((s) => ({ uploadErrors: without(s.uploadErrors, id), uploadErrorCodes: without(s.uploadErrorCodes, id) }));
    try {
      accept(await callGallery<GalleryRecord>('gallery_resume', { id, onProgress: progressChannel() }));
      if (finished.has(id)) void fetchWhole(id);
    } catch (failure) {
      const error = toGalleryError(failure);
      set((s) => ({
        uploadErrors: { ...s.uploadErrors, [id]: galleryErrorText(error) },
        uploadErrorCodes: { ...s.uploadErrorCodes, [id]: error.code },
      }));
    }
  },

  async cancel(): Promise<void> {
    await callGallery('gallery_cancel').catch(() => undefined);
  },

  resetSend(): void {
    set((s) => ({ send: s.send.running ? s.send : INITIAL_SEND }));
  },

  dismissNews(): void {
    set({ news: [] });
  },
};

export const POLL_OPEN_MS = 30_000;
export const POLL_CLOSED_MS = 300_000;

/**
 * Polls while the galleries are enabled and the account state is known: at once, then every
 * 30 s with the panel open and every 5 min with it closed, and on window focus when the last
 * poll is 30 s old. Returns the function that stops it.
 */
export function startGalleryPolling(accountKnown: () => boolean, subscribeAccount: (listener: () => void) => () => void): () => void {
  let timer: ReturnType<typeof setInterval> | null = null;
  let stopped = false;
  const active = () => get().config.enabled && accountKnown();
  const schedule = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
    if (stopped || !active()) return;
    timer = setInterval(() => void galleriesStore.poll(), get().panelOpen ? POLL_OPEN_MS : POLL_CLOSED_MS);
  };
  let wasActive = false;
  const check = () => {
    const now = active();
    if (now && !wasActive) void galleriesStore.poll();
    wasActive = now;
    schedule();
  };
  const onFocus = () => {
    if (active() && clock() - get().lastPoll >= POLL_OPEN_MS) void galleriesStore.poll();
  };
  const unsubscribeStore = useGalleriesStore.subscribe((s, previous) => {
    if (s.panelOpen !== previous.panelOpen) schedule();
    if (s.config !== previous.config) check();
  });
  const unsubscribeAccount = subscribeAccount(check);
  window.addEventListener('focus', onFocus);
  void galleriesStore.loadConfig();
  return () => {
    stopped = true;
    if (timer !== null) clearInterval(timer);
    unsubscribeStore();
    unsubscribeAccount();
    window.removeEventListener('focus', onFocus);
  };
}

/** Restores the initial state; for tests. */
export function resetGalleriesStore(now: () => number = () => Date.now()): void {
  version = 0;
  versions = new Map();
  removed = new Set();
  finished = new Map();
  clock = now;
  useGalleriesStore.setState(initial(), true);
}

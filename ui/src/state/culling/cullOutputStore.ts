// The cull output run: started by the output panel or the client list, followed through its
// progress channel, and kept for the page's life (a run goes on while the window is hidden).
import { create } from 'zustand';
import { Channel, invoke, invokeQuietly } from '../../bridge';
import type { CullOutputProgress, CullOutputReport, CullOutputRequest } from '../../bridge';
import {
  outputChanges,
  overallProgress,
  readRecord,
  type FolderKind,
  type OutputFolders,
  type StepStart,
} from '../../engine/culling/cullOutput';
import { useCullModel, useCullStudioStore } from './cullStudioStore';
import { markStepDone } from '../welcome/gettingStarted';

export type OutputSource = 'output' | 'client' | 'gallery';

export interface CullOutputData {
  source: OutputSource | null;
  key: string | null;
  running: boolean;
  progress: CullOutputProgress | null;
  stepStart: StepStart | null;
  report: CullOutputReport | null;
  error: string | null;
  written: { key: string; record: Record<string, string> } | null;
  folders: { key: string } & OutputFolders;
}

export interface CullOutputActions {
  setFolder(key: string, kind: FolderKind, path: string | null): void;
  start(source: OutputSource, key: string, request: CullOutputRequest): Promise<void>;
  stop(): void;
  loadWritten(key: string): Promise<void>;
}

const noFolders = (key: string) => ({ key, selection: null, delivery: null, edit: null });

const errorText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

let writtenLoads = 0;

export const useCullOutputStore = create<CullOutputData & CullOutputActions>((set, get) => ({
  source: null,
  key: null,
  running: false,
  progress: null,
  stepStart: null,
  report: null,
  error: null,
  written: null,
  folders: noFolders(''),

  setFolder(key, kind, path) {
    const current = get().folders;
    const base = current.key === key ? current : noFolders(key);
    set({ folders: { ...base, [kind]: path } });
  },

  async start(source, key, request) {
    if (get().running) return;
    set({ source, key, running: true, progress: null, stepStart: null, report: null, error: null });
    const channel = new Channel<CullOutputProgress>((record) => {
      const { progress, stepStart } = get();
      const sameStep = progress !== null && progress.step === record.step && stepStart !== null;
      set({ progress: record, stepStart: sameStep ? stepStart : { at: Date.now(), done: record.done } });
    });
    try {
      const report = await invoke('cull_write_output', { request, onProgress: channel });
      const record = readRecord(request.record);
      if (record && !report.stopped) set({ written: { key, record } });
      set({ report });
      if (source === 'output' && !report.stopped && !report.diskFull && report.failed.length === 0) markStepDone('cull');
    } catch (e) {
      set({ error: errorText(e) });
    } finally {
      set({ running: false, progress: null, stepStart: null });
    }
  },

  stop() {
    if (get().running) void invokeQuietly('cull_stop_output');
  },

  async loadWritten(key) {
    const load = ++writtenLoads;
    let written: CullOutputData['written'];
    try {
      const record = readRecord(await invoke('cull_output_written'));
      written = record ? { key, record } : null;
    } catch {
      written = null;
    }
    if (load === writtenLoads) set({ written });
  },
}));

export const cullOutputStore = () => useCullOutputStore.getState();

/** The run's overall percentage while it goes on, else null. */
export function useOutputPercent(): number | null {
  const running = useCullOutputStore((s) => s.running);
  const progress = useCullOutputStore((s) => s.progress);
  return running ? Math.round(overallProgress(progress) * 100) : null;
}

/**
 * How many frames of the open shoot changed their decision since its last written output; null
 * when no output of this shoot is known.
 */
export function useChangedSinceOutput(): number | null {
  const key = useCullStudioStore((s) => s.session?.key ?? null);
  const written = useCullOutputStore((s) => s.written);
  const { items } = useCullModel();
  if (key === null || written === null || written.key !== key) return null;
  return outputChanges(items, written.record).changed.length;
}

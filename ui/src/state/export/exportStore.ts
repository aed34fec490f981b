// The export window's state (shown or hidden, the run in progress, its progress, result and
// error, the destination folder and the PSD options) and the IPC client of the print export.
import { create } from 'zustand';
import { Channel, invoke, isInShell, type JsonObject } from '../../bridge';
import type { Album } from '../../engine/album';
import type { PrintClient, ProgressEvent } from './printPlan';

/** The jobs of the export window. */
export type DeliveryTarget = 'print_files' | 'share_images' | 'proof_package';

export const DELIVERY_TARGETS: readonly DeliveryTarget[] = ['print_files', 'share_images', 'proof_package'];

export interface RunSummary {
  files: string[];
  spreadCount: number;
  elapsedMs: number;
  cancelled: boolean;
}

export interface PsdOptions {
  editableMasks: boolean;
  uncroppedPixels: boolean;
  guides: boolean;
}

export interface ExportState {
  isDialogOpen: boolean;
  completedInBackground: boolean;
  deliveryTarget: DeliveryTarget;
  runTarget: DeliveryTarget | null;
  isExporting: boolean;
  progress: ProgressEvent | null;
  total: number;
  summary: RunSummary | null;
  error: string | null;
  cancelRequested: boolean;
  outputDir: string;
  logoEnabled: boolean;
  psdOptions: PsdOptions;
  /** Counts the openings, so the window's own settings start afresh on each. */
  openings: number;
}

const startValues = () => ({
  isDialogOpen: false,
  completedInBackground: false,
  deliveryTarget: 'print_files' as DeliveryTarget,
  runTarget: null,
  isExporting: false,
  progress: null,
  total: 0,
  summary: null,
  error: null,
  cancelRequested: false,
});

export const useExportStore = create<ExportState>(() => ({
  ...startValues(),
  outputDir: '',
  logoEnabled: false,
  psdOptions: { editableMasks: true, uncroppedPixels: false, guides: true },
  openings: 0,
}));

const get = () => useExportStore.getState();
const set = (patch: Partial<ExportState>) => useExportStore.setState(patch);

export const exportStore = {
  openDialog(folder?: string, target?: DeliveryTarget): void {
    const s = get();
    const keepRun = s.isExporting || s.completedInBackground;
    set({
      isDialogOpen: true,
      openings: s.openings + 1,
      ...(keepRun
        ? { deliveryTarget: s.runTarget ?? s.deliveryTarget }
        : { error: null, summary: null, deliveryTarget: target ?? s.deliveryTarget }),
      ...(folder !== undefined ? { outputDir: folder } : {}),
    });
  },
  /** Switches the window to another job; refused while a run is going on. */
  setDeliveryTarget(target: DeliveryTarget): void {
    if (get().isExporting) return;
    set({ deliveryTarget: target });
  },
  hideDialog(): void {
    set({ isDialogOpen: false });
  },
  closeDialog(): void {
    set({ isDialogOpen: false, completedInBackground: false, isExporting: false, progress: null, error: null, cancelRequested: false });
  },
  setOutputDir(dir: string): void {
    set({ outputDir: dir });
  },
  seedOutputDir(dir: string): void {
    if (get().outputDir.trim() === '') set({ outputDir: dir });
  },
  setPsdOptions(patch: Partial<PsdOptions>): void {
    const next = { ...get().psdOptions, ...patch };
    if (next.uncroppedPixels) next.editableMasks = true;
    set({ psdOptions: next });
  },
  begin(total: number, target: DeliveryTarget): void {
    set({
      runTarget: target,
      isExporting: true,
      total,
      progress: { completed: 0, total, stage: 'starting', label: 'starting' },
      summary: null,
      error: null,
      cancelRequested: false,
    });
  },
  updateProgress(event: ProgressEvent): void {
    set({ progress: event });
  },
  finish(summary: RunSummary): void {
    const s = get();
    const count = summary.files.length;
    set({
      isExporting: false,
      completedInBackground: !s.isDialogOpen,
      summary,
      cancelRequested: false,
      progress: summary.cancelled ? null : { completed: count, total: count, stage: 'completed', label: 'completed' },
    });
  },
  fail(error: string): void {
    set({ isExporting: false, completedInBackground: !get().isDialogOpen, error });
  },
  requestCancel(): void {
    set({ cancelRequested: true });
  },
  reset(): void {
    set({ ...startValues() });
  },
  /** Another album became the document: the window of the one before closes and forgets its
   *  error, result and folder. A running export keeps its window. */
  documentReplaced(): void {
    if (get().isExporting) return;
    set({ ...startValues(), outputDir: '' });
  },
};

// ---- The IPC client ----

export class ExportClientError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = 'ExportClientError';
    this.code = code;
  }
}

/** The error a failed command's reply becomes: its code is the text before the first colon. */
export function exportErrorOf(error: unknown): ExportClientError {
  if (error instanceof ExportClientError) return error;
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  if (text === '') return new ExportClientError('export_failed', 'export failed');
  const colon = text.indexOf(':');
  return new ExportClientError(colon > 0 ? text.slice(0, colon) : 'export_failed', text);
}

export const DESKTOP_REQUIRED = 'Export requires the Corvane desktop runtime.';

/** Runs an export command inside the desktop runtime; every failure becomes an ExportClientError. */
export async function exportCall<T>(call: () => Promise<T>): Promise<T> {
  if (!isInShell()) throw new ExportClientError('desktop_runtime_required', DESKTOP_REQUIRED);
  try {
    return await call();
  } catch (error) {
    throw exportErrorOf(error);
  }
}

export interface ExportContext {
  album: Album;
  projectPath: string | null;
  assets: JsonObject[];
  color: JsonObject;
}

/** Calls a command that reports over a progress channel, closing the channel at the end. */
async function withProgress<T>(onProgress: (e: ProgressEvent) => void, call: (channel: Channel<ProgressEvent>) => Promise<T>): Promise<T> {
  const channel = new Channel<ProgressEvent>((message) => onProgress(message));
  try {
    return await call(channel);
  } finally {
    channel.close();
  }
}

const asJson = (value: unknown) => value as JsonObject;

/** The print client over the native export commands for one album. */
export function printClient(ctx: ExportContext): PrintClient {
  const base = { album: ctx.album as unknown as JsonObject, projectPath: ctx.projectPath, assets: ctx.assets };
  return {
    exportPageJpeg: ({ spreadIndex, side, path, options }) =>
      exportCall(() => invoke('export_page_jpeg', { ...base, spreadIndex, side, path, options: asJson(options), color: ctx.color })),
    exportAllSpreadsJpeg: ({ outputDir, options, scope, fileNameTemplate, onProgress }) =>
      exportCall(() =>
        withProgress(onProgress, (progress) =>
          invoke('export_all_spreads_jpeg', {
            ...base,
            outputDir,
            options: asJson(options),
            scope: asJson(scope),
            fileNameTemplate,
            progress,
            color: ctx.color,
          }),
        ),
      ),
    exportPdf: ({ path, options, scope, onProgress }) =>
      exportCall(() =>
        withProgress(onProgress, (progress) =>
          invoke('export_pdf', { ...base, path, options: asJson(options), scope: asJson(scope), progress, color: ctx.color }),
        ),
      ),
    exportPsd: ({ outputDir, options, scope, fileNameTemplate, onProgress }) =>
      exportCall(() =>
        withProgress(onProgress, (progress) =>
          invoke('export_psd', { ...base, outputDir, options: asJson(options), scope: asJson(scope), fileNameTemplate, progress }),
        ),
      ),
    exportCover: async (format, path, options) => {
      const args = { ...base, path, options: asJson(options) };
      try {
        if (format === 'psd') await exportCall(() => invoke('export_cover_psd', args));
        else if (format === 'pdf') await exportCall(() => invoke('export_cover_pdf', { ...args, color: ctx.color }));
        else await exportCall(() => invoke('export_cover_jpeg', { ...args, color: ctx.color }));
      } catch (error) {
        const e = exportErrorOf(error);
        throw e.message === 'export failed' ? new ExportClientError('cover_failed', 'The cover could not be exported.') : e;
      }
    },
    collectOriginals: (folder) =>
      exportCall(() =>
        withProgress(
          () => undefined,
          (progress) =>
            ctx.projectPath
              ? invoke('collect_project', {
                  projectPath: ctx.projectPath,
                  targetDir: folder,
                  options: { includeAnalysis: false, includeSnapshots: false, dryRun: false },
                  progress,
                })
              : invoke('collect_assets', {
                  album: ctx.album as unknown as JsonObject,
                  destinationDir: folder,
                  progress,
                  assets: ctx.assets,
                }),
        ),
      ),
  };
}

/** Which of the names already exist in the folder; empty outside the desktop runtime. */
export async function existingOutputNames(directory: string, names: string[]): Promise<string[]> {
  if (!isInShell() || names.length === 0) return [];
  return exportCall(() => invoke('existing_output_names', { directory, names }));
}

export const prepareOutputSubfolder = (directory: string, base: string, names: string[]) =>
  exportCall(() => invoke('prepare_output_subfolder', { directory, base, names }));

/** Asks the native side to stop every running export; its failure is ignored. */
export function cancelExport(): void {
  if (isInShell()) invoke('cancel_export').catch(() => undefined);
}

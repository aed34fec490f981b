// The diagnostic package dialog: open flag, the preview of what the package holds, the saved
// path and the last failure. The figures of this session are gathered once per opening and
// sent with both the preview and the export, so the saved package is the one previewed.
import { create } from 'zustand';
import { invoke, isInShell } from '../../bridge/core';
import type { DiagnosticsPreview, DiagnosticsRuntimeStats } from '../../bridge/commands';
import { saveDialog } from '../../bridge/shell';
import { t } from '../../i18n';
import { useAnalyses } from '../analysis/analysisStore';
import { usePhotoLibrary } from '../library/libraryStore';

export const OUTSIDE_SHELL = 'Diagnostics require the Corvane desktop runtime.';

interface DiagnosticsState {
  open: boolean;
  preview: DiagnosticsPreview | null;
  savedPath: string | null;
  error: unknown;
  saving: boolean;
  runtime: DiagnosticsRuntimeStats | null;
  /** Counts openings, so answers for an earlier opening are dropped. */
  opening: number;
}

export const useDiagnostics = create<DiagnosticsState>(() => ({
  open: false,
  preview: null,
  savedPath: null,
  error: null,
  saving: false,
  runtime: null,
  opening: 0,
}));

const round = (value: number, digits: number) => {
  const f = 10 ** digits;
  return Math.round(value * f) / f;
};
const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0);

/** The speed measured by this session's last photo analysis; 0 before one has run. */
function analysisSpeed(): number {
  const analyses = useAnalyses.getState();
  return analyses.lastSummary ? num(analyses.photosPerSecond) : 0;
}

/** This session's figures from the library's last runtime report and scan, and the analysis cache. */
export async function gatherRuntime(): Promise<DiagnosticsRuntimeStats> {
  const library = usePhotoLibrary.getState();
  const figures = (library.diagnostics ?? {}) as Record<string, unknown>;
  let analysisBytes: number;
  try {
    analysisBytes = num(await invoke('analysis_cache_size'));
  } catch {
    analysisBytes = 0;
  }
  const rss = num(figures.rssMemoryMb) || num(library.scanProgress.rssMemoryMb);
  return {
    rssMemoryMb: round(rss, 1),
    cachedThumbnails: Math.round(num(figures.cachedThumbnailsCount)),
    thumbnailCacheMb: round(num(figures.cacheSizeMb), 2),
    analysisCacheMb: round(analysisBytes / 1_048_576, 2),
    lastScanMs: Math.round(num(library.scanProgress.elapsedMs)),
    photosPerSecond: round(analysisSpeed(), 1),
  };
}

function guardShell(): void {
  if (!isInShell()) throw new Error(OUTSIDE_SHELL);
}

export async function openDiagnostics(): Promise<void> {
  const opening = useDiagnostics.getState().opening + 1;
  useDiagnostics.setState({ open: true, opening, preview: null, savedPath: null, error: null, saving: false });
  const current = () => useDiagnostics.getState().open && useDiagnostics.getState().opening === opening;
  try {
    guardShell();
    const runtime = await gatherRuntime();
    if (!current()) return;
    useDiagnostics.setState({ runtime });
    const preview = await invoke('preview_diagnostics', { runtime });
    if (current()) useDiagnostics.setState({ preview });
  } catch (error) {
    if (current()) useDiagnostics.setState({ error });
  }
}

export function closeDiagnostics(): void {
  useDiagnostics.setState({ open: false, saving: false });
}

export async function saveDiagnostics(): Promise<void> {
  const { opening, runtime } = useDiagnostics.getState();
  const current = () => useDiagnostics.getState().open && useDiagnostics.getState().opening === opening;
  useDiagnostics.setState({ error: null });
  let path: string | null;
  try {
    guardShell();
    path = await saveDialog({
      title: t('diagnostics.saveDialogTitle'),
      defaultPath: 'corvane-diagnostics.zip',
      filters: [{ name: 'ZIP', extensions: ['zip'] }],
    });
  } catch (error) {
    if (current()) useDiagnostics.setState({ error });
    return;
  }
  if (!path || !current()) return;
  useDiagnostics.setState({ saving: true });
  try {
    const reply = await invoke('export_diagnostics_bundle', { path, runtime });
    if (current()) useDiagnostics.setState({ savedPath: reply.path, saving: false });
  } catch (error) {
    if (current()) useDiagnostics.setState({ error, saving: false });
  }
}

// The offline selection file form: its limits, the request it sends, the file name, and the
// size estimate asked 300 ms after the last change with only the latest answer kept.
import { create } from 'zustand';
import { Channel, invoke, invokeQuietly } from '../../bridge';
import type { ExportProgress, SelectionEstimate, SelectionExportSummary, SelectionRequest } from '../../bridge';
import { emailValid, logoStamp, phoneValid } from '../settings/settingsModel';
import { fittedFileName, slugify } from '../export/printPlan';
import { markStepDone } from '../welcome/gettingStarted';

export const MAX_FRAMES = 5000;
export const ESTIMATE_DELAY_MS = 300;

export interface SelectionForm {
  title: string;
  which: 'picked' | 'all';
  studioName: string;
  locale: string;
  limit: string;
  pin: string;
  note: string;
  longEdgePx: 800 | 1024 | 1280;
  imageFormat: 'webp' | 'jpeg';
  destination: string | null;
}

/** Keeps the digits of a typed value, at most four. */
export const digitsOnly = (text: string) => text.replace(/\D/g, '').slice(0, 4);

export function limitValue(limit: string): { valid: boolean; value: number | null } {
  if (limit === '') return { valid: true, value: null };
  const n = Number(limit);
  return Number.isInteger(n) && n >= 1 && n <= MAX_FRAMES ? { valid: true, value: n } : { valid: false, value: null };
}

export const pinValid = (pin: string) => pin === '' || /^\d{4}$/.test(pin);

/** The file name: the title's slug (else the folder's, else "selection") and "-selection.html". */
export function selectionFileName(title: string, folderName: string): string {
  const source = title.trim() || folderName.trim() || 'selection';
  return fittedFileName(slugify(source), '.html', (slug) => `${slug}-selection`);
}

// The client note's characters: no control characters but line breaks and tabs, at most 600.
export function cleanNote(note: string): string | null {
  const cleaned = note
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, '')
    .trim()
    .slice(0, 600);
  return cleaned === '' ? null : cleaned;
}

export interface StudioPrefs {
  logoPath: unknown;
  logoOpacity: unknown;
  logoScale: unknown;
  logoPosition: unknown;
  offlineWhatsapp: unknown;
  offlineEmail: unknown;
}

export function selectionRequest(
  form: SelectionForm,
  frames: readonly number[],
  recommended: readonly number[],
  studio: StudioPrefs,
  logoOn: boolean,
): SelectionRequest {
  const logo = typeof studio.logoPath === 'string' && studio.logoPath !== '' ? studio.logoPath : null;
  const phone = typeof studio.offlineWhatsapp === 'string' && phoneValid(studio.offlineWhatsapp) ? studio.offlineWhatsapp : null;
  const email = typeof studio.offlineEmail === 'string' && emailValid(studio.offlineEmail) ? studio.offlineEmail.trim() : null;
  return {
    frames: [...frames],
    recommended: [...recommended],
    options: {
      longEdgePx: form.longEdgePx,
      imageFormat: form.imageFormat,
      title: form.title.trim().slice(0, 120),
      studioName: form.studioName.trim().slice(0, 120) || null,
      studioLogoPath: logo && /\.(png|jpe?g)$/i.test(logo) ? logo : null,
      pin: form.pin === '' ? null : form.pin,
      locale: form.locale,
      limit: limitValue(form.limit).value,
      studioWhatsapp: phone,
      studioEmail: email,
      note: cleanNote(form.note),
    },
    logoWatermark: logoOn && logo ? logoStamp(studio, logo) : null,
  };
}

interface SelectionRun {
  estimate: SelectionEstimate | null;
  exporting: boolean;
  progress: { completed: number; total: number } | null;
  result: SelectionExportSummary | null;
  error: string | null;
  stopped: boolean;
}

export const useSelectionRun = create<SelectionRun>(() => ({
  estimate: null,
  exporting: false,
  progress: null,
  result: null,
  error: null,
  stopped: false,
}));

let estimateTimer: ReturnType<typeof setTimeout> | null = null;
let estimateAsk = 0;

/** Asks for an estimate after a quiet spell; the latest request wins and none goes for an empty or oversized choice. */
export function scheduleEstimate(request: SelectionRequest | null, delay = ESTIMATE_DELAY_MS): void {
  if (estimateTimer) clearTimeout(estimateTimer);
  estimateTimer = null;
  const ask = ++estimateAsk;
  if (!request || request.frames.length === 0 || request.frames.length > MAX_FRAMES || useSelectionRun.getState().exporting) {
    useSelectionRun.setState({ estimate: null });
    return;
  }
  estimateTimer = setTimeout(() => {
    estimateTimer = null;
    invoke('cull_selection_estimate', { request })
      .then((estimate) => ask === estimateAsk && useSelectionRun.setState({ estimate }))
      .catch(() => ask === estimateAsk && useSelectionRun.setState({ estimate: null }));
  }, delay);
}

export async function exportSelection(request: SelectionRequest, path: string): Promise<void> {
  if (useSelectionRun.getState().exporting) return;
  useSelectionRun.setState({
    exporting: true,
    result: null,
    error: null,
    stopped: false,
    progress: { completed: 0, total: request.frames.length },
  });
  const channel = new Channel<ExportProgress>((p) => useSelectionRun.setState({ progress: { completed: p.completed, total: p.total } }));
  try {
    const result = await invoke('cull_export_selection_file', { request, path, onProgress: channel });
    useSelectionRun.setState({ result });
    if (result.files.length > 0) {
      markStepDone('gallery');
      void invokeQuietly('reveal_in_finder', { path: result.files[0].path });
    }
  } catch (e) {
    const text = typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
    if (text.startsWith('cancelled')) useSelectionRun.setState({ stopped: true });
    else useSelectionRun.setState({ error: text });
  } finally {
    useSelectionRun.setState({ exporting: false, progress: null });
  }
}

export const cancelSelection = () => void invokeQuietly('cull_cancel_selection_file');

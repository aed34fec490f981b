// The offline approval file job of the export window: its form, the checks that hold it back
// (the same ones the native side makes, worded for the photographer), the options it sends,
// the size estimate asked after a quiet spell with only the latest answer kept, and the run.
import { create } from 'zustand';
import { Channel, invoke, isInShell, type JsonObject, type ProofPackageOptions, type ProofPackageSummary } from '../../bridge';
import type { Album } from '../../engine/album';
import { emailValid, logoStamp, phoneValid } from '../settings/settingsModel';
import { fittedFileName, slugify, type ProgressEvent } from './printPlan';
import { exportErrorOf, exportStore, useExportStore } from './exportStore';

export const LONG_EDGE_MIN = 800;
export const LONG_EDGE_MAX = 3000;
export const LONG_EDGE_CHOICES = [1200, 1600, 2048, 2400] as const;
export const QUALITY_MIN = 50;
export const QUALITY_MAX = 90;
export const NOTE_MAX = 600;
export const TITLE_MAX = 120;
export const ESTIMATE_DELAY_MS = 400;

export interface ProofForm {
  title: string;
  note: string;
  pin: string;
  locale: string;
  /** As typed, so that an out-of-range value can be shown and explained. */
  longEdgePx: string;
  quality: string;
  imageFormat: 'webp' | 'jpeg';
  studioName: string;
  studioEmail: string;
  studioWhatsapp: string;
  watermarkText: string;
  watermarkTiled: boolean;
  /** Stamp the studio logo on every page (beside showing it in the page's header). */
  logoStamp: boolean;
}

export type ProofField = 'longEdgePx' | 'quality' | 'pin' | 'studioWhatsapp' | 'studioEmail' | 'note';

export interface ProofIssue {
  field: ProofField;
  key: string;
}

/** The studio settings the form starts from. */
export interface ProofStudio {
  creator?: unknown;
  logoPath?: unknown;
  logoOpacity?: unknown;
  logoScale?: unknown;
  logoPosition?: unknown;
  offlineWhatsapp?: unknown;
  offlineEmail?: unknown;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function startForm(studio: ProofStudio, locale: string): ProofForm {
  return {
    title: '',
    note: '',
    pin: '',
    locale,
    longEdgePx: '1600',
    quality: '75',
    imageFormat: 'webp',
    studioName: text(studio.creator),
    studioEmail: text(studio.offlineEmail),
    studioWhatsapp: text(studio.offlineWhatsapp),
    watermarkText: '',
    watermarkTiled: false,
    logoStamp: false,
  };
}

/** A whole number typed in a field, or NaN. */
function wholeNumber(typed: string): number {
  const trimmed = typed.trim();
  return /^\d{1,6}$/.test(trimmed) ? Number(trimmed) : Number.NaN;
}

// Control characters (but tab and line feed), line and paragraph separators and the
// writing-direction controls: the page refuses a note that holds any of them.
// eslint-disable-next-line no-control-regex
const REFUSED_NOTE = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f\u2028-\u202e\u2066-\u2069]/u;
const TRIMMED = /^[\s\ufeff]+|[\s\ufeff]+$/gu;

/** The note as it is sent: line breaks made plain (a text field may hand over CR LF). */
export const plainNote = (note: string) => note.replace(/\r\n?/g, '\n');

export function noteRefused(note: string): boolean {
  const plain = plainNote(note);
  if (REFUSED_NOTE.test(plain)) return true;
  return [...plain.replace(TRIMMED, '')].length > NOTE_MAX;
}

/** What holds the export back, in the order the native side checks it; empty when the form is valid. */
export function proofFormIssues(form: ProofForm): ProofIssue[] {
  const issues: ProofIssue[] = [];
  const edge = wholeNumber(form.longEdgePx);
  if (!(edge >= LONG_EDGE_MIN && edge <= LONG_EDGE_MAX)) issues.push({ field: 'longEdgePx', key: 'proofPackage.invalid.longEdge' });
  const quality = wholeNumber(form.quality);
  if (!(quality >= QUALITY_MIN && quality <= QUALITY_MAX)) issues.push({ field: 'quality', key: 'proofPackage.invalid.quality' });
  if (form.pin !== '' && !/^[0-9]{4}$/.test(form.pin)) issues.push({ field: 'pin', key: 'proofPackage.invalid.pin' });
  if (form.studioWhatsapp.trim() !== '' && !phoneValid(form.studioWhatsapp))
    issues.push({ field: 'studioWhatsapp', key: 'settings.offline.whatsappInvalid' });
  if (form.studioEmail.trim() !== '' && !emailValid(form.studioEmail))
    issues.push({ field: 'studioEmail', key: 'settings.offline.emailInvalid' });
  if (noteRefused(form.note)) issues.push({ field: 'note', key: 'proofPackage.invalid.note' });
  return issues;
}

const usableLogo = (path: string) => /\.(png|jpe?g)$/i.test(path);

/** The options object sent with the export and the estimate. */
export function proofOptions(form: ProofForm, studio: ProofStudio, logoEnabled: boolean): ProofPackageOptions {
  const logo = text(studio.logoPath);
  const withLogo = logoEnabled && logo !== '' && usableLogo(logo);
  const note = plainNote(form.note).replace(TRIMMED, '');
  const watermark = form.watermarkText.trim();
  return {
    title: form.title.trim().slice(0, TITLE_MAX),
    note: note === '' ? null : note,
    pin: form.pin === '' ? null : form.pin,
    locale: form.locale,
    quality: wholeNumber(form.quality),
    imageFormat: form.imageFormat,
    longEdgePx: wholeNumber(form.longEdgePx),
    watermark: watermark === '' ? null : { text: watermark, tiled: form.watermarkTiled },
    logoWatermark: withLogo && form.logoStamp ? logoStamp(studio, logo) : null,
    studioName: form.studioName.trim() === '' ? null : form.studioName.slice(0, TITLE_MAX),
    studioLogoPath: withLogo ? logo : null,
    studioWhatsapp: form.studioWhatsapp.trim() === '' ? null : form.studioWhatsapp.trim(),
    studioEmail: form.studioEmail.trim() === '' ? null : form.studioEmail.trim(),
  };
}

/** The file name the save dialog suggests: the title's slug (else the album's name's) and ".html". */
export function proofFileName(title: string, albumName: string): string {
  return fittedFileName(slugify(title.trim() || albumName.trim()), '.html', (slug) => `${slug}-proof`);
}

/** The chosen path with the ".html" ending the command requires. */
export const withHtmlEnding = (path: string) => (/\.html$/i.test(path) ? path : `${path.replace(/\.htm$/i, '')}.html`);

// ---- The store: the form of the album it was filled for, the estimate and the last outcome ----

export type ProofEstimate =
  | { status: 'idle' }
  | { status: 'measuring' }
  | { status: 'ready'; webpBytes: number; jpegBytes: number }
  | { status: 'failed'; error: string };

export interface ProofOutcome extends ProofPackageSummary {
  fileName: string;
  /** After Share… without a share picker: whether the file's path went to the clipboard. */
  pathCopied?: boolean;
}

interface ProofState {
  albumId: string | null;
  form: ProofForm | null;
  estimate: ProofEstimate;
  outcome: ProofOutcome | null;
}

const startState = (): ProofState => ({ albumId: null, form: null, estimate: { status: 'idle' }, outcome: null });

export const useProofPackage = create<ProofState>(() => startState());

export const proofPackage = {
  /** Starts the form for an album unless it is already filled for that one. */
  prepare(albumId: string, start: () => ProofForm): void {
    const s = useProofPackage.getState();
    if (s.albumId === albumId && s.form) return;
    useProofPackage.setState({ albumId, form: start(), estimate: { status: 'idle' }, outcome: null });
  },
  change(patch: Partial<ProofForm>): void {
    const form = useProofPackage.getState().form;
    if (form) useProofPackage.setState({ form: { ...form, ...patch } });
  },
  reset(): void {
    cancelEstimate();
    useProofPackage.setState(startState());
  },
};

export interface ProofContext {
  album: Album;
  projectPath: string | null;
  assets: JsonObject[];
}

let estimateTimer: ReturnType<typeof setTimeout> | null = null;
let estimateAsk = 0;

function cancelEstimate(): void {
  if (estimateTimer) clearTimeout(estimateTimer);
  estimateTimer = null;
  estimateAsk += 1;
}

/** Asks for the size after a quiet spell; a newer ask (or null: the form is invalid) drops the answer of an older one. */
export function scheduleProofEstimate(ctx: ProofContext | null, options: ProofPackageOptions | null, delay = ESTIMATE_DELAY_MS): void {
  cancelEstimate();
  const ask = estimateAsk;
  if (!ctx || !options || !isInShell() || useExportStore.getState().isExporting) {
    useProofPackage.setState({ estimate: { status: 'idle' } });
    return;
  }
  // The last sizes stay in view while the next ones are measured.
  if (useProofPackage.getState().estimate.status !== 'ready') useProofPackage.setState({ estimate: { status: 'measuring' } });
  estimateTimer = setTimeout(() => {
    estimateTimer = null;
    invoke('estimate_proof_package', { album: ctx.album as never, options, projectPath: ctx.projectPath, assets: ctx.assets })
      .then((reply) => {
        if (ask === estimateAsk)
          useProofPackage.setState({ estimate: { status: 'ready', webpBytes: reply.webpBytes, jpegBytes: reply.jpegBytes } });
      })
      .catch((error: unknown) => {
        // A stopped estimate was replaced by a newer one or by the export: nothing to show.
        const e = exportErrorOf(error);
        if (ask === estimateAsk && e.code !== 'cancelled') useProofPackage.setState({ estimate: { status: 'failed', error: e.message } });
      });
  }, delay);
}

let runCount = 0;

/** Builds and writes the package through the export store's run (progress, stop, result). */
export async function exportProofPackage(ctx: ProofContext, options: ProofPackageOptions, path: string): Promise<ProofOutcome | null> {
  if (useExportStore.getState().isExporting) return null;
  cancelEstimate();
  const run = ++runCount;
  // A confirmed stop ends the run in the store at once; the command's answer then still lands
  // on this run, unless another run has begun since.
  const ours = () => run === runCount && useExportStore.getState().runTarget === 'proof_package';
  exportStore.begin(ctx.album.spreads.length, 'proof_package');
  useProofPackage.setState({ outcome: null, estimate: { status: 'idle' } });
  const channel = new Channel<ProgressEvent>((event) => {
    if (useExportStore.getState().runTarget === 'proof_package' && useExportStore.getState().isExporting) exportStore.updateProgress(event);
  });
  try {
    const summary = await invoke('export_proof_package', {
      album: ctx.album as never,
      path,
      options,
      progress: channel as never,
      projectPath: ctx.projectPath,
      assets: ctx.assets,
    });
    const outcome: ProofOutcome = { ...summary, fileName: summary.path.split('/').pop() ?? summary.path };
    if (!ours()) return outcome;
    useProofPackage.setState({ outcome });
    exportStore.finish({ files: [summary.path], spreadCount: summary.spreadCount, elapsedMs: summary.elapsedMs, cancelled: false });
    return outcome;
  } catch (error) {
    const e = exportErrorOf(error);
    if (!ours()) return null;
    if (e.code === 'cancelled') exportStore.finish({ files: [], spreadCount: 0, elapsedMs: 0, cancelled: true });
    else exportStore.fail(e.message);
    return null;
  } finally {
    channel.close();
  }
}

/**
 * Offers the written file through the system's share picker; where there is none, shows it in
 * the file manager and copies its path, ready to paste into a mail or a chat.
 */
export async function shareProofFile(path: string, anchor: { x: number; y: number; width: number; height: number } | null): Promise<void> {
  // The clipboard takes a write only while the click's gesture lasts, so the path is written
  // before anything is awaited; a share picker, where there is one, leaves it there unused.
  let copied: Promise<boolean> = Promise.resolve(false);
  try {
    const write = navigator.clipboard?.writeText(path);
    if (write)
      copied = Promise.resolve(write).then(
        () => true,
        () => false,
      );
  } catch {
    // No clipboard here: the file is still shown, and its path with it.
  }
  const shown = await invoke('share_proof_package', { path, anchor }).catch(() => false);
  if (shown) return;
  await revealProofFile(path);
  // Say what happened instead: the path, copied or to copy by hand.
  const pathCopied = await copied;
  const outcome = useProofPackage.getState().outcome;
  if (outcome?.path === path) useProofPackage.setState({ outcome: { ...outcome, pathCopied } });
}

export async function revealProofFile(path: string): Promise<void> {
  await invoke('reveal_in_finder', { path }).catch(() => undefined);
}

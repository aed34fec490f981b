// The print job of the export window, kept apart from its layout: which spreads a scope
// names, how many files and bytes a choice of formats makes, whether the run may start and
// why not, the names the files will get, and the runner that calls the export commands one
// after the other with one combined progress.
import { isRecord, type Album, type Spread } from '../../engine/album';
import { renderTemplate, templateIsValid } from '../settings/preferencesStore';

export type ExportScope =
  | { mode: 'all' }
  | { mode: 'current'; spreadIndex: number }
  | { mode: 'range'; from: number; to: number }
  | { mode: 'selected'; spreadIndices: number[] };
export type ScopeMode = ExportScope['mode'];

export interface PrintSelection {
  jpeg: boolean;
  pdf: boolean;
  psd: boolean;
  cover: boolean;
  originals: boolean;
}
export type PrintLayout = 'spread' | 'page';
export type StepKind = 'jpeg' | 'pdf' | 'psd' | 'cover' | 'originals';
export const STEP_ORDER: readonly StepKind[] = ['jpeg', 'pdf', 'psd', 'cover', 'originals'];

export const DPI_CHOICES = [150, 240, 300, 400, 600] as const;
export const PSD_MAX_SIDE_PX = 30_000;
export const PSD_MAX_BYTES = 2 * 1024 * 1024 * 1024;
const SPREAD_OVERHEAD_BYTES = 8 * 1024;

export const START_SELECTION: PrintSelection = { jpeg: true, pdf: false, psd: false, cover: false, originals: false };

// ---- Scope ----

const trunc = (n: number) => Math.trunc(n);

/** The spread indexes a scope names, or null when it names none. */
export function resolveScopeIndexes(album: Album, scope: ExportScope): number[] | null {
  const n = album.spreads.length;
  if (n === 0) return null;
  switch (scope.mode) {
    case 'all':
      return Array.from({ length: n }, (_, i) => i);
    case 'current':
      return scope.spreadIndex < 0 || scope.spreadIndex >= n || !Number.isFinite(scope.spreadIndex) ? null : [trunc(scope.spreadIndex)];
    case 'range': {
      if (!Number.isFinite(scope.from) || !Number.isFinite(scope.to)) return null;
      const from = trunc(scope.from);
      const to = trunc(scope.to);
      if (from < 1 || to > n || from > to) return null;
      return Array.from({ length: to - from + 1 }, (_, i) => from - 1 + i);
    }
    case 'selected': {
      if (scope.spreadIndices.length === 0) return null;
      const unique = [...new Set(scope.spreadIndices.map(trunc))];
      if (unique.some((i) => !Number.isFinite(i) || i < 0 || i >= n)) return null;
      return unique.sort((a, b) => a - b);
    }
  }
}

/** The catalog key of what is wrong with a scope, or null when it is valid. */
export function scopeErrorKey(album: Album, scope: ExportScope): string | null {
  if (album.spreads.length === 0) return 'export.scope.emptyAlbum';
  if (resolveScopeIndexes(album, scope) !== null) return null;
  return scope.mode === 'range' ? 'export.scope.invalidRange' : 'export.scope.invalidSelection';
}

export interface ScopeControls {
  mode: ScopeMode;
  activeIndex: number;
  rangeFrom: number;
  rangeTo: number;
  /** In the order they were ticked. */
  checked: number[];
}

/** The scope record of the window's controls. */
export function buildScope(album: Album, c: ScopeControls): ExportScope {
  const n = album.spreads.length;
  const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
  switch (c.mode) {
    case 'all':
      return { mode: 'all' };
    case 'current':
      return { mode: 'current', spreadIndex: clamp(c.activeIndex, 0, Math.max(n - 1, 0)) };
    case 'range':
      return { mode: 'range', from: clamp(trunc(c.rangeFrom), 1, Math.max(n, 1)), to: clamp(trunc(c.rangeTo), 1, Math.max(n, 1)) };
    case 'selected':
      return { mode: 'selected', spreadIndices: [...c.checked] };
  }
}

// ---- Estimates ----

// Half up, as the estimates are specified (Math.round already rounds .5 up for positives).
const roundHalfUp = (v: number) => Math.floor(v + 0.5);

/** The pixel size of a spread, bleed included, at a DPI. */
export function spreadPixelSize(album: Album, dpi: number): { width: number; height: number } {
  const s = album.settings;
  const width = roundHalfUp(((s.pageDimensions.widthMm * 2 + s.bleed.outerMm * 2) / 25.4) * dpi);
  const height = roundHalfUp(((s.pageDimensions.heightMm + s.bleed.topMm + s.bleed.bottomMm) / 25.4) * dpi);
  return { width, height };
}

export const clampQuality = (q: unknown): number =>
  typeof q === 'number' && Number.isFinite(q) ? Math.min(98, Math.max(90, Math.round(q))) : 95;

const bytesPerPixel = (quality: number) => 0.24 + (Math.min(98, Math.max(90, quality)) - 90) * 0.012;

const resolvedSpreads = (album: Album, scope: ExportScope): Spread[] =>
  (resolveScopeIndexes(album, scope) ?? []).map((i) => album.spreads[i]!);

export function estimateRasterBytes(album: Album, scope: ExportScope, dpi: number, quality: number, kind: 'jpeg' | 'pdf'): number {
  const b = bytesPerPixel(quality);
  const d = Math.max(1, dpi);
  let total = 0;
  for (const spread of resolvedSpreads(album, scope)) {
    if (kind === 'jpeg') {
      const { width, height } = spreadPixelSize(album, d);
      total += width * height * b;
    } else {
      for (const e of spread.elements) {
        if (e.kind === 'image') total += (e.widthMm / 25.4) * d * ((e.heightMm / 25.4) * d) * b;
      }
    }
    total += SPREAD_OVERHEAD_BYTES;
  }
  return Math.round(total);
}

export interface PsdEstimate {
  bytesPerFile: number;
  tooLarge: boolean;
}

const hasShadow = (e: { shadow?: unknown }) => e.shadow !== undefined && e.shadow !== null && e.shadow !== false;

export function estimatePsd(album: Album, scope: ExportScope, dpi: number): PsdEstimate {
  const { width, height } = spreadPixelSize(album, dpi);
  const base = width * height * (3 + 1.5);
  let largest = 0;
  for (const spread of resolvedSpreads(album, scope)) {
    let sum = 0;
    for (const e of spread.elements) {
      const a = Math.max(0, (e.widthMm * dpi) / 25.4) * Math.max(0, (e.heightMm * dpi) / 25.4);
      if (e.kind === 'image') sum += a * 3.3 + (hasShadow(e) ? a * 1.5 : 0);
      else if (e.kind === 'text') sum += a * 0.6 + (hasShadow(e) ? a * 1.5 * 0.25 : 0);
      else sum += a;
    }
    largest = Math.max(largest, sum);
  }
  const bytesPerFile = Math.round(base + largest);
  return { bytesPerFile, tooLarge: width > PSD_MAX_SIDE_PX || height > PSD_MAX_SIDE_PX || bytesPerFile > PSD_MAX_BYTES };
}

// ---- Steps, plan and gate ----

export type CoverMode = 'wrap' | 'front_panel' | 'window';

/** A lab product's cover option as far as the plan needs it. */
export interface LabCoverChoice {
  kind: string;
  printable: boolean;
}

/** The cover mode a lab cover option makes, or null when it makes no printed cover. */
export function coverModeOfOption(option: LabCoverChoice): CoverMode | null {
  if (option.kind === 'photo_wrap') return 'wrap';
  if (!option.printable) return null;
  return option.kind === 'material_with_window' ? 'window' : 'front_panel';
}

/** Whether a cover step can run: the album has a cover and the lab's option (if any) prints it. */
export function hasCoverStep(album: Album, labCover: LabCoverChoice | null | undefined): boolean {
  if (!isRecord(album.cover)) return false;
  return labCover ? coverModeOfOption(labCover) !== null : true;
}

export function printSteps(selection: PrintSelection, hasCover: boolean): StepKind[] {
  return STEP_ORDER.filter((k) => selection[k] && (k !== 'cover' || hasCover));
}

export interface PlanInputs {
  album: Album;
  scope: ExportScope;
  steps: StepKind[];
  layout: PrintLayout;
  dpi: number;
  jpegQuality: number;
  pdfQuality: number;
}

export interface PrintPlan {
  spreadCount: number;
  fileCount: number;
  estimatedBytes: number;
}

export function planPrintJob(p: PlanInputs): PrintPlan {
  const n = resolveScopeIndexes(p.album, p.scope)?.length ?? 0;
  let fileCount = 0;
  let estimatedBytes = 0;
  for (const step of p.steps) {
    if (step === 'jpeg') {
      fileCount += p.layout === 'page' ? 2 * n : n;
      estimatedBytes += estimateRasterBytes(p.album, p.scope, p.dpi, p.jpegQuality, 'jpeg');
    } else if (step === 'pdf') {
      fileCount += 1;
      estimatedBytes += estimateRasterBytes(p.album, p.scope, p.dpi, p.pdfQuality, 'pdf');
    } else if (step === 'psd') {
      fileCount += n;
      estimatedBytes += n * estimatePsd(p.album, p.scope, p.dpi).bytesPerFile;
    } else {
      fileCount += 1;
    }
  }
  return { spreadCount: n, fileCount, estimatedBytes };
}

export type GateReason =
  | 'exporting'
  | 'nothing_selected'
  | 'scope_invalid'
  | 'psd_too_large'
  | 'missing_output'
  | 'preflight_gutter'
  | 'preflight_blocking'
  | 'preflight_advisory';

export interface Gate {
  canRun: boolean;
  reason: GateReason | null;
}

/** What the gate reads of the preflight. */
export interface PreflightGateFacts {
  /** Still running, failed or not run yet. */
  pending: boolean;
  blocking: boolean;
  gutterOnlyBlocking: boolean;
  acknowledgedGutter: boolean;
  projectSaved: boolean;
  advisories: boolean;
}

export interface GateInputs {
  exporting: boolean;
  shown: boolean;
  steps: StepKind[];
  scopeValid: boolean;
  psdTooLarge: boolean;
  outputDir: string;
  preflight: PreflightGateFacts;
  /** The preflight's "Export Anyway": a pending preflight and advisories do not hold the run back. */
  anyway?: boolean;
}

const no = (reason: GateReason | null): Gate => ({ canRun: false, reason });

export function printRunGate(g: GateInputs): Gate {
  if (g.exporting) return no('exporting');
  if (!g.shown) return no(null);
  if (g.steps.length === 0) return no('nothing_selected');
  if (!g.scopeValid) return no('scope_invalid');
  if (g.steps.includes('psd') && g.psdTooLarge) return no('psd_too_large');
  if (g.outputDir.trim() === '') return no('missing_output');
  const p = g.preflight;
  if (p.pending && !g.anyway) return no(null);
  if (p.blocking) {
    if (p.gutterOnlyBlocking && p.acknowledgedGutter && p.projectSaved) {
      return p.advisories && !g.anyway ? no('preflight_advisory') : { canRun: true, reason: null };
    }
    return no(p.gutterOnlyBlocking ? 'preflight_gutter' : 'preflight_blocking');
  }
  if (p.advisories && !g.anyway) return no('preflight_advisory');
  return { canRun: true, reason: null };
}

/** The catalog key shown under the Export button for a gate reason. */
export const GATE_REASON_KEYS: Partial<Record<GateReason, string>> = {
  preflight_blocking: 'exportWindow.primary.blocked',
  preflight_gutter: 'export.preflight.gutter_face_acknowledge_hint',
  preflight_advisory: 'export.preflight.acknowledge',
  psd_too_large: 'delivery.psd.tooLarge',
  nothing_selected: 'delivery.print.nothingSelected',
  missing_output: 'export.missingOutput',
};

// ---- Names ----

// Russian letters а..я in order; ъ and ь are dropped.
const CYRILLIC = [
  'a',
  'b',
  'v',
  'g',
  'd',
  'e',
  'zh',
  'z',
  'i',
  'y',
  'k',
  'l',
  'm',
  'n',
  'o',
  'p',
  'r',
  's',
  't',
  'u',
  'f',
  'kh',
  'ts',
  'ch',
  'sh',
  'shch',
  '',
  'y',
  '',
  'e',
  'yu',
  'ya',
];
// Latin letters that no decomposition turns into plain ones.
const SPELLED: Record<string, string> = { ß: 'ss', æ: 'ae', ø: 'o', đ: 'd', ı: 'i', ł: 'l', œ: 'oe' };

/**
 * The album name as a file-name stem, exactly as the native exports make it (so that predicted
 * names are the written ones): NFKC, lower case, Russian letters transliterated, NFKD without
 * the combining marks, the letters without a decomposition spelled out; ASCII letters and
 * digits kept, every other run one hyphen; "album" when nothing is left.
 */
export function slugify(name: string): string {
  let transliterated = '';
  for (const ch of name.normalize('NFKC').toLowerCase()) {
    const code = ch.codePointAt(0) ?? 0;
    if (code >= 0x430 && code <= 0x44f) transliterated += CYRILLIC[code - 0x430];
    else if (code === 0x451) transliterated += 'e';
    else transliterated += ch;
  }
  let slug = '';
  let pendingHyphen = false;
  const keep = (letter: string) => {
    if (pendingHyphen && slug !== '') slug += '-';
    pendingHyphen = false;
    slug += letter;
  };
  for (const ch of transliterated.normalize('NFKD')) {
    const code = ch.codePointAt(0) ?? 0;
    if (code >= 0x300 && code <= 0x36f) continue;
    const spelled = SPELLED[ch];
    if (spelled !== undefined) for (const letter of spelled) keep(letter);
    else if (/^[A-Za-z0-9]$/.test(ch)) keep(ch);
    else pendingHyphen = true;
  }
  return slug === '' ? 'album' : slug;
}

/** The longest name a folder entry may have, in UTF-8 bytes. */
export const MAX_FILE_NAME_BYTES = 255;

const utf8 = new TextEncoder();
const utf8Bytes = (text: string) => utf8.encode(text).length;

/** The first code points of the text that fit in `limit` UTF-8 bytes. */
function cutToBytes(text: string, limit: number): string {
  let out = '';
  let bytes = 0;
  for (const ch of text) {
    const size = utf8Bytes(ch);
    if (bytes + size > limit) break;
    out += ch;
    bytes += size;
  }
  return out;
}

/** At most `limit` UTF-8 bytes, keeping an extension shorter than the limit, never cutting a character. */
export function fitName(name: string, limit: number): string {
  const size = utf8Bytes(name);
  if (size <= limit) return name;
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 && utf8Bytes(name.slice(dot)) < limit ? name.slice(dot) : '';
  return cutToBytes(name, limit - utf8Bytes(extension)) + extension;
}

/**
 * `render(slug) + extension` within 255 bytes, as the native exports fit every name made from
 * an album's, shoot's or client's name: the slug is shortened first (no cut leaves a hyphen
 * last), then what is still too long is cut on a character boundary, the extension kept.
 */
export function fittedFileName(slug: string, extension: string, render: (slug: string) => string = (s) => s): string {
  let name = render(slug) + extension;
  let stem = slug;
  while (utf8Bytes(name) > MAX_FILE_NAME_BYTES && stem !== '') {
    const over = utf8Bytes(name) - MAX_FILE_NAME_BYTES;
    stem = cutToBytes(stem, Math.max(0, utf8Bytes(stem) - over)).replace(/-+$/, '');
    name = render(stem) + extension;
  }
  return fitName(name, MAX_FILE_NAME_BYTES);
}

/**
 * The base of the output subfolder made when names clash: the album's slug, fitted so that the
 * numbered candidates the native side tries ("<base>-2" to "<base>-999") fit as well.
 */
export function outputSubfolderBase(albumName: string): string {
  const last = '-999';
  return fittedFileName(slugify(albumName), '', (slug) => slug + last).slice(0, -last.length);
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The cover's file format: the first ticked of JPEG, PDF and PSD, else JPEG. */
export function coverFormat(selection: PrintSelection): 'jpg' | 'pdf' | 'psd' {
  if (selection.jpeg) return 'jpg';
  if (selection.pdf) return 'pdf';
  if (selection.psd) return 'psd';
  return 'jpg';
}

const COVER_WORD: Record<CoverMode, string> = { wrap: 'wrap', front_panel: 'front', window: 'window' };

export function coverFileName(album: Album, selection: PrintSelection): string {
  const mode = isRecord(album.cover) ? (album.cover.mode as CoverMode | undefined) : undefined;
  const word = COVER_WORD[mode ?? 'wrap'] ?? 'wrap';
  return fittedFileName(slugify(album.settings.name), `.${coverFormat(selection)}`, (slug) => `${slug}_cover_${word}`);
}

export const pdfFileName = (album: Album) => fittedFileName(slugify(album.settings.name), '.pdf', (slug) => `${slug}_album`);

export function pageFileName(album: Album, index: number, side: 'left' | 'right'): string {
  const spread = album.spreads[index];
  const page = side === 'left' ? spread?.leftPage : spread?.rightPage;
  const number = page?.pageNumber ?? index * 2 + (side === 'left' ? 1 : 2);
  const mark = `_page_${pad2(number)}${side === 'left' ? 'L' : 'R'}`;
  return fittedFileName(slugify(album.settings.name), '.jpg', (slug) => slug + mark);
}

function spreadFileName(album: Album, index: number, extension: 'jpg' | 'psd', template: string | null): string {
  const slug = slugify(album.settings.name);
  const number = album.spreads[index]?.spreadNumber ?? index + 1;
  if (template !== null && templateIsValid(template))
    return fittedFileName(slug, `.${extension}`, (cut) => renderTemplate(template, cut, number));
  return fittedFileName(slug, `.${extension}`, (cut) => `${cut}_spread_${pad2(number)}`);
}

export interface NameInputs {
  album: Album;
  scope: ExportScope;
  steps: StepKind[];
  layout: PrintLayout;
  selection: PrintSelection;
  template: string | null;
}

/** The names the run will write into the folder, each once; the originals folder is left out. */
export function predictOutputNames(p: NameInputs): string[] {
  const indexes = resolveScopeIndexes(p.album, p.scope) ?? [];
  const names: string[] = [];
  for (const step of p.steps) {
    if (step === 'jpeg' && p.layout === 'page') {
      for (const i of indexes) names.push(pageFileName(p.album, i, 'left'), pageFileName(p.album, i, 'right'));
    } else if (step === 'jpeg' || step === 'psd') {
      for (const i of indexes) names.push(spreadFileName(p.album, i, step === 'jpeg' ? 'jpg' : 'psd', p.template));
    } else if (step === 'pdf') {
      names.push(pdfFileName(p.album));
    } else if (step === 'cover') {
      names.push(coverFileName(p.album, p.selection));
    }
  }
  return [...new Set(names)];
}

export const CONFLICT_NAMES_SHOWN = 6;

/** The conflicting names shown in the question and how many more there are. */
export function conflictDetails(existing: string[]): { shown: string[]; more: number } {
  return { shown: existing.slice(0, CONFLICT_NAMES_SHOWN), more: Math.max(0, existing.length - CONFLICT_NAMES_SHOWN) };
}

export function joinFolder(folder: string, name: string): string {
  return `${folder.replace(/[/\\]+$/, '')}/${name}`;
}

// ---- Byte formatting ----

/** A byte count for the summary: its number (formatted by the caller's language) and its unit key. */
export function formatBytesParts(bytes: number): { value: number; digits: [number, number]; unitKey: string } {
  if (!Number.isFinite(bytes) || bytes <= 0) return { value: 0, digits: [0, 0], unitKey: 'unit.mb' };
  const mb = bytes / (1024 * 1024);
  if (mb >= 1024) return { value: mb / 1024, digits: [0, 2], unitKey: 'unit.gb' };
  if (mb < 0.1) {
    const kb = bytes / 1024;
    return kb < 10 ? { value: kb, digits: [0, 1], unitKey: 'unit.kb' } : { value: Math.round(kb), digits: [0, 0], unitKey: 'unit.kb' };
  }
  return { value: mb, digits: [2, 2], unitKey: 'unit.mb' };
}

// ---- The runner ----

export interface ProgressEvent {
  completed: number;
  total: number;
  stage: string;
  label: string;
}

/** The arguments of an export that writes one file per spread of the scope into a folder. */
export interface PerSpreadExport {
  outputDir: string;
  options: Record<string, unknown>;
  scope: ExportScope;
  fileNameTemplate: string | null;
  onProgress: (e: ProgressEvent) => void;
}

/** The commands the runner calls; the window passes the IPC client, tests pass fakes. */
export interface PrintClient {
  exportPageJpeg(args: {
    spreadIndex: number;
    side: 'left' | 'right';
    path: string;
    options: Record<string, unknown>;
  }): Promise<{ path: string }>;
  exportAllSpreadsJpeg(args: PerSpreadExport): Promise<{ files: string[]; cancelled: boolean }>;
  exportPdf(args: {
    path: string;
    options: Record<string, unknown>;
    scope: ExportScope;
    onProgress: (e: ProgressEvent) => void;
  }): Promise<{ path: string }>;
  exportPsd(args: PerSpreadExport): Promise<{ files: string[]; cancelled: boolean }>;
  exportCover(format: 'jpg' | 'pdf' | 'psd', path: string, options: Record<string, unknown>): Promise<void>;
  collectOriginals(folder: string): Promise<{ manifestPath: string }>;
}

export interface RunInputs {
  album: Album;
  scope: ExportScope;
  steps: StepKind[];
  selection: PrintSelection;
  layout: PrintLayout;
  outputDir: string;
  dpi: number;
  jpegQuality: number;
  pdfQuality: number;
  cropMarks: boolean;
  /** Sharpening and metadata, added to the JPEG, PDF and cover options. */
  extras: Record<string, unknown>;
  psdOptions: Record<string, unknown>;
  template: string | null;
  onProgress: (e: ProgressEvent) => void;
  shouldStop: () => boolean;
}

export interface RunOutcome {
  files: string[];
  cancelled: boolean;
}

export function stepUnits(step: StepKind, n: number, layout: PrintLayout): number {
  if (step === 'jpeg') return layout === 'page' ? 2 * n : n;
  if (step === 'psd') return n;
  return 1;
}

/** Whether a step's failure is the stop the photographer asked for (the commands answer "cancelled: …"). */
function isStop(error: unknown): boolean {
  if (typeof error === 'object' && error !== null && (error as { code?: unknown }).code === 'cancelled') return true;
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  return /^cancelled\b/.test(text);
}

/**
 * Runs the steps in order; a failed command rejects the run, the files written so far stay. A
 * stop reads the same in every stage: the run ends as stopped with the files already written.
 */
export async function runPrintJob(client: PrintClient, r: RunInputs): Promise<RunOutcome> {
  const indexes = resolveScopeIndexes(r.album, r.scope) ?? [];
  const n = indexes.length;
  const total = r.steps.reduce((sum, s) => sum + stepUnits(s, n, r.layout), 0);
  const files: string[] = [];
  let done = 0;
  const report = (step: StepKind, units: number) =>
    r.onProgress({ completed: Math.min(total, done + units), total, stage: step, label: step });
  const stopped = (): RunOutcome => ({ files, cancelled: true });
  const common = { dpi: r.dpi, watermark: null, ...r.extras };

  for (const step of r.steps) {
    if (r.shouldStop()) return stopped();
    report(step, 0);
    const units = stepUnits(step, n, r.layout);
    const mapped = (e: ProgressEvent) => report(step, e.total > 0 ? Math.floor((e.completed / e.total) * units) : 0);
    try {
      if (step === 'jpeg' && r.layout === 'page') {
        let written = 0;
        for (const i of indexes) {
          for (const side of ['left', 'right'] as const) {
            if (r.shouldStop()) return stopped();
            const reply = await client.exportPageJpeg({
              spreadIndex: i,
              side,
              path: joinFolder(r.outputDir, pageFileName(r.album, i, side)),
              options: { ...common, quality: r.jpegQuality },
            });
            files.push(reply.path);
            report(step, ++written);
          }
        }
      } else if (step === 'jpeg') {
        const reply = await client.exportAllSpreadsJpeg({
          outputDir: r.outputDir,
          options: { ...common, quality: r.jpegQuality },
          scope: r.scope,
          fileNameTemplate: r.template,
          onProgress: mapped,
        });
        files.push(...reply.files);
        if (reply.cancelled) return stopped();
      } else if (step === 'pdf') {
        const reply = await client.exportPdf({
          path: joinFolder(r.outputDir, pdfFileName(r.album)),
          options: { ...common, imageQuality: r.pdfQuality, mode: r.layout, includeCover: false, cropMarks: r.cropMarks },
          scope: r.scope,
          onProgress: mapped,
        });
        files.push(reply.path);
      } else if (step === 'psd') {
        const reply = await client.exportPsd({
          outputDir: r.outputDir,
          options: { dpi: r.dpi, watermark: null, ...r.psdOptions },
          scope: r.scope,
          fileNameTemplate: r.template,
          onProgress: mapped,
        });
        files.push(...reply.files);
        if (reply.cancelled) return stopped();
      } else if (step === 'cover') {
        const format = coverFormat(r.selection);
        const path = joinFolder(r.outputDir, coverFileName(r.album, r.selection));
        const options =
          format === 'psd'
            ? { dpi: r.dpi, watermark: null, ...r.psdOptions, ...(r.extras.metadata ? { metadata: r.extras.metadata } : {}) }
            : format === 'jpg'
              ? { ...common, quality: r.jpegQuality }
              : { ...common, imageQuality: r.pdfQuality, mode: 'spread' };
        await client.exportCover(format, path, options);
        files.push(path);
      } else {
        const reply = await client.collectOriginals(joinFolder(r.outputDir, 'originals'));
        files.push(reply.manifestPath);
      }
    } catch (error) {
      if (isStop(error) || r.shouldStop()) return stopped();
      throw error;
    }
    done += units;
    report(step, 0);
  }
  r.onProgress({ completed: total, total, stage: 'done', label: 'done' });
  return { files, cancelled: false };
}

// The cull output step's pure logic: reading the saved options, the per-frame request items,
// the output record and what changed since it, the run's overall progress and time left, the
// write gate and the report's lines.
import type { CullColorLabel, CullOutputFrame, CullOutputProgress, CullOutputQuality, CullOutputReport, JsonValue } from '../../bridge';
import { itemLevel, needsEdit, stemOf, type CullFrameItem } from './frameModel';

export const LABEL_COLORS: readonly CullColorLabel[] = ['red', 'yellow', 'green', 'blue', 'purple'];
export type LabelLevel = 'keep' | 'edit' | 'review' | 'reject';
export const LABEL_LEVELS: readonly LabelLevel[] = ['keep', 'edit', 'review', 'reject'];
export const QUALITY_SOURCES = ['embedded', 'develop', 'raw'] as const;
export const QUALITY_EDGES: readonly (number | null)[] = [null, 4096, 2048];
export const QUALITY_JPEGS: readonly number[] = [0.8, 0.9, 0.95, 1];

export interface OutputQuality {
  source: 'embedded' | 'develop' | 'raw';
  edge: number | null;
  jpeg: number;
}

export interface CullOutputOptions {
  xmp: boolean;
  finderTags: boolean;
  labels: Record<LabelLevel, CullColorLabel | null>;
  keepRating: number;
  selection: boolean;
  delivery: boolean;
  quality: OutputQuality;
  edit: boolean;
  removeGps: boolean;
}

export const DEFAULT_QUALITY: OutputQuality = { source: 'embedded', edge: null, jpeg: 0.9 };

export function defaultOutputOptions(): CullOutputOptions {
  return {
    xmp: true,
    finderTags: true,
    labels: { keep: 'green', edit: 'purple', review: 'yellow', reject: 'red' },
    keepRating: 1,
    selection: false,
    delivery: true,
    quality: { ...DEFAULT_QUALITY },
    edit: false,
    removeGps: true,
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function readQuality(value: unknown): OutputQuality {
  const q = isObject(value) ? value : {};
  return {
    source: (QUALITY_SOURCES as readonly unknown[]).includes(q.source) ? (q.source as OutputQuality['source']) : DEFAULT_QUALITY.source,
    edge: q.edge === null || q.edge === 4096 || q.edge === 2048 ? (q.edge as number | null) : DEFAULT_QUALITY.edge,
    jpeg: typeof q.jpeg === 'number' && QUALITY_JPEGS.includes(q.jpeg) ? q.jpeg : DEFAULT_QUALITY.jpeg,
  };
}

/** Reads the stored options key by key, never failing; XMP stays off when the preferences turn sidecars off. */
export function readOutputOptions(stored: unknown, xmpAllowed: boolean): CullOutputOptions {
  const d = defaultOutputOptions();
  const o = isObject(stored) ? stored : {};
  const flag = (key: 'xmp' | 'finderTags' | 'selection' | 'delivery' | 'edit' | 'removeGps') =>
    typeof o[key] === 'boolean' ? (o[key] as boolean) : d[key];
  const labels = { ...d.labels };
  if (isObject(o.labels)) {
    for (const level of LABEL_LEVELS) {
      const v = o.labels[level];
      if (v === null || (LABEL_COLORS as readonly unknown[]).includes(v)) labels[level] = v as CullColorLabel | null;
    }
  }
  const rating = Number(o.keepRating);
  return {
    xmp: flag('xmp') && xmpAllowed,
    finderTags: flag('finderTags'),
    labels,
    keepRating: Number.isInteger(rating) && rating >= 0 && rating <= 5 ? rating : d.keepRating,
    selection: flag('selection'),
    delivery: flag('delivery'),
    quality: readQuality(o.quality),
    edit: flag('edit'),
    removeGps: flag('removeGps'),
  };
}

/** One request item per frame that has something to write, in list order. */
export function outputFrames(items: readonly CullFrameItem[], options: CullOutputOptions): CullOutputFrame[] {
  const frames: CullOutputFrame[] = [];
  for (const item of items) {
    const level = itemLevel(item);
    const mark = item.mark;
    const base = { index: item.entry.index, name: item.entry.name, metadata: true };
    if (level === 'keep') {
      const label = mark?.label ?? (needsEdit(item) ? options.labels.edit : options.labels.keep);
      frames.push({ ...base, label, rating: mark?.rating || options.keepRating, deliver: true, edit: true });
    } else if (level === 'review' || level === 'reject') {
      frames.push({ ...base, label: mark?.label ?? options.labels[level], rating: mark?.rating ?? 0 });
    } else if (mark?.label || mark?.rating) {
      frames.push({ ...base, label: mark.label ?? null, rating: mark.rating ?? 0 });
    }
  }
  return frames;
}

/** The text recorded for a frame: level, "e" when it needs an edit, rating, label. */
export function recordText(item: CullFrameItem): string {
  return [itemLevel(item), needsEdit(item) ? 'e' : '', String(item.mark?.rating ?? 0), item.mark?.label ?? ''].join('|');
}

export function outputRecord(items: readonly CullFrameItem[]): Record<string, string> {
  return Object.fromEntries(items.map((i) => [i.entry.name, recordText(i)]));
}

/** The string entries of a stored record, or null when there are none. */
export function readRecord(value: unknown): Record<string, string> | null {
  if (!isObject(value)) return null;
  const entries = Object.entries(value).filter((e): e is [string, string] => typeof e[1] === 'string');
  return entries.length > 0 ? Object.fromEntries(entries) : null;
}

export interface OutputChanges {
  changed: string[];
  /** Frames picked at the last output that are not picked now. */
  noLongerKept: string[];
}

export function outputChanges(items: readonly CullFrameItem[], record: Readonly<Record<string, string>> | null): OutputChanges {
  const changed: string[] = [];
  const noLongerKept: string[] = [];
  if (!record) return { changed, noLongerKept };
  for (const item of items) {
    const now = recordText(item);
    const then = record[item.entry.name];
    if (then === undefined || then === now) continue;
    changed.push(item.entry.name);
    if (then.startsWith('keep|') && itemLevel(item) !== 'keep') noLongerKept.push(item.entry.name);
  }
  return { changed, noLongerKept };
}

export interface OutputCounts {
  picked: number;
  needEdit: number;
  jpegOnly: number;
  rawOnly: number;
  metadata: number;
  /** Frames written with metadata that get an XMP sidecar: those with a RAW. */
  sidecars: number;
  /** Frames written with metadata that get none: a JPEG-only frame has no sidecar. */
  noSidecar: number;
}

export function outputCounts(items: readonly CullFrameItem[], frames: readonly CullOutputFrame[]): OutputCounts {
  const withMetadata = frames.filter((f) => f.metadata);
  const hasRaw = new Map(items.map((item) => [item.entry.index, item.entry.hasRaw]));
  const sidecars = withMetadata.filter((f) => hasRaw.get(f.index) === true).length;
  const counts = {
    picked: 0,
    needEdit: 0,
    jpegOnly: 0,
    rawOnly: 0,
    metadata: withMetadata.length,
    sidecars,
    noSidecar: withMetadata.length - sidecars,
  };
  for (const item of items) {
    if (itemLevel(item) !== 'keep') continue;
    counts.picked += 1;
    if (needsEdit(item)) counts.needEdit += 1;
    if (!item.entry.hasRaw) counts.jpegOnly += 1;
    if (!item.entry.hasJpeg) counts.rawOnly += 1;
  }
  return counts;
}

/** Overall progress from 0 to 1: the step's place among the steps plus its own share. */
export function overallProgress(p: CullOutputProgress | null): number {
  if (!p || p.steps.length === 0) return 0;
  const at = Math.max(0, p.steps.indexOf(p.step));
  const share = p.total > 0 ? Math.min(1, p.done / p.total) : 0;
  return (at + share) / p.steps.length;
}

export interface StepStart {
  at: number;
  done: number;
}

/** Seconds left in the step, or null while there is too little to measure. */
export function stepSecondsLeft(p: CullOutputProgress | null, start: StepStart | null, now: number): number | null {
  if (!p || !start) return null;
  const framesDone = p.done - start.done;
  const elapsed = now - start.at;
  if (framesDone < 2 || elapsed < 2000) return null;
  return ((p.total - p.done) * elapsed) / framesDone / 1000;
}

export interface OutputFolders {
  selection: string | null;
  delivery: string | null;
  edit: string | null;
}

export type FolderKind = keyof OutputFolders;

export interface WriteGate {
  ok: boolean;
  missingFolder: boolean;
  sharedFolder: boolean;
  nothing: boolean;
}

const trimSlashes = (path: string) => path.replace(/\/+$/, '') || '/';

/** Whether Write can start: every switched-on kind has its own folder and something is written. */
export function writeGate(options: CullOutputOptions, folders: OutputFolders, running: boolean): WriteGate {
  const on: [boolean, string | null][] = [
    [options.selection, folders.selection],
    [options.delivery, folders.delivery],
    [options.edit, folders.edit],
  ];
  const chosen = on.filter(([enabled]) => enabled);
  const missingFolder = chosen.some(([, path]) => !path);
  const paths = chosen
    .map(([, path]) => path)
    .filter((p): p is string => !!p)
    .map(trimSlashes);
  const sharedFolder = new Set(paths).size !== paths.length;
  const nothing = !options.xmp && !options.finderTags && chosen.length === 0;
  return { ok: !running && !missingFolder && !sharedFolder && !nothing, missingFolder, sharedFolder, nothing };
}

export interface OutputRequestParts {
  items: readonly CullFrameItem[];
  options: CullOutputOptions;
  folders: OutputFolders;
  editOtherShot: boolean;
}

export function outputRequest({ items, options, folders, editOtherShot }: OutputRequestParts) {
  const quality: CullOutputQuality = { ...options.quality };
  return {
    frames: outputFrames(items, options),
    xmp: options.xmp,
    finderTags: options.finderTags,
    selectionFolder: options.selection ? folders.selection : null,
    deliveryFolder: options.delivery ? folders.delivery : null,
    editFolder: options.edit ? folders.edit : null,
    quality,
    ...(editOtherShot ? { editOtherShot: true } : {}),
    removeGps: options.removeGps,
    record: outputRecord(items) as JsonValue,
  };
}

/** One line of the report: its key, values, warning tone and the names it lists. */
export interface ReportLine {
  key: string;
  values?: Record<string, number>;
  warn?: boolean;
  names?: string[];
  /** Further keys shown after the main one, joined with " · ". */
  extra?: { key: string; values: Record<string, number> }[];
}

export function reportLines(r: CullOutputReport): ReportLine[] {
  const lines: ReportLine[] = [];
  let facts = 0;
  const count = (key: string, n: number, values: Record<string, number> = { count: n }) => {
    if (n > 0) {
      lines.push({ key, values });
      facts += 1;
    }
  };
  const list = (key: string, names: readonly string[], warn: boolean) => {
    if (names.length > 0) {
      lines.push({ key, values: { count: names.length }, warn, names: [...names] });
      facts += 1;
    }
  };
  if (r.stopped) lines.push({ key: 'cullOutput.report.stopped', warn: true });
  count('cullOutput.report.xmp', r.xmpWritten + r.xmpMerged, { written: r.xmpWritten, merged: r.xmpMerged });
  count('cullOutput.report.noSidecar', r.xmpNoRaw);
  count('cullOutput.report.tagged', r.tagged);
  if (r.diskFull) lines.push({ key: 'cullOutput.report.diskFull', warn: true });
  count('cullOutput.report.selected', r.selected);
  list('cullOutput.report.selectionMissing', r.selectionMissing, true);
  if (r.delivered > 0) {
    const extra = [];
    if (r.developed > 0) extra.push({ key: 'cullOutput.report.developed', values: { count: r.developed } });
    if (r.rawCopied > 0) extra.push({ key: 'cullOutput.report.rawCopied', values: { count: r.rawCopied } });
    lines.push({ key: 'cullOutput.report.delivered', values: { count: r.delivered, fromRaw: r.deliveredFromRaw }, extra });
    facts += 1;
  }
  list('cullOutput.report.deliveryMissing', r.deliveryMissing, true);
  count('cullOutput.report.edit', r.editCopied);
  count('cullOutput.report.fromRawFolder', r.editFromRawFolder);
  count('cullOutput.report.clientXmp', r.clientXmp);
  list('cullOutput.report.editJpegOnly', r.editJpegOnly, true);
  list('cullOutput.report.editLeftOut', r.editLeftOut, false);
  list('cullOutput.report.renamed', r.renamed, false);
  list('cullOutput.report.jpegFromRaw', r.jpegFromRaw, false);
  list('cullOutput.report.notInShoot', r.notInShoot, true);
  list('cullOutput.report.editOtherShot', r.editOtherShot, true);
  count('cullOutput.report.skipped', r.skippedExisting);
  list('cullOutput.report.editOtherFile', r.editOtherFile, true);
  list('cullOutput.report.failed', r.failed, true);
  if (facts === 0) lines.push({ key: 'cullOutput.report.nothing' });
  return lines;
}

export const NAMES_SHOWN = 10;

/** The names shown before "N more": all of them up to ten, else the first ten. */
export function shownNames(names: readonly string[], all: boolean): { shown: string; more: number } {
  if (all || names.length <= NAMES_SHOWN) return { shown: names.join(', '), more: 0 };
  return { shown: names.slice(0, NAMES_SHOWN).join(', '), more: names.length - NAMES_SHOWN };
}

export const OUTPUT_ERROR_CODES = ['output-folder-is-shoot', 'output-folders-same', 'raw-folder-missing', 'edit-notes-name'];

/** The catalog key of a failed run's own text, or null when it has none of its own. */
export function outputErrorKey(error: string): string | null {
  return OUTPUT_ERROR_CODES.includes(error) ? `cullOutput.error.${error}` : null;
}

export function outputFailedKind(report: CullOutputReport): boolean {
  return report.stopped || report.diskFull || report.failed.length > 0;
}

/** A client's list of names split at white space, commas and semicolons. */
export const splitNames = (text: string) => text.split(/[\s,;]+/u).filter((n) => n !== '');

/** Names matched to frames by stem, each stem once, a stem taking every frame that has it. */
export function matchClientNames(names: readonly string[], items: readonly CullFrameItem[]) {
  const byStem = new Map<string, CullFrameItem[]>();
  for (const item of items) {
    const stem = stemOf(item.entry.name);
    byStem.set(stem, [...(byStem.get(stem) ?? []), item]);
  }
  const seen = new Set<string>();
  const matched: CullFrameItem[] = [];
  const notFound: string[] = [];
  for (const name of names) {
    const stem = stemOf(name);
    if (seen.has(stem)) continue;
    seen.add(stem);
    const frames = byStem.get(stem);
    if (frames) matched.push(...frames);
    else notFound.push(name);
  }
  return { matched, notFound };
}

export function clientRequest(frames: readonly CullFrameItem[], editFolder: string, keyword: string) {
  return {
    frames: frames.map((i) => ({ index: i.entry.index, edit: true })),
    xmp: false,
    finderTags: false,
    selectionFolder: null,
    deliveryFolder: null,
    quality: { ...DEFAULT_QUALITY },
    editFolder,
    removeGps: true,
    client: { keyword, notes: {} },
  };
}

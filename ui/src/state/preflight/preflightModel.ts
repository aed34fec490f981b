// Preflight as the interface sees it: the run key and the result cache shared by every window,
// the gate facts a window derives from a result and its acknowledgements, how an issue is
// worded and where it sits in the album.
import { invoke, isInShell, type JsonObject, type LabProfile, type PreflightIssue, type PreflightResult } from '../../bridge';
import { effectiveLabSelection, isRecord, type Album } from '../../engine/album';
import type { PreflightGateFacts } from '../export/printPlan';
import { exportCall } from '../export/exportStore';
import { fnv1a32 } from '../library/libraryStore';
import type { ProofAsset } from '../proof/proofStore';

export type PreflightAsset = ProofAsset;

export { exportAssets } from '../proof/proofStore';

export interface PreflightInputs {
  album: Album;
  projectPath: string | null;
  assets: PreflightAsset[];
  labProfile: LabProfile | null;
}

export function preflightRunKey(p: PreflightInputs): string {
  const assetKey = p.assets
    .map((a) => [a.photoId, a.absolutePath ?? '', `${a.widthPx}x${a.heightPx}`, a.exifOrientation, a.isMissing].join(':'))
    .join('|');
  return fnv1a32(`${p.projectPath ?? ''}\n${p.labProfile?.id ?? ''}\n${assetKey}\n${JSON.stringify(p.album)}`);
}

const results = new Map<string, PreflightResult>();
const inFlight = new Map<string, Promise<PreflightResult>>();

/** The cached result for the inputs, or the one call that computes it (shared by every window). */
export function runPreflight(
  p: PreflightInputs,
  call: (args: JsonObject) => Promise<PreflightResult> = nativePreflight,
): Promise<PreflightResult> {
  const key = preflightRunKey(p);
  const cached = results.get(key);
  if (cached) return Promise.resolve(cached);
  const running = inFlight.get(key);
  if (running) return running;
  const args = {
    album: p.album,
    projectPath: p.projectPath,
    assets: p.assets,
    labProfile: p.labProfile,
    labSelection: effectiveLabSelection(p.album),
  } as unknown as JsonObject;
  const started = call(args)
    .then((result) => {
      results.set(key, result);
      return result;
    })
    .finally(() => inFlight.delete(key));
  inFlight.set(key, started);
  return started;
}

/** Drops the cached result for the inputs, so the next run asks again. */
export function forgetPreflight(p: PreflightInputs): void {
  const key = preflightRunKey(p);
  results.delete(key);
  inFlight.delete(key);
}

/** Empties the whole cache (after an export wrote files). */
export function forgetAllPreflights(): void {
  results.clear();
  inFlight.clear();
}

const nativePreflight = (args: JsonObject) =>
  exportCall(() => invoke('run_preflight', args as unknown as Parameters<typeof invoke<'run_preflight'>>[1]));

export function acknowledgeIssue(projectPath: string, issue: PreflightIssue): Promise<unknown> {
  return exportCall(() =>
    invoke('acknowledge_preflight_issue', {
      projectPath,
      spreadId: issue.spreadId ?? '',
      elementId: issue.elementId ?? '',
      issueCode: issue.code || 'preflight.gutter_face',
      acknowledgedBy: 'user',
    }),
  );
}

export const preflightAvailable = () => isInShell();

// ---- Gate ----

export const GUTTER_FACE = 'preflight.gutter_face';

export interface GateState {
  result: PreflightResult | null;
  loading: boolean;
  error: string | null;
  /** "Continue Anyway" chosen for the warnings. */
  acknowledged: boolean;
  /** The gutter faces ticked as intentional. */
  acknowledgedGutter: boolean;
}

export interface GateView extends PreflightGateFacts {
  gutterIssues: PreflightIssue[];
  summarized: boolean;
  permissionPending: boolean;
  passes: boolean;
}

export function gateView(g: GateState, opts: { summarizeWarnings: boolean; projectSaved: boolean }): GateView {
  const issues = g.result?.issues ?? [];
  const blockingIssues = issues.filter((i) => i.level === 'blocking');
  const gutterIssues = blockingIssues.filter((i) => i.code === GUTTER_FACE);
  const blocking = blockingIssues.length > 0;
  const gutterOnlyBlocking = blocking && gutterIssues.length === blockingIssues.length;
  const summarized = opts.summarizeWarnings && issues.length > 0 && !blocking;
  const advisories = issues.length > 0 && !blocking && !opts.summarizeWarnings && !g.acknowledged;
  const pending = g.loading || g.error !== null || g.result === null;
  const passes = !pending && (!blocking || (gutterOnlyBlocking && g.acknowledgedGutter && opts.projectSaved)) && !advisories;
  return {
    pending,
    blocking,
    gutterOnlyBlocking,
    acknowledgedGutter: g.acknowledgedGutter,
    projectSaved: opts.projectSaved,
    advisories,
    gutterIssues,
    summarized,
    permissionPending: issues.some((i) => i.code === 'preflight.permission_pending'),
    passes,
  };
}

export interface ResultSummary {
  clean: boolean;
  blocking: number;
  warning: number;
  info: number;
  totalSpreads: number;
  clearSpreads: number;
}

export function summarize(result: PreflightResult, album: Album): ResultSummary {
  const count = (level: PreflightIssue['level']) => result.issues.filter((i) => i.level === level).length;
  const withIssues = new Set(result.issues.map((i) => i.spreadId).filter((id): id is string => typeof id === 'string'));
  return {
    clean: result.issues.length === 0,
    blocking: count('blocking'),
    warning: count('warning'),
    info: count('info'),
    totalSpreads: album.spreads.length,
    clearSpreads: Math.max(0, album.spreads.length - withIssues.size),
  };
}

// ---- Wording and location ----

export type Translate = (key: string, params?: Record<string, string | number>) => string;

export interface Wording {
  key: string;
  params: Record<string, string | number>;
}

/** The catalog key and parameters of an issue's message; `formatPercent` formats a whole percentage. */
export function wordIssue(issue: PreflightIssue, t: Translate, formatPercent: (percent: number) => string): Wording {
  let key = issue.code;
  const params: Record<string, string | number> = {};
  for (const [k, v] of Object.entries(issue.messageArgs ?? {})) {
    if (typeof v === 'string' || typeof v === 'number') params[k] = v;
    else if (typeof v === 'boolean') params[k] = v ? 'true' : 'false';
  }
  const cut = issue.messageArgs?.cutRatio;
  if (issue.code === 'preflight.face_cut' && typeof cut === 'number') {
    if (cut >= 1) key = 'preflight.face_outside';
    else params.cutPercent = formatPercent(Math.min(99, Math.max(1, Math.round(cut * 100))));
  }
  if (issue.code.startsWith('preflight.text_')) {
    params.place =
      params.context === 'cover' ? t('preflight.place.cover') : t('preflight.place.spread', { spreadNumber: params.spreadNumber ?? '' });
  }
  if (typeof params.context === 'string') params.context = t(`preflight.context.${params.context}`);
  if (typeof params.kind === 'string') params.kind = t(`preflight.kind.${params.kind}`);
  if (issue.code.startsWith('cover.')) {
    for (const name of ['mode', 'expectedMode']) {
      if (typeof params[name] === 'string') params[name] = t(`cover.mode.${params[name]}`);
    }
  }
  return { key, params };
}

/** The short form of a message: the part before the first " · ". */
export const shortMessage = (message: string) => message.split(' · ')[0] ?? message;

/**
 * The short form of a worded message: its first clause, cut at the first " · " of the
 * wording itself, so a value that holds one (a text reading "14 · 06 · 2026") stays whole.
 */
export function shortWording({ key, params }: Wording, t: Translate): string {
  const marks = new Map<string, string>();
  const masked: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(params)) {
    if (typeof value !== 'string') {
      masked[name] = value;
      continue;
    }
    const mark = `\u0000${marks.size}\u0000`;
    marks.set(mark, value);
    masked[name] = mark;
  }
  let out = shortMessage(t(key, masked));
  for (const [mark, value] of marks) out = out.split(mark).join(value);
  return out;
}

export type IssueLocation = { kind: 'spread'; index: number; number: number } | { kind: 'cover' } | null;

const COVER_CODES = new Set([
  'preflight.spine_mismatch',
  'preflight.cover_missing',
  'preflight.spine_text_overflow',
  'preflight.spine_too_thin_for_text',
  'preflight.cover_element_in_hinge',
]);

export function locateIssue(issue: PreflightIssue, album: Album): IssueLocation {
  if (issue.spreadId) {
    const index = album.spreads.findIndex((s) => s.id === issue.spreadId);
    if (index >= 0) return { kind: 'spread', index, number: album.spreads[index]!.spreadNumber ?? index + 1 };
  }
  const n = issue.messageArgs?.spreadNumber;
  if (typeof n === 'number' && Number.isInteger(n) && n >= 1) {
    const index = album.spreads.findIndex((s, i) => (s.spreadNumber ?? i + 1) === n);
    if (index >= 0) return { kind: 'spread', index, number: n };
  }
  const onCover = issue.code.startsWith('cover.') || issue.messageArgs?.context === 'cover' || COVER_CODES.has(issue.code);
  if (isRecord(album.cover) && onCover) return { kind: 'cover' };
  return null;
}

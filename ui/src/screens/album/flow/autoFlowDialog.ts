// The auto-flow dialog's own state: where the source photos come from (remembered per album),
// the photos put back from the left-out strip, the scene markers, the spread choice, and the
// request key taken over once it has been stable for a moment. The plan and the preview come
// from the auto-flow store; this module decides what the dialog shows and when it may build.
import { create } from 'zustand';
import { clampSpreadCount, DEFAULT_SPREAD_RULE, type Album, type SpreadCountRule } from '../../../engine/album';
import { chapterPlanFromGroups, type ChapterPlanEntry, type FlowPlan, type FlowSegment } from '../../../engine/flow';
import type { LibraryPhoto } from '../../../state/library/photos';
import type { MarkEntry } from '../../../state/library/cullingStore';
import {
  PREVIEW_DEBOUNCE_MS,
  closeDialog,
  computePreview,
  openDialog,
  requestKey,
  setTargetSpreadCount,
  useAutoFlow,
  type AutoFlowRequest,
} from '../../../state/album/autoFlowStore';
import type { AlbumNotice } from '../../../state/album/documentStore';

export const SOURCE_STORAGE_KEY = 'folioharbor:autoFlowSource';
export const SOURCE_ALBUMS_KEPT = 100;
const SOURCE_VALUES = ['0', '1', '2', '3', '4', '5', 'selected'] as const;
export type SourceValue = (typeof SOURCE_VALUES)[number];
export type SpreadChoice = 'auto' | 'economy' | 'standard' | 'custom';

const isSourceValue = (v: unknown): v is SourceValue => typeof v === 'string' && (SOURCE_VALUES as readonly string[]).includes(v);

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** The stored album → source entries in their order; unreadable storage counts as empty. */
function readSourceEntries(): [string, unknown][] {
  try {
    const text = storage()?.getItem(SOURCE_STORAGE_KEY);
    const value: unknown = text ? JSON.parse(text) : null;
    return value && typeof value === 'object' && !Array.isArray(value) ? Object.entries(value as Record<string, unknown>) : [];
  } catch {
    return [];
  }
}

/** The source to start with: the album's stored one, else "selected" when there are picks, else all. */
export function storedSource(albumId: string, hasPicks: boolean): SourceValue {
  const stored = readSourceEntries().find(([id]) => id === albumId)?.[1];
  if (isSourceValue(stored)) return stored === 'selected' && !hasPicks ? '0' : stored;
  return hasPicks ? 'selected' : '0';
}

/** Remembers an album's source as its newest entry; only the newest entries are kept. */
export function storeSource(albumId: string, value: SourceValue): void {
  const entries = readSourceEntries().filter(([id]) => id !== albumId);
  entries.push([albumId, value]);
  try {
    storage()?.setItem(SOURCE_STORAGE_KEY, JSON.stringify(Object.fromEntries(entries.slice(-SOURCE_ALBUMS_KEPT))));
  } catch {
    // A full or closed storage only forgets the choice.
  }
}

export interface SourcePick {
  /** The photos the flow may use, in library order. */
  ids: string[];
  /** Photos the planner never drops: put back by hand, and the picks in the all and rating modes. */
  keptIds: string[];
}

const isPick = (marks: ReadonlyMap<string, MarkEntry>, id: string) => marks.get(id)?.flag === 'pick';

export function sourcePhotos(
  photos: readonly LibraryPhoto[],
  marks: ReadonlyMap<string, MarkEntry>,
  source: SourceValue,
  putBack: readonly string[] = [],
): SourcePick {
  let ids: string[];
  if (source === 'selected') ids = photos.filter((p) => isPick(marks, p.id)).map((p) => p.id);
  else {
    const min = Number(source);
    ids = photos.filter((p) => min === 0 || (marks.get(p.id)?.rating ?? 0) >= Math.max(1, min)).map((p) => p.id);
  }
  const inSource = new Set(ids);
  const kept = new Set(putBack.filter((id) => inSource.has(id)));
  if (source !== 'selected') for (const id of ids) if (isPick(marks, id)) kept.add(id);
  return { ids, keptIds: ids.filter((id) => kept.has(id)) };
}

/** The requested spread count of a choice; null lets the planner decide. */
export function spreadTarget(choice: SpreadChoice, customCount: number): number | null {
  return choice === 'auto' ? null : choice === 'economy' ? 5 : choice === 'standard' ? 10 : customCount;
}

/** The first custom count: the stored target unless it is one of the two offered counts, else 10 on the rule. */
export function initialCustomCount(storedTarget: number | null, rule: SpreadCountRule): number {
  if (storedTarget !== null && storedTarget !== 5 && storedTarget !== 10) return clampSpreadCount(rule, storedTarget);
  return clampSpreadCount(rule, 10);
}

/** What the custom field keeps while typing: whole numbers only, and none above the rule. */
export function acceptsCustomTyping(text: string, rule: SpreadCountRule): boolean {
  return text === '' || (/^\d+$/.test(text) && Number(text) <= rule.max);
}

/** The custom count when the field is left: clamped to the rule, the old count for an empty field. */
export function customCountOnLeave(text: string, previous: number, rule: SpreadCountRule): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? previous : clampSpreadCount(rule, Math.round(n));
}

export type FitDecision =
  | { kind: 'overflow'; count: number; fitting: number; raiseTo: number | null }
  | { kind: 'tight'; photos: number; spreads: number; average: number; extra: number; suggested: number };

const TIGHT_SPREADS = 10;
const TIGHT_AVERAGE = 4.5;

/**
 * The decision the photographer must take before building, or null: an automatic plan of ten
 * spreads tighter than 4.5 photos a spread, or photos beyond the planned spreads' capacity.
 * Both offer the count that holds four photos a spread, when the rule allows more spreads.
 */
export function fitDecision(
  plan: Pick<FlowPlan, 'reason' | 'spreadPlan'> | null,
  target: number | null,
  rule: SpreadCountRule = DEFAULT_SPREAD_RULE,
): FitDecision | null {
  const size = plan && !plan.reason ? plan.spreadPlan : null;
  if (!size || size.spreadCount <= 0) return null;
  const photos = size.placedPhotoCount + size.overflowPhotoCount;
  const roomy = clampSpreadCount(rule, Math.ceil(photos / 4));
  if (target === null && size.spreadCount === TIGHT_SPREADS && photos / size.spreadCount > TIGHT_AVERAGE && roomy > size.spreadCount) {
    return {
      kind: 'tight',
      photos,
      spreads: size.spreadCount,
      average: Math.round((photos / size.spreadCount) * 10) / 10,
      extra: roomy - size.spreadCount,
      suggested: roomy,
    };
  }
  if (size.status === 'overflow' && size.overflowPhotoCount > 0) {
    return {
      kind: 'overflow',
      count: size.overflowPhotoCount,
      fitting: size.placedPhotoCount,
      raiseTo: roomy > size.spreadCount ? roomy : null,
    };
  }
  return null;
}

export interface BuildGate {
  hasSource: boolean;
  /** Analysis preparation or a folder scan is running. */
  waiting: boolean;
  decision: FitDecision | null;
  previewReady: boolean;
  /** The key of the ready preview, the key taken over and the newest key. */
  previewKey: string | null;
  takenKey: string | null;
  pendingKey: string | null;
}

/** The catalog key of the reason building must wait, or null when "Build Album" may run. */
export function buildWaitReason(g: BuildGate): string | null {
  if (g.waiting) return 'autoflow.wait.analysis';
  if (g.decision) return 'autoflow.wait.decision';
  if (!g.hasSource || !g.previewReady || g.takenKey === null || g.previewKey !== g.takenKey || g.pendingKey !== g.takenKey)
    return 'autoflow.wait.preview';
  return null;
}

export interface AutoFlowDialogState {
  open: boolean;
  albumId: string | null;
  source: SourceValue;
  putBack: string[];
  chapterMarkers: string[];
  spreadChoice: SpreadChoice;
  customCount: number;
  /** The newest request key, and the one taken over after it stood still. */
  pendingKey: string | null;
  takenKey: string | null;
  buildError: string | null;
  /** The photographer's chapter plan once edited; until then the wizard follows the detection. */
  chapterPlan: ChapterPlanEntry[] | null;
  planEdited: boolean;
}

const closed = (): AutoFlowDialogState => ({
  open: false,
  albumId: null,
  source: '0',
  putBack: [],
  chapterMarkers: [],
  spreadChoice: 'auto',
  customCount: 10,
  pendingKey: null,
  takenKey: null,
  buildError: null,
  chapterPlan: null,
  planEdited: false,
});

export const useAutoFlowDialog = create<AutoFlowDialogState>(() => closed());
const get = () => useAutoFlowDialog.getState();
const set = (partial: Partial<AutoFlowDialogState>) => useAutoFlowDialog.setState(partial);

let settleTimer: ReturnType<typeof setTimeout> | null = null;
let offeredPreviewable = false;

export function openAutoFlowDialog(
  album: Album,
  hasPicks: boolean,
  storedTarget: number | null,
  rule: SpreadCountRule = DEFAULT_SPREAD_RULE,
): void {
  const choice: SpreadChoice =
    storedTarget === null ? 'auto' : storedTarget === 5 ? 'economy' : storedTarget === 10 ? 'standard' : 'custom';
  openDialog();
  useAutoFlowDialog.setState(
    {
      ...closed(),
      open: true,
      albumId: album.id,
      source: storedSource(album.id, hasPicks),
      spreadChoice: choice,
      customCount: initialCustomCount(storedTarget, rule),
    },
    true,
  );
}

export function closeAutoFlowDialog(): void {
  if (settleTimer !== null) clearTimeout(settleTimer);
  settleTimer = null;
  useAutoFlowDialog.setState(closed(), true);
  closeDialog();
}

export function chooseSource(value: SourceValue): void {
  set({ source: value });
  const albumId = get().albumId;
  if (albumId) storeSource(albumId, value);
}

/** The spread choice, and the store's target with it. */
export function chooseSpreads(choice: SpreadChoice, customCount = get().customCount): void {
  set({ spreadChoice: choice, customCount });
  setTargetSpreadCount(spreadTarget(choice, customCount));
}

/** A photo from the left-out strip comes back: it is kept, and it is a pick from now on. */
export function putBackPhoto(id: string): void {
  if (!get().putBack.includes(id)) set({ putBack: [...get().putBack, id] });
}

export function toggleChapterMarker(photoId: string): void {
  const markers = get().chapterMarkers;
  set({ chapterMarkers: markers.includes(photoId) ? markers.filter((m) => m !== photoId) : [...markers, photoId] });
}

/**
 * Takes in the request of the dialog's present choices. A new key is taken over once it has
 * stood still for the debounce time, and only then is its preview computed.
 */
export function offerRequest(request: AutoFlowRequest, canPreview: boolean, delayMs = PREVIEW_DEBOUNCE_MS): string {
  const key = requestKey(request);
  // The same request offered again once it may be previewed (an analysis or scan finished) is taken anew.
  const unchanged = key === get().pendingKey && canPreview === offeredPreviewable;
  offeredPreviewable = canPreview;
  if (unchanged && (key === get().takenKey || settleTimer !== null)) return key;
  set({ pendingKey: key });
  if (settleTimer !== null) clearTimeout(settleTimer);
  settleTimer = setTimeout(() => {
    settleTimer = null;
    if (get().pendingKey !== key || !get().open) return;
    set({ takenKey: key });
    if (canPreview) void computePreview(request, key);
  }, delayMs);
  return key;
}

export function setBuildError(error: string | null): void {
  set({ buildError: error });
}

/** The chapter plan of the detected moments: one chapter per moment, titled from the presets. */
export function detectedChapterPlan(moments: readonly FlowSegment[]): ChapterPlanEntry[] {
  return chapterPlanFromGroups(moments.filter((m) => m.photoIds.length > 0).map((m) => ({ id: m.id, startPhotoId: m.photoIds[0] })));
}

const momentOf = (moments: readonly FlowSegment[], photoId: string) => moments.findIndex((m) => m.photoIds[0] === photoId);

/** "auto-flow_chapter_" and the number of moments, with "_2", "_3", … while that id is taken. */
export function newPlanChapterId(plan: readonly ChapterPlanEntry[], momentCount: number): string {
  const taken = new Set(plan.map((c) => c.id));
  const base = `auto-flow_chapter_${momentCount}`;
  if (!taken.has(base)) return base;
  let n = 2;
  while (taken.has(`${base}_${n}`)) n++;
  return `${base}_${n}`;
}

/** Whether "Add Chapter" has a moment to start at: the last chapter does not start at the last moment. */
export function canAddPlanChapter(plan: readonly ChapterPlanEntry[], moments: readonly FlowSegment[]): boolean {
  if (moments.length === 0) return false;
  const last = plan[plan.length - 1];
  return !last || momentOf(moments, last.startPhotoId) < moments.length - 1;
}

/** A new chapter halfway between the last chapter's start moment and the end (the first moment for an empty plan). */
export function addPlanChapter(plan: readonly ChapterPlanEntry[], moments: readonly FlowSegment[], title: string): ChapterPlanEntry[] {
  if (!canAddPlanChapter(plan, moments)) return [...plan];
  const last = plan[plan.length - 1];
  const at = last ? Math.floor((Math.max(0, momentOf(moments, last.startPhotoId)) + moments.length) / 2) : 0;
  return [...plan, { id: newPlanChapterId(plan, moments.length), title, startPhotoId: moments[at].photoIds[0] }];
}

/** A chapter's start moved by one moment, never onto or past a neighbour's start. */
export function shiftPlanChapter(
  plan: readonly ChapterPlanEntry[],
  id: string,
  step: 1 | -1,
  moments: readonly FlowSegment[],
): ChapterPlanEntry[] {
  const i = plan.findIndex((c) => c.id === id);
  if (i < 0) return [...plan];
  const at = momentOf(moments, plan[i].startPhotoId) + step;
  const low = i > 0 ? momentOf(moments, plan[i - 1].startPhotoId) : -1;
  const high = i + 1 < plan.length ? momentOf(moments, plan[i + 1].startPhotoId) : moments.length;
  if (at <= low || at >= high || at < 0) return [...plan];
  return plan.map((c, n) => (n === i ? { ...c, startPhotoId: moments[at].photoIds[0] } : c));
}

/** The wizard's chapter plan after an edit: it stops following the detection from now on. */
export function editChapterPlan(plan: ChapterPlanEntry[]): void {
  set({ chapterPlan: plan, planEdited: true });
}

/**
 * "One Fewer Spread" / "One More Spread" on chapter `index`: that chapter's typed count (at
 * least 1), the others' kept; the album's new total is offered as a custom count unless it
 * would leave the rule or pass the spread ceiling (then `total` is null).
 */
export function changeChapterSpreads(
  plan: readonly ChapterPlanEntry[],
  rowSpreads: readonly number[],
  index: number,
  delta: 1 | -1,
  rule: { min: number; max: number },
  ceiling: number,
): { plan: ChapterPlanEntry[]; total: number | null } {
  const current = plan[index]?.spreadCount ?? rowSpreads[index] ?? 0;
  const next = Math.max(1, current + delta);
  const edited = plan.map((c, i) => (i === index ? { ...c, spreadCount: next } : { ...c }));
  const total = rowSpreads.reduce((sum, n, i) => sum + (i === index ? next : n), 0);
  return { plan: edited, total: total < rule.min || total > Math.min(rule.max, ceiling) ? null : total };
}

/** The chapter plan without typed spread counts (choosing an album size clears them). */
export const withoutChapterSpreads = (plan: readonly ChapterPlanEntry[]): ChapterPlanEntry[] =>
  plan.map((c) => {
    const { spreadCount: _typed, ...rest } = c;
    return rest;
  });

/** The notice after a build: spreads made and photos placed, and why the others stayed out. */
export function completionNotice(): AlbumNotice {
  const result = useAutoFlow.getState().lastResult;
  const spreads = result?.spreadsAdded ?? 0;
  const unused = result?.unusedPhotoCount ?? 0;
  const capacity = Math.min(unused, result?.capacityPhotoCount ?? 0);
  return {
    kind: 'info',
    code: 'auto_flow_completed',
    key: 'autoflow.completed',
    params: {
      count: spreads,
      spreads,
      photos: result?.placedPhotoCount ?? 0,
      unused,
      capacity,
      unselected: Math.max(0, unused - capacity),
    },
  };
}

/** The sentences that follow the completion notice when photos stayed out: how many, and why. */
export function unplacedSentences(
  params: Readonly<Record<string, string | number>> | undefined,
): { key: string; params: Record<string, number> }[] {
  const unused = Number(params?.unused ?? 0);
  if (!(unused > 0)) return [];
  const capacity = Number(params?.capacity ?? 0);
  const unselected = Number(params?.unselected ?? 0);
  const reason =
    capacity > 0 && unselected > 0
      ? 'autoflow.completed.reasonBoth'
      : capacity > 0
        ? 'autoflow.completed.reasonCapacity'
        : 'autoflow.completed.reasonSelection';
  return [
    { key: 'autoflow.completed.unplaced', params: { count: unused } },
    { key: reason, params: { capacity, unselected } },
  ];
}

/** The spread choice that asks for `count` spreads: the two offered sizes by name, else custom. */
export function chooseSpreadCount(count: number): void {
  if (count === 5) chooseSpreads('economy');
  else if (count === 10) chooseSpreads('standard');
  else chooseSpreads('custom', count);
}

export type PlanNotice =
  | { kind: 'fixedShortfall'; spreads: number; perSpread: number; needed: number; usable: number; use: number | null }
  | { kind: 'overflow'; capacity: number; spreads: number; remaining: number; requested: number | null; raiseTo: number | null }
  | { kind: 'merged'; chapters: number; spreads: number; pairs: { leftIndex: number; rightIndex: number }[]; raiseTo: number | null }
  | { kind: 'scarce' | 'autoRaised'; spreads: number; photos: number }
  | { kind: 'analysis'; missing: string[] };

/**
 * The one notice that explains the plan, in priority order: photos too few for the fixed
 * count, photos beyond the spreads, chapters sharing spreads, the spread count the photos
 * called for, and photos whose crops wait for their analysis.
 */
export function planNotice(
  plan: Pick<
    FlowPlan,
    'reason' | 'spreadPlan' | 'partition' | 'photos' | 'raiseTo' | 'requestedTargetSpreadCount' | 'chapterStartPhotoIds' | 'spreadCeiling'
  > | null,
  options: { rule: { min: number; max: number }; fixedSize: number | null; analysed: (photoId: string) => boolean },
): PlanNotice | null {
  const size = plan && !plan.reason ? plan.spreadPlan : null;
  if (!plan || !size) return null;
  const built = plan.partition.spreads.length;
  const shortfall = options.fixedSize !== null ? size.fixedShortfall : null;
  if (shortfall) {
    const achievable = shortfall.achievableSpreads;
    return {
      kind: 'fixedShortfall',
      spreads: shortfall.spreads,
      perSpread: options.fixedSize as number,
      needed: shortfall.needed,
      usable: shortfall.usable,
      use: achievable >= Math.max(1, options.rule.min) && achievable !== shortfall.spreads ? achievable : null,
    };
  }
  if (size.status === 'overflow' && size.overflowPhotoCount > 0) {
    return {
      kind: 'overflow',
      capacity: size.placedPhotoCount,
      spreads: built,
      remaining: size.overflowPhotoCount,
      requested: plan.requestedTargetSpreadCount,
      raiseTo: plan.raiseTo,
    };
  }
  const pairs = size.mergedPairs ?? [];
  if (pairs.length > 0) {
    // Without a raise target of its own, a spread per chapter parts them again.
    const chapters = plan.chapterStartPhotoIds.length;
    const apart = chapters > built && chapters <= Math.min(options.rule.max, plan.spreadCeiling) ? chapters : null;
    return { kind: 'merged', chapters, spreads: built, pairs, raiseTo: plan.raiseTo ?? apart };
  }
  if (size.status === 'photos_scarce' || size.status === 'auto_raised') {
    const photos = plan.partition.spreads.reduce((sum, s) => sum + s.photoIds.length, 0);
    return { kind: size.status === 'photos_scarce' ? 'scarce' : 'autoRaised', spreads: built, photos };
  }
  const missing = plan.photos.filter((p) => !options.analysed(p.id)).map((p) => p.id);
  return missing.length > 0 ? { kind: 'analysis', missing } : null;
}

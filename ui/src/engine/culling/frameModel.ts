// The culling studio's frame model: one item per session frame with its verdict and mark, the
// order of the items, the filters and their counts, the faces of a frame, the series and the
// time sections. Pure functions of the studio state.
import type { CullFaceResult, CullFrameResult, CullMark, CullOpenedFrame } from '../../bridge/commands';

export type ItemLevel = 'keep' | 'review' | 'reject' | 'surplus' | 'pending';

export interface CullFrameItem {
  id: string;
  entry: CullOpenedFrame;
  result: CullFrameResult | null;
  mark: CullMark | undefined;
  candidate: boolean;
  reviewed: boolean;
  clientPicked: boolean;
}

export interface ModelInput {
  frames: readonly CullOpenedFrame[];
  results: ReadonlyMap<number, CullFrameResult>;
  marks: Readonly<Record<string, CullMark>>;
  candidates: ReadonlySet<number>;
  reviewed: ReadonlySet<string>;
  clientPicks: ReadonlySet<string>;
}

export const DECISION_FILTERS = [
  'all',
  'whole',
  'unreviewed',
  'review',
  'candidate',
  'edit',
  'reject',
  'engine',
  'series',
  'keep',
  'surplus',
  'mineKeep',
  'mineReject',
  'client',
] as const;
export const REASON_FILTERS = ['eyes', 'blink', 'eyesDown', 'eyesSoft', 'mouth', 'blur', 'exposure', 'misfire'] as const;
export type FilterId = (typeof DECISION_FILTERS)[number] | (typeof REASON_FILTERS)[number];
export const ALL_FILTERS: readonly FilterId[] = [...DECISION_FILTERS, ...REASON_FILTERS];

/** The file name without folder and without a short extension, in lower case. */
export function stemOf(name: string): string {
  const base = name.slice(Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
  return base.replace(/\.[A-Za-z0-9]{2,5}$/, '').toLowerCase();
}

// Made on first use: a collator costs milliseconds to build, and the page's start-up need not pay them.
let collator: Intl.Collator | null = null;
export function naturalCompare(a: string, b: string): number {
  collator ??= new Intl.Collator('en', { numeric: true, sensitivity: 'base' });
  return collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

/** The items in capture order when every frame has a capture time, else in session order. */
export function buildItems(input: ModelInput): CullFrameItem[] {
  const items = input.frames.map((entry): CullFrameItem => {
    const result = input.results.get(entry.index) ?? null;
    const mark = input.marks[entry.name];
    const candidate = input.candidates.has(entry.index) && !mark?.level && !mark?.surplus && result !== null && result.level !== 'reject';
    return {
      id: entry.name,
      entry,
      result,
      mark,
      candidate,
      reviewed: input.reviewed.has(entry.name) || mark !== undefined,
      clientPicked: input.clientPicks.size > 0 && input.clientPicks.has(stemOf(entry.name)),
    };
  });
  const timed = items.length > 0 && items.every((i) => i.result !== null && typeof i.result.captureTime === 'number');
  if (timed) {
    items.sort((a, b) => (a.result!.captureTime as number) - (b.result!.captureTime as number) || naturalCompare(a.id, b.id));
  } else {
    items.sort((a, b) => a.entry.index - b.entry.index);
  }
  return items;
}

export function itemLevel(item: CullFrameItem): ItemLevel {
  if (item.mark?.level) return item.mark.level;
  if (item.mark?.surplus) return 'surplus';
  return item.result?.level ?? 'pending';
}

export function needsEdit(item: CullFrameItem): boolean {
  if (itemLevel(item) !== 'keep') return false;
  if (item.mark && item.mark.edit !== undefined && item.mark.edit !== null) return item.mark.edit;
  return item.result?.needsEdit ?? false;
}

export function isEngineReject(item: CullFrameItem): boolean {
  return item.result?.level === 'reject' && !item.mark?.level && !item.mark?.surplus;
}

/** The series id of a frame in a series of at least two. */
export function seriesOf(item: CullFrameItem): number | null {
  return item.result && item.result.seriesSize > 1 ? item.result.series : null;
}

const EYE_REASONS = new Set(['eyesClosed', 'eyesClosedContext', 'eyesHalfClosed']);
const BLUR_REASONS = new Set(['blur', 'softFace', 'softFrame']);
const EXPOSURE_REASONS = new Set(['blown', 'faceDark']);

function hasReason(item: CullFrameItem, set: ReadonlySet<string>): boolean {
  return item.result?.reasons.some((r) => set.has(r)) ?? false;
}

/** Whether the filter shows the item; "all" also needs the series context (see visibleItems). */
export function matchesFilter(item: CullFrameItem, filter: FilterId): boolean {
  const level = itemLevel(item);
  switch (filter) {
    case 'all':
      return level !== 'reject';
    case 'whole':
      return true;
    case 'unreviewed':
      return !item.reviewed;
    case 'review':
    case 'keep':
    case 'reject':
    case 'surplus':
      return level === filter;
    case 'candidate':
      return item.candidate;
    case 'edit':
      return needsEdit(item);
    case 'engine':
      return isEngineReject(item);
    case 'series':
      return seriesOf(item) !== null;
    case 'mineKeep':
      return item.mark?.level === 'keep';
    case 'mineReject':
      return item.mark?.level === 'reject';
    case 'client':
      return item.clientPicked;
    case 'eyes':
      return hasReason(item, EYE_REASONS);
    case 'blink':
    case 'eyesDown':
      return item.result?.hints.some((h) => h.kind === filter) ?? false;
    case 'eyesSoft':
    case 'mouth':
      return item.result?.risks.some((r) => r.kind === filter) ?? false;
    case 'blur':
      return hasReason(item, BLUR_REASONS);
    case 'exposure':
      return hasReason(item, EXPOSURE_REASONS);
    case 'misfire':
      return item.result?.reasons.includes('misfire') ?? false;
  }
}

/** Series that still hold a frame neither rejected nor surplus. */
function liveSeries(items: readonly CullFrameItem[]): Set<number> {
  const live = new Set<number>();
  for (const item of items) {
    const series = seriesOf(item);
    const level = itemLevel(item);
    if (series !== null && level !== 'reject' && level !== 'surplus') live.add(series);
  }
  return live;
}

export function visibleItems(items: readonly CullFrameItem[], filter: FilterId, expandedSeries: ReadonlySet<number>): CullFrameItem[] {
  if (filter !== 'all') return items.filter((i) => matchesFilter(i, filter));
  const live = liveSeries(items);
  return items.filter((item) => {
    const level = itemLevel(item);
    if (level === 'reject') return false;
    if (level === 'surplus') {
      const series = seriesOf(item);
      if (series !== null && live.has(series) && !expandedSeries.has(series)) return false;
    }
    return true;
  });
}

export type FilterCounts = Record<FilterId | 'pending' | 'reviewed', number>;

export function filterCounts(items: readonly CullFrameItem[], expandedSeries: ReadonlySet<number>): FilterCounts {
  const counts = Object.fromEntries(ALL_FILTERS.map((f) => [f, 0])) as FilterCounts;
  counts.pending = 0;
  counts.reviewed = 0;
  for (const item of items) {
    for (const f of ALL_FILTERS) if (f !== 'all' && matchesFilter(item, f)) counts[f] += 1;
    if (itemLevel(item) === 'pending') counts.pending += 1;
    if (item.reviewed) counts.reviewed += 1;
  }
  counts.all = visibleItems(items, 'all', expandedSeries).length;
  return counts;
}

// ---- Faces ----

export type FaceTone = 'bad' | 'warn' | 'ok' | 'unmeasured' | 'unjudged';
export type FaceWarning = 'blink' | 'eyesClosed' | 'eyesDown' | 'blur' | 'eyesSoft' | 'mouth';

export interface FaceView {
  index: number;
  face: CullFaceResult;
  tone: FaceTone;
  warnings: FaceWarning[];
}

export function faceWarnings(result: CullFrameResult, index: number): FaceWarning[] {
  const face = result.faces[index]!;
  const hint = (kind: string) => result.hints.some((h) => h.face === index && h.kind === kind);
  const out: FaceWarning[] = [];
  if (hint('blink')) out.push('blink');
  else if (face.eyes === 'bad') out.push('eyesClosed');
  else if (hint('eyesDown') || face.eyes === 'warn') out.push('eyesDown');
  if (face.sharpness === 'bad') out.push('blur');
  else if (face.sharpness === 'warn') out.push('eyesSoft');
  if (face.mouth === 'warn') out.push('mouth');
  return out;
}

export function faceTone(result: CullFrameResult, index: number): FaceTone {
  const f = result.faces[index]!;
  const readings = [f.eyes, f.sharpness, f.mouth];
  let tone: FaceTone;
  if (f.eyes === 'bad' || f.sharpness === 'bad') tone = 'bad';
  else if (readings.includes('warn')) tone = 'warn';
  else if (f.eyes === 'unjudged') tone = 'unjudged';
  else if (readings.includes('unmeasured')) tone = 'unmeasured';
  else tone = 'ok';
  if (tone !== 'bad' && faceWarnings(result, index).length > 0) tone = 'warn';
  return tone;
}

const TONE_ORDER: Record<FaceTone, number> = { bad: 0, warn: 1, ok: 2, unmeasured: 3, unjudged: 4 };

/** The faces of a result, worst first, then from left to right. */
export function sortedFaces(result: CullFrameResult | null): FaceView[] {
  if (!result) return [];
  return result.faces
    .map((face, index) => ({ index, face, tone: faceTone(result, index), warnings: faceWarnings(result, index) }))
    .sort((a, b) => TONE_ORDER[a.tone] - TONE_ORDER[b.tone] || a.face.rect.x - b.face.rect.x);
}

export type FaceSummary =
  | { kind: 'noFaces' }
  | { kind: 'clean' }
  | { kind: 'someUnread'; read: number; unread: number }
  | { kind: 'small' }
  | { kind: 'unread' }
  | null;

export function faceSummary(faces: readonly FaceView[]): FaceSummary {
  if (faces.length === 0) return { kind: 'noFaces' };
  if (faces.some((f) => f.tone === 'bad' || f.tone === 'warn')) return null;
  const ok = faces.filter((f) => f.tone === 'ok').length;
  if (ok === faces.length) return { kind: 'clean' };
  if (ok > 0) return { kind: 'someUnread', read: ok, unread: faces.length - ok };
  if (faces.every((f) => f.tone === 'unjudged')) return { kind: 'small' };
  return { kind: 'unread' };
}

/** The face to zoom on: the first "bad", else the first "warn", else the first face. */
export function worstFace(faces: readonly FaceView[]): FaceView | null {
  return faces.find((f) => f.tone === 'bad') ?? faces.find((f) => f.tone === 'warn') ?? faces[0] ?? null;
}

// ---- Series ----

/** Members of every series, each in ascending rank. */
export function seriesMembers(items: readonly CullFrameItem[]): Map<number, CullFrameItem[]> {
  const map = new Map<number, CullFrameItem[]>();
  for (const item of items) {
    const series = seriesOf(item);
    if (series === null) continue;
    const list = map.get(series);
    if (list) list.push(item);
    else map.set(series, [item]);
  }
  for (const list of map.values()) list.sort((a, b) => a.result!.rank - b.result!.rank);
  return map;
}

export function suggestedFrame(members: readonly CullFrameItem[]): CullFrameItem | null {
  return members.find((m) => m.result?.level !== 'reject' && m.mark?.level !== 'reject') ?? members[0] ?? null;
}

/** The suggested frame when it is plainly better than every other member, else null. */
export function bestFrame(members: readonly CullFrameItem[]): CullFrameItem | null {
  const suggested = suggestedFrame(members);
  if (!suggested || members.length < 2) return null;
  const sr = suggested.result!;
  for (const other of members) {
    if (other === suggested) continue;
    const or = other.result!;
    const halve = sr.sharpnessUnread || or.sharpnessUnread;
    const a = halve ? Math.floor(sr.tier / 2) : sr.tier;
    const b = halve ? Math.floor(or.tier / 2) : or.tier;
    if (!(b < a)) return null;
  }
  return suggested;
}

/** Series ids in order of first appearance in the list. */
export function seriesOrder(items: readonly CullFrameItem[]): number[] {
  const seen = new Set<number>();
  const out: number[] = [];
  for (const item of items) {
    const s = seriesOf(item);
    if (s !== null && !seen.has(s)) {
      seen.add(s);
      out.push(s);
    }
  }
  return out;
}

export interface SeriesPlace {
  series: number;
  position: number;
  size: number;
  tone: 0 | 1;
  best: boolean;
}

/** Each series frame's place among its members in list order, with the alternating band tone. */
export function seriesPlaces(list: readonly CullFrameItem[], all: readonly CullFrameItem[]): Map<string, SeriesPlace> {
  const members = seriesMembers(all);
  const tones = new Map<number, 0 | 1>();
  seriesOrder(list).forEach((s, i) => tones.set(s, (i % 2) as 0 | 1));
  const positions = new Map<number, number>();
  const out = new Map<string, SeriesPlace>();
  const bests = new Map<number, string | null>();
  for (const item of list) {
    const s = seriesOf(item);
    if (s === null) continue;
    const position = (positions.get(s) ?? 0) + 1;
    positions.set(s, position);
    if (!bests.has(s)) bests.set(s, bestFrame(members.get(s) ?? [])?.id ?? null);
    out.set(item.id, {
      series: s,
      position,
      size: members.get(s)?.length ?? 1,
      tone: tones.get(s) ?? 0,
      best: bests.get(s) === item.id,
    });
  }
  return out;
}

export interface MarkGroup {
  ids: string[];
  patch: CullMark;
  action?: string;
}

/** Keeps the chosen members of a series and sets the other, not rejected, members aside. */
export function seriesActionGroups(
  members: readonly CullFrameItem[],
  chosen: readonly string[],
  mode: 'this' | 'selected' | 'suggested' | 'all',
): MarkGroup[] {
  const keep = new Set(chosen);
  const groups: MarkGroup[] = [];
  if (mode === 'all') {
    groups.push({ ids: members.map((m) => m.id), patch: { level: 'keep', surplus: false } });
    return groups;
  }
  groups.push({ ids: [...keep], patch: { level: 'keep' } });
  const rest = members.filter((m) => !keep.has(m.id) && itemLevel(m) !== 'reject').map((m) => m.id);
  if (rest.length > 0) groups.push({ ids: rest, patch: { level: null, surplus: true }, action: 'seriesSurplus' });
  return groups;
}

// ---- Time sections and folding ----

export interface TimeSection {
  start: number;
  count: number;
  firstTime: number;
}

function walkSections(items: readonly CullFrameItem[], opens: (time: number, last: number) => boolean): TimeSection[] {
  const sections: TimeSection[] = [];
  let last: number | null = null;
  items.forEach((item, index) => {
    const time = item.result?.captureTime;
    if (typeof time === 'number') {
      if (last === null) sections.push({ start: 0, count: 0, firstTime: time });
      else if (opens(time, last)) sections.push({ start: index, count: 0, firstTime: time });
      last = time;
    }
    const current = sections[sections.length - 1];
    if (current) current.count = index - current.start + 1;
  });
  return sections;
}

export function timeSections(items: readonly CullFrameItem[]): TimeSection[] {
  const byGap = walkSections(items, (time, last) => time - last >= 600);
  if (byGap.length > 1) return byGap;
  return walkSections(items, (time, last) => Math.floor(time / 3600) > Math.floor(last / 3600));
}

export const FOLD_MIN_FRAMES = 1000;

export interface GridCell {
  item: CullFrameItem;
  /** Other members stacked under a folded series' card. */
  folded: number;
}

/** Folds every series of at least two visible members, not unfolded, into its suggested frame. */
export function foldedCells(
  visible: readonly CullFrameItem[],
  all: readonly CullFrameItem[],
  expandedSeries: ReadonlySet<number>,
  fold: boolean,
): GridCell[] {
  if (!fold || all.length < FOLD_MIN_FRAMES) return visible.map((item) => ({ item, folded: 0 }));
  const visibleBySeries = new Map<number, CullFrameItem[]>();
  for (const item of visible) {
    const s = seriesOf(item);
    if (s === null || expandedSeries.has(s)) continue;
    const list = visibleBySeries.get(s);
    if (list) list.push(item);
    else visibleBySeries.set(s, [item]);
  }
  const cover = new Map<number, CullFrameItem>();
  for (const [s, list] of visibleBySeries) {
    if (list.length < 2) continue;
    const ranked = [...list].sort((a, b) => a.result!.rank - b.result!.rank);
    cover.set(s, suggestedFrame(ranked)!);
  }
  const cells: GridCell[] = [];
  for (const item of visible) {
    const s = seriesOf(item);
    const c = s === null ? undefined : cover.get(s);
    if (!c) cells.push({ item, folded: 0 });
    else if (c === item) cells.push({ item, folded: visibleBySeries.get(s!)!.length - 1 });
  }
  return cells;
}

/** Minutes left at the pace so far, or null while too little has been reviewed. */
export function remainingMinutes(total: number, reviewed: number, seconds: number): number | null {
  if (reviewed < 10 || seconds <= 0) return null;
  const left = Math.max(0, total - reviewed);
  return Math.max(1, Math.round((left * seconds) / reviewed / 60));
}

// ---- Pictures and focus ----

const PICTURE_BASE = 'album-asset://localhost/cull/';
export function pictureUrl(generation: number, kind: 'thumb' | 'view' | 'full', index: number): string {
  return `${PICTURE_BASE}${generation}-${kind}-${index}`;
}
export function facePictureUrl(generation: number, index: number, face: number): string {
  return `${PICTURE_BASE}${generation}-face-${index}-${face}`;
}

/** The frames the native queue should serve first: the compared or series frames, then neighbours. */
export function wantedFrames(visible: readonly CullFrameItem[], shownId: string | null, first: readonly number[]): number[] {
  const out: number[] = [];
  const seen = new Set<number>();
  const add = (i: number) => {
    if (!seen.has(i)) {
      seen.add(i);
      out.push(i);
    }
  };
  first.forEach(add);
  const at = shownId === null ? -1 : visible.findIndex((i) => i.id === shownId);
  if (at >= 0) {
    for (let d = 1; d <= 3; d++) {
      const next = visible[at + d];
      const previous = visible[at - d];
      if (next) add(next.entry.index);
      if (previous) add(previous.entry.index);
    }
  }
  return out;
}

/** The nearest face to a point, within 2.5 face widths (at least 0.05). */
export function nearestFace(faces: readonly CullFaceResult[], cx: number, cy: number, width: number): number | null {
  const limit = Math.max(0.05, 2.5 * width);
  let best: number | null = null;
  let bestDistance = Infinity;
  faces.forEach((f, i) => {
    const d = Math.hypot(f.rect.x + f.rect.width / 2 - cx, f.rect.y + f.rect.height / 2 - cy);
    if (d <= limit && d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  });
  return best;
}

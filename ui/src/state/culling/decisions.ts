// The studio's decisions and moves on top of the store: marking the active frame (or the grid's
// selection) and moving on as the view asks, going through the visible list, and the series
// actions of the series view, the inspector and the keys.
import type { CullMark } from '../../bridge';
import {
  nearestFace,
  seriesActionGroups,
  seriesMembers,
  seriesOf,
  seriesOrder,
  sortedFaces,
  suggestedFrame,
  worstFace,
  type CullFrameItem,
} from '../../engine/culling/frameModel';
import { cullModel, useCullStudioStore } from './cullStudioStore';

const store = useCullStudioStore;

function activeItem(): CullFrameItem | null {
  const s = store.getState();
  const model = cullModel(s);
  return (s.activeInspectorId ? model.byId.get(s.activeInspectorId) : undefined) ?? null;
}

/** Makes a frame the active one, marking the frame being left reviewed outside the grid. */
export function goTo(id: string | null): void {
  const s = store.getState();
  if (!id || id === s.activeInspectorId) return;
  const from = s.activeInspectorId;
  if (s.view !== 'grid' && from) s.markReviewed([from]);
  s.click(id, 'single');
  carryZoom(from);
}

/** The next or previous frame of the visible list (clamped at its ends). */
export function step(delta: number): void {
  const s = store.getState();
  const visible = cullModel(s).visible;
  if (visible.length === 0) return;
  const at = visible.findIndex((i) => i.id === s.activeInspectorId);
  const next = at < 0 ? 0 : Math.min(visible.length - 1, Math.max(0, at + delta));
  goTo(visible[next]!.id);
}

/** The frames a decision applies to: the grid's selection, else the active frame. */
function targets(): string[] {
  const s = store.getState();
  if (s.view === 'grid' && s.selectedIds.length > 1) return [...s.selectedIds];
  return s.activeInspectorId ? [s.activeInspectorId] : [];
}

/**
 * Marks the targets, then moves as the view asks: on with `forceAdvance`, or for a decision
 * (a level) when "go to next frame" is on.
 */
export function decide(patch: CullMark, forceAdvance: boolean, action?: string): void {
  const before = store.getState();
  const ids = targets();
  if (!before.session || ids.length === 0) return;
  const active = before.activeInspectorId;
  const oldVisible = cullModel(before).visible;
  const oldAt = oldVisible.findIndex((i) => i.id === active);
  before.mark(ids, patch, action);
  const moveOn = forceAdvance || (before.advance && 'level' in patch && !('edit' in patch));
  const after = store.getState();
  if (after.view === 'compare' || !active) return;
  if (after.view === 'series') {
    if (moveOn && after.selectedIds.length === 1) {
      const item = cullModel(after).byId.get(active);
      const series = item ? seriesOf(item) : null;
      const members = series === null ? [] : (seriesMembers(cullModel(after).items).get(series) ?? []);
      const at = members.findIndex((m) => m.id === active);
      const next = members[at + 1];
      if (next) after.click(next.id, 'single');
    }
    return;
  }
  const visible = cullModel(after).visible;
  const stillAt = visible.findIndex((i) => i.id === active);
  if (stillAt < 0) {
    const replacement = visible[Math.min(Math.max(oldAt, 0), visible.length - 1)];
    if (replacement) store.setState({ selectedIds: [replacement.id], lastSelectedId: replacement.id, activeInspectorId: replacement.id });
    return;
  }
  if (moveOn && after.view !== 'grid') {
    const next = visible[stillAt + 1];
    if (next) goTo(next.id);
  }
}

/** Toggles "needs edit"; setting it keeps a frame that was not kept. */
export function toggleEdit(): void {
  const item = activeItem();
  if (!item) return;
  const editing = item.mark?.edit ?? (item.result?.needsEdit && (item.mark?.level ?? item.result?.level) === 'keep') ?? false;
  const level = item.mark?.level ?? (item.mark?.surplus ? null : item.result?.level);
  if (editing) decide({ edit: false }, false);
  else decide(level === 'keep' ? { edit: true } : { edit: true, level: 'keep' }, false, 'edit');
}

/** Series ids in the order of the whole ordered list. */
export function orderedSeries(): number[] {
  return seriesOrder(cullModel(store.getState()).items);
}

export function membersOf(series: number): CullFrameItem[] {
  return seriesMembers(cullModel(store.getState()).items).get(series) ?? [];
}

/** Shows a series in the series view with its suggested frame selected and no zoom. */
export function showSeries(series: number): void {
  const s = store.getState();
  const suggested = suggestedFrame(membersOf(series));
  if (!suggested) return;
  if (s.activeInspectorId && s.view !== 'grid') s.markReviewed([s.activeInspectorId]);
  s.setZoom(null);
  s.setView('series');
  s.setSelection([suggested.id], 'replace');
}

/** T: the active frame's series, else the next series after it in the list (else the first). */
export function openSeriesView(): void {
  const s = store.getState();
  const model = cullModel(s);
  const item = activeItem();
  const own = item ? seriesOf(item) : null;
  if (own !== null) return showSeries(own);
  const order = orderedSeries();
  if (order.length === 0) return;
  const at = item ? model.items.findIndex((i) => i.id === item.id) : -1;
  const later = model.items.slice(at + 1).find((i) => seriesOf(i) !== null);
  showSeries(later ? seriesOf(later)! : order[0]!);
}

/** The series view's previous or next series; the members of the series left are reviewed. */
export function stepSeries(delta: number): void {
  const item = activeItem();
  const own = item ? seriesOf(item) : null;
  const order = orderedSeries();
  if (own === null || order.length === 0) return;
  const at = order.indexOf(own);
  const next = order[at + delta];
  if (next === undefined) return;
  store.getState().markReviewed(membersOf(own).map((m) => m.id));
  showSeries(next);
}

/**
 * A series action: keeps the chosen members and sets the others aside, marks every member
 * reviewed, then moves on (the series view to the next series, elsewhere past the series).
 */
const SERIES_ACTIONS = { this: 'seriesThis', selected: 'seriesSelected', suggested: 'seriesSuggested', all: 'seriesAll' } as const;

export function keepSeries(mode: 'this' | 'selected' | 'suggested' | 'all', logAs: keyof typeof SERIES_ACTIONS = mode): void {
  const s = store.getState();
  const item = activeItem();
  const series = item ? seriesOf(item) : null;
  if (!s.session || series === null || !item) return;
  const members = membersOf(series);
  const memberIds = new Set(members.map((m) => m.id));
  let chosen: string[];
  if (mode === 'all') chosen = members.map((m) => m.id);
  else if (mode === 'suggested') chosen = [suggestedFrame(members)!.id];
  else if (mode === 'selected') chosen = s.selectedIds.filter((id) => memberIds.has(id));
  else chosen = s.view === 'series' ? s.selectedIds.filter((id) => memberIds.has(id)) : [item.id];
  if (chosen.length === 0) return;
  const inSeriesView = s.view === 'series';
  const oldVisible = cullModel(s).visible;
  const groups = seriesActionGroups(members, chosen, mode).map((g) => (g.action ? g : { ...g, action: SERIES_ACTIONS[logAs] }));
  s.markEach(groups);
  store.getState().markReviewed(members.map((m) => m.id));
  if (inSeriesView) {
    const order = orderedSeries();
    const next = order[order.indexOf(series) + 1] ?? series;
    showSeries(next);
    return;
  }
  const lastAt = Math.max(...members.map((m) => oldVisible.findIndex((v) => v.id === m.id)));
  const visibleNow = new Set(cullModel(store.getState()).visible.map((v) => v.id));
  const after = oldVisible.slice(lastAt + 1).find((v) => !memberIds.has(v.id) && visibleNow.has(v.id));
  if (after) goTo(after.id);
}

/** Stars 0 to 5; the same label again clears it. */
export function rate(stars: number, forceAdvance: boolean): void {
  decide({ rating: stars }, forceAdvance);
}

export function toggleLabel(label: NonNullable<CullMark['label']>): void {
  const item = activeItem();
  decide({ label: item?.mark?.label === label ? null : label }, false);
}

/** Zooms the review view to 100 % on a face of the active frame (the focused, else the worst). */
export function zoomToFace(face: number | null = null): boolean {
  const s = store.getState();
  const item = activeItem();
  const result = item?.result ?? null;
  let index = face ?? s.zoom?.face ?? null;
  if (index === null && result) index = worstFace(sortedFaces(result))?.index ?? null;
  const rect = index !== null ? result?.faces[index]?.rect : undefined;
  s.setZoom({
    level: 1,
    cx: rect ? rect.x + rect.width / 2 : 0.5,
    cy: rect ? rect.y + rect.height / 2 : 0.5,
    face: rect ? index : null,
  });
  return true;
}

/** Tab and Shift+Tab: the next or previous face in the listed order, cycling. */
export function cycleFace(delta: number): void {
  const item = activeItem();
  const faces = sortedFaces(item?.result ?? null);
  if (faces.length === 0) return;
  const current = store.getState().zoom?.face ?? null;
  const at = faces.findIndex((f) => f.index === current);
  const next = at < 0 ? (delta > 0 ? 0 : faces.length - 1) : (at + delta + faces.length) % faces.length;
  zoomToFace(faces[next]!.index);
}

/** After moving to another frame: the face nearest the focused one stays focused. */
export function carryZoom(fromId: string | null): void {
  const s = store.getState();
  const zoom = s.zoom;
  if (!zoom || zoom.face === null || !fromId) return;
  const model = cullModel(s);
  const before = model.byId.get(fromId)?.result?.faces[zoom.face];
  const after = activeItem()?.result?.faces ?? [];
  if (!before) return;
  const near = nearestFace(after, before.rect.x + before.rect.width / 2, before.rect.y + before.rect.height / 2, before.rect.width);
  if (near === null) store.setState({ zoom: { ...zoom, face: null } });
  else {
    const r = after[near]!.rect;
    store.setState({ zoom: { ...zoom, face: near, cx: r.x + r.width / 2, cy: r.y + r.height / 2 } });
  }
}

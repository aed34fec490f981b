// Bursts of frames folded into stacks: photos of one camera taken at most 3 s apart (and
// within 30 s of the run's first frame) that do not look clearly different. A folded stack
// shows only its hero, the best-marked frame that is not rejected.
import { create } from 'zustand';
import { captureTimeMs, cosineDistance, featureVector } from '../../engine/flow/signals';
import type { MarkEntry } from './cullingStore';
import type { LibraryPhoto } from './photos';
import { compareNames } from './visiblePhotos';

export interface StackInfo {
  stackId: string;
  heroId: string;
  count: number;
  memberIds: string[];
}

export interface PhotoStacksState {
  enabled: boolean;
  /** The one open stack, if any. */
  expanded: string | null;
  stackOf: Map<string, StackInfo>;
}

const MAX_STEP_MS = 3_000;
const MAX_RUN_MS = 30_000;
const MAX_DISTANCE = 0.25;

type Print = Parameters<typeof featureVector>[0];

/** The hero of a stack: the best score (100 for a pick plus the rating) among the frames not
 * rejected, the first on ties; the first frame when all are rejected. */
export function stackHero(memberIds: readonly string[], marks: ReadonlyMap<string, MarkEntry>): string {
  let best: string | null = null;
  let bestScore = -1;
  for (const id of memberIds) {
    const mark = marks.get(id);
    if (mark?.flag === 'reject') continue;
    const score = (mark?.flag === 'pick' ? 100 : 0) + (mark?.rating ?? 0);
    if (score > bestScore) {
      best = id;
      bestScore = score;
    }
  }
  return best ?? memberIds[0];
}

/** The stacks of a list of photos, ordered by their first frame's time, then its name. */
export function findStacks(
  photos: readonly LibraryPhoto[],
  marks: ReadonlyMap<string, MarkEntry>,
  prints: ReadonlyMap<string, Print> = new Map(),
): StackInfo[] {
  const groups = new Map<string, { photo: LibraryPhoto; time: number }[]>();
  for (const photo of photos) {
    const time = captureTimeMs(photo.capturedAtIso);
    if (time === null) continue;
    const key = `${photo.cameraMake ?? ''}|${photo.cameraModel ?? ''}`;
    const group = groups.get(key) ?? [];
    group.push({ photo, time });
    groups.set(key, group);
  }
  const runs: { photo: LibraryPhoto; time: number }[][] = [];
  for (const group of groups.values()) {
    group.sort((a, b) => a.time - b.time || compareNames(a.photo.fileName, b.photo.fileName));
    let run: typeof group = [];
    for (const item of group) {
      const previous = run[run.length - 1];
      const distance = previous
        ? cosineDistance(featureVector(prints.get(previous.photo.id) ?? null), featureVector(prints.get(item.photo.id) ?? null))
        : null;
      const joins =
        previous &&
        item.time - previous.time <= MAX_STEP_MS &&
        item.time - run[0].time <= MAX_RUN_MS &&
        !(distance !== null && distance > MAX_DISTANCE);
      if (!joins) {
        if (run.length >= 2) runs.push(run);
        run = [];
      }
      run.push(item);
    }
    if (run.length >= 2) runs.push(run);
  }
  runs.sort((a, b) => a[0].time - b[0].time || compareNames(a[0].photo.fileName, b[0].photo.fileName));
  return runs.map((run) => {
    const memberIds = run.map((r) => r.photo.id);
    return { stackId: `stack:${memberIds[0]}`, heroId: stackHero(memberIds, marks), count: memberIds.length, memberIds };
  });
}

/** Each member's stack. */
export function stackIndex(stacks: readonly StackInfo[]): Map<string, StackInfo> {
  const index = new Map<string, StackInfo>();
  for (const stack of stacks) for (const id of stack.memberIds) index.set(id, stack);
  return index;
}

/** The list with every member except the hero hidden, unless its stack is the open one. */
export function foldStacks(
  photos: readonly LibraryPhoto[],
  index: ReadonlyMap<string, StackInfo>,
  expanded: string | null,
): LibraryPhoto[] {
  return photos.filter((p) => {
    const stack = index.get(p.id);
    return !stack || stack.heroId === p.id || stack.stackId === expanded;
  });
}

export const usePhotoStacks = create<PhotoStacksState>(() => ({ enabled: false, expanded: null, stackOf: new Map() }));

export const photoStacks = {
  toggleEnabled: () => usePhotoStacks.setState((s) => ({ enabled: !s.enabled, expanded: null })),
  toggleExpanded: (stackId: string) => usePhotoStacks.setState((s) => ({ expanded: s.expanded === stackId ? null : stackId })),
  closeStacks: () => usePhotoStacks.setState({ expanded: null }),
  setStackIndex: (stackOf: Map<string, StackInfo>) => usePhotoStacks.setState({ stackOf }),
  reset: () => usePhotoStacks.setState({ enabled: false, expanded: null, stackOf: new Map() }),
};

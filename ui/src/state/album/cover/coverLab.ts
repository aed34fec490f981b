// The album's lab as the cover reads it: the resolved lab settings of the album's selection
// and the legacy lab profiles, fetched once and cached while the interface runs (a failed
// fetch is not cached, so the next use tries again), and the automatic spine they give.
import { useEffect, useState } from 'react';
import { invoke, isInShell } from '../../../bridge';
import { applyAutoSpine, effectiveLabSelection, type Album, type CoverLabProfile, type LabSelection } from '../../../engine/album';
import type { CoverLabContext } from './coverLabContext';

type Spec = NonNullable<CoverLabContext['spec']>;

const specs = new Map<string, Spec>();
const pending = new Map<string, Promise<Spec | null>>();
let profiles: CoverLabProfile[] | null = null;
let profilesFetch: Promise<CoverLabProfile[] | null> | null = null;

const keyOf = (selection: LabSelection) => JSON.stringify(selection);

/** The resolved lab settings of a selection, from the cache or the native side; null on failure. */
export function resolveLabSpec(selection: LabSelection): Promise<Spec | null> {
  const key = keyOf(selection);
  const cached = specs.get(key);
  if (cached) return Promise.resolve(cached);
  if (!isInShell()) return Promise.resolve(null);
  let running = pending.get(key);
  if (!running) {
    running = invoke('resolve_lab_selection', { selection })
      .then((spec) => {
        specs.set(key, spec as unknown as Spec);
        return spec as unknown as Spec;
      })
      .catch(() => null)
      .finally(() => pending.delete(key));
    pending.set(key, running);
  }
  return running;
}

/** Remembers settings resolved elsewhere (the new-album dialog, a lab choice). */
export function rememberLabSpec(selection: LabSelection, spec: Spec): void {
  specs.set(keyOf(selection), spec);
}

export function fetchLabProfiles(): Promise<CoverLabProfile[] | null> {
  if (profiles) return Promise.resolve(profiles);
  if (!isInShell()) return Promise.resolve(null);
  profilesFetch ??= invoke('list_lab_profiles')
    .then((list) => (profiles = list as unknown as CoverLabProfile[]))
    .catch(() => null)
    .finally(() => (profilesFetch = null));
  return profilesFetch;
}

/** The lab context already in the cache for an album (nothing fetched). */
export function cachedLabContext(album: Album): CoverLabContext {
  const selection = effectiveLabSelection(album);
  const spec = selection ? (specs.get(keyOf(selection)) ?? null) : null;
  if (spec) return { spec, profile: null };
  const profile = album.labProfileId ? (profiles?.find((p) => p.id === album.labProfileId) ?? null) : null;
  return { spec: null, profile };
}

/** The album with its automatic spine in step, from cached lab data; starts the fetches that are missing. */
export function applyAutoSpineCached(album: Album): Album {
  const selection = effectiveLabSelection(album);
  if (selection && !specs.has(keyOf(selection))) void resolveLabSpec(selection);
  if (album.labProfileId && !profiles) void fetchLabProfiles();
  const context = cachedLabContext(album);
  return applyAutoSpine(album, context.profile ? [context.profile] : [], context.spec);
}

/** The lab context of an album, fetched as needed; the cover panel re-renders once it arrives. */
export function useCoverLabContext(album: Album): CoverLabContext {
  const selection = effectiveLabSelection(album);
  const key = selection ? keyOf(selection) : '';
  const [, setTick] = useState(0);
  useEffect(() => {
    let live = true;
    const bump = () => live && setTick((n) => n + 1);
    if (selection && !specs.has(key)) void resolveLabSpec(selection).then(bump);
    else if (!selection && album.labProfileId && !profiles) void fetchLabProfiles().then(bump);
    return () => {
      live = false;
    };
    // The selection is read through its key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, album.labProfileId]);
  return cachedLabContext(album);
}

/** Forgets the cache: in tests, and after a lab catalog is imported or removed. */
export function resetLabCache(): void {
  specs.clear();
  pending.clear();
  profiles = null;
  profilesFetch = null;
}

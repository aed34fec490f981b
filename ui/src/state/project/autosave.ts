// Autosave of recovery slots. A slot is written `idleMs` after the last change of the album
// or of its unsaved flag; pointer and key activity restart only the idle timer, so activity
// never delays a write past the max-wait timer. A failed write is retried every `idleMs`
// while the document stays dirty. The project file itself is never written here.
import { useEffect, useRef } from 'react';
import { invoke, isInShell, type JsonObject } from '../../bridge';
import type { Album } from '../../engine/album';
import { failureMessage } from '../notices/errorText';
import { useLatest } from '../hooks/useLatest';
import { culling, useCulling } from '../library/cullingStore';
import { usePhotoLibrary } from '../library/libraryStore';
import { assetRow } from '../library/photos';
import { projectDialogs, projectStore, useProjectStore } from './projectStore';

export const DEFAULT_AUTOSAVE_SECONDS = 30;

/** The recovery request for an album, filled from the project, library and marks stores. */
export function buildRecoveryRequest(album: Album) {
  const project = projectStore.get();
  const path = project.currentProjectPath;
  return {
    album: album as unknown as JsonObject,
    ...(path
      ? {
          projectPath: path,
          projectName: project.currentProjectTitle,
          ...(project.saveGeneration !== null ? { projectSaveGeneration: project.saveGeneration } : {}),
        }
      : {}),
    photoAssets: usePhotoLibrary.getState().assets.map(assetRow),
    culling: culling.all() as unknown as JsonObject[],
  };
}

export async function writeRecoverySlot(album: Album): Promise<void> {
  if (!isInShell()) return;
  await invoke('write_recovery', { request: buildRecoveryRequest(album) });
}

export interface AutosaveOptions {
  idleMs: number;
  isDirty(): boolean;
  album(): Album;
  enabled?(): boolean;
  writeRecovery?(album: Album): Promise<unknown>;
  onError?(error: unknown): void;
}

export interface Autosave {
  /** Restarts the idle timer and starts the max-wait timer when it is not running. */
  schedule(): void;
  cancel(): void;
  /** A change of the album or of its unsaved flag: both timers restart. */
  changed(): void;
}

export function createAutosave(options: AutosaveOptions): Autosave {
  let needsWrite = true;
  let idle: ReturnType<typeof setTimeout> | null = null;
  let maxWait: ReturnType<typeof setTimeout> | null = null;
  const enabled = () => options.enabled?.() ?? true;
  const write = options.writeRecovery ?? writeRecoverySlot;

  const cancel = () => {
    if (idle) clearTimeout(idle);
    if (maxWait) clearTimeout(maxWait);
    idle = maxWait = null;
  };
  const startMaxWait = () => {
    maxWait = setTimeout(() => void flush(), options.idleMs);
  };
  const schedule = () => {
    if (!enabled() || !options.isDirty() || !needsWrite) {
      cancel();
      return;
    }
    if (idle) clearTimeout(idle);
    idle = setTimeout(() => void flush(), options.idleMs);
    if (!maxWait) startMaxWait();
  };
  const flush = async () => {
    cancel();
    if (!options.isDirty() || !needsWrite) return;
    const album = options.album();
    try {
      await write(album);
      projectDialogs.setLastAutosavedAt(new Date().toISOString());
      if (options.album() === album) needsWrite = false;
    } catch (error) {
      projectDialogs.setError(failureMessage(error));
      options.onError?.(error);
    }
    if (options.isDirty() && enabled() && needsWrite && !maxWait) startMaxWait();
  };
  return {
    schedule,
    cancel,
    changed() {
      needsWrite = true;
      cancel();
      schedule();
    },
  };
}

const ACTIVITY = ['pointerdown', 'pointermove', 'keydown'] as const;

/** Mounts the autosave on the album store's album and the project store's flag. */
export function useAutosaveRecovery(album: Album, options: { idleMs?: number; enabled?: boolean } = {}): void {
  const isDirty = useProjectStore((s) => s.isDirty);
  const latest = useLatest({ album, isDirty, enabled: options.enabled ?? true });
  const idleMs = options.idleMs ?? DEFAULT_AUTOSAVE_SECONDS * 1000;
  const autosave = useRef<Autosave | null>(null);

  useEffect(() => {
    const instance = createAutosave({
      idleMs,
      isDirty: () => latest.current.isDirty,
      album: () => latest.current.album,
      enabled: () => latest.current.enabled,
    });
    autosave.current = instance;
    const onActivity = () => instance.schedule();
    for (const name of ACTIVITY) window.addEventListener(name, onActivity, true);
    window.addEventListener('wheel', onActivity, { capture: true, passive: true });
    return () => {
      instance.cancel();
      for (const name of ACTIVITY) window.removeEventListener(name, onActivity, true);
      window.removeEventListener('wheel', onActivity, { capture: true });
      autosave.current = null;
    };
  }, [idleMs, latest]);

  useEffect(() => {
    autosave.current?.changed();
  }, [album, isDirty]);

  // The slot carries the library and the marks too: a change of either is written again.
  useEffect(() => {
    const changed = () => autosave.current?.changed();
    const offLibrary = usePhotoLibrary.subscribe((s, p) => s.assets !== p.assets && changed());
    const offMarks = useCulling.subscribe((s, p) => s.entries !== p.entries && changed());
    return () => {
      offLibrary();
      offMarks();
    };
  }, []);
}

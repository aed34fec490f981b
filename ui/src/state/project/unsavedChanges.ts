// What the next save would write besides the album counts as an unsaved change of the
// document: the library's photo records (a save writes them, nothing else does) and, for a
// document without a file, its photo marks (a saved project takes its marks at once). The
// library as the document last had it on disk is kept as a baseline, taken whenever the
// album store turns clean or gets a new album; filling the library while a document is
// being replaced is not a change.
import { setDirty, useAlbumDocument } from '../album/documentStore';
import { useCulling } from '../library/cullingStore';
import { usePhotoLibrary } from '../library/libraryStore';
import type { LibraryPhoto } from '../library/photos';
import { useProjectStore } from './projectStore';

// The fields of a photo record that a save writes.
const recordOf = (p: LibraryPhoto): string =>
  [
    p.absolutePath,
    p.fileName,
    p.fastFingerprint,
    p.fileSizeBytes,
    p.modifiedAtUnix,
    p.widthPx,
    p.heightPx,
    p.exifOrientation,
    p.capturedAtIso,
  ].join('\u0000');

let baseline = new Map<string, string>();
let quiet = 0;
// The library as a running save writes it; photos added while it runs stay unsaved.
let written: readonly LibraryPhoto[] | null = null;

function takeBaseline(assets: readonly LibraryPhoto[] = usePhotoLibrary.getState().assets): void {
  baseline = new Map(assets.map((p) => [p.id, recordOf(p)]));
}

function differsFromBaseline(assets: readonly LibraryPhoto[]): boolean {
  if (assets.length !== baseline.size) return true;
  return assets.some((p) => baseline.get(p.id) !== recordOf(p));
}

function markChanged(): void {
  if (quiet > 0 || useAlbumDocument.getState().isDirty) return;
  setDirty(true);
}

/** Runs `work`, which replaces the document's library and marks, without counting it as a change. */
export function replacingDocument<T>(work: () => T): T {
  quiet += 1;
  let result: T;
  try {
    result = work();
  } catch (error) {
    quiet -= 1;
    throw error;
  }
  if (result instanceof Promise) {
    return result.finally(() => {
      quiet -= 1;
    }) as T;
  }
  quiet -= 1;
  return result;
}

/** A save of the project begins: the library as it is now is what it writes. */
export function noteLibraryWritten(): void {
  written = usePhotoLibrary.getState().assets;
}

/**
 * Runs `work`, a change of the library that is already in the project file (a relink, a photo
 * removed from a saved project): it marks nothing, and a document without changes stays so.
 */
export function alreadyInFile(work: () => void): void {
  quiet += 1;
  try {
    work();
  } finally {
    quiet -= 1;
  }
  if (!useAlbumDocument.getState().isDirty) takeBaseline();
}

/** Starts watching the library and the marks; returns the function that stops it. */
export function watchUnsavedChanges(): () => void {
  takeBaseline();
  const offAlbum = useAlbumDocument.subscribe((state, previous) => {
    if (state.album !== previous.album) written = null;
    if (state.isDirty || (!previous.isDirty && state.album === previous.album)) return;
    // Saved (or replaced): what the file holds now is the baseline.
    takeBaseline(written ?? undefined);
    written = null;
    // Photos added while the save ran are still to be saved; told once the save has finished
    // marking the document saved.
    if (quiet === 0 && differsFromBaseline(usePhotoLibrary.getState().assets)) queueMicrotask(markChanged);
  });
  const offLibrary = usePhotoLibrary.subscribe((state, previous) => {
    if (state.assets === previous.assets || quiet > 0 || useAlbumDocument.getState().isDirty) return;
    if (differsFromBaseline(state.assets)) markChanged();
  });
  const offMarks = useCulling.subscribe((state, previous) => {
    if (state.entries === previous.entries || useProjectStore.getState().currentProjectPath !== null) return;
    markChanged();
  });
  return () => {
    offAlbum();
    offLibrary();
    offMarks();
  };
}

// The interface's wrappers of the project commands. Writing a project is three steps: the
// library's photo records into the file, the album, then the photo marks; a failure of the
// records or the marks is logged and never fails the write. Outside the desktop shell the
// required wrappers fail with DESKTOP_REQUIRED and the others answer a neutral value.
import { invoke, isInShell, type AlbumDocument, type LockWarning, type SnapshotMeta } from '../../bridge';
import { normaliseAlbum, type Album } from '../../engine/album';
import { logDiagnostic } from '../notices/globalErrors';
import { culling, writeMarks, type MarkEntry } from '../library/cullingStore';
import { usePhotoLibrary } from '../library/libraryStore';
import { assetRow, photoFromRecord, type LibraryPhoto } from '../library/photos';
import { asLockError, DESKTOP_REQUIRED } from './projectErrors';
import { useAssetStatus } from './assetStatusStore';

function requireShell(): void {
  if (!isInShell()) throw new Error(DESKTOP_REQUIRED);
}

const asDocument = (album: Album) => album as unknown as AlbumDocument;
const generationOf = (reply: unknown) => (typeof reply === 'number' ? reply : null);

/** Stores the library's photo records in a project; nothing is sent for an empty library. */
export async function syncLibrary(path: string, photos: readonly LibraryPhoto[] = usePhotoLibrary.getState().assets) {
  if (!isInShell() || photos.length === 0) return { synced: 0, folders: 0 };
  return invoke('sync_photo_assets', { projectPathArg: path, assets: photos.map(assetRow) });
}

async function syncQuietly(path: string, failure: string): Promise<void> {
  try {
    await syncLibrary(path);
  } catch (error) {
    logDiagnostic('project', `${failure}: ${String(error)}`, 'warn');
  }
}

const flushMarks = (path: string) => writeMarks(culling.all(), path, 'photo_culling flush after save failed');

export async function refreshAssetStatus(path: string): Promise<void> {
  let status: { assetCount: number; missingCount: number } | null;
  try {
    status = await invoke('project_photo_asset_status', { path });
  } catch {
    status = null;
  }
  useAssetStatus.getState().setStatus(path, status);
}

export async function saveProjectFile(path: string, album: Album): Promise<number | null> {
  requireShell();
  await syncQuietly(path, 'photo_assets sync before save failed');
  const generation = generationOf(await invoke('save_project', { path, album: asDocument(album) }));
  await flushMarks(path);
  return generation;
}

export async function saveProjectFileAs(path: string, album: Album, sourceGeneration: number | null): Promise<number | null> {
  requireShell();
  const generation = generationOf(
    await invoke('save_project_as', { path, album: asDocument(album), ...(sourceGeneration !== null ? { sourceGeneration } : {}) }),
  );
  await flushMarks(path);
  try {
    await syncLibrary(path);
    await refreshAssetStatus(path);
  } catch (error) {
    logDiagnostic('project', `photo_assets sync after save-as failed: ${String(error)}`, 'warn');
  }
  return generation;
}

export async function saveProjectCopy(path: string, album: Album): Promise<number | null> {
  requireShell();
  const generation = generationOf(await invoke('save_project_copy', { path, album: asDocument(album) }));
  await flushMarks(path);
  await syncQuietly(path, 'photo_assets sync after a project copy failed');
  return generation;
}

export async function replaceProjectFile(path: string, album: Album, beforeLabel: string): Promise<number | null> {
  requireShell();
  await syncQuietly(path, 'photo_assets sync before replace failed');
  const generation = generationOf(await invoke('replace_project', { path, album: asDocument(album), beforeLabel }));
  await flushMarks(path);
  return generation;
}

/** Opens the file; a lock refusal rethrows as the lock error. */
export async function openProjectFileAt(path: string): Promise<Album> {
  requireShell();
  let document: AlbumDocument;
  try {
    document = await invoke('open_project', { path });
  } catch (error) {
    throw asLockError(error) ?? error;
  }
  const album = normaliseAlbum(document as unknown as Album);
  await refreshAssetStatus(path);
  return album;
}

export async function projectSaveGeneration(path: string): Promise<number | null> {
  if (!isInShell()) return null;
  return generationOf(await invoke('project_save_generation', { path }));
}

/** When the project file was last saved (its modification time), or null when unknown. */
export async function projectSavedAt(path: string): Promise<string | null> {
  if (!isInShell()) return null;
  const reply = await invoke('project_saved_at', { path });
  return typeof reply === 'string' && Number.isFinite(Date.parse(reply)) ? reply : null;
}

export async function projectFileExists(path: string): Promise<boolean> {
  if (!isInShell()) return false;
  return (await invoke('project_file_exists', { path })) === true;
}

export async function projectLockWarning(): Promise<LockWarning | null> {
  if (!isInShell()) return null;
  return (await invoke('project_lock_warning')) ?? null;
}

export async function releaseProjectLock(): Promise<void> {
  if (isInShell()) await invoke('release_project_lock');
}

export async function beginNewDocument(folders: string[] = []): Promise<void> {
  if (isInShell()) await invoke('begin_new_document', { folders });
}

export async function duplicateProject(src: string, dest: string): Promise<void> {
  requireShell();
  await invoke('duplicate_project', { src, dest });
}

export async function createSnapshot(path: string, label: string, album: Album): Promise<SnapshotMeta> {
  requireShell();
  return invoke('create_snapshot', { path, label, album: asDocument(album) });
}

export async function listSnapshots(path: string): Promise<SnapshotMeta[]> {
  requireShell();
  return invoke('list_snapshots', { path });
}

export async function deleteSnapshot(path: string, snapshotId: string): Promise<void> {
  requireShell();
  await invoke('delete_snapshot', { path, snapshotId });
}

export async function restoreSnapshot(path: string, snapshotId: string, current: Album, beforeLabel: string): Promise<Album> {
  requireShell();
  const document = await invoke('restore_snapshot', { path, snapshotId, current: asDocument(current), beforeLabel });
  return normaliseAlbum(document as unknown as Album);
}

export async function checkMissingFiles(path: string): Promise<string[]> {
  requireShell();
  const reply = await invoke('check_missing_files', { path });
  return Array.isArray(reply) ? reply : [];
}

/** The project's stored photos as library photos. */
export async function listProjectPhotos(path: string): Promise<LibraryPhoto[]> {
  requireShell();
  return (await invoke('list_project_photo_assets', { path })).map(photoFromRecord);
}

/** The project's stored marks; a failure is logged and gives none. */
export async function listProjectMarks(path: string): Promise<MarkEntry[]> {
  if (!isInShell()) return [];
  try {
    return (await invoke('list_photo_culling', { path })) as unknown as MarkEntry[];
  } catch (error) {
    logDiagnostic('culling', `photo_culling read failed: ${String(error)}`, 'warn');
    return [];
  }
}

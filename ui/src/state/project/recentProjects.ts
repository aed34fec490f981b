// The recent-projects list: recording a project with the card computed from its album, and
// the folder hints that tell apart entries of the same title.
import { invoke, isInShell, type RecentProjectEntry } from '../../bridge';
import type { Album, ImageElement } from '../../engine/album';
import { usePhotoLibrary } from '../library/libraryStore';
import { parentFolderName } from '../welcome/hubModel';
import { projectStore } from './projectStore';

export interface RecentCard {
  spreadCount: number;
  coverUrl?: string;
  pageWidthMm?: number;
  pageHeightMm?: number;
}

/** The card of an album: spreads, the first placed photo's thumbnail and the page size. */
export function recentCard(album: Album, photos = usePhotoLibrary.getState().assets): RecentCard {
  const spreads = Array.isArray(album.spreads) ? album.spreads : [];
  const card: RecentCard = { spreadCount: spreads.length };
  let photoId: string | null = null;
  for (const spread of spreads) {
    const found = (spread.elements ?? []).find((e) => e.kind === 'image' && (e as ImageElement).photoId) as ImageElement | undefined;
    if (found) {
      photoId = found.photoId ?? null;
      break;
    }
  }
  const photo = photoId ? photos.find((p) => p.id === photoId) : undefined;
  const cover = photo ? photo.thumbUrl || photo.previewUrl : '';
  if (cover) card.coverUrl = cover;
  const size = album.settings?.pageDimensions;
  const width = Math.round(size?.widthMm ?? 0);
  const height = Math.round(size?.heightMm ?? 0);
  if (width > 0) card.pageWidthMm = width;
  if (height > 0) card.pageHeightMm = height;
  return card;
}

/** Records a project in the recent list; a failure is only written to the console. */
export async function recordRecentProject(album: Album, path: string): Promise<void> {
  if (!isInShell()) return;
  const card = recentCard(album);
  try {
    // An absent card value travels as null, which the native side reads as "none".
    await invoke('add_recent_project', {
      path,
      title: album.settings.name,
      spreadCount: card.spreadCount,
      coverUrl: card.coverUrl ?? null,
      pageWidthMm: card.pageWidthMm ?? null,
      pageHeightMm: card.pageHeightMm ?? null,
    });
  } catch (error) {
    console.error('[RecentProjects] Failed to record recent project:', error);
  }
}

/** The folder hint of each entry: set only for titles that occur more than once. */
export function folderHints(entries: readonly Pick<RecentProjectEntry, 'path' | 'title'>[]): string[] {
  const counts = new Map<string, number>();
  for (const e of entries) counts.set(e.title, (counts.get(e.title) ?? 0) + 1);
  return entries.map((e) => ((counts.get(e.title) ?? 0) > 1 ? parentFolderName(e.path.replace(/\\/g, '/')) : ''));
}

/** Lists the recent projects into the project store; answers the list. */
export async function loadRecentProjects(): Promise<RecentProjectEntry[]> {
  if (!isInShell()) return [];
  const list = await invoke('list_recent_projects');
  const entries = Array.isArray(list) ? list : [];
  projectStore.setRecentProjects(entries);
  return entries;
}

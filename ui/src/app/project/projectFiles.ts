// Project files from the interface's side: opening one (asking for it when no path is given)
// and the recent-projects list. The native side checks, locks and reads the file.
import { invoke, invokeQuietly, isInShell, openOneDialog, type AlbumDocument, type RecentProjectEntry } from '../../bridge';
import { t } from '../../i18n';
import { PROJECT_EXTENSION, fileNameOf } from '../dialogs/saveGuard';
import type { RecentProject } from '../../commands/appWorld';

export interface OpenedProject {
  path: string;
  title: string;
  album: AlbumDocument;
}

/** The title a project file is listed under: its name without the extension. */
export function projectTitle(path: string): string {
  const name = fileNameOf(path);
  return name.toLowerCase().endsWith(PROJECT_EXTENSION) ? name.slice(0, -PROJECT_EXTENSION.length) : name;
}

/** Asks for a project file; null when none was chosen. */
export function chooseProjectFile(): Promise<string | null> {
  return openOneDialog({
    title: t('project.openDialog.title'),
    filters: [{ name: t('project.saveDialog.filter'), extensions: [PROJECT_EXTENSION.slice(1)] }],
  });
}

/**
 * Opens a project: `path`, or the file the user picks. `confirmReplace` asks about the album
 * it replaces. Null when nothing was opened; a refused file rejects with the native error.
 */
export async function openProjectFile(
  path: string | undefined,
  confirmReplace: () => Promise<boolean>,
): Promise<OpenedProject | null> {
  if (!isInShell()) return null;
  const chosen = path ?? (await chooseProjectFile());
  if (!chosen) return null;
  if (!(await confirmReplace())) return null;
  const album = await invoke('open_project', { path: chosen });
  const title = projectTitle(chosen);
  const spreads = Array.isArray(album.spreads) ? album.spreads.length : undefined;
  await invokeQuietly('add_recent_project', { path: chosen, title, ...(spreads !== undefined ? { spreadCount: spreads } : {}) });
  return { path: chosen, title, album };
}

/** A row of the recent-projects list as the home page shows it. */
export function recentRow(entry: RecentProjectEntry): RecentProject {
  const openedAt = Date.parse(entry.lastOpenedIso);
  return {
    path: entry.path,
    title: entry.title,
    ...(entry.spreadCount !== undefined ? { spreads: entry.spreadCount } : {}),
    ...(entry.pageWidthMm !== undefined ? { pageWidthMm: entry.pageWidthMm } : {}),
    ...(entry.pageHeightMm !== undefined ? { pageHeightMm: entry.pageHeightMm } : {}),
    ...(Number.isFinite(openedAt) ? { openedAt } : {}),
    ...(entry.coverUrl ? { coverUrl: entry.coverUrl } : {}),
  };
}

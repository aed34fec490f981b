// Project files from the interface's side: the open dialog, the title a file is listed under
// and the rows of the recent-projects list.
import { openOneDialog, type RecentProjectEntry } from '../../bridge';
import { t } from '../../i18n';
import { PROJECT_EXTENSION, fileNameOf } from '../dialogs/saveGuard';
import type { RecentProject } from '../world/appWorld';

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

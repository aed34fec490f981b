// Pure rules of the home page: row limits, columns, row texts and the greeting.
import { formatDate, formatFixed } from '../../i18n';
import type { RecentProject, RecentShoot } from '../world/appWorld';

export const WIDE_WINDOW = 1920;
const TWO_COLUMNS = 820;

export function rowLimit(windowWidth: number): number {
  return windowWidth >= WIDE_WINDOW ? 6 : 3;
}

export function gridColumns(windowWidth: number): number {
  if (windowWidth >= WIDE_WINDOW) return 3;
  return windowWidth >= TWO_COLUMNS ? 2 : 1;
}

type Translate = (key: string, params?: Record<string, string | number>) => string;

export function parentFolderName(path: string): string {
  const parts = path.split('/').filter((p) => p.length > 0);
  return parts.length >= 2 ? parts[parts.length - 2] : '';
}

function pageSize(project: RecentProject, units: 'cm' | 'inch', t: Translate): string | null {
  const w = project.pageWidthMm;
  const h = project.pageHeightMm;
  if (!(typeof w === 'number' && w > 0 && typeof h === 'number' && h > 0)) return null;
  const divisor = units === 'inch' ? 25.4 : 10;
  const unit = t(units === 'inch' ? 'unit.inch' : 'unit.cm');
  return `${formatFixed(w / divisor, 1)} × ${formatFixed(h / divisor, 1)} ${unit}`;
}

/** The detail line of a recent project: its folder when its title is not unique, then a summary. */
export function albumRowDetail(project: RecentProject, all: readonly RecentProject[], units: 'cm' | 'inch', t: Translate): string {
  const parts: string[] = [];
  if (all.filter((p) => p.title === project.title).length > 1) {
    const folder = parentFolderName(project.path);
    if (folder) parts.push(folder);
  }
  const when = project.openedAt !== undefined ? formatDate(project.openedAt, { day: 'numeric', month: 'short' }) : '';
  const spreads = project.spreads;
  if (spreads === undefined || spreads <= 0) {
    if (when) parts.push(when);
  } else {
    const size = pageSize(project, units, t);
    parts.push(
      size ? t('home.album.row', { count: spreads, spreads, size, when }) : t('home.album.rowNoSize', { count: spreads, spreads, when }),
    );
  }
  return parts.join(' · ');
}

export function shootPercent(shoot: RecentShoot): number {
  if (shoot.frames <= 0) return 0;
  return Math.min(100, Math.round((shoot.reviewed / shoot.frames) * 100));
}

export function shootProgressText(shoot: RecentShoot, t: Translate): string {
  if (!shoot.available) return t('cullStudio.card.missing');
  if (shoot.frames > 0 && shoot.reviewed >= shoot.frames) {
    return t('home.cull.rowDone', { frames: shoot.frames, picked: shoot.picked });
  }
  return t('home.cull.rowInProgress', { frames: shoot.frames, reviewed: shoot.reviewed });
}

export function shootDone(shoot: RecentShoot): boolean {
  return shoot.frames > 0 && shoot.reviewed >= shoot.frames;
}

export function greeting(
  accountName: string | null,
  recentProjects: number,
  recentShoots: number,
  recoverySlots: number,
  t: Translate,
): string {
  if (accountName) return t('account.greeting.named', { name: accountName });
  if (recentProjects === 0 && recentShoots === 0 && recoverySlots === 0) return t('home.headingFirst');
  return t('welcome.menuEntry');
}

// The album-size operations behind the resize dialog: resizing the open album in place after
// a snapshot of the saved project, and saving a resized copy as a parent album project.
import {
  effectiveLabSelection,
  fail,
  labSpineWidth,
  ok,
  resizeAlbum,
  type Album,
  type CoverSpec,
  type Result,
  type TextElement,
} from '../../../engine/album';
import { shapeText } from '../../../components/text/shaping';
import { shapingRequestOf } from '../../../components/text/TextView';
import { fetchLabProfiles, resolveLabSpec } from '../../../state/album/cover/coverLab';
import { t } from '../../../i18n/runtime';
import { createSnapshot, projectFileExists, saveProjectCopy } from '../../../state/project/projectCommands';
import { recordRecentProject } from '../../../state/project/recentProjects';
import { commitAlbumEdit, useAlbumDocument } from '../../../state/album/documentStore';

export const RESIZE_LABEL = 'Resize album';
export const PROJECT_EXTENSION = '.albumproj';

export const LAB_PAGE_SIZES = [
  { id: '300x300', widthMm: 300, heightMm: 300 },
  { id: '250x250', widthMm: 250, heightMm: 250 },
  { id: '200x200', widthMm: 200, heightMm: 200 },
  { id: '150x150', widthMm: 150, heightMm: 150 },
  { id: '400x300', widthMm: 400, heightMm: 300 },
  { id: '350x250', widthMm: 350, heightMm: 250 },
  { id: '300x200', widthMm: 300, heightMm: 200 },
  { id: '300x400', widthMm: 300, heightMm: 400 },
  { id: '250x350', widthMm: 250, heightMm: 350 },
  { id: '200x300', widthMm: 200, heightMm: 300 },
] as const;

export interface SpineValues {
  spineWidthMm?: number | null;
  spineSafeMm?: number;
}

const stripExtension = (path: string) => (path.toLowerCase().endsWith(PROJECT_EXTENSION) ? path.slice(0, -PROJECT_EXTENSION.length) : path);

/** The parent album proposed beside the project: "N.albumproj" gives "N Parent.albumproj". */
export function parentPathFor(projectPath: string | null): string {
  return projectPath ? `${stripExtension(projectPath)} Parent${PROJECT_EXTENSION}` : '';
}

/** The destination of a typed path: trimmed, with the project extension. */
export function destinationFor(text: string): string {
  const path = text.trim();
  if (!path) return '';
  return path.toLowerCase().endsWith(PROJECT_EXTENSION) ? path : `${path}${PROJECT_EXTENSION}`;
}

export function validResizeSize(width: number, height: number): boolean {
  return [width, height].every((v) => Number.isFinite(v) && v >= 50 && v <= 1000);
}

/** The parent album's name: the file name, else the album's name followed by " Parent". */
export function parentAlbumName(path: string, albumName: string): string {
  const file = stripExtension(path.split(/[\\/]/).pop() ?? '');
  return file.trim() ? file : `${albumName} Parent`;
}

/** Replaces the open album by its resized copy as one undo step; false when nothing changed. */
export function resizeCurrentAlbum(size: readonly [number, number], spine: SpineValues = {}): boolean {
  const album = useAlbumDocument.getState().album;
  const next = resizeAlbum(album, size, spine);
  if (next === album) return false;
  return commitAlbumEdit(next, RESIZE_LABEL);
}

/** Saves a resized copy of the album as a separate project and adds it to the recent projects. */
export async function createParentAlbumProject(size: readonly [number, number], path: string, spine: SpineValues = {}): Promise<Album> {
  const album = useAlbumDocument.getState().album;
  const resized = resizeAlbum(album, size, spine);
  const stamp = new Date().toISOString();
  const parent: Album = {
    ...resized,
    id: `album_parent_${Date.now().toString(36)}`,
    createdAtIso: stamp,
    updatedAtIso: stamp,
    settings: { ...resized.settings, name: parentAlbumName(path, album.settings.name) },
  };
  await saveProjectCopy(path, parent);
  await recordRecentProject(parent, path);
  return parent;
}

/** The lab's spine for a wrap cover with an automatic spine; nothing for other covers or when the lab gives none. */
export async function resizeSpineValues(album: Album): Promise<SpineValues> {
  const cover = (album.cover as CoverSpec | null | undefined) ?? null;
  if (!cover || cover.mode !== 'wrap' || cover.spineMode !== 'auto') return {};
  try {
    const selection = effectiveLabSelection(album);
    const spec = selection ? await resolveLabSpec(selection) : null;
    const profiles = spec ? [] : await fetchLabProfiles();
    const width = labSpineWidth(album, profiles, spec);
    return width === null ? {} : { spineWidthMm: width, spineSafeMm: spec?.cover?.spineSafeMm ?? 0 };
  } catch {
    return {};
  }
}

/**
 * Whether some text of the spreads or the cover no longer fits its box, measured by the text
 * engine with its content, style and box; a text that cannot be measured is skipped.
 */
export async function textOverflowsAfterResize(album: Album): Promise<boolean> {
  const cover = (album.cover as CoverSpec | null | undefined) ?? null;
  const texts = [...album.spreads.flatMap((s) => s.elements), ...(cover?.elements ?? [])].filter(
    (e): e is TextElement =>
      e.kind === 'text' && typeof (e as TextElement).content === 'string' && (e as TextElement).content.trim() !== '',
  );
  const overflows = await Promise.all(
    texts.map((text) =>
      shapeText(shapingRequestOf(text)).then(
        (shaped) => shaped.overflow === true,
        () => false,
      ),
    ),
  );
  return overflows.some(Boolean);
}

export interface ResizeRequest {
  mode: 'current' | 'parent';
  widthMm: number;
  heightMm: number;
  parentPathText: string;
  projectPath: string | null;
  spine?: SpineValues;
}

const message = (error: unknown) => (error instanceof Error && error.message ? error.message : String(error));

/** Confirms the dialog: checks the input, then resizes in place or writes the parent album. */
export async function confirmResize(request: ResizeRequest): Promise<Result<'resized' | 'unchanged' | 'parent'>> {
  if (!validResizeSize(request.widthMm, request.heightMm)) return fail(t('resize.error.dimensions'));
  const size = [request.widthMm, request.heightMm] as const;
  const destination = destinationFor(request.parentPathText);
  try {
    if (request.mode === 'parent') {
      if (!destination) return fail(t('resize.error.path'));
      if (destination === request.projectPath) return fail(t('resize.error.samePath'));
      if (await projectFileExists(destination)) return fail(t('resize.error.exists'));
      await createParentAlbumProject(size, destination, request.spine ?? (await resizeSpineValues(useAlbumDocument.getState().album)));
      return ok('parent');
    }
    const before = useAlbumDocument.getState().album;
    if (request.projectPath) await createSnapshot(request.projectPath, t('resize.snapshotLabel'), before);
    const spine = request.spine ?? (await resizeSpineValues(before));
    if (useAlbumDocument.getState().album !== before) return fail(t('album.notice.staleResult'));
    return ok(resizeCurrentAlbum(size, spine) ? 'resized' : 'unchanged');
  } catch (error) {
    return fail(message(error));
  }
}

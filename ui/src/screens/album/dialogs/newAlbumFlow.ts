// The new-album dialog's work outside the form: the saved sizes kept by the native side, the
// album made by "create_album" (or in the interface without the desktop shell), and opening
// it as a new, unsaved document that may hand over to the automatic flow.
import { invoke, isInShell, type AlbumPreset } from '../../../bridge';
import {
  clampSpreadCount,
  createAlbumLocally,
  profileIdFromLabSelection,
  spreadCountRule,
  type LabPageRule,
  type LabSelection,
  type SizeValues,
  keptSavedSizes,
  normalizeAlbumInfo,
  parseSavedSizes,
  spreadCountAdvice,
  spreadsFromPages,
  validateAlbumSettings,
  type Album,
  type AlbumInfo,
  type AlbumSettings,
  type SavedSize,
} from '../../../engine/album';
import { t } from '../../../i18n';
import { newDocument } from '../../../state/project/projectFlows';
import { openDialog as openAutoFlowDialog, setTargetSpreadCount } from '../../../state/album/autoFlowStore';
import { resolveLabSpec } from '../../../state/album/cover/coverLab';
import { loadCatalogs, productEntries, type ProductEntry } from '../../../state/labs/labCatalog';

/** The saved sizes; a failure or a reply that is no list gives none. */
export async function loadSavedSizes(): Promise<SavedSize[]> {
  if (!isInShell()) return [];
  try {
    return parseSavedSizes(await invoke('list_album_presets'));
  } catch {
    return [];
  }
}

/** Keeps the last entries and stores them without waiting; a failed store changes nothing here. */
export function storeSavedSizes(list: readonly SavedSize[]): SavedSize[] {
  const kept = keptSavedSizes(list);
  if (isInShell()) void invoke('save_album_presets', { presets: kept as unknown as AlbumPreset[] }).catch(() => undefined);
  return kept;
}

const AUTO_FLOW_KEY = 'folioharbor:newAlbumOpensAutoFlow';

/** Whether the dialog hands over to the automatic flow: on unless stored as "0". */
export function readAutoFlowChoice(): boolean {
  try {
    return globalThis.localStorage?.getItem(AUTO_FLOW_KEY) !== '0';
  } catch {
    return true;
  }
}

export function storeAutoFlowChoice(on: boolean): void {
  try {
    globalThis.localStorage?.setItem(AUTO_FLOW_KEY, on ? '1' : '0');
  } catch {
    // An unavailable storage keeps the choice for this session only.
  }
}

const message = (error: unknown) => {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string')
    return (error as { message: string }).message;
  return String(error);
};

/** A new album from settings: the native side builds it in the shell, the interface without it. */
export async function createAlbum(settings: AlbumSettings): Promise<Album> {
  if (!isInShell()) return createAlbumLocally(settings);
  return (await invoke('create_album', { settings: settings as unknown as Record<string, never> })) as unknown as Album;
}

export interface NewAlbumRequest {
  settings: AlbumSettings;
  info: AlbumInfo;
  opensAutoFlow: boolean;
  lab?: LabSelection | null;
}

/** Checks, creates and opens the album; the failure text for the dialog's error line, else null. */
export async function createFromDialog(request: NewAlbumRequest): Promise<string | null> {
  const pages = request.settings.pageCount;
  if (pages < 2 || spreadCountAdvice(spreadsFromPages(pages)) === 'above_max') return t('album.dialog.pageRangeError', { min: 1, max: 40 });
  const problem = validateAlbumSettings(request.settings);
  if (problem) return problem;
  let album: Album;
  try {
    album = await createAlbum(request.settings);
  } catch (error) {
    return message(error);
  }
  const info = normalizeAlbumInfo(request.info);
  if (info) album = { ...album, info };
  if (request.lab) {
    const print = { ...(album.settings.print ?? {}), labSelection: request.lab };
    album = { ...album, labProfileId: profileIdFromLabSelection(request.lab), settings: { ...album.settings, print } };
  }
  const opened = newDocument(album);
  storeAutoFlowChoice(request.opensAutoFlow);
  if (request.opensAutoFlow) {
    const spreads = opened.spreads.length;
    setTargetSpreadCount(spreads === 10 ? null : spreads);
    openAutoFlowDialog();
  }
  return null;
}

/** Every lab catalog's products as the pickers offer them; any failure gives none. */
export async function loadLabProducts(translate: (key: string) => string): Promise<ProductEntry[]> {
  if (!isInShell()) return [];
  try {
    return productEntries(await loadCatalogs(), translate);
  } catch {
    return [];
  }
}

/** The resolved lab settings the dialog applies to its form. */
export interface AppliedLab {
  selection: LabSelection;
  labName: string;
  productName: string;
  trimMm: [number, number];
  bleedMm: number;
  safeMm: number;
  gutterMm: number;
  pageRule?: LabPageRule | null;
  [key: string]: unknown;
}

/** The form values a resolved lab product gives: its trim, margins and a page count its rule binds. */
export function labValues(lab: AppliedLab, current: SizeValues): SizeValues {
  const even = (mm: number) => ({ topMm: mm, bottomMm: mm, outerMm: mm });
  const rule = spreadCountRule(lab.pageRule ?? null);
  return {
    ...current,
    unit: 'mm',
    widthMm: lab.trimMm[0],
    heightMm: lab.trimMm[1],
    bleed: even(lab.bleedMm),
    safeArea: even(lab.safeMm),
    gutterMm: lab.gutterMm,
    bleedLinked: true,
    safeLinked: true,
    pageCount: 2 * clampSpreadCount(rule, spreadsFromPages(current.pageCount)),
  };
}

export async function resolveLabProduct(selection: LabSelection): Promise<AppliedLab | null> {
  const spec = await resolveLabSpec(selection);
  return spec ? ({ ...(spec as object), selection } as AppliedLab) : null;
}

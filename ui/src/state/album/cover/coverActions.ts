// The cover's own editing actions on the album document store. Each commits one history
// step under its label and returns whether anything was committed. Loading this module
// also makes the cover an editing surface for the spread tools.
import {
  applyAutoSpine,
  effectiveLabSelection,
  chooseCoverPhoto,
  coverCanvasRect,
  coverCrop,
  coverFrontRegion,
  coverTitleColour,
  effectiveDpiFor,
  imageFromPlacement,
  infoRoleText,
  insetRect,
  lockupById,
  placeLockup,
  textElementFrom,
  type CoverCandidate,
  type PaletteEntry,
  buildCoverGeometry,
  commonElementDefaults,
  coverBoardSize,
  coverEditingAlbum,
  coverGeometryFor,
  coverOptionsForMode,
  coverSurface,
  commitCoverEditingAlbum,
  labSpineWidth,
  nowIso,
  reflowCoverForMeasurements,
  roundMm,
  sanitiseCover,
  spineTitleFontSize,
  spineTitleMaxSize,
  spineTitleRect,
  spineTitleThickness,
  type Album,
  type CoverMode,
  type CoverSpec,
  type RectMm,
  type SpineMode,
  type SpreadElement,
  type TextStyle,
} from '../../../engine/album';
import { getLanguage, languageTag, t } from '../../../i18n';
import { newElementId } from '../frameOperations';
import { commitAlbumEdit, registerSurfaceProvider, showNotice, useAlbumDocument } from '../documentStore';
import { registerCoverEditing, registerPageCountFollower } from '../editPath';
import { applyAutoSpineCached, fetchLabProfiles, resolveLabSpec } from './coverLab';
import type { CoverLabContext } from './coverLabContext';

export const COVER_LABELS = {
  create: 'Create cover',
  edit: 'Edit cover',
  mode: 'Change cover mode',
  spineMode: 'Change spine mode',
  spineWidth: 'Change spine width',
  material: 'Cover material',
  remove: 'Remove cover',
  suggest: 'Suggest cover',
  template: 'Cover template',
  templateRemove: 'Remove cover template',
  templateOpacity: 'Cover template opacity',
  updateSpine: 'Update spine',
} as const;

export const FRONT_TITLE_ID = 'cover_title_front';
export const SPINE_TITLE_ID = 'cover_spine_title';

export type { CoverLabContext } from './coverLabContext';

const get = () => useAlbumDocument.getState();
const coverOf = (album: Album) => (album.cover as CoverSpec | null | undefined) ?? null;

registerSurfaceProvider('cover', {
  surface: (album) => {
    const cover = coverOf(album);
    return cover ? coverSurface(cover) : null;
  },
});

registerCoverEditing((album) => {
  const cover = coverOf(album);
  if (!cover) return null;
  return {
    album: coverEditingAlbum(album, cover),
    index: 0,
    surface: coverSurface(cover),
    commit: (next) => commitCoverEditingAlbum(album, cover, next),
  };
});

registerPageCountFollower(applyAutoSpineCached);

const textElement = (id: string, box: RectMm & { rotationDeg?: number }, content: string, style: TextStyle): SpreadElement => ({
  kind: 'text',
  id,
  xMm: box.xMm,
  yMm: box.yMm,
  widthMm: box.widthMm,
  heightMm: box.heightMm,
  rotationDeg: box.rotationDeg ?? 0,
  zIndex: 20,
  locked: false,
  opacity: 1,
  ...commonElementDefaults,
  content,
  style,
});

function intoRect(box: RectMm, area: RectMm): RectMm {
  const widthMm = Math.min(box.widthMm, area.widthMm);
  const heightMm = Math.min(box.heightMm, area.heightMm);
  const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);
  return {
    xMm: roundMm(clamp(box.xMm, area.xMm, area.xMm + area.widthMm - widthMm)),
    yMm: roundMm(clamp(box.yMm, area.yMm, area.yMm + area.heightMm - heightMm)),
    widthMm: roundMm(widthMm),
    heightMm: roundMm(heightMm),
  };
}

// The titles of a new cover: every field of a text style, so that the saved album is complete.
const TITLE_STYLE: TextStyle = {
  fontFamilyId: 'inter',
  fontSizePt: 18,
  lineHeight: 1.15,
  letterSpacingEm: 0.02,
  align: 'center',
  colorHex: '#FFFFFF',
  weight: 400,
  italic: false,
  underline: false,
  stroke: null,
  autoFit: false,
};

/** The cover a new album cover starts as, titled with the album's name. */
export function buildNewCover(album: Album, mode: CoverMode, context: CoverLabContext): CoverSpec {
  const o = coverOptionsForMode(album, mode, context);
  const c = context.spec?.cover ?? null;
  const auto = mode === 'wrap' ? labSpineWidth(album, context.profile ? [context.profile] : [], context.spec) : null;
  const page = album.settings.pageDimensions;
  const spine = roundMm(auto ?? o.spineWidthMm);
  const base: CoverSpec = {
    type: o.type,
    mode,
    panelMm: o.panelMm,
    spineWidthMm: spine,
    wrapMm: roundMm(o.wrapMm),
    hingeMm: roundMm(o.hingeMm),
    bleedMm: roundMm(o.bleedMm),
    safeMm: roundMm(o.safeMm),
    spineMode: auto !== null ? 'auto' : 'manual',
    window: o.window,
    previewMaterialHex: null,
    background: { kind: 'solid', colorHex: album.settings.backgroundColor },
    templateOverlay: null,
    geometryMm: buildCoverGeometry(mode, coverBoardSize(o, page), spine, o.wrapMm, o.bleedMm, o.window),
    elements: [],
  };
  const title = album.settings.name.trim() ? album.settings.name : '';
  const elements: SpreadElement[] = [];
  if (title) {
    const f = base.geometryMm.frontRect;
    const safe = coverSurface(base).safeRectsMm;
    const box = { xMm: f.xMm + 0.06 * f.widthMm, yMm: f.yMm + 0.7 * f.heightMm, widthMm: 0.88 * f.widthMm, heightMm: 0.18 * f.heightMm };
    const sizePt = Math.max(18, Math.round(page.widthMm * 0.12));
    elements.push(
      textElement(FRONT_TITLE_ID, intoRect(box, safe[safe.length - 1]), album.settings.name, { ...TITLE_STYLE, fontSizePt: sizePt }),
    );
    if (mode === 'wrap') {
      const safeInset = c?.spineSafeMm ?? 0;
      const rect = spineTitleRect(base.geometryMm.spineRect, safeInset, c?.spineTextDirection ?? 'top_to_bottom');
      const size = spineTitleFontSize(spineTitleThickness(spine, safeInset), 1.1, spineTitleMaxSize(page.widthMm));
      elements.push(
        textElement(SPINE_TITLE_ID, rect, album.settings.name, { ...TITLE_STYLE, fontSizePt: size, lineHeight: 1.1, autoFit: true }),
      );
    }
  }
  return sanitiseCover({ ...base, elements }, page);
}

/** Creates a cover when the album has none and makes it the active surface. */
export function createCover(mode: CoverMode, context: CoverLabContext = {}): boolean {
  const album = get().album;
  if (coverOf(album)) return false;
  const cover = buildNewCover(album, mode, context);
  const committed = commitAlbumEdit({ ...album, cover, updatedAtIso: nowIso() }, COVER_LABELS.create);
  if (committed) useAlbumDocument.setState({ activeSurfaceKind: 'cover' });
  return committed;
}

const sameExceptElements = (a: CoverSpec, b: CoverSpec) => {
  const { elements: _a, ...restA } = a;
  const { elements: _b, ...restB } = b;
  return JSON.stringify(restA) === JSON.stringify(restB);
};

/** Applies a partial cover within the limits, moving the elements with the new geometry. */
export function editCover(patch: Partial<CoverSpec>, context: CoverLabContext = {}, label: string = COVER_LABELS.edit): boolean {
  const album = get().album;
  const old = coverOf(album);
  if (!old) return false;
  const page = album.settings.pageDimensions;
  const merged = sanitiseCover({ ...old, ...patch }, page);
  const withGeometry = { ...merged, geometryMm: coverGeometryFor(merged, page) };
  const next = reflowCoverForMeasurements(old, withGeometry, { spineSafeMm: context.spec?.cover?.spineSafeMm ?? 0 });
  if (next.elements === old.elements && sameExceptElements(next, old)) return false;
  return commitAlbumEdit({ ...album, cover: next, updatedAtIso: nowIso() }, label);
}

export function changeCoverMode(mode: CoverMode, context: CoverLabContext = {}): boolean {
  const album = get().album;
  const cover = coverOf(album);
  if (!cover || cover.mode === mode) return false;
  const o = coverOptionsForMode(album, mode, context);
  return editCover(
    {
      mode,
      panelMm: o.fromCatalog ? o.panelMm : cover.panelMm,
      wrapMm: o.wrapMm,
      hingeMm: o.hingeMm,
      bleedMm: o.bleedMm,
      safeMm: o.safeMm,
      window: o.window,
      ...(mode === 'wrap' ? { spineWidthMm: o.spineWidthMm } : {}),
    },
    context,
    COVER_LABELS.mode,
  );
}

export function changeSpineMode(spineMode: SpineMode, autoSpineWidth: number | null, context: CoverLabContext = {}): boolean {
  const cover = coverOf(get().album);
  if (!cover || cover.mode !== 'wrap') return false;
  const width = spineMode === 'auto' && autoSpineWidth !== null ? { spineWidthMm: autoSpineWidth } : {};
  return editCover({ spineMode, ...width }, context, COVER_LABELS.spineMode);
}

/** Typing a width always switches the cover to a manual spine. */
export function changeSpineWidth(widthMm: number, context: CoverLabContext = {}): boolean {
  return editCover({ spineWidthMm: widthMm, spineMode: 'manual' }, context, COVER_LABELS.spineWidth);
}

export function removeCover(): boolean {
  const album = get().album;
  if (!coverOf(album)) return false;
  const committed = commitAlbumEdit({ ...album, cover: null, updatedAtIso: nowIso() }, COVER_LABELS.remove);
  if (committed) useAlbumDocument.setState({ activeSurfaceKind: 'spread' });
  return committed;
}

/** The automatic spine width the album's lab gives, or null. */
export function autoSpineWidth(album: Album, context: CoverLabContext): number | null {
  return labSpineWidth(album, context.profile ? [context.profile] : [], context.spec);
}

/** Library photos as the suggestion weighs them; supplied by the studio. */
export interface SuggestionPhoto extends CoverCandidate {
  palette?: PaletteEntry[] | null;
}
let suggestionPhotos: () => SuggestionPhoto[] = () => [];
export function registerSuggestionPhotos(source: () => SuggestionPhoto[]): void {
  suggestionPhotos = source;
}

export const FRONT_IMAGE_ID = 'cover_front_image';
export type SuggestOutcome = { ok: true; photoId: string } | { ok: false; reason: 'no_cover' | 'no_photo' | 'failed' };

/** Puts the best library photo across the front with a title lock-up over it, as one step. */
export function suggestCover(): SuggestOutcome {
  const album = get().album;
  const cover = coverOf(album);
  if (!cover) return { ok: false, reason: 'no_cover' };
  const photo = chooseCoverPhoto(suggestionPhotos().filter((p) => p.widthPx > 0 && p.heightPx > 0));
  if (!photo) return { ok: false, reason: 'no_photo' };
  const colour = coverTitleColour(photo.palette);
  const region = cover.mode === 'wrap' ? coverFrontRegion(cover) : coverCanvasRect(cover);
  const rest = cover.elements.filter((e) => e.id !== FRONT_IMAGE_ID && e.id !== FRONT_TITLE_ID);
  const z = Math.min(1, ...rest.map((e) => e.zIndex));
  const image = imageFromPlacement({
    id: FRONT_IMAGE_ID,
    photoId: photo.id,
    slotIndex: 0,
    ...region,
    zIndex: z - 1,
    rotation: 0,
    crop: coverCrop(photo.widthPx, photo.heightPx, region.widthMm, region.heightMm),
    sourceWidthPx: photo.widthPx,
    sourceHeightPx: photo.heightPx,
    effectiveDpi: effectiveDpiFor(photo.widthPx, photo.heightPx, region.widthMm, region.heightMm),
    anchorZone: 'canvas',
  });
  const lockup = lockupById('lockup_couple_classic');
  const front = cover.geometryMm.frontRect;
  const locale = languageTag(getLanguage());
  const texts = lockup
    ? placeLockup(lockup, insetRect(front, cover.safeMm), { pageSizeMm: { widthMm: front.widthMm, heightMm: front.heightMm } }).map(
        ({ line, style, box }, i) =>
          textElementFrom({
            id: newElementId(`text_${lockup.id}_${i}`),
            ...box,
            content: line.infoRole ? infoRoleText(album.info, line.infoRole, (key) => t(key), locale) : t(line.contentKey),
            style: { ...style, colorHex: colour },
            zIndex: 20 + i,
            ...(line.infoRole ? { infoRole: line.infoRole } : {}),
          }),
      )
    : [];
  useAlbumDocument.setState({ activeSurfaceKind: 'cover' });
  const next: CoverSpec = { ...cover, elements: [image, ...rest, ...texts] };
  if (!commitAlbumEdit({ ...album, cover: next, updatedAtIso: nowIso() }, COVER_LABELS.suggest)) return { ok: false, reason: 'failed' };
  return { ok: true, photoId: photo.id };
}

/** "Update spine" (the preflight fix): the wrap cover takes the lab's spine for the page count, whatever its spine mode. */
export async function updateSpine(): Promise<boolean> {
  const before = get().album;
  const selection = effectiveLabSelection(before);
  const spec = selection ? await resolveLabSpec(selection) : null;
  const profiles = spec ? [] : ((await fetchLabProfiles()) ?? []);
  const next = applyAutoSpine(before, profiles, spec, true);
  if (next === before) return false;
  if (get().album !== before) {
    showNotice({ kind: 'error', key: 'album.notice.staleResult' });
    return false;
  }
  return commitAlbumEdit({ ...next, updatedAtIso: nowIso() }, COVER_LABELS.updateSpine);
}

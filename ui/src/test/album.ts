// Albums for the interface tests: the square image frame most of them place, a plain shape, a title text, and the first
// spread of an album (or of the open document) holding given elements.
import { coverCrop, type Album, type SpreadElement } from '../engine/album';
import { setAlbum, useAlbumDocument } from '../state/album/documentStore';

type SpreadPatch = Partial<Album['spreads'][number]>;

/** A 100 mm square frame at 20, 20 mm filled with a 6000 × 4000 photo. */
export const testFrame = (id: string, photoId: string | null, extra: Partial<SpreadElement> = {}) =>
  ({
    id,
    kind: 'image',
    photoId,
    xMm: 20,
    yMm: 20,
    widthMm: 100,
    heightMm: 100,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    crop: coverCrop(6000, 4000, 100, 100),
    fitMode: 'fill',
    sourceWidthPx: 6000,
    sourceHeightPx: 4000,
    ...extra,
  }) as SpreadElement;

/** A plain shape element with the box `x`, `y`, `w` × `h` mm, unrotated, unlocked and opaque. */
export const testShape = (id: string, x: number, y: number, w: number, h: number, extra: Partial<SpreadElement> = {}) =>
  ({
    id,
    kind: 'shape',
    xMm: x,
    yMm: y,
    widthMm: w,
    heightMm: h,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    ...extra,
  }) as SpreadElement;

/** A 100 × 30 mm text at 350, 50 mm reading "Hello" in 24 pt Inter, centred, above the frames. */
export const testText = (id: string, extra: Partial<SpreadElement> = {}) =>
  ({
    id,
    kind: 'text',
    xMm: 350,
    yMm: 50,
    widthMm: 100,
    heightMm: 30,
    rotationDeg: 0,
    zIndex: 5,
    locked: false,
    opacity: 1,
    content: 'Hello',
    style: { fontFamilyId: 'inter', fontSizePt: 24, lineHeight: 1.25, letterSpacingEm: 0, align: 'center', colorHex: '#1F2937' },
    ...extra,
  }) as SpreadElement;

/** The album with its first spread holding `elements` (and the spread fields in `patch`). */
export function withFirstSpread(album: Album, elements: SpreadElement[], patch: SpreadPatch = {}): Album {
  const spreads = album.spreads.slice();
  spreads[0] = { ...spreads[0], elements, ...patch };
  return { ...album, spreads };
}

/** Makes the open document's album one whose first spread holds `elements`; returns it. */
export const openFirstSpread = (elements: SpreadElement[], patch: SpreadPatch = {}): Album =>
  setAlbum(withFirstSpread(useAlbumDocument.getState().album, elements, patch));

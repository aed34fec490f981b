// Where the canvas gets a photo's picture (an `album-asset:` address for the shown size) and
// the library's photo records that drops and "Add to Album" read. Frames without a picture
// show a neutral placeholder with their outline.
import { isInShell } from '../../bridge';
import type { PhotoAnalysis } from '../../engine/layout';

export type PhotoSource = (photoId: string, widthPx: number, heightPx: number) => string | null;

// Inside the desktop shell photos come from the picture-serving scheme; elsewhere frames keep their placeholder.
let source: PhotoSource = (photoId, widthPx, heightPx) => (isInShell() ? albumAssetAddress(photoId, widthPx, heightPx) : null);

export function registerPhotoSource(next: PhotoSource): () => void {
  const previous = source;
  source = next;
  return () => {
    if (source === next) source = previous;
  };
}

export function photoAddress(photoId: string, widthPx: number, heightPx: number): string | null {
  return source(photoId, widthPx, heightPx);
}

/** A library photo as the editor needs it: its id (the fingerprint), pixel size and capture time. */
export interface LibraryPhotoRecord {
  id: string;
  widthPx: number;
  heightPx: number;
  capturedAtIso?: string | null;
  isMissing?: boolean;
}

/**
 * The drag type of library photos dropped onto the canvas: a JSON array whose items are photo
 * ids, or photo records (id, widthPx, heightPx, capturedAtIso) that the drag source supplies.
 */
export const LIBRARY_PHOTOS_DRAG_TYPE = 'application/x-corvane-photos';

const finitePositive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

/** The ids of a drop in order, with the records it carried; anything unreadable is left out. */
export function parseDroppedPhotos(text: string): { ids: string[]; records: LibraryPhotoRecord[] } {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text || '[]');
  } catch {
    return { ids: [], records: [] };
  }
  if (!Array.isArray(parsed)) return { ids: [], records: [] };
  const ids: string[] = [];
  const records: LibraryPhotoRecord[] = [];
  for (const item of parsed.slice(0, 1000)) {
    if (typeof item === 'string' && item) ids.push(item);
    else if (
      item &&
      typeof item === 'object' &&
      typeof item.id === 'string' &&
      item.id &&
      finitePositive(item.widthPx) &&
      finitePositive(item.heightPx)
    ) {
      ids.push(item.id);
      records.push({
        id: item.id,
        widthPx: item.widthPx,
        heightPx: item.heightPx,
        capturedAtIso: typeof item.capturedAtIso === 'string' ? item.capturedAtIso : null,
      });
    }
  }
  return { ids, records };
}

let library: () => readonly LibraryPhotoRecord[] = () => [];

/** The photo library registers its records here when it loads; the editor reads them on drops. */
export function registerLibraryPhotos(next: () => readonly LibraryPhotoRecord[]): () => void {
  const previous = library;
  library = next;
  return () => {
    if (library === next) library = previous;
  };
}

export function libraryPhotos(): readonly LibraryPhotoRecord[] {
  return library();
}

/** The served picture for a shown size: the thumbnail while small, the preview, then the full-size proxy. */
export function albumAssetAddress(photoId: string, widthPx: number, heightPx: number): string {
  const edge = Math.max(widthPx, heightPx) * (globalThis.devicePixelRatio || 1);
  const tier = edge <= 360 ? 'thumb' : edge <= 1600 ? 'preview' : 'hires';
  return `album-asset://localhost/${tier}/${encodeURIComponent(photoId)}`;
}

/** A turned view: the photo as a frame shows it (crop, straightening, mirroring) at a pixel size. */
export interface TurnedRequest {
  photoId: string;
  crop: { x: number; y: number; width: number; height: number };
  angleDeg: number;
  flipH: boolean;
  flipV: boolean;
  widthPx: number;
  heightPx: number;
  key: string;
}

/** The "/turned/" address of a view; sizes are capped at 8192 a side and 40 million pixels, the key to its allowed characters. */
export function turnedViewAddress(r: TurnedRequest): string {
  const scale = Math.min(1, 8192 / Math.max(r.widthPx, r.heightPx, 1), Math.sqrt(40_000_000 / Math.max(1, r.widthPx * r.heightPx)));
  const w = Math.max(1, Math.round(r.widthPx * scale));
  const h = Math.max(1, Math.round(r.heightPx * scale));
  const c = [r.crop.x, r.crop.y, r.crop.width, r.crop.height].map((v) => v.toFixed(7)).join(',');
  const key = r.key.replace(/[^A-Za-z0-9._:-]/g, '').slice(0, 128);
  return `album-asset://localhost/turned/${encodeURIComponent(r.photoId)}?c=${c}&d=${r.angleDeg}&s=${w},${h}&m=${r.flipH ? 1 : 0}${r.flipV ? 1 : 0}&k=${key}`;
}

export type TurnedSource = (request: TurnedRequest) => string | null;
let turned: TurnedSource = (request) => (isInShell() ? turnedViewAddress(request) : null);

export function registerTurnedSource(next: TurnedSource): () => void {
  const previous = turned;
  turned = next;
  return () => {
    if (turned === next) turned = previous;
  };
}

export function turnedAddress(request: TurnedRequest): string | null {
  return turned(request);
}

// Whether a photo is known to be missing on disk; the studio supplies the library's answer.
let missingCheck: (photoId: string) => boolean = () => false;
export function registerMissingCheck(check: (photoId: string) => boolean): () => void {
  missingCheck = check;
  return () => {
    if (missingCheck === check) missingCheck = () => false;
  };
}

export const isPhotoMissing = (photoId: string) => missingCheck(photoId);

// The photo analyses the editor knows (faces, saliency); a re-cropped frame keeps the faces in view.
let analysisSource: (photoId: string) => PhotoAnalysis | null = () => null;
export function registerPhotoAnalyses(source: (photoId: string) => PhotoAnalysis | null): () => void {
  analysisSource = source;
  return () => {
    if (analysisSource === source) analysisSource = () => null;
  };
}

export const photoAnalysis = (photoId: string) => analysisSource(photoId);

// The library's photo record and the conversions from what the native side stores: the
// project's photo records (restored into the library) and the rows the library sends back
// (`sync_photo_assets`). Paths compare after Unicode NFC normalisation.
import type { JsonObject, PhotoAssetEntry } from '../../bridge';

export type OrientationClass = 'portrait' | 'landscape' | 'square' | 'panorama';
export type PhotoFormat = 'jpeg' | 'png' | 'tiff' | 'heic';

export interface LibraryPhoto {
  id: string;
  fastFingerprint: string;
  absolutePath: string;
  fileName: string;
  fileExtension: string;
  format: PhotoFormat;
  fileSizeBytes: number;
  modifiedAtUnix: number;
  widthPx: number | null;
  heightPx: number | null;
  exifOrientation: number | null;
  aspectRatio: number | null;
  orientationClass: OrientationClass;
  capturedAtIso: string | null;
  cameraMake: string | null;
  cameraModel: string | null;
  colorSpace: string | null;
  thumbUrl: string;
  previewUrl: string;
  hiresUrl?: string;
  cacheHit: boolean;
  /** The photo's folder still waits for the photographer's permission. */
  readPermissionPending?: boolean;
  xmp?: unknown;
}

const ORIENTATIONS: readonly string[] = ['portrait', 'landscape', 'square', 'panorama'];
const ASSET_ROOT = 'album-asset://localhost';

export function normalisedPath(path: string): string {
  return path.normalize('NFC');
}

export function formatOfExtension(extension: string): PhotoFormat {
  const e = extension.toLowerCase().replace(/^\./, '');
  if (e === 'png') return 'png';
  if (e === 'tif' || e === 'tiff') return 'tiff';
  if (e === 'heic') return 'heic';
  return 'jpeg';
}

export function orientationOf(stored: unknown, aspectRatio: number | null): OrientationClass {
  if (typeof stored === 'string' && ORIENTATIONS.includes(stored)) return stored as OrientationClass;
  const ratio = aspectRatio ?? 1;
  if (ratio > 1.05) return ratio >= 2 ? 'panorama' : 'landscape';
  if (ratio < 0.95) return 'portrait';
  return 'square';
}

export function pictureAddress(kind: 'thumb' | 'preview' | 'hires', fingerprint: string): string {
  return `${ASSET_ROOT}/${kind}/${fingerprint}`;
}

/** The full-size address: the stored one, else the preview address turned to "/hires/". */
export function hiresAddress(photo: Pick<LibraryPhoto, 'hiresUrl' | 'previewUrl'>): string {
  return photo.hiresUrl ?? photo.previewUrl.replace('/preview/', '/hires/');
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function num(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** A library photo from a project's stored photo record. */
export function photoFromRecord(record: PhotoAssetEntry): LibraryPhoto {
  const extension = String(record.fileExtension ?? '')
    .toLowerCase()
    .replace(/^\./, '');
  const aspectRatio = num(record.aspectRatio);
  const fingerprint = record.fastFingerprint;
  return {
    id: record.id,
    fastFingerprint: fingerprint,
    absolutePath: record.absolutePath,
    fileName: record.fileName,
    fileExtension: extension,
    format: formatOfExtension(extension),
    fileSizeBytes: num(record.fileSizeBytes) ?? 0,
    modifiedAtUnix: num(record.modifiedAtUnix) ?? 0,
    widthPx: num(record.widthPx),
    heightPx: num(record.heightPx),
    exifOrientation: num(record.exifOrientation),
    aspectRatio,
    orientationClass: orientationOf(record.orientationClass, aspectRatio),
    capturedAtIso: text(record.capturedAtIso),
    cameraMake: text(record.cameraMake),
    cameraModel: text(record.cameraModel),
    colorSpace: text(record.colorSpaceName),
    thumbUrl: pictureAddress('thumb', fingerprint),
    previewUrl: pictureAddress('preview', fingerprint),
    hiresUrl: pictureAddress('hires', fingerprint),
    cacheHit: true,
  };
}

/** Backslashes become "/", trailing slashes go, and the result starts with "/". */
export function normaliseFolder(path: string): string {
  let p = path.replace(/\\/g, '/').replace(/\/+$/, '');
  if (p === '') p = '/';
  if (!p.startsWith('/')) p = `/${p}`;
  return p;
}

export function folderOf(path: string): string {
  const p = path.replace(/\\/g, '/');
  const cut = p.lastIndexOf('/');
  return normaliseFolder(cut <= 0 ? '/' : p.slice(0, cut));
}

// SHA-1 over bytes, for the name-based folder ids (RFC 4122 version 5); the page has no
// synchronous digest, and the ids are needed while building a request.
function sha1(bytes: Uint8Array): Uint8Array {
  const ml = bytes.length * 8;
  const padded = new Uint8Array(((bytes.length + 9 + 63) >> 6) << 6);
  padded.set(bytes);
  padded[bytes.length] = 0x80;
  const view = new DataView(padded.buffer);
  view.setUint32(padded.length - 4, ml >>> 0);
  view.setUint32(padded.length - 8, Math.floor(ml / 2 ** 32));
  let h0 = 0x67452301,
    h1 = 0xefcdab89,
    h2 = 0x98badcfe,
    h3 = 0x10325476,
    h4 = 0xc3d2e1f0;
  const w = new Uint32Array(80);
  for (let off = 0; off < padded.length; off += 64) {
    for (let i = 0; i < 16; i++) w[i] = view.getUint32(off + i * 4);
    for (let i = 16; i < 80; i++) {
      const x = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
      w[i] = (x << 1) | (x >>> 31);
    }
    let a = h0,
      b = h1,
      c = h2,
      d = h3,
      e = h4;
    for (let i = 0; i < 80; i++) {
      let f: number, k: number;
      if (i < 20) [f, k] = [(b & c) | (~b & d), 0x5a827999];
      else if (i < 40) [f, k] = [b ^ c ^ d, 0x6ed9eba1];
      else if (i < 60) [f, k] = [(b & c) | (b & d) | (c & d), 0x8f1bbcdc];
      else [f, k] = [b ^ c ^ d, 0xca62c1d6];
      const temp = (((a << 5) | (a >>> 27)) + f + e + k + w[i]) >>> 0;
      e = d;
      d = c;
      c = (b << 30) | (b >>> 2);
      b = a;
      a = temp;
    }
    h0 = (h0 + a) >>> 0;
    h1 = (h1 + b) >>> 0;
    h2 = (h2 + c) >>> 0;
    h3 = (h3 + d) >>> 0;
    h4 = (h4 + e) >>> 0;
  }
  const out = new Uint8Array(20);
  const ov = new DataView(out.buffer);
  [h0, h1, h2, h3, h4].forEach((h, i) => ov.setUint32(i * 4, h));
  return out;
}

// The folder ids are name-based in the namespace 6ba7b810-9dad-11d1-80b4-00c04fd430c8 (the
// value RFC 4122 lists for DNS names); every reader of the ids computes them with it.
const FOLDER_NAMESPACE = '6ba7b8109dad11d180b400c04fd430c8';

/** The version-5 UUID of `name` in the folder namespace, lower-case 8-4-4-4-12. */
export function folderUuid(name: string): string {
  const ns = new Uint8Array(FOLDER_NAMESPACE.match(/../g)!.map((h) => parseInt(h, 16)));
  const nameBytes = new TextEncoder().encode(name);
  const input = new Uint8Array(ns.length + nameBytes.length);
  input.set(ns);
  input.set(nameBytes, ns.length);
  const hash = sha1(input).slice(0, 16);
  hash[6] = (hash[6] & 0x0f) | 0x50;
  hash[8] = (hash[8] & 0x3f) | 0x80;
  const hex = [...hash].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The row `sync_photo_assets` and the recovery slots store for a library photo. */
export function assetRow(photo: LibraryPhoto): JsonObject {
  const folder = folderOf(photo.absolutePath);
  return {
    id: photo.id,
    sourceFolderId: folderUuid(folder),
    sourceFolderAbsolutePath: folder,
    absolutePath: photo.absolutePath,
    relativePath: null,
    fileName: photo.fileName,
    fileExtension: photo.fileExtension,
    fileSizeBytes: photo.fileSizeBytes,
    modifiedAtUnix: photo.modifiedAtUnix,
    fastFingerprint: photo.fastFingerprint,
    widthPx: photo.widthPx,
    heightPx: photo.heightPx,
    exifOrientation: photo.exifOrientation,
    aspectRatio: photo.aspectRatio,
    orientationClass: photo.orientationClass,
    capturedAtIso: photo.capturedAtIso,
    cameraMake: photo.cameraMake,
    cameraModel: photo.cameraModel,
    colorSpaceName: photo.colorSpace,
    isMissing: false,
  };
}

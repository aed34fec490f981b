// Library photos for the library's tests.
import type { LibraryPhoto } from './photos';

/** A landscape JPEG of the library, `width` × `height`, at `dir`/`id`.jpg; `patch` sets any other field. */
export const testPhoto = (
  id: string,
  { dir = '/shoot', width = 6000, height = 4000 } = {},
  patch: Partial<LibraryPhoto> = {},
): LibraryPhoto => ({
  id,
  fastFingerprint: `fp-${id}`,
  absolutePath: `${dir}/${id}.jpg`,
  fileName: `${id}.jpg`,
  fileExtension: 'jpg',
  format: 'jpeg',
  fileSizeBytes: 100,
  modifiedAtUnix: 1,
  widthPx: width,
  heightPx: height,
  exifOrientation: 1,
  aspectRatio: width / height,
  orientationClass: 'landscape',
  capturedAtIso: null,
  cameraMake: null,
  cameraModel: null,
  colorSpace: null,
  thumbUrl: `album-asset://localhost/thumb/fp-${id}`,
  previewUrl: `album-asset://localhost/preview/fp-${id}`,
  cacheHit: true,
  ...patch,
});

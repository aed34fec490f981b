// Library photos and the image frames that place them, for the library's tests.
import { coverCrop, type SpreadElement } from '../../engine/album';
import type { LibraryPhoto } from './photos';

/** A landscape JPEG of the library, `width` × `height`, at `dir`/`id`.jpg. */
export const testPhoto = (id: string, { dir = '/shoot', width = 6000, height = 4000 } = {}): LibraryPhoto => ({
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
});

/** A 100 mm square frame filled with a 6000 × 4000 photo. */
export const testFrame = (id: string, photoId: string, extra: Partial<SpreadElement> = {}) =>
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

// The lab's cover template image shown over the cover. Results are cached per path while the
// interface runs; a failed load leaves the cache so that the next use tries again.
import { fail, type Result } from '../../../engine/album';

export type CoverTemplateCode = 'desktop_only' | 'unavailable' | 'cover_template_unsupported' | 'cover_template_too_large' | 'cover_template_decode';

export class CoverTemplateError extends Error {
  constructor(readonly code: CoverTemplateCode, message: string) {
    super(message);
    this.name = 'CoverTemplateError';
  }
}

export interface CoverTemplateImage {
  dataUrl: string;
}

/** Whether the native template loader is part of this build; the overlay controls are disabled without it. */
export const COVER_TEMPLATE_LOADER = false;

/** The error code of a native failure text: its leading "cover_template_…" code, else a decoding failure. */
export function templateErrorCode(text: string): CoverTemplateCode {
  const code = text.split(':')[0].trim();
  return code === 'cover_template_unsupported' || code === 'cover_template_too_large' || code === 'cover_template_decode' ? code : 'cover_template_decode';
}

const cache = new Map<string, Promise<Result<CoverTemplateImage, CoverTemplateError>>>();

export function loadCoverTemplate(path: string): Promise<Result<CoverTemplateImage, CoverTemplateError>> {
  const cached = cache.get(path);
  if (cached) return cached;
  if (!COVER_TEMPLATE_LOADER) return Promise.resolve(fail(new CoverTemplateError('unavailable', 'Cover templates are not available in this build.')));
  const running: Promise<Result<CoverTemplateImage, CoverTemplateError>> = Promise.resolve(fail(new CoverTemplateError('desktop_only', 'Cover templates need the desktop app.')));
  cache.set(path, running);
  void running.then((r) => !r.ok && cache.delete(path));
  return running;
}

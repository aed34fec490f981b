// The lab's cover template image shown over the cover. Results are cached per path while the
// interface runs; a failed load leaves the cache so that the next use tries again.
import { invoke, isInShell, openOneDialog } from '../../../bridge';
import { fail, ok, type Result } from '../../../engine/album';
import { t } from '../../../i18n';

export type CoverTemplateCode = 'desktop_only' | 'cover_template_unsupported' | 'cover_template_too_large' | 'cover_template_decode';

export class CoverTemplateError extends Error {
  constructor(
    readonly code: CoverTemplateCode,
    message: string,
  ) {
    super(message);
    this.name = 'CoverTemplateError';
  }
}

export interface CoverTemplateImage {
  dataUrl: string;
}

type Loaded = Result<CoverTemplateImage, CoverTemplateError>;

/** The error code of a native failure text: its leading "cover_template_…" code, else a decoding failure. */
export function templateErrorCode(text: string): CoverTemplateCode {
  const code = text.split(':')[0].trim();
  return code === 'cover_template_unsupported' || code === 'cover_template_too_large' || code === 'cover_template_decode'
    ? code
    : 'cover_template_decode';
}

const cache = new Map<string, Promise<Loaded>>();

const errorText = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : String((error as { message?: unknown })?.message ?? error);

export function loadCoverTemplate(path: string): Promise<Loaded> {
  const cached = cache.get(path);
  if (cached) return cached;
  if (!isInShell()) return Promise.resolve(fail(new CoverTemplateError('desktop_only', 'Cover templates need the desktop app.')));
  const running: Promise<Loaded> = invoke('load_cover_template', { path }).then(
    (reply) => ok({ dataUrl: reply.dataUrl }),
    (error: unknown) => {
      cache.delete(path);
      const text = errorText(error);
      return fail(new CoverTemplateError(templateErrorCode(text), text));
    },
  );
  cache.set(path, running);
  return running;
}

/** Asks for a template file; null when nothing was chosen. */
export function chooseCoverTemplateFile(): Promise<string | null> {
  return openOneDialog({
    title: t('cover.overlay.choose'),
    filters: [{ name: 'Cover template', extensions: ['png', 'jpg', 'jpeg', 'tif', 'tiff', 'psd'] }],
  }).catch(() => null);
}

/** For tests: forgets the loaded templates. */
export function resetCoverTemplates(): void {
  cache.clear();
}

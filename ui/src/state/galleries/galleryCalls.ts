// Every gallery command goes through `callGallery`: outside the desktop shell it fails at
// once; any failure becomes a GalleryClientError with the code before the message's colon.
import { invoke, isInShell } from '../../bridge';
import type { CommandName } from '../../bridge/commands';
import { errorKeyOf, failureOf, helpTopicOf } from '../../engine/galleries/derive';
import { hasTranslation, t } from '../../i18n';

export class GalleryClientError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = 'GalleryClientError';
  }
}

export function toGalleryError(failure: unknown): GalleryClientError {
  if (failure instanceof GalleryClientError) return failure;
  const { code, message } = failureOf(failure);
  return new GalleryClientError(code, message);
}

export async function callGallery<T>(cmd: CommandName, args?: Record<string, unknown>): Promise<T> {
  if (!isInShell()) throw new GalleryClientError('gallery.desktop_runtime_required', 'The client gallery needs the Corvane desktop app.');
  try {
    return (await (invoke as (c: string, a?: Record<string, unknown>) => Promise<unknown>)(cmd, args)) as T;
  } catch (failure) {
    throw toGalleryError(failure);
  }
}

/** The text shown for a gallery failure; an unknown code gets the generic text with the detail. */
export function galleryErrorText(failure: unknown): string {
  const error = toGalleryError(failure);
  const key = errorKeyOf(error.code);
  const generic = { detail: error.message, support: SUPPORT_ADDRESS };
  return hasTranslation(key) ? t(key, generic) : t('gallery.error.failed', generic);
}

export const SUPPORT_ADDRESS = 'support@corvane.app';

export const galleryHelpTopic = (failure: unknown): string | null => helpTopicOf(toGalleryError(failure).code);

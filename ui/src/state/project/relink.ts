// The relink wizard's rules: the folder all missing files share (the old-root suggestion),
// and the preview, asked 250 ms after the last change of the fields; a newer change drops the
// pending or outstanding preview, so a late answer never shows for fields it wasn't asked for.
import { invoke } from '../../bridge';

export interface RelinkPreview {
  total: number;
  found: number;
  /** The names of the photos the new folder does not hold. */
  notFound: string[];
}

export const PREVIEW_DELAY_MS = 250;

/** The longest run of leading folders common to every absolute missing path; "" for none or only "/". */
export function commonRoot(paths: readonly string[]): string {
  const folders = paths.filter((p) => p.startsWith('/')).map((p) => p.split('/').filter(Boolean).slice(0, -1));
  if (folders.length === 0) return '';
  let common = folders[0];
  for (const f of folders.slice(1)) {
    let i = 0;
    while (i < common.length && i < f.length && common[i] === f[i]) i++;
    common = common.slice(0, i);
  }
  return common.length === 0 ? '' : `/${common.join('/')}`;
}

export interface PreviewRequest {
  path: string;
  oldRoot: string;
  newRoot: string;
}

export interface PreviewScheduler {
  /** A change of the fields: the preview is asked for 250 ms later, for these values. */
  change(request: PreviewRequest | null): void;
  cancel(): void;
}

export function createPreviewScheduler(
  onCounting: () => void,
  onAnswer: (request: PreviewRequest, preview: RelinkPreview) => void,
  onError: (error: unknown) => void,
  ask: (request: PreviewRequest) => Promise<RelinkPreview> = (r) => invoke('preview_relink', r),
): PreviewScheduler {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let generation = 0;
  const cancel = () => {
    generation++;
    if (timer) clearTimeout(timer);
    timer = null;
  };
  return {
    cancel,
    change(request) {
      cancel();
      if (!request || !request.oldRoot.trim() || !request.newRoot.trim()) return;
      const mine = generation;
      onCounting();
      timer = setTimeout(() => {
        timer = null;
        ask(request).then(
          (preview) => mine === generation && onAnswer(request, preview),
          (error) => mine === generation && onError(error),
        );
      }, PREVIEW_DELAY_MS);
    },
  };
}

// The entry the real-app scenarios drive the automatic flow through: the library's photos flowed
// into the open album by the auto-flow store (plan in the page, layout in the flow worker) and
// committed like "Build Album", and a check of an album's photo frames. Installed on the window
// as `corvaneAutoFlow`; nothing in the interface calls it.
import { gridSlotImages, spreadSurface, validateImageEdit, type Album } from '../../engine/album';
import { defaultFlowWorkerFactory, type AutoFlowSettings } from '../../engine/flow';
import { useCulling } from '../library/cullingStore';
import { usePhotoLibrary } from '../library/libraryStore';
import { applyPreview, computePreview, libraryFlowPhotos, requestKey, useAutoFlow, type AutoFlowRequest } from './autoFlowStore';
import { useAlbumDocument } from './documentStore';

/** Frames that fail the frame checks, and photos shown twice, of an album; empty when valid. */
export function albumFrameIssues(album: Album): string[] {
  const issues: string[] = [];
  const seen = new Set<string>();
  album.spreads.forEach((spread, index) => {
    const surface = spreadSurface(spread);
    for (const frame of gridSlotImages(spread)) {
      const checked = validateImageEdit(frame, surface);
      if (!checked.valid) issues.push(`spread ${index + 1}, ${frame.id}: ${checked.issues.map((i) => i.code).join(', ')}`);
      const id = frame.photoId;
      if (typeof id === 'string' && id !== '') {
        if (seen.has(id)) issues.push(`spread ${index + 1}: photo ${id} is shown twice`);
        seen.add(id);
      }
    }
  });
  return issues;
}

async function flowLibrary(settings: Partial<AutoFlowSettings> = {}) {
  let workers = 0;
  const request: AutoFlowRequest = {
    album: useAlbumDocument.getState().album,
    photos: libraryFlowPhotos(usePhotoLibrary.getState().assets, useCulling.getState().entries),
    settings: { ...useAutoFlow.getState().settings, ...settings },
    workerFactory: () => {
      const worker = defaultFlowWorkerFactory();
      if (worker) workers += 1;
      return worker;
    },
  };
  const key = requestKey(request);
  const started = performance.now();
  await computePreview(request, key);
  const state = useAutoFlow.getState();
  if (state.previewStatus !== 'ready') return { ok: false, error: state.previewError ?? state.previewStatus, workers };
  const outcome = applyPreview(key);
  return { ...outcome, workers, ms: Math.round(performance.now() - started), lastResult: useAutoFlow.getState().lastResult };
}

if (typeof window !== 'undefined') {
  Object.assign(window, { corvaneAutoFlow: { flowLibrary, albumFrameIssues } });
}

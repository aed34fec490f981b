// Going from a gallery to its shoot in the culling studio: the shoot opened from the recent
// shoots when another one is open, the client's picks shown, and the photo's frame selected.
import type { GalleryRecord } from '../../bridge';
import { stemOf } from '../../engine/culling/frameModel';
import { shootKeyOf } from '../../engine/galleries/derive';
import { useCullStudioStore } from '../culling/cullStudioStore';
import { useStudioStore } from '../studio/studioStore';
import { galleriesStore } from './galleriesStore';

/** Opens the gallery's shoot unless it is the open one; false when it couldn't be opened. */
export async function openGalleryShoot(record: GalleryRecord): Promise<boolean> {
  const key = shootKeyOf(record);
  if (key === null) return false;
  const cull = useCullStudioStore.getState();
  if (cull.session?.key === key) return true;
  try {
    await cull.openRecent(key);
  } catch {
    return false;
  }
  return useCullStudioStore.getState().session?.key === key;
}

/**
 * Shows the gallery's shoot in the culling studio filtered to the client's picks, with the
 * frame of `photoName` selected when given; false when the shoot couldn't be opened.
 */
export async function showInCulling(record: GalleryRecord, photoName?: string): Promise<boolean> {
  if (!(await openGalleryShoot(record))) return false;
  const cull = useCullStudioStore.getState();
  cull.setFilter('client');
  if (photoName !== undefined) {
    const stem = stemOf(photoName);
    const frames = cull.session?.frames ?? [];
    const frame = frames.find((f) => f.name === photoName) ?? frames.find((f) => stemOf(f.name) === stem);
    if (frame) cull.click(frame.name, 'single');
  }
  useStudioStore.getState().showCullHome(false);
  galleriesStore.closePanel();
  useStudioStore.getState().setStudio('cull');
  return true;
}

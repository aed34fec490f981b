// The client picks of the open shoot's selection galleries go to the culling studio's client
// marks, beside the picks of offline replies.
import type { GalleryRecord } from '../../bridge';
import { stemOf } from '../../engine/culling/frameModel';
import { clientPicks } from '../../engine/galleries/messages';
import { useCullStudioStore } from '../culling/cullStudioStore';
import { useGalleriesStore } from './galleriesStore';

/** Keeps the culling studio's gallery picks in step with the records and the open shoot; returns the stop. */
export function followGalleryPicks(): () => void {
  let shown = '';
  const update = () => {
    const key = useCullStudioStore.getState().session?.key ?? null;
    const stems = key === null ? [] : [...clientPicks(useGalleriesStore.getState().records, key).keys()].sort();
    const next = `${key ?? ''}\n${stems.join('\n')}`;
    if (next === shown) return;
    shown = next;
    useCullStudioStore.getState().setClientPicks(stems, 'gallery');
  };
  update();
  const stopGalleries = useGalleriesStore.subscribe((s, previous) => {
    if (s.records !== previous.records) update();
  });
  const stopCull = useCullStudioStore.subscribe((s, previous) => {
    if (s.session?.key !== previous.session?.key) update();
  });
  return () => {
    stopGalleries();
    stopCull();
  };
}

/** The client's note on a frame of the shoot, from its galleries' answers; empty when none. */
export function clientNoteOf(records: readonly GalleryRecord[], shootKey: string, frameName: string): string {
  return clientPicks(records, shootKey).get(stemOf(frameName))?.note ?? '';
}

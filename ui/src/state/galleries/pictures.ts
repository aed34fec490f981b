// The answers of `gallery_pictures`, kept for the 16 most recently used galleries and answers;
// a failed call is kept as no answer, so the photos show their file names without a notice.
import { create } from 'zustand';
import { invoke, isInShell } from '../../bridge';

export type PicturesMissing = 'noShoot' | 'folderMissing' | 'recordGone' | 'folderUnreadable' | 'framesMissing';

export interface GalleryPictures {
  items: Set<string>;
  missing: PicturesMissing | null;
}

export type PicturesEntry = { state: 'pending' } | { state: 'done'; pictures: GalleryPictures | null };

const LIMIT = 16;

interface PicturesState {
  entries: Map<string, PicturesEntry>;
}

export const useGalleryPictures = create<PicturesState>(() => ({ entries: new Map() }));

export const picturesKey = (id: string, hash: string) => `${id}\n${hash}`;

function put(key: string, entry: PicturesEntry): void {
  useGalleryPictures.setState((s) => {
    const entries = new Map(s.entries);
    entries.delete(key);
    entries.set(key, entry);
    while (entries.size > LIMIT) entries.delete(entries.keys().next().value as string);
    return { entries };
  });
}

/** Asks once per gallery and answer hash; later asks only mark the entry as recently used. */
export function loadGalleryPictures(id: string, hash: string): void {
  const key = picturesKey(id, hash);
  const seen = useGalleryPictures.getState().entries.get(key);
  if (seen) {
    put(key, seen);
    return;
  }
  put(key, { state: 'pending' });
  const call = isInShell() ? invoke('gallery_pictures', { id }) : Promise.reject(new Error('outside the shell'));
  void call.then(
    (reply) => put(key, { state: 'done', pictures: { items: new Set(reply.items), missing: reply.missing ?? null } }),
    () => put(key, { state: 'done', pictures: null }),
  );
}

export function resetGalleryPictures(): void {
  useGalleryPictures.setState({ entries: new Map() });
}

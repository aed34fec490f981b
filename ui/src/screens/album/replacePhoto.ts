// "Replace photo" with what follows it: the frame takes the library photo in one undo step, and
// when the album already shows that photo elsewhere, a notice says where, with Show and Undo.
import { create } from 'zustand';
import { tkey } from '../../i18n';
import { showNotice, useAlbumDocument } from '../../state/album/documentStore';
import { replaceFramePhoto, type LibraryPhoto } from '../../state/album/frameOperations';
import { report } from './inspector/controls';

export function replaceAndTell(frameId: string, photo: LibraryPhoto): boolean {
  const replaced = replaceFramePhoto(frameId, photo);
  const reused = replaced.ok ? replaced.value?.reusedOnSpread : null;
  if (!report(replaced)) return false;
  if (reused !== null && reused !== undefined) {
    const number = useAlbumDocument.getState().album.spreads[reused]?.spreadNumber ?? reused + 1;
    showNotice({
      kind: 'info',
      code: 'photo_replaced_reused',
      key: tkey('album.addPhoto.reused'),
      params: { spread: number, spreadIndex: reused },
    });
  }
  return true;
}

/** The frame the library picker fills, while it is open. */
export const useReplacePicker = create<{ frameId: string | null }>(() => ({ frameId: null }));
export const openReplacePicker = (frameId: string) => useReplacePicker.setState({ frameId });
export const closeReplacePicker = () => useReplacePicker.setState({ frameId: null });

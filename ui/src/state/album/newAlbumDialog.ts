// Whether the new-album dialog is open: the album's project binding opens it from the app
// actions, the dialog itself closes it.
import { create } from 'zustand';

export const useNewAlbumDialog = create<{ open: boolean }>(() => ({ open: false }));
export const openNewAlbumDialog = () => useNewAlbumDialog.setState({ open: true });
export const closeNewAlbumDialog = () => useNewAlbumDialog.setState({ open: false });

// Whether the album's dialogs are open: the new-album dialog (opened from the app actions), and
// the resize and information dialogs (opened from the project menu); the album studio shows them.
import { create } from 'zustand';

export type ResizeMode = 'current' | 'parent';
export const useResizeDialog = create<{ open: boolean; mode: ResizeMode }>(() => ({ open: false, mode: 'current' }));
export const openResizeDialog = (mode: ResizeMode = 'current') => useResizeDialog.setState({ open: true, mode });

export const useAlbumInfoDialog = create<{ open: boolean }>(() => ({ open: false }));
export const openAlbumInfoDialog = () => useAlbumInfoDialog.setState({ open: true });

export const useNewAlbumDialog = create<{ open: boolean }>(() => ({ open: false }));
export const openNewAlbumDialog = () => useNewAlbumDialog.setState({ open: true });
export const closeNewAlbumDialog = () => useNewAlbumDialog.setState({ open: false });

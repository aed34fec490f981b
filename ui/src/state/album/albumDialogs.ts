// Whether the album's resize and information dialogs are open: the project menu opens them,
// the album studio shows them.
import { create } from 'zustand';

export type ResizeMode = 'current' | 'parent';
export const useResizeDialog = create<{ open: boolean; mode: ResizeMode }>(() => ({ open: false, mode: 'current' }));
export const openResizeDialog = (mode: ResizeMode = 'current') => useResizeDialog.setState({ open: true, mode });

export const useAlbumInfoDialog = create<{ open: boolean }>(() => ({ open: false }));
export const openAlbumInfoDialog = () => useAlbumInfoDialog.setState({ open: true });

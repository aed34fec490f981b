// Whether the templates dialog is open and on which tab; Album › Templates… opens it.
import { create } from 'zustand';

export type Tab = 'library' | 'mine';
export const useTemplatesDialog = create<{ open: boolean; tab: Tab; realPhotos: boolean }>(() => ({
  open: false,
  tab: 'library',
  realPhotos: true,
}));
export const openTemplates = () => useTemplatesDialog.setState({ open: true, tab: 'library' });

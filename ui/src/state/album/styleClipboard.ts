// The Copy Style clipboard, apart from the style operations so the menus' facts can read it
// before the editor's operations have loaded.
import { create } from 'zustand';
import type { StyleSnapshot } from '../../engine/album';

interface StyleClipboardState {
  snapshot: StyleSnapshot | null;
  sourceId: string | null;
}
/** The Copy Style clipboard: lives while the program runs, shared by every panel and menu. */
export const useStyleClipboard = create<StyleClipboardState>(() => ({ snapshot: null, sourceId: null }));

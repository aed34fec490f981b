// The window drop listener and the overlay shown while files from outside are dragged over.
import { useEffect } from 'react';
import { create } from 'zustand';
import { Download } from 'lucide-react';
import { isInShell } from '../../bridge';
import { useT } from '../../i18n';
import { handleDroppedPaths } from '../../state/opened/openedFiles';

export const DROP_HIDE_DELAY_MS = 120;
const INTERNAL_DRAG_LIMIT_MS = 60_000;

interface DropState {
  visible: boolean;
  setVisible(visible: boolean): void;
}

export const useDropOverlay = create<DropState>((set) => ({
  visible: false,
  setVisible: (visible) => set({ visible }),
}));

let internalDrag: { payload: unknown; startedAt: number } | null = null;

/** Called when a photo is dragged from inside the application, and with null when it ends. */
export function setInternalDrag(payload: unknown | null): void {
  internalDrag = payload === null ? null : { payload, startedAt: Date.now() };
}

function internalDragUnderway(): boolean {
  return internalDrag !== null && Date.now() - internalDrag.startedAt <= INTERNAL_DRAG_LIMIT_MS;
}

function isExternalFileDrag(event: DragEvent): boolean {
  const types = event.dataTransfer ? Array.from(event.dataTransfer.types ?? []) : [];
  return (types.includes('Files') || types.includes('text/uri-list')) && !internalDragUnderway();
}

export function useWindowDrop(onDrop: () => Promise<void> = handleDroppedPaths): void {
  useEffect(() => {
    let hideTimer: ReturnType<typeof setTimeout> | null = null;
    const cancelHide = () => {
      if (hideTimer !== null) clearTimeout(hideTimer);
      hideTimer = null;
    };
    const onEnterOrOver = (event: DragEvent) => {
      if (!isExternalFileDrag(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
      cancelHide();
      useDropOverlay.getState().setVisible(true);
    };
    const onLeave = (event: DragEvent) => {
      if (!isExternalFileDrag(event)) return;
      cancelHide();
      hideTimer = setTimeout(() => {
        hideTimer = null;
        useDropOverlay.getState().setVisible(false);
      }, DROP_HIDE_DELAY_MS);
    };
    const onDropEvent = (event: DragEvent) => {
      if (!isExternalFileDrag(event)) return;
      event.preventDefault();
      cancelHide();
      useDropOverlay.getState().setVisible(false);
      if (isInShell()) void onDrop();
    };
    window.addEventListener('dragenter', onEnterOrOver);
    window.addEventListener('dragover', onEnterOrOver);
    window.addEventListener('dragleave', onLeave);
    window.addEventListener('drop', onDropEvent);
    return () => {
      cancelHide();
      window.removeEventListener('dragenter', onEnterOrOver);
      window.removeEventListener('dragover', onEnterOrOver);
      window.removeEventListener('dragleave', onLeave);
      window.removeEventListener('drop', onDropEvent);
    };
  }, [onDrop]);
}

export function ExternalDropOverlay() {
  const t = useT();
  const visible = useDropOverlay((s) => s.visible);
  if (!visible) return null;
  return (
    <div className="drop-overlay" data-testid="external-drop-overlay" role="status" aria-live="polite">
      <div className="drop-overlay__card">
        <Download size={28} aria-hidden="true" />
        <p className="drop-overlay__title">{t('drop.import.title')}</p>
        <p className="drop-overlay__hint">{t('drop.import.hint')}</p>
      </div>
    </div>
  );
}

// The galleries' side that works from the start, before the panel and the send dialog have
// loaded: the polling, the actions and facts the shell reads, the home page's places, and the
// keys that close the panel.
import { useEffect } from 'react';
import { isTextInput } from '../../commands/keys';
import { accountStore, termsStore, useAccountStore } from '../../state/account';
import { useCullStudioStore } from '../../state/culling/cullStudioStore';
import { galleriesStore, setGalleryAccountHooks, startGalleryPolling, useGalleriesStore } from '../../state/galleries/galleriesStore';
import { provideHubSlots } from '../../state/welcome/hubSlots';
import { provideActions, provideFacts } from '../../state/world/appWorld';
import { logDiagnostic } from '../../state/notices/globalErrors';
import { GalleriesCard, GalleriesStrip } from './HomeCard';

/** Escape, or Ctrl+[ with no other modifier, closes the panel unless a text field has the focus. */
export function isCloseKey(event: KeyboardEvent): boolean {
  if (event.defaultPrevented || isTextInput(event.target)) return false;
  if (event.key === 'Escape') return !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey;
  return (event.key === '[' || event.code === 'BracketLeft') && event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey;
}

/** Whether the galleries' windows have something to show (the panel or the send dialog). */
export function useGalleriesWanted(): boolean {
  return useGalleriesStore((s) => s.panelOpen || s.sendDialogOpen);
}

/**
 * The culling studio shows the client's picks from the galleries' answers. Reading the answers
 * loads once there is a shoot open or an answer to read (before that there is no pick to show);
 * returns the function that stops the following.
 */
function followGalleryPicksOnceNeeded(): () => void {
  let stopped = false;
  let stopPicks: (() => void) | undefined;
  let loading = false;
  const needed = () => useCullStudioStore.getState().session !== null || useGalleriesStore.getState().records.length > 0;
  const check = () => {
    if (loading || !needed()) return;
    loading = true;
    stopWatching();
    import('../../state/galleries/clientPicks').then(
      (m) => {
        if (!stopped) stopPicks = m.followGalleryPicks();
      },
      (error: unknown) => logDiagnostic('galleries', `the client's picks did not load: ${String(error)}`),
    );
  };
  const stopGalleries = useGalleriesStore.subscribe(check);
  const stopCull = useCullStudioStore.subscribe(check);
  const stopWatching = () => {
    stopGalleries();
    stopCull();
  };
  check();
  return () => {
    stopped = true;
    stopWatching();
    stopPicks?.();
  };
}

export function useGalleriesBinding(): void {
  useEffect(() => {
    provideActions({
      openGalleries: (id) => {
        const news = useGalleriesStore.getState().news;
        galleriesStore.openPanel(id ?? news[news.length - 1]?.id ?? null);
      },
      closeGalleries: () => galleriesStore.closePanel(),
      openSendDialog: (target) => galleriesStore.openSendDialog(target),
    });
    provideHubSlots({ galleriesCard: GalleriesCard, galleriesStrip: GalleriesStrip });
    setGalleryAccountHooks({
      reloadAccount: () => void accountStore.load(),
      requireTerms: (retry) => void termsStore.require(retry),
    });
    const mirror = () => {
      const s = useGalleriesStore.getState();
      provideFacts({
        galleriesOpen: s.panelOpen,
        galleriesConfigured: s.config.enabled,
        galleryServiceAvailable: s.config.enabled && !s.offline,
        galleryCount: s.records.length,
      });
    };
    mirror();
    const unsubscribe = useGalleriesStore.subscribe(mirror);
    const stopPolling = startGalleryPolling(
      () => useAccountStore.getState().loaded,
      (listener) => useAccountStore.subscribe(listener),
    );
    const stopPicks = followGalleryPicksOnceNeeded();
    return () => {
      unsubscribe();
      stopPolling();
      stopPicks();
    };
  }, []);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!useGalleriesStore.getState().panelOpen || useGalleriesStore.getState().sendDialogOpen || !isCloseKey(event)) return;
      if (document.querySelector('[role="dialog"],[role="alertdialog"]')) return;
      event.preventDefault();
      galleriesStore.closePanel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

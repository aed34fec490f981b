// The interface coming back after the shell restarted its page: the album with unsaved
// changes from its recovery slot, the culling session on its shoot, and a notice that says
// the view had to be restarted. The home page does not open over that work by itself.
import { create } from 'zustand';
import { t } from '../../i18n';
import { useAlbumDocument } from '../album/documentStore';
import { useCullStudioStore } from '../culling/cullStudioStore';
import { recordNotice } from '../notices/noticeLog';
import { useStudioStore } from '../studio/studioStore';
import { showOpenedAlbum } from '../welcome/flows';
import { claimWelcome } from '../welcome/welcomeStore';
import { shellRestart } from '../world/shellRestart';
import { recoveryOffer } from './recoveryOffer';

export const usePageRestart = create<{ notice: boolean; dismiss(): void }>((set) => ({
  notice: false,
  dismiss: () => set({ notice: false }),
}));

let resumed = false;

/** Brings back what was open when the shell restarted this page; nothing on a usual start. */
export async function resumeAfterRestart(): Promise<void> {
  const restart = shellRestart();
  if (!restart || resumed) return;
  resumed = true;
  claimWelcome();
  usePageRestart.setState({ notice: true });
  recordNotice({ kind: 'info', message: t('shell.viewRestarted') });
  let albumShown = false;
  if (restart.unsaved) {
    await recoveryOffer.check();
    albumShown = showOpenedAlbum(await recoveryOffer.restore());
  }
  let shoot = false;
  if (restart.cullKey) {
    try {
      await useCullStudioStore.getState().openRecent(restart.cullKey);
      shoot = useCullStudioStore.getState().session?.key === restart.cullKey;
      if (!albumShown) useStudioStore.getState().showCullHome(false);
    } catch {
      // The shoot's home lists it; nothing more to bring back.
    }
  }
  // One line for the session's console, where a lost page is looked into.
  const album = useAlbumDocument.getState().album;
  console.info(
    `[restart] the page came back: ${albumShown ? `album "${album.settings.name}" of ${album.spreads.length} spreads, unsaved` : 'no album to restore'}; ${shoot ? 'culling session reopened' : 'no culling session'}`,
  );
}

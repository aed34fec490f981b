// The application-wide side of client replies: the two paste listeners (culling workspace and
// album workspace), the offline picks and client notes following the open shoot and project,
// the reply-file import of the menus, and the paste dialog and the culling export window.
import { useEffect } from 'react';
import { getFacts, provideCommands } from '../state/world/appWorld';
import { t } from '../i18n';
import { useStudioStore } from '../state/studio/studioStore';
import { useCullStudioStore } from '../state/culling/cullStudioStore';
import { useProjectStore } from '../state/project/projectStore';
import { useClientNotes } from '../state/album/clientNotesStore';
import { clientPicksOf, useOfflinePicks } from '../state/replies/offlinePicksStore';
import { defaultHooks, showImportFailure, takeCullPaste, takeReplyText } from '../state/replies/replyIntake';
import { looksLikeReply } from '../engine/replies/recognize';
import { PasteDialog, chooseReplyFile } from '../components/replies/Replies';
import { useCullExportBinding, useCullExportWanted } from '../screens/export/cullExportBinding';
import { deferred } from './deferred';

// The culling export window loads after the start-up; it opens from the culling studio.
const CullExportDialog = deferred(() => import('../screens/export/CullExportWindow').then((m) => m.CullExportDialog), 'CullExportDialog', {
  wanted: useCullExportWanted,
});

function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('[role="dialog"],[role="alertdialog"],dialog')) return true;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    (target instanceof HTMLElement && target.isContentEditable)
  );
}

function editingText(): boolean {
  const active = document.activeElement;
  return (
    active instanceof HTMLInputElement ||
    active instanceof HTMLTextAreaElement ||
    (active instanceof HTMLElement && active.isContentEditable)
  );
}

/** Where a paste goes now: the culling studio (its workspace or the shoots home), the album workspace, or neither. */
function pastePlace(): 'cull' | 'album' | null {
  const facts = getFacts();
  if (facts.galleriesOpen) return null;
  if (useStudioStore.getState().studio === 'cull') return 'cull';
  return !editingText() && !facts.album.textEditing && !facts.album.layoutSession ? 'album' : null;
}

/**
 * A reply pasted in the culling studio. On the shoots home with a shoot open it goes to that
 * shoot, whose workspace then shows what was taken in; with none open the import says to open
 * the shoot first.
 */
async function takeInCullingStudio(text: string): Promise<void> {
  const studio = useStudioStore.getState();
  const outcome = await takeCullPaste(text, defaultHooks);
  if (outcome.ok && studio.cullHome && useCullStudioStore.getState().session !== null) studio.showCullHome(false);
  showImportFailure(outcome);
}

export function usePasteListeners(): void {
  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      if (event.defaultPrevented || isTextTarget(event.target)) return;
      const place = pastePlace();
      if (!place) return;
      const text = event.clipboardData?.getData('text/plain') ?? '';
      if (!looksLikeReply(text)) return;
      event.preventDefault();
      if (place === 'cull') void takeInCullingStudio(text);
      else void takeReplyText(text, defaultHooks).then((o) => showImportFailure(o));
    };
    window.addEventListener('paste', onPaste);
    return () => window.removeEventListener('paste', onPaste);
  }, []);
}

function useReplyStores(): void {
  const sessionKey = useCullStudioStore((s) => s.session?.key ?? null);
  const loadedKey = useOfflinePicks((s) => s.key);
  const picks = useOfflinePicks((s) => s.picks);
  const projectPath = useProjectStore((s) => s.currentProjectPath);
  useEffect(() => {
    void useOfflinePicks.getState().load(sessionKey);
  }, [sessionKey]);
  useEffect(() => {
    useCullStudioStore.getState().setClientPicks(clientPicksOf(sessionKey, loadedKey, picks).keys());
  }, [sessionKey, loadedKey, picks]);
  useEffect(() => {
    void useClientNotes.getState().load(projectPath);
  }, [projectPath]);
}

export function ReplyIntake() {
  useCullExportBinding();
  usePasteListeners();
  useReplyStores();
  useEffect(() => provideCommands({ 'file.importClientReply': () => void chooseReplyFile(t) }), []);
  return (
    <>
      <PasteDialog />
      <CullExportDialog />
    </>
  );
}

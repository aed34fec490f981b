// The root component: every application-wide listener, then the frame.
import { useEffect } from 'react';
import { listen } from '../bridge';
import { useAppFacts } from '../state/world/appWorld';
import { actionManager } from '../commands/actionManager';
import { startMenuBridge } from '../commands/menuSync';
import { ExternalDropOverlay, useWindowDrop } from '../components/opened/dropOverlay';
import { startOpenedFilesListener } from '../state/opened/openedFiles';
import { WelcomeHub } from '../screens/welcome/WelcomeHub';
import { useGettingStartedWatcher } from '../state/welcome/gettingStarted';
import { useLiveSync } from '../state/library/liveSync';
import { useAutoOpenHub } from '../screens/welcome/useAutoOpenHub';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { AppTooltip } from '../components/layout/AppTooltip';
import { MessageStrip } from './MessageStrip';
import { ProjectManagerRoot } from './ProjectManagerRoot';
// The album pane binds the project's actions from the first frame on; its screens load later.
import { AlbumDesignStudio } from './StudioPlaceholders';
import { StudioPanes } from '../components/layout/StudioPanes';
import { TopBar } from '../components/layout/TopBar';
import { handleZenKey } from '../commands/zenKeys';
import { useZenStore } from '../state/studio/studioStore';
import { deferred, useLoadDeferredAfterStart } from './deferred';
import { useShortcutSheet } from '../commands/shortcutSheetStore';
import { useNoticeLog } from '../state/notices/noticeLog';
import { useAccountBinding, useTermsWanted } from '../screens/account/binding';
import {
  useCheckAtLaunch,
  useDiagnosticsBinding,
  useDiagnosticsWanted,
  useHelpBinding,
  useHelpWanted,
  useUpdateWanted,
} from '../screens/support/binding';
import { useSharingBinding, useSharingWanted } from '../screens/sharing/binding';
import { useGalleriesBinding, useGalleriesWanted } from '../screens/galleries/binding';
import { ReplyIntake } from './ReplyIntake';
import { bindCullStudio } from '../state/culling/binding';

// What the first frame does not show loads after the start-up (see deferred.tsx): the
// culling studio's panes (mounted on the studio's first use), the settings, the tour and the
// external editor's question.
const CullingHome = deferred(() => import('../screens/culling').then((m) => m.ShootsHome), 'CullingHome');
const CullingWorkspace = deferred(() => import('../screens/culling').then((m) => m.CullWorkspace), 'CullingWorkspace');
const EditorQuestion = deferred(() => import('../screens/album/LiveSyncStatusLine').then((m) => m.EditorQuestion), 'EditorQuestion');
const SettingsDialog = deferred(() => import('../screens/settings/SettingsDialog').then((m) => m.SettingsDialog), 'SettingsDialog');
// The shortcut sheet and the notice log show nothing until they are opened.
const useShortcutSheetWanted = () => useShortcutSheet((s) => s.open);
const useNoticeLogWanted = () => useNoticeLog((s) => s.open);
const ShortcutSheet = deferred(() => import('../components/shortcuts/ShortcutSheet').then((m) => m.ShortcutSheet), 'ShortcutSheet', {
  wanted: useShortcutSheetWanted,
});
const NoticeLogDialog = deferred(() => import('../components/errors/NoticeLogDialog').then((m) => m.NoticeLogDialog), 'NoticeLogDialog', {
  wanted: useNoticeLogWanted,
});
const InteractiveTour = deferred(() => import('../screens/welcome/InteractiveTour').then((m) => m.InteractiveTour), 'InteractiveTour');

// The windows and dialogs beside the frame load after the start-up too, or at once when one
// is opened earlier. What they do from the start (their actions, the home page's places, the
// polling and the checks at launch) runs in bindings of the first part, where the windows
// themselves were mounted, so the order of it all stays.
// The send dialog embeds the print-readiness check for an album.
const GalleriesWindows = deferred(
  () =>
    Promise.all([import('../screens/galleries'), import('../screens/preflight/PreflightPanel')]).then(([galleries, preflight]) => {
      const { GalleriesWindows: Windows } = galleries;
      return function GalleriesWithPreflight() {
        return <Windows preflightPanel={preflight.PreflightPanel} />;
      };
    }),
  'GalleriesWindows',
  { wanted: useGalleriesWanted },
);
const SharingDialogs = deferred(() => import('../screens/sharing').then((m) => m.SharingDialogs), 'SharingDialogs', {
  wanted: useSharingWanted,
});
const TermsScreen = deferred(() => import('../screens/account/TermsScreen').then((m) => m.TermsScreen), 'TermsScreen', {
  wanted: useTermsWanted,
});
const DiagnosticsWindow = deferred(() => import('../screens/support').then((m) => m.DiagnosticsWindow), 'DiagnosticsWindow', {
  wanted: useDiagnosticsWanted,
});
const AddressWindow = deferred(() => import('../screens/support').then((m) => m.AddressWindow), 'AddressWindow', {
  wanted: useHelpWanted,
});
const UpdateWindow = deferred(() => import('../screens/support').then((m) => m.UpdateWindow), 'UpdateWindow', {
  wanted: useUpdateWanted,
});

function SharingRoot() {
  useSharingBinding();
  return <SharingDialogs />;
}

function GalleriesRoot() {
  useGalleriesBinding();
  return <GalleriesWindows />;
}

function AccountRoot() {
  useAccountBinding();
  return <TermsScreen />;
}

function DiagnosticsDialog() {
  useDiagnosticsBinding();
  return <DiagnosticsWindow />;
}

function AddressDialog() {
  useHelpBinding();
  return <AddressWindow />;
}

function UpdatePrompt() {
  useCheckAtLaunch();
  return <UpdateWindow />;
}

/**
 * Connects the culling studio's store to the application's actions for the life of the page
 * (here rather than from the studio's screens, which load later).
 */
function CullStudioBinding() {
  useEffect(() => bindCullStudio(), []);
  return null;
}

function useZenKeys(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => void handleZenKey(event);
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

function useRootShortcuts(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => void actionManager.handleKeyDown(event);
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

function GalleriesPanelSlot() {
  const open = useAppFacts((s) => s.galleriesOpen);
  return <div className="galleries-panel-slot" id="galleries-panel-slot" hidden={!open} />;
}

export function RootLayout() {
  useZenKeys();
  useWindowDrop();
  useEffect(() => startOpenedFilesListener(listen), []);
  useEffect(() => startMenuBridge(), []);
  useGettingStartedWatcher();
  useAutoOpenHub();
  useRootShortcuts();
  useLiveSync();
  useLoadDeferredAfterStart();

  const hubOpen = useWelcomeStore((s) => s.isOpen);
  const zen = useZenStore((s) => s.zen);

  return (
    <>
      <div className="app-column" data-testid="app-root" data-zen={zen ? 'true' : 'false'}>
        <ProjectManagerRoot>
          <div className="zen-collapse" data-zen-hidden={zen ? 'true' : undefined} inert={zen} aria-hidden={zen || undefined}>
            <TopBar />
            <MessageStrip />
          </div>
          {!hubOpen && <div className="project-panels" id="project-panels-slot" />}
          <main className="workspace" data-testid="workspace">
            <StudioPanes album={<AlbumDesignStudio />} cullHome={<CullingHome />} cullWorkspace={<CullingWorkspace />} />
            <GalleriesPanelSlot />
            {hubOpen && <WelcomeHub />}
          </main>
        </ProjectManagerRoot>
      </div>
      <CullStudioBinding />
      <ReplyIntake />
      <SharingRoot />
      <GalleriesRoot />
      <ShortcutSheet />
      <EditorQuestion />
      <NoticeLogDialog />
      <SettingsDialog />
      <AccountRoot />
      <DiagnosticsDialog />
      <AddressDialog />
      <UpdatePrompt />
      <InteractiveTour />
      <AppTooltip />
      <ExternalDropOverlay />
    </>
  );
}

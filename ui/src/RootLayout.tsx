// The root component: every application-wide listener, then the frame.
import { useEffect } from 'react';
import { listen } from './bridge';
import { useAppFacts } from './state/world/appWorld';
import { actionManager } from './commands/actionManager';
import { startMenuBridge } from './commands/menuSync';
import { ShortcutSheet } from './components/shortcuts/ShortcutSheet';
import { EditorQuestion } from './screens/album/LiveSyncStatusLine';
import { NoticeLogDialog } from './components/errors/NoticeLogDialog';
import { SettingsDialog } from './screens/settings/SettingsDialog';
import { AccountRoot } from './screens/account';
import { AddressDialog, DiagnosticsDialog, UpdatePrompt } from './screens/support';
import { ExternalDropOverlay, useWindowDrop } from './components/opened/dropOverlay';
import { startOpenedFilesListener } from './state/opened/openedFiles';
import { InteractiveTour } from './screens/welcome/InteractiveTour';
import { WelcomeHub } from './screens/welcome/WelcomeHub';
import { useGettingStartedWatcher } from './state/welcome/gettingStarted';
import { useLiveSync } from './state/library/liveSync';
import { useAutoOpenHub } from './screens/welcome/useAutoOpenHub';
import { useWelcomeStore } from './state/welcome/welcomeStore';
import { AppTooltip } from './components/layout/AppTooltip';
import { MessageStrip } from './MessageStrip';
import { ProjectManagerRoot } from './ProjectManagerRoot';
import { StudioPanes } from './components/layout/StudioPanes';
import { AlbumDesignStudio, CullingHome, CullingWorkspace } from './StudioPlaceholders';
import { CullStudioBinding } from './screens/culling';
import { SharingRoot } from './screens/sharing';
import { GalleriesRoot } from './screens/galleries';
import { PreflightPanel } from './screens/preflight/PreflightPanel';
import { TopBar } from './components/layout/TopBar';
import { handleZenKey } from './commands/zenKeys';
import { useZenStore } from './state/studio/studioStore';
import { ReplyIntake } from './ReplyIntake';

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
      <GalleriesRoot preflightPanel={PreflightPanel} />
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

// The application's behaviour behind the first frame: every application-wide listener, the
// studios' and the windows' bindings and the windows themselves. None of it draws anything
// on the first frame, so it is a part of its own that loads as that frame is committed (see
// RootLayout.tsx), and the launch card holds the main window back until it is mounted.
import { useEffect } from 'react';
import { listen } from '../bridge';
import { startMenuBridge } from '../commands/menuSync';
import { ExternalDropOverlay, useWindowDrop } from '../components/opened/dropOverlay';
import { startOpenedFilesListener } from '../state/opened/openedFiles';
import { useGettingStartedWatcher } from '../state/welcome/gettingStarted';
import { useLiveSync } from '../state/library/liveSync';
import { useAutoOpenHub } from '../screens/welcome/useAutoOpenHub';
import { AppTooltip } from '../components/layout/AppTooltip';
import { deferred } from './deferred';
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
import { useAlbumStudioBinding } from '../screens/album/binding';
import { useCollectBinding, usePrintExportBinding } from '../screens/export/exportBinding';
import { ReplyIntake } from './ReplyIntake';
import { ProjectBindings } from './ProjectBindings';
export { ProjectBehind } from './ProjectBindings';
export { MessageStrip } from './MessageStrip';
export { WelcomeHub } from '../screens/welcome/WelcomeHub';
import { bindCullStudio } from '../state/culling/binding';

// What shows only once asked for loads after the start-up: the settings, the tour and the
// external editor's question.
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

// The windows and dialogs load after the start-up too, or at once when one is opened earlier.
// What they do from the start (their actions, the home page's places, the polling and the
// checks at launch) runs in the bindings here, where the windows themselves are mounted, so
// the order of it all stays.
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

/** The album studio's project, editor commands and facts, and the export windows' actions. */
function AlbumStudioBinding() {
  usePrintExportBinding();
  useCollectBinding();
  useAlbumStudioBinding();
  return null;
}

/**
 * Connects the culling studio's store to the application's actions for the life of the page
 * (here rather than from the studio's screens, which load later).
 */
function CullStudioBinding() {
  useEffect(() => bindCullStudio(), []);
  return null;
}

export function RootBindings() {
  useWindowDrop();
  useEffect(() => startOpenedFilesListener(listen), []);
  useEffect(() => startMenuBridge(), []);
  useGettingStartedWatcher();
  useAutoOpenHub();
  useLiveSync();

  // The children's effects run first, in this order, as they did inside the frame.
  return (
    <>
      <AlbumStudioBinding />
      <ProjectBindings />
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

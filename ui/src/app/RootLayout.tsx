// The root component: the frame the first render draws. The application's behaviour behind
// it (its listeners, bindings and windows, RootBindings.tsx) is a part that starts loading as
// that render is committed.
import { useEffect, useLayoutEffect } from 'react';
import { actionsPart, handleActionKey } from '../commands/actionsPart';
import { handleZenKey } from '../commands/zenKeys';
import { useWelcomeStore } from '../state/welcome/welcomeStore';
import { useAppFacts } from '../state/world/appWorld';
import { ProjectManagerRoot } from './ProjectManagerRoot';
import { AlbumDesignStudio } from './StudioPlaceholders';
import { StudioPanes } from '../components/layout/StudioPanes';
import { TopBar } from '../components/layout/TopBar';
import { useZenStore } from '../state/studio/studioStore';
import { deferred, useLoadDeferredAfterStart } from './deferred';
import { bindingsPart } from './bindingsPart';
import { useLoadedPart, wholeEnglish } from '../state/world/lazyPart';

// The culling studio's panes load on the studio's first use.
const CullingHome = deferred(() => import('../screens/culling').then((m) => m.ShootsHome), 'CullingHome');
const CullingWorkspace = deferred(() => import('../screens/culling').then((m) => m.CullWorkspace), 'CullingWorkspace');

function GalleriesPanelSlot() {
  const open = useAppFacts((s) => s.galleriesOpen);
  return <div className="galleries-panel-slot" id="galleries-panel-slot" hidden={!open} />;
}

// The keyboard is heard from the first frame on, as the window may be shown before the
// application's bindings are in.
function useZenKeys(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => void handleZenKey(event);
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

function useRootShortcuts(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => handleActionKey(event);
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

export function RootLayout() {
  useZenKeys();
  useRootShortcuts();
  useLoadDeferredAfterStart();
  // The application's behaviour, and what the frame shows only once asked (the message strip's
  // banners, the home page), come in a part whose load starts as the first render is committed.
  // From a task of its own, so the shell hears the first commit before it serves the part.
  useLayoutEffect(() => {
    const timer = setTimeout(() => {
      // The whole of English first: the parts below count as loaded only once it is here.
      void wholeEnglish();
      void actionsPart.load().catch(() => undefined);
      void bindingsPart.load().catch(() => undefined);
    }, 0);
    return () => clearTimeout(timer);
  }, []);
  const part = useLoadedPart(bindingsPart);

  const hubOpen = useWelcomeStore((s) => s.isOpen);
  const zen = useZenStore((s) => s.zen);

  return (
    <>
      <div className="app-column" data-testid="app-root" data-zen={zen ? 'true' : 'false'}>
        <ProjectManagerRoot behind={part && <part.ProjectBehind />}>
          <div className="zen-collapse" data-zen-hidden={zen ? 'true' : undefined} inert={zen} aria-hidden={zen || undefined}>
            <TopBar />
            {part ? <part.MessageStrip /> : <div className="message-strip" data-testid="message-strip" />}
          </div>
          {!hubOpen && <div className="project-panels" id="project-panels-slot" />}
          <main className="workspace" data-testid="workspace">
            <StudioPanes album={<AlbumDesignStudio />} cullHome={<CullingHome />} cullWorkspace={<CullingWorkspace />} />
            <GalleriesPanelSlot />
            {hubOpen && part && <part.WelcomeHub />}
          </main>
        </ProjectManagerRoot>
      </div>
      {part && <part.RootBindings />}
    </>
  );
}

import { ErrorBoundary } from '../errors/ErrorBoundary';
import { useAppFacts } from '../../state/world/appWorld';
import { useWelcomeStore } from '../../state/welcome/welcomeStore';
import { useStudioStore } from '../../state/studio/studioStore';
import type { ReactNode } from 'react';

function Pane({ studio, active, children }: { studio: 'album' | 'cull'; active: boolean; children: ReactNode }) {
  // An inactive pane stays mounted (keeping its state) but is hidden and inert.
  return (
    <div
      className="studio-pane"
      data-studio-pane={studio}
      data-active={active ? 'true' : 'false'}
      hidden={!active}
      inert={!active}
      aria-hidden={active ? undefined : true}
    >
      {children}
    </div>
  );
}

/** The studios' contents come from the app, so this frame imports no screen. */
export interface StudioPanesProps {
  album: ReactNode;
  cullHome: ReactNode;
  cullWorkspace: ReactNode;
}

export function StudioPanes({ album, cullHome: cullHomeView, cullWorkspace }: StudioPanesProps) {
  const studio = useStudioStore((s) => s.studio);
  const cullHome = useStudioStore((s) => s.cullHome);
  const cullMounted = useStudioStore((s) => s.cullPaneMounted);
  const galleriesOpen = useAppFacts((s) => s.galleriesOpen);
  const sessionOpen = useAppFacts((s) => s.cull.sessionOpen);
  const hubOpen = useWelcomeStore((s) => s.isOpen);
  const free = !galleriesOpen && !hubOpen;
  return (
    <>
      <Pane studio="album" active={studio === 'album' && free}>
        <ErrorBoundary level="region" name="folio-harbor">
          {album}
        </ErrorBoundary>
      </Pane>
      {(cullMounted || studio === 'cull') && (
        <Pane studio="cull" active={studio === 'cull' && free}>
          <ErrorBoundary level="region" name="culling-studio">
            {sessionOpen && !cullHome ? cullWorkspace : cullHomeView}
          </ErrorBoundary>
        </Pane>
      )}
    </>
  );
}

// The project's frame: the studios, then what the application's bindings put beside them once
// they have loaded (the autosave, the project's dialogs and the project menu, ProjectBindings.tsx).
import type { ReactNode } from 'react';

export function ProjectManagerRoot({ children, behind }: { children: ReactNode; behind?: ReactNode }) {
  return (
    <div className="project-root" data-testid="project-manager-root">
      {children}
      {behind}
    </div>
  );
}

// Supplies the project actions while the frame is mounted. Opening and saving themselves
// belong to the project subsystem, reached through the app actions.
import type { ReactNode } from 'react';
import { useAction } from '../../commands/actionManager';
import { appActions, getFacts } from '../../commands/appWorld';
import { saveDocument } from '../dialogs/saveGuard';
import { useCloseGuard } from '../dialogs/useSaveGuard';

export function ProjectManagerRoot({ children }: { children: ReactNode }) {
  useAction('file.open', () => void appActions().openProject());
  useAction('file.recent', (argument) => {
    const index = typeof argument === 'number' ? argument : Number.NaN;
    const project = Number.isInteger(index) && index >= 0 ? getFacts().recentProjects[index] : undefined;
    if (project) void appActions().openProject(project.path);
  });
  useCloseGuard();
  useAction('file.save', () => void saveDocument());
  useAction('file.collectOriginals', () => appActions().command('file.collectOriginals'));
  return (
    <div className="project-root" data-testid="project-manager-root">
      {children}
    </div>
  );
}

// The culling studio's screens: the shoots home, the workspace and the binding that connects the
// studio's store to the application's actions and facts.
import { useEffect } from 'react';
import { bindCullStudio } from '../../state/culling/binding';
import './culling.css';

export { CullWorkspace } from './CullWorkspace';
export { ShootsHome } from './ShootsHome';

/** Connects the culling studio for the life of the page. */
export function CullStudioBinding() {
  useEffect(() => bindCullStudio(), []);
  return null;
}

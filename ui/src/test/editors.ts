// The photo editors the desktop reports in the interface tests: GIMP and Krita as installed.
import type { DetectedEditor } from '../bridge';

export const gimp: DetectedEditor = { id: 'gimp', displayName: 'GIMP', appPath: '/usr/share/applications/gimp.desktop', bundleId: 'gimp' };
export const krita: DetectedEditor = {
  id: 'krita',
  displayName: 'Krita',
  appPath: '/usr/share/applications/org.kde.krita.desktop',
  bundleId: 'org.kde.krita',
};

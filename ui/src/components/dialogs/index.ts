// Every question the interface asks and awaits, the frame of every modal window, and the
// save guard around closing and replacing the album.
export * from '../../state/dialogs/store';
export { DialogButtons } from './DialogButtons';
export type { DialogButton } from './DialogButtons';
export { DialogFrame } from './DialogFrame';
export type { DialogFrameKind, DialogFrameProps, DialogFrameSize, DialogPlacement } from './DialogFrame';
export { DialogHost } from './DialogHost';
export {
  PROJECT_EXTENSION,
  askToSaveBeforeReplacing,
  fileNameOf,
  handleExportCloseRequested,
  handleSaveGuardClose,
  reportDirty,
  saveDocument,
  saveGuardHost,
  saveProject,
  setSaveGuardHost,
  startNewAlbum,
} from '../../state/dialogs/saveGuard';
export type { ExportCloseHost, ProjectWrite, SaveGuardHost, SaveGuardResult } from '../../state/dialogs/saveGuard';
export { useCloseGuard, useReportDirty } from './useSaveGuard';

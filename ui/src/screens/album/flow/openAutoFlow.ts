// Opening the auto-flow wizard on the album, knowing whether the library holds picks, and
// making the analyses of the library's photos available for its plan.
import { useCulling } from '../../../state/library/cullingStore';
import { usePhotoLibrary } from '../../../state/library/libraryStore';
import { currentSpreadRule } from '../../../state/album/spreadRule';
import { ensureAnalyses, useAutoFlow } from '../../../state/album/autoFlowStore';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { openAutoFlowDialog } from './autoFlowDialog';

export function openAutoFlow(): void {
  const library = usePhotoLibrary.getState().assets;
  const marks = useCulling.getState().entries;
  const hasPicks = library.some((p) => marks.get(p.id)?.flag === 'pick');
  openAutoFlowDialog(useAlbumDocument.getState().album, hasPicks, useAutoFlow.getState().settings.targetSpreadCount, currentSpreadRule());
  if (library.length > 0) void ensureAnalyses(library.map((p) => p.id));
}

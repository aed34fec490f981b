// Mounts the recovery-slot autosave on the open album, at the interval of the settings.
import { currentPreferences } from '../../state/settings/bootstrap';
import { useAlbumDocument } from '../../state/album/documentStore';
import { DEFAULT_AUTOSAVE_SECONDS, useAutosaveRecovery } from '../../state/project/autosave';

export function AutosaveRecovery() {
  const album = useAlbumDocument((s) => s.album);
  const seconds = Number(currentPreferences()?.general.autosaveSeconds);
  useAutosaveRecovery(album, { idleMs: (Number.isFinite(seconds) && seconds > 0 ? seconds : DEFAULT_AUTOSAVE_SECONDS) * 1000 });
  return null;
}

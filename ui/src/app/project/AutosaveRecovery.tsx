// Mounts the recovery-slot autosave on the open album, at the interval of the settings.
import { currentPreferences } from '../../preferences/bootstrap';
import { useAlbumDocument } from '../album/documentStore';
import { DEFAULT_AUTOSAVE_SECONDS, useAutosaveRecovery } from './autosave';

export function AutosaveRecovery() {
  const album = useAlbumDocument((s) => s.album);
  const seconds = Number(currentPreferences()?.general.autosaveSeconds);
  useAutosaveRecovery(album, { idleMs: (Number.isFinite(seconds) && seconds > 0 ? seconds : DEFAULT_AUTOSAVE_SECONDS) * 1000 });
  return null;
}

// The library's "Add to Spread" button: the selection as layout suggestions on the active spread.
import { useT } from '../../i18n';
import { useAlbumDocument } from '../../state/album/documentStore';
import { addSelectionToSpread, usePrewarmedAlternatives } from '../../state/album/layouts/addToSpread';
import { Button } from '../../components/actions/Button';

export function AddToSpreadButton() {
  const t = useT();
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  usePrewarmedAlternatives();
  return (
    <Button
      small
      data-testid="selection-add-to-spread"
      data-tip={t('layout.addToSpreadTip')}
      disabled={onCover}
      onClick={() => void addSelectionToSpread()}
    >
      {t('layout.addToSpread')}
    </Button>
  );
}

// The separate RAW folder of the open shoot, for frames whose RAW lies elsewhere.
import { useState } from 'react';
import { useT } from '../../i18n';
import { useCullStudioStore } from '../../state/culling/cullStudioStore';
import { chooseFolder } from './cullOutputParts';
import { Button } from '../../components/actions/Button';

export function RawFolderControl() {
  const t = useT();
  const rawFolder = useCullStudioStore((s) => s.session?.rawFolder ?? null);
  const [failure, setFailure] = useState<string | null>(null);
  const set = async (folder: string | null) => {
    setFailure(null);
    try {
      await useCullStudioStore.getState().setRawFolder(folder);
    } catch (e) {
      setFailure(String(e).includes('raw-folder-is-shoot') ? t('cullOutput.raw.isShoot') : t('cullOutput.raw.failed'));
    }
  };
  return (
    <div className="cull-output__raw" data-testid="cull-output-raw">
      <strong>{t('cullOutput.raw.title')}</strong>{' '}
      <span className="export-window__hint">{rawFolder ? `${rawFolder.name} · ${rawFolder.raws}` : '—'}</span>{' '}
      <Button
        onClick={() =>
          void chooseFolder(t).then((folder) => {
            if (folder) void set(folder);
          })
        }
      >
        {t('cullOutput.chooseFolder')}
      </Button>
      {rawFolder && (
        <Button look="quiet" onClick={() => void set(null)}>
          {t('cullOutput.raw.clear')}
        </Button>
      )}
      {failure && (
        <p className="export-window__warning" role="alert">
          {failure}
        </p>
      )}
    </div>
  );
}

// "Replace Photo…" and "Choose from Library…": the library's photos in a grid; clicking one puts
// it into the frame (one undo step "Replace photo") and closes the picker.
import { useT } from '../../../i18n';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { usePhotoLibrary } from '../../../state/library/libraryStore';
import '../flow/flow.css';
import { closeReplacePicker, replaceAndTell, useReplacePicker } from '../replacePhoto';

export function ReplacePhotoDialog() {
  const t = useT();
  const frameId = useReplacePicker((s) => s.frameId);
  const library = usePhotoLibrary((s) => s.assets);
  if (frameId === null) return null;
  const usable = library.filter((p) => (p.widthPx ?? 0) > 0 && (p.heightPx ?? 0) > 0);
  return (
    <DialogFrame
      open
      kind="form"
      size="lg"
      title={t('album.replace.title')}
      description={usable.length > 0 ? t('album.replace.hint') : t('album.replace.empty')}
      testId="replace-photo-dialog"
      onClose={closeReplacePicker}
      footer={<DialogButtons buttons={[{ label: t('common.cancel'), testId: 'replace-photo-cancel', onClick: closeReplacePicker }]} />}
    >
      <div className="flow-hand-grid">
        {usable.map((p) => (
          <button
            key={p.id}
            type="button"
            className="flow-hand-photo"
            data-testid={`replace-photo-${p.id}`}
            aria-label={p.fileName}
            onClick={() => {
              closeReplacePicker();
              replaceAndTell(frameId, { id: p.id, widthPx: p.widthPx as number, heightPx: p.heightPx as number });
            }}
          >
            <img src={p.thumbUrl} alt="" loading="lazy" />
          </button>
        ))}
      </div>
    </DialogFrame>
  );
}

// "The Page Your Client Sees": a phone-sized mock-up of the selection page with the gallery's
// title, the studio and the note, which folds into one line as it does for the client.
import { useState } from 'react';
import { useT } from '../../i18n';
import { DialogFrame } from '../../components/dialogs';
import { Button } from '../../components/actions/Button';

export function ClientPagePreview({
  open,
  onClose,
  title,
  studio,
  note,
}: {
  open: boolean;
  onClose(): void;
  title: string;
  studio: string;
  note: string;
}) {
  const t = useT();
  const [folded, setFolded] = useState(false);
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      kind="panel"
      title={t('gallery.preview.title')}
      testId="gallery-client-preview"
      footer={<Button onClick={onClose}>{t('common.close')}</Button>}
    >
      <div className="gallery-preview">
        <div className="gallery-preview__phone" aria-hidden="true">
          <strong className="gallery-preview__title">{title}</strong>
          {studio !== '' && <span className="gallery-preview__studio">{studio}</span>}
          {note !== '' &&
            (folded ? (
              <button
                type="button"
                className="gallery-preview__note gallery-preview__note--folded"
                data-testid="gallery-preview-unfold"
                onClick={() => setFolded(false)}
              >
                {t('gallery.preview.noteTitle')}
              </button>
            ) : (
              <div className="gallery-preview__note" data-testid="gallery-preview-note">
                <strong>{t('gallery.preview.noteTitle')}</strong>
                <p className="gallery-note__text">{note}</p>
                <Button look="link" data-testid="gallery-preview-fold" onClick={() => setFolded(true)}>
                  {t('common.close')}
                </Button>
              </div>
            ))}
          <div className="gallery-preview__grid">
            {Array.from({ length: 9 }, (_, i) => (
              <span key={i} />
            ))}
          </div>
        </div>
        <div className="gallery-preview__notes">
          <p>{t('gallery.preview.where')}</p>
          <p>{t('gallery.preview.untranslated')}</p>
          <p>{t('gallery.preview.fixed')}</p>
        </div>
      </div>
    </DialogFrame>
  );
}

// The album information form (names, date, place) and the dialog that rewrites the album's
// information and every text bound to it as one undo step.
import { useState } from 'react';
import type { AlbumInfo } from '../../../engine/album';
import { useT } from '../../../i18n/useT';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { setAlbumInfo } from '../../../state/album/albumOperations';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { useAlbumInfoDialog } from '../../../state/album/albumDialogs';
export { openAlbumInfoDialog, useAlbumInfoDialog } from '../../../state/album/albumDialogs';

export const EMPTY_INFO: AlbumInfo = { names: '', dateIso: '', place: '' };

export function AlbumInfoForm({
  value,
  onChange,
  disabled,
  heading = true,
  prefix = 'album-info',
}: {
  value: AlbumInfo;
  onChange: (next: AlbumInfo) => void;
  disabled?: boolean;
  heading?: boolean;
  prefix?: string;
}) {
  const t = useT();
  const field = (key: keyof AlbumInfo, label: string, type: 'text' | 'date', placeholder?: string) => (
    <label className="settings-number">
      <span>{t(label)}</span>
      <input
        type={type}
        data-testid={`${prefix}-${key === 'dateIso' ? 'date' : key}`}
        value={value[key]}
        placeholder={placeholder ? t(placeholder) : undefined}
        disabled={disabled}
        onChange={(e) => onChange({ ...value, [key]: e.target.value })}
      />
    </label>
  );
  return (
    <div className="album-info-form" data-testid={`${prefix}-form`}>
      {heading && (
        <>
          <h3>{t('album.info.title')}</h3>
          <p className="inspector-hint">{t('album.info.subtitle')}</p>
        </>
      )}
      {field('names', 'album.info.names', 'text', 'album.info.namesPlaceholder')}
      {field('dateIso', 'album.info.date', 'date')}
      {field('place', 'album.info.place', 'text', 'album.info.placePlaceholder')}
      <p className="inspector-hint">{t('album.info.hint')}</p>
    </div>
  );
}

export const closeAlbumInfoDialog = () => useAlbumInfoDialog.setState({ open: false });

export function AlbumInfoDialog() {
  const open = useAlbumInfoDialog((s) => s.open);
  return open ? <AlbumInfoBody /> : null;
}

function AlbumInfoBody() {
  const t = useT();
  const info = useAlbumDocument((s) => s.album.info);
  const [value, setValue] = useState<AlbumInfo>(info ?? EMPTY_INFO);
  // The album's information changing while open (undo, another editor) starts the form again.
  const [lastInfo, setLastInfo] = useState(info);
  if (lastInfo !== info) {
    setLastInfo(info);
    setValue(info ?? EMPTY_INFO);
  }
  const save = () => {
    setAlbumInfo(value);
    closeAlbumInfoDialog();
  };
  return (
    <DialogFrame
      open
      kind="form"
      size="sm"
      title={t('album.info.title')}
      testId="album-info-dialog"
      closeTestId="album-info-close"
      onClose={closeAlbumInfoDialog}
      footer={
        <DialogButtons
          buttons={[
            { label: t('common.cancel'), testId: 'album-info-cancel', onClick: closeAlbumInfoDialog },
            { label: t('album.info.save'), testId: 'album-info-save', tone: 'primary', onClick: save },
          ]}
        />
      }
    >
      <AlbumInfoForm value={value} onChange={setValue} heading={false} />
    </DialogFrame>
  );
}

// The facts of the inspected photo (else the first selected one): its file, size, shape,
// capture, camera, colour space and how many spreads use it, with its actions.
import { X } from 'lucide-react';
import { isInShell } from '../../bridge';
import { formatFixed, useT } from '../../i18n';
import { useAlbumDocument } from '../../state/album/documentStore';
import { deleteFromLibrary, revealPhoto } from '../../state/library/libraryActions';
import { librarySettings, usePhotoLibrary } from '../../state/library/libraryStore';
import type { LibraryPhoto } from '../../state/library/photos';
import { spreadsUsing } from '../../state/library/photoUsage';
import { openPhotoInEditor } from '../../state/library/externalEditor';
import { Button } from '../../components/actions/Button';
import { IconButton } from '../../components/actions/IconButton';

/** A file size as the panel shows it: bytes below 1 KB, KB with one decimal below 1 MB, else MB with two. */
export function fileSizeText(bytes: number, byteUnit: string): string {
  if (bytes < 1024) return `${bytes} ${byteUnit}`;
  if (bytes < 1024 * 1024) return `${formatFixed(bytes / 1024, 1)} KB`;
  return `${formatFixed(bytes / (1024 * 1024), 2)} MB`;
}

function Row({ label, value, testId }: { label: string; value: string; testId?: string }) {
  return (
    <>
      <dt>{label}</dt>
      <dd data-testid={testId}>{value}</dd>
    </>
  );
}

export function PhotoInfoPanel({ onClose }: { onClose: () => void }) {
  const t = useT();
  const photo = usePhotoLibrary((s): LibraryPhoto | undefined => {
    const id = s.activeInspectorId ?? s.selectedIds[0];
    return id ? s.assets.find((p) => p.id === id) : undefined;
  });
  const selected = usePhotoLibrary((s) => s.selectedIds.length);
  const spreads = useAlbumDocument((s) => (photo ? spreadsUsing(s.album, [photo.id]) : 0));
  const shell = isInShell();
  const notRecorded = t('browser.metadata.notRecorded');
  const camera = [photo?.cameraMake, photo?.cameraModel].filter(Boolean).join(' ');
  return (
    <aside className="photo-info" data-testid="metadata-inspector" aria-label={t('browser.metadata.title')}>
      <div className="photo-info__head">
        <strong>{t('browser.metadata.title')}</strong>
        {selected > 1 && <span>{t('browser.metadata.selectedCount', { count: selected })}</span>}
        <IconButton
          className="icon-button"
          data-testid="metadata-close"
          label={t('common.close')}

          onClick={onClose}
        >
          <X size={14} aria-hidden="true" />
        </IconButton>
      </div>
      {!photo ? (
        <p className="empty-note">{t('browser.metadata.emptyHint')}</p>
      ) : (
        <>
          <img className="photo-info__thumb" src={photo.thumbUrl} alt={photo.fileName} draggable={false} />
          <dl className="photo-info__facts">
            <Row label={t('browser.metadata.filename')} value={photo.fileName} testId="metadata-filename" />
            <Row label={t('browser.metadata.format')} value={photo.format.toUpperCase()} />
            {photo.widthPx && photo.heightPx ? (
              <Row
                label={t('browser.metadata.dimensions')}
                value={t('browser.metadata.dimensionsValue', {
                  width: photo.widthPx,
                  height: photo.heightPx,
                  unit: 'px',
                  megapixels: formatFixed((photo.widthPx * photo.heightPx) / 1e6, 1),
                })}
                testId="metadata-dimensions"
              />
            ) : null}
            {photo.aspectRatio !== null && (
              <Row
                label={t('browser.metadata.aspectRatio')}
                value={`${photo.aspectRatio.toFixed(3)} · ${t(`orientation.${photo.orientationClass}`)}`}
                testId="metadata-aspect"
              />
            )}
            {photo.exifOrientation !== null && (
              <Row label={t('browser.metadata.exifTag')} value={t('browser.metadata.orientationValue', { value: photo.exifOrientation })} />
            )}
            <Row
              label={t('browser.metadata.fileSize')}
              value={fileSizeText(photo.fileSizeBytes, t('browser.metadata.bytesUnit'))}
              testId="metadata-size"
            />
            <Row label={t('browser.metadata.captured')} value={photo.capturedAtIso ?? notRecorded} testId="metadata-captured" />
            <Row label={t('browser.metadata.camera')} value={camera || notRecorded} />
            <Row label={t('browser.metadata.colorSpace')} value={photo.colorSpace ?? t('browser.metadata.defaultColorSpace')} />
            <Row
              label={t('browser.metadata.usedOn')}
              value={t('browser.metadata.spreadCount', { count: spreads })}
              testId="metadata-spreads"
            />
          </dl>
          <div className="photo-info__actions">
            <Button small data-testid="metadata-large-preview" onClick={() => librarySettings.setLoupePhotoId(photo.id)}>
              {t('browser.metadata.largePreview')}
            </Button>
            <Button
              small
              data-testid="info-open-external"
              disabled={!shell}
              title={shell ? undefined : t('shell.notYet')}
              onClick={() => void openPhotoInEditor(photo.id)}
            >
              {t('panel.info.openExternal')}
            </Button>
            <Button
              small
              data-testid="metadata-reveal"
              disabled={!shell}
              title={shell ? undefined : t('shell.notYet')}
              onClick={() => void revealPhoto(photo.id)}
            >
              {t('browser.contextMenu.revealInFinder')}
            </Button>
            <Button small look="danger" data-testid="metadata-delete" onClick={() => void deleteFromLibrary([photo.id])}>
              {t('browser.contextMenu.removeFromLibrary')}
            </Button>
          </div>
        </>
      )}
    </aside>
  );
}

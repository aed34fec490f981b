// The large preview of one library photo inside the library region: its 1600 px preview, its
// name and size, its marks and the culling keys. Left and Right walk the visible list (or the
// photo's open series when stacks are on); the next two previews load ahead.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { X, ChevronLeft, ChevronRight } from 'lucide-react';
import { useT } from '../../i18n';
import { culling, useCulling } from '../../state/library/cullingStore';
import { markForKey } from './cullingKeys';
import { librarySettings, usePhotoLibrary } from '../../state/library/libraryStore';
import type { LibraryPhoto } from '../../state/library/photos';
import { usePhotoStacks } from '../../state/library/stacks';
import { IconButton } from '../../components/actions/IconButton';

/** The photos the loupe walks for a shown photo: its series when stacks are on and it is in one. */
export function loupeSequence(
  photo: string,
  unfolded: readonly LibraryPhoto[],
  stacksOn: boolean,
  stackMembers: readonly string[] | undefined,
): LibraryPhoto[] {
  if (!stacksOn || !stackMembers) return [...unfolded];
  const members = new Set(stackMembers);
  const run = unfolded.filter((p) => members.has(p.id));
  return run.some((p) => p.id === photo) ? run : [...unfolded];
}

export function PhotoLoupe({ unfolded }: { unfolded: readonly LibraryPhoto[] }) {
  const t = useT();
  const ref = useRef<HTMLDivElement>(null);
  const photoId = usePhotoLibrary((s) => s.loupePhotoId);
  const stacksOn = usePhotoStacks((s) => s.enabled);
  const members = usePhotoStacks((s) => (photoId ? s.stackOf.get(photoId)?.memberIds : undefined));
  const mark = useCulling((s) => (photoId ? s.entries.get(photoId) : undefined));
  const sequence = photoId ? loupeSequence(photoId, unfolded, stacksOn, members) : [];
  const at = sequence.findIndex((p) => p.id === photoId);
  const photo = sequence[at];

  const shown = photoId !== null;
  useEffect(() => {
    if (shown) ref.current?.focus();
  }, [shown]);
  useEffect(() => {
    // Load the next two previews ahead so walking forward shows them at once.
    for (const next of sequence.slice(at + 1, at + 3)) {
      const image = new Image();
      image.src = next.previewUrl;
    }
  }, [photoId]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!photoId || !photo) return null;
  const go = (step: number) => {
    const next = sequence[Math.max(0, Math.min(sequence.length - 1, at + step))];
    if (next) librarySettings.setLoupePhotoId(next.id);
  };
  const close = () => librarySettings.setLoupePhotoId(null);

  const onKeyDown = (event: KeyboardEvent) => {
    const command = event.metaKey || event.ctrlKey;
    if (command && !event.altKey && event.key.toLowerCase() === 'z') {
      event.preventDefault();
      event.stopPropagation();
      if (event.shiftKey) culling.redo();
      else culling.undo();
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
      return;
    }
    if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      event.preventDefault();
      event.stopPropagation();
      go(event.key === 'ArrowLeft' ? -1 : 1);
      return;
    }
    if (command || event.altKey) return;
    const change = markForKey(event, [culling.entry(photo.id)]);
    if (!change) return;
    event.preventDefault();
    event.stopPropagation();
    culling.apply([photo.id], change);
    if (event.shiftKey || event.getModifierState?.('CapsLock')) go(1);
  };

  const stars = mark?.rating ?? 0;
  return (
    <div
      ref={ref}
      className="photo-loupe"
      role="dialog"
      aria-label={photo.fileName}
      tabIndex={-1}
      data-testid="photo-loupe"
      data-photo-id={photo.id}
      onKeyDown={onKeyDown}
    >
      <div className="photo-loupe__bar">
        <strong className="photo-loupe__name">{photo.fileName}</strong>
        <IconButton
          className="icon-button"
          data-testid="loupe-close"
          label={t('browser.loupe.closePreview')}

          onClick={close}
        >
          <X size={16} aria-hidden="true" />
        </IconButton>
      </div>
      <div className="photo-loupe__stage">
        <button
          type="button"
          className="icon-button"
          data-testid="loupe-prev"
          aria-label={t('browser.loupe.previousPhoto')}
          disabled={at <= 0}
          onClick={() => go(-1)}
        >
          <ChevronLeft size={20} aria-hidden="true" />
        </button>
        <img className="photo-loupe__image" src={photo.previewUrl} alt={photo.fileName} draggable={false} />
        <button
          type="button"
          className="icon-button"
          data-testid="loupe-next"
          aria-label={t('browser.loupe.nextPhoto')}
          disabled={at >= sequence.length - 1}
          onClick={() => go(1)}
        >
          <ChevronRight size={20} aria-hidden="true" />
        </button>
      </div>
      <div className="photo-loupe__facts">
        {photo.widthPx && photo.heightPx ? (
          <span data-testid="loupe-original">
            {t('browser.loupe.originalSize', { width: photo.widthPx, height: photo.heightPx, unit: 'px' })}
          </span>
        ) : null}
        <span
          className="photo-loupe__marks"
          data-testid="loupe-marks"
          data-rating={stars}
          data-flag={mark?.flag ?? 'none'}
          data-label={mark?.colorLabel ?? ''}
        >
          {stars > 0 ? '★'.repeat(stars) : ''}
          {mark?.colorLabel && <span className={`photo-card__label photo-card__label--${mark.colorLabel}`} />}
          {mark && mark.flag !== 'none' && <span>{t(`culling.flag.${mark.flag}`)}</span>}
        </span>
        <span className="photo-loupe__hint">{t('culling.loupeHint')}</span>
      </div>
    </div>
  );
}

// The layers panel: the elements of the active spread or of the cover top-most first, each with its eye and
// lock buttons; a click selects (with a modifier, toggles), a double-click renames, and a
// row dragged to another place restacks that element.
import { Eye, EyeOff, Lock, LockOpen } from 'lucide-react';
import { useState, type DragEvent, type MouseEvent } from 'react';
import { LOCK_MESSAGE_KEYS, stackingOrder, type SpreadElement } from '../../../engine/album';
import { tkey, useT } from '../../../i18n';
import { activeSurfaceElements, showNotice, useAlbumDocument } from '../../../state/album/documentStore';
import { moveLayerTo, renameLayer, toggleLayerLock, toggleLayerVisibility } from '../../../state/album/layerOperations';
import { photoSelection, textSelection, usePhotoSelection, useTextSelection } from '../../../state/album/selection';
import { report, Section } from './controls';

const KIND_KEYS: Record<string, string> = {
  image: tkey('album.layers.kind.photo'),
  text: tkey('album.layers.kind.text'),
  shape: tkey('album.layers.kind.shape'),
};
const ROW_TYPE = 'application/x-corvane-layer';

function select(element: SpreadElement, additive: boolean): void {
  if (element.locked) {
    showNotice({ kind: 'error', key: LOCK_MESSAGE_KEYS['layer-locked'] });
    return;
  }
  const photo = element.kind === 'image';
  if (additive) {
    if (photo) photoSelection.togglePlacement(element.id);
    else textSelection.toggleText(element.id);
    return;
  }
  if (photo) {
    textSelection.clearSelection();
    photoSelection.selectPlacement(element.id);
  } else {
    photoSelection.clearSelection();
    textSelection.selectText(element.id);
  }
}

export function LayersPanel() {
  const t = useT();
  // The cover's own elements on the cover, else the active spread's.
  const elements = useAlbumDocument(activeSurfaceElements);
  const frames = usePhotoSelection((s) => s.selectedPlacementIds);
  const texts = useTextSelection((s) => s.selectedTextIds);
  const [renaming, setRenaming] = useState<string | null>(null);
  if (!elements || elements.length === 0) return null;
  const rows = stackingOrder(elements).reverse();
  const label = (e: SpreadElement) =>
    typeof e.name === 'string' && e.name
      ? e.name
      : e.kind === 'text' && typeof e.content === 'string' && e.content
        ? e.content.slice(0, 40)
        : t(KIND_KEYS[e.kind] ?? KIND_KEYS.shape);
  const onDrop = (event: DragEvent<HTMLLIElement>, at: number) => {
    const id = event.dataTransfer.getData(ROW_TYPE);
    if (!id) return;
    event.preventDefault();
    report(moveLayerTo(id, rows.length - 1 - at));
  };
  return (
    <Section title={t('album.layers.title')} testId="layers-panel">
      <ul className="layers-list">
        {rows.map((e, i) => (
          <li
            key={e.id}
            className="layers-row"
            data-layer-id={e.id}
            data-selected={frames.has(e.id) || texts.has(e.id) ? 'true' : undefined}
            draggable={!e.locked}
            onDragStart={(event) => event.dataTransfer.setData(ROW_TYPE, e.id)}
            onDragOver={(event) => event.dataTransfer.types.includes(ROW_TYPE) && event.preventDefault()}
            onDrop={(event) => onDrop(event, i)}
            onClick={(event: MouseEvent) => select(e, event.shiftKey || event.metaKey || event.ctrlKey)}
            onDoubleClick={() => setRenaming(e.id)}
          >
            {renaming === e.id ? (
              <input
                className="layers-row__name-input"
                autoFocus
                aria-label={t('album.layers.rename')}
                defaultValue={typeof e.name === 'string' ? e.name : ''}
                onClick={(event) => event.stopPropagation()}
                onKeyDown={(event) => {
                  event.stopPropagation();
                  if (event.key === 'Enter') {
                    report(renameLayer(e.id, event.currentTarget.value));
                    setRenaming(null);
                  } else if (event.key === 'Escape') setRenaming(null);
                }}
                onBlur={(event) => {
                  report(renameLayer(e.id, event.currentTarget.value));
                  setRenaming(null);
                }}
              />
            ) : (
              <span className="layers-row__name">{label(e)}</span>
            )}
            <button
              type="button"
              className="layers-row__button"
              aria-label={e.visible === false ? t('album.layers.show') : t('album.layers.hide')}
              onClick={(event) => {
                event.stopPropagation();
                report(toggleLayerVisibility(e.id));
              }}
            >
              {e.visible === false ? <EyeOff size={13} /> : <Eye size={13} />}
            </button>
            <button
              type="button"
              className="layers-row__button"
              aria-label={e.locked ? t('album.layers.unlock') : t('album.layers.lock')}
              onClick={(event) => {
                event.stopPropagation();
                report(toggleLayerLock(e.id));
              }}
            >
              {e.locked ? <Lock size={13} /> : <LockOpen size={13} />}
            </button>
          </li>
        ))}
      </ul>
    </Section>
  );
}

// The side panel of the album editor: the spread panel with nothing selected, the photo,
// text or shape inspector for one element, and the selection panel for several.
import { isImage, type ImageElement, type TextElement } from '../../engine/album';
import { CoverPanel } from './cover/CoverPanel';
import { activeSurfaceElements, useAlbumDocument } from '../../state/album/documentStore';
import { LayersPanel } from './inspector/LayersPanel';
import { PhotoInspector } from './inspector/PhotoInspector';
import { SelectionPanel } from './inspector/SelectionPanel';
import { ShapeInspector } from './inspector/ShapeInspector';
import { SpreadPanel } from './inspector/SpreadPanel';
import { TextInspector } from './inspector/TextInspector';
import { usePhotoSelection, useTextSelection } from '../../state/album/selection';
import './inspector/inspector.css';

export function Inspector() {
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const elements = useAlbumDocument(activeSurfaceElements);
  const frames = usePhotoSelection((s) => s.selectedPlacementIds);
  const texts = useTextSelection((s) => s.selectedTextIds);
  const selected = [...frames, ...texts].filter((id) => elements?.some((e) => e.id === id));
  let body;
  if (onCover && (!elements || selected.length === 0)) body = <CoverPanel />;
  else if (!elements || selected.length === 0) body = <SpreadPanel />;
  else if (selected.length > 1) body = <SelectionPanel elements={elements} selected={selected} />;
  else {
    const element = elements.find((e) => e.id === selected[0])!;
    if (isImage(element)) body = <PhotoInspector key={element.id} frame={element as ImageElement} selectedCount={1} />;
    else if (element.kind === 'text') body = <TextInspector key={element.id} text={element as TextElement} />;
    else body = <ShapeInspector key={element.id} shape={element} />;
  }
  return (
    <aside className="album-inspector" data-testid="album-inspector" onKeyDown={(e) => e.stopPropagation()}>
      {body}
      <div className="inspector-body inspector-body--layers">
        <LayersPanel />
      </div>
    </aside>
  );
}

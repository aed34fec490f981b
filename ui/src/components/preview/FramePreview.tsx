// A small schematic of a spread: its trim on the album's background, the centre fold and the
// photo frames (filled with the photos' thumbnails when given), and its texts as they print
// when the frames carry them. Pure SVG, cheap to draw, so galleries of previews never wait
// for the engine.
import { isImage, paintOrder, type RectMm, type SpreadElement, type SpreadGeometryMm, type TextElement } from '../../engine/album';
import { photoAddress } from '../../state/album/photoSource';
import { PreviewText } from '../text/TextView';

export interface PreviewFrame {
  x: number;
  y: number;
  width: number;
  height: number;
  photoUrl?: string;
  faint?: boolean;
  text?: boolean;
  /** The text element itself: drawn with its printed lines instead of a bar. */
  textElement?: TextElement;
}

/** One frame of a preview: the photo, the text as it prints, else the plain block. */
export function PreviewFrameMark({ frame: f }: { frame: PreviewFrame }) {
  if (f.photoUrl)
    return (
      <image
        href={f.photoUrl}
        x={f.x}
        y={f.y}
        width={f.width}
        height={f.height}
        preserveAspectRatio="xMidYMid slice"
        opacity={f.faint ? 0.3 : 1}
      />
    );
  if (f.textElement) return <PreviewText text={f.textElement} />;
  return (
    <rect x={f.x} y={f.y} width={f.width} height={f.height} fill={f.text ? '#2B2A28' : '#8E8A82'} opacity={f.faint ? 0.3 : 1} data-frame />
  );
}

export function FramePreview({
  geometry,
  frames,
  width = 120,
  background = '#ffffff',
  guides = false,
  testId,
  view,
}: {
  geometry: SpreadGeometryMm;
  /** The part of the spread shown; the trim when not given. */
  view?: RectMm;
  frames: readonly PreviewFrame[];
  width?: number;
  background?: string;
  guides?: boolean;
  testId?: string;
}) {
  const trim = view ?? geometry.spreadTrimRectMm;
  const height = Math.max(1, Math.round((width * trim.heightMm) / Math.max(1, trim.widthMm)));
  const box = (r: RectMm) => ({ x: r.xMm, y: r.yMm, width: r.widthMm, height: r.heightMm });
  return (
    <svg
      className="layout-preview"
      data-testid={testId}
      width={width}
      height={height}
      viewBox={`${trim.xMm} ${trim.yMm} ${trim.widthMm} ${trim.heightMm}`}
      preserveAspectRatio="xMidYMid meet"
      aria-hidden
    >
      <rect {...box(trim)} fill={background} stroke="#D6D0C4" strokeWidth={trim.widthMm / 240} />
      {guides && (
        <>
          <rect {...box(geometry.gutterZoneRectMm)} fill="rgba(200,80,60,0.08)" />
          <rect
            {...box(geometry.leftPageSafeRectMm)}
            fill="none"
            stroke="rgba(60,120,200,0.5)"
            strokeDasharray="4 4"
            strokeWidth={trim.widthMm / 400}
          />
          <rect
            {...box(geometry.rightPageSafeRectMm)}
            fill="none"
            stroke="rgba(60,120,200,0.5)"
            strokeDasharray="4 4"
            strokeWidth={trim.widthMm / 400}
          />
        </>
      )}
      <line
        x1={geometry.centerFoldXMm}
        x2={geometry.centerFoldXMm}
        y1={trim.yMm}
        y2={trim.yMm + trim.heightMm}
        stroke="#D6D0C4"
        strokeDasharray="4 4"
        strokeWidth={trim.widthMm / 300}
      />
      {frames.map((f, i) => (
        <PreviewFrameMark key={i} frame={f} />
      ))}
    </svg>
  );
}

/**
 * A spread's elements as preview frames in painting order, photos with their thumbnail address.
 * `thumbEdgePx` is the thumbnail's edge; with `pxPerMm` (the preview's scale on screen) each
 * photo asks for a picture as large as its frame is shown, on the screen's pixel density. With
 * `texts`, text frames carry their element and draw as they print (previews large enough to
 * read them); small thumbnails keep a bar.
 */
export function spreadFrames(
  elements: readonly SpreadElement[],
  thumbEdgePx = 60,
  options: { pxPerMm?: number; texts?: boolean } = {},
): PreviewFrame[] {
  const { pxPerMm, texts = false } = options;
  const density = typeof window !== 'undefined' && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  return paintOrder(elements).map((e) => {
    const photoId = isImage(e) && typeof e.photoId === 'string' && e.photoId !== '' ? e.photoId : null;
    const edge = pxPerMm ? Math.max(thumbEdgePx, Math.ceil(Math.max(e.widthMm, e.heightMm) * pxPerMm * density)) : thumbEdgePx;
    return {
      x: e.xMm,
      y: e.yMm,
      width: e.widthMm,
      height: e.heightMm,
      text: e.kind === 'text',
      ...(texts && e.kind === 'text' ? { textElement: e as TextElement } : {}),
      photoUrl: photoId ? (photoAddress(photoId, edge, edge) ?? undefined) : undefined,
    };
  });
}

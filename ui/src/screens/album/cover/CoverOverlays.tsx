// What the canvas draws over the cover: the material board of a window cover with the window
// cut out, the lab's template image, and the hint on an empty cover. None takes pointer input.
import { useEffect, useState } from 'react';
import { DEFAULT_MATERIAL_HEX, type CoverSpec, type RectMm } from '../../../engine/album';
import { useT } from '../../../i18n/useT';
import { loadCoverTemplate } from '../../../state/album/cover/coverTemplate';

/** The board of a window cover in cover millimetres and the window cut into it. */
export function windowBoard(cover: CoverSpec): { board: RectMm; hole: RectMm } | null {
  const w = cover.mode === 'window' ? cover.window : null;
  if (!w) return null;
  const f = cover.geometryMm.frontRect;
  const [ox, oy] = w.offsetMm;
  const x = f.xMm - ox;
  const y = f.yMm - oy;
  const [bw, bh] = cover.panelMm ?? [f.widthMm + 2 * ox, f.heightMm + 2 * oy];
  return {
    board: { xMm: x, yMm: y, widthMm: bw, heightMm: bh },
    hole: { xMm: x + ox, yMm: y + oy, widthMm: w.sizeMm[0], heightMm: w.sizeMm[1] },
  };
}

function TemplateImage({ path, opacity, canvas, scale }: { path: string; opacity: number; canvas: RectMm; scale: number }) {
  const [image, setImage] = useState<{ path: string; url: string } | null>(null);
  useEffect(() => {
    let live = true;
    void loadCoverTemplate(path).then((r) => live && r.ok && setImage({ path, url: r.value.dataUrl }));
    return () => {
      live = false;
    };
  }, [path]);
  // Shown only once the image of the current path has loaded; a failure shows nothing.
  if (image?.path !== path) return null;
  return (
    <img
      className="cover-overlay cover-overlay--template"
      data-testid="cover-template-overlay"
      src={image.url}
      alt=""
      style={{ left: 0, top: 0, width: canvas.widthMm * scale, height: canvas.heightMm * scale, opacity }}
    />
  );
}

export function CoverOverlays({ cover, canvas, scale }: { cover: CoverSpec; canvas: RectMm; scale: number }) {
  const t = useT();
  const win = windowBoard(cover);
  const px = (v: number, origin: number) => (v - origin) * scale;
  return (
    <>
      {win && (
        <svg
          className="cover-overlay"
          data-testid="cover-window-board"
          width={canvas.widthMm * scale}
          height={canvas.heightMm * scale}
          style={{ left: 0, top: 0 }}
          aria-hidden="true"
        >
          <path
            fillRule="evenodd"
            fill={cover.previewMaterialHex ?? DEFAULT_MATERIAL_HEX}
            d={[win.board, win.hole]
              .map((r) => {
                const x = px(r.xMm, canvas.xMm);
                const y = px(r.yMm, canvas.yMm);
                return `M${x} ${y}h${r.widthMm * scale}v${r.heightMm * scale}h${-r.widthMm * scale}Z`;
              })
              .join('')}
          />
        </svg>
      )}
      {cover.templateOverlay && (
        <TemplateImage path={cover.templateOverlay.assetPath} opacity={cover.templateOverlay.opacity} canvas={canvas} scale={scale} />
      )}
      {cover.elements.length === 0 && (
        <p className="cover-overlay cover-overlay--hint" data-testid="cover-drop-hint">
          {t('cover.canvas.dropHint')}
        </p>
      )}
    </>
  );
}

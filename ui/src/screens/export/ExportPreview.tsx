// The export window's live preview: the active spread (or the cover when only the cover is
// ticked) with the marks of the chosen formats, a label per format, and previous and next.
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { backgroundBaseColor, coverAsSpread, isRecord, type Album, type CoverSpec, type RectMm, type Spread } from '../../engine/album';
import { useT } from '../../i18n';
import { useAlbumDocument } from '../../state/album/documentStore';
import { PreviewFrameMark, spreadFrames } from '../../components/preview/FramePreview';
import { goToSpread } from '../../state/album/navigation';
import { previewMarks, previewsCover } from '../../state/export/exportPreview';
import type { PrintLayout, PrintSelection } from '../../state/export/printPlan';
import { Button } from '../../components/actions/Button';

const box = (r: RectMm) => ({ x: r.xMm, y: r.yMm, width: r.widthMm, height: r.heightMm });
const FORMAT_LABELS: [keyof PrintSelection, string][] = [
  ['jpeg', 'export.tab.jpeg'],
  ['pdf', 'export.tab.pdf'],
  ['psd', 'delivery.target.psd'],
  ['cover', 'delivery.target.cover'],
];

const background = (spread: Spread, album: Album) =>
  backgroundBaseColor(spread.background, String(album.settings.backgroundColor ?? '#ffffff'));

export function ExportPreview({
  album,
  selection,
  hasCover,
  layout,
  cropMarks,
  width = 300,
}: {
  album: Album;
  selection: PrintSelection;
  hasCover: boolean;
  layout: PrintLayout;
  cropMarks: boolean;
  width?: number;
}) {
  const t = useT();
  const activeIndex = useAlbumDocument((s) => s.activeSpreadIndex);
  const count = album.spreads.length;
  const cover = previewsCover(selection, hasCover) && isRecord(album.cover) ? (album.cover as unknown as CoverSpec) : null;
  const index = Math.max(0, Math.min(activeIndex, count - 1));
  const spread = cover ? coverAsSpread(cover, String(album.settings.backgroundColor ?? '#ffffff')) : album.spreads[index];
  const labels = FORMAT_LABELS.filter(([key]) => selection[key] && (key !== 'cover' || hasCover));
  if (!spread) return null;
  const marks = previewMarks(spread.geometryMm, { layout, selection, cropMarks });
  const v = marks.viewBox;
  const height = Math.max(1, Math.round((width * v.heightMm) / v.widthMm));
  const s = marks.strokeMm;
  return (
    <section className="export-preview" data-testid="export-preview" aria-label={t('exportWindow.preview.title')}>
      <svg
        width={width}
        height={height}
        viewBox={`${v.xMm} ${v.yMm} ${v.widthMm} ${v.heightMm}`}
        data-testid="export-preview-drawing"
        data-surface={cover ? 'cover' : 'spread'}
        aria-hidden
      >
        <rect {...box(spread.geometryMm.spreadBleedRectMm)} fill={background(spread, album)} stroke="#D6D0C4" strokeWidth={s} />
        {spreadFrames(spread.elements, 120, { pxPerMm: width / v.widthMm, texts: true }).map((f, i) => (
          <PreviewFrameMark key={i} frame={f} />
        ))}
        {marks.split && <line {...marks.split} className="export-preview__split" strokeWidth={s * 1.5} data-mark="split" />}
        {marks.guides.map((g, i) => (
          <rect
            key={i}
            {...box(g)}
            className="export-preview__guide"
            strokeWidth={s}
            strokeDasharray={`${s * 4} ${s * 3}`}
            data-mark="guide"
          />
        ))}
        {marks.trimOutline && (
          <rect
            {...box(marks.trimOutline)}
            className="export-preview__trim"
            strokeWidth={s}
            strokeDasharray={`${s * 4} ${s * 3}`}
            data-mark="trim"
          />
        )}
        {marks.cornerMarks.map((l, i) => (
          <line key={i} {...l} className="export-preview__crop" strokeWidth={s} data-mark="crop" />
        ))}
      </svg>
      <div className="export-preview__labels">
        {labels.map(([key, label]) => (
          <span key={key} className="export-preview__label" data-testid="export-preview-label">
            {t(label)}
          </span>
        ))}
      </div>
      {!cover && (
        <div className="export-preview__nav">
          <Button
            look="quiet"
            data-testid="export-preview-prev"
            aria-label={t('exportWindow.preview.previous')}
            title={t('exportWindow.preview.previous')}
            disabled={index <= 0}
            onClick={() => goToSpread(index - 1)}
          >
            <ChevronLeft size={14} aria-hidden />
          </Button>
          <span data-testid="export-preview-readout">
            {t('ws.canvas.spreadReadout', { number: spread.spreadNumber ?? index + 1, count })}
          </span>
          <Button
            look="quiet"
            data-testid="export-preview-next"
            aria-label={t('exportWindow.preview.next')}
            title={t('exportWindow.preview.next')}
            disabled={index >= count - 1}
            onClick={() => goToSpread(index + 1)}
          >
            <ChevronRight size={14} aria-hidden />
          </Button>
        </div>
      )}
    </section>
  );
}

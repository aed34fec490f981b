// The face diagram of an issue as a small SVG; nothing for an issue without one.
import type { PreflightIssue } from '../../bridge';
import type { RectMm } from '../../engine/album';
import { useT } from '../../i18n';
import { faceDiagram } from '../../state/preflight/faceDiagram';

const box = (r: RectMm) => ({ x: r.xMm, y: r.yMm, width: r.widthMm, height: r.heightMm });

export function FaceDiagramView({ issue, width = 110 }: { issue: PreflightIssue; width?: number }) {
  const t = useT();
  const d = faceDiagram(issue);
  if (!d) return null;
  const v = d.viewBox;
  const height = Math.max(1, Math.round((width * v.heightMm) / v.widthMm));
  return (
    <svg
      className="preflight__diagram"
      data-testid="preflight-face-diagram"
      role="img"
      aria-label={t('export.preflight.faceDiagram')}
      width={width}
      height={height}
      viewBox={`${v.xMm} ${v.yMm} ${v.widthMm} ${v.heightMm}`}
    >
      <rect {...box(d.frame)} className="preflight__diagram-frame" strokeWidth={d.strokeMm} />
      {d.gutter && <rect {...box(d.gutter)} className="preflight__diagram-gutter" strokeWidth={d.strokeMm} />}
      <rect {...box(d.face)} className={`preflight__diagram-face preflight__diagram-face--${d.tone}`} strokeWidth={d.strokeMm} />
    </svg>
  );
}

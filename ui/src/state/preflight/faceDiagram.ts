// The small drawing beside a face issue: the photo frame, the gutter and the face, in the
// spread's millimetres, framed with a margin of 5 % of the frame's larger side.
import type { PreflightIssue } from '../../bridge';
import type { RectMm } from '../../engine/album';

export interface FaceDiagram {
  viewBox: RectMm;
  strokeMm: number;
  frame: RectMm;
  face: RectMm;
  gutter: RectMm | null;
  /** A face in the gutter is drawn as a danger, a cut face as information. */
  tone: 'danger' | 'info';
}

/** The rectangle in a message argument: four finite numbers with a width and height above 0. */
export function rectArg(value: unknown): RectMm | null {
  if (typeof value !== 'object' || value === null) return null;
  const r = value as Record<string, unknown>;
  const [x, y, w, h] = [r.xMm, r.yMm, r.widthMm, r.heightMm];
  if (![x, y, w, h].every((v) => typeof v === 'number' && Number.isFinite(v))) return null;
  if ((w as number) <= 0 || (h as number) <= 0) return null;
  return { xMm: x as number, yMm: y as number, widthMm: w as number, heightMm: h as number };
}

/** The diagram of a gutter-face or cut-face issue; null for other issues or without both rectangles. */
export function faceDiagram(issue: PreflightIssue): FaceDiagram | null {
  if (issue.code !== 'preflight.gutter_face' && issue.code !== 'preflight.face_cut') return null;
  const frame = rectArg(issue.messageArgs?.frameRectMm);
  const face = rectArg(issue.messageArgs?.faceRectMm);
  if (!frame || !face) return null;
  const m = 0.05 * Math.max(frame.widthMm, frame.heightMm);
  return {
    viewBox: { xMm: frame.xMm - m, yMm: frame.yMm - m, widthMm: frame.widthMm + 2 * m, heightMm: frame.heightMm + 2 * m },
    strokeMm: Math.max(0.35, 0.12 * m),
    frame,
    face,
    gutter: rectArg(issue.messageArgs?.gutterRectMm),
    tone: issue.code === 'preflight.gutter_face' ? 'danger' : 'info',
  };
}

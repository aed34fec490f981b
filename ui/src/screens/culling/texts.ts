// Texts of the culling studio whose keys depend on a value (levels, reasons, warnings, filters),
// and the "why" sentence of the inspector built from a frame's verdict.
import { useEffect, useState } from 'react';
import { tkey, type TranslateFn } from '../../i18n';
import {
  bestFrame,
  faceSummary,
  seriesMembers,
  sortedFaces,
  type CullFrameItem,
  type FaceSummary,
  type FaceWarning,
  type FilterId,
  type ItemLevel,
} from '../../engine/culling/frameModel';

export const FILTER_KEYS: Record<FilterId, string> = {
  all: tkey('cullWindow.filter.all'),
  whole: tkey('cullWindow.filter.whole'),
  unreviewed: tkey('cullWindow.filter.unreviewed'),
  review: tkey('cullWindow.filter.review'),
  candidate: tkey('cullWindow.filter.candidate'),
  edit: tkey('cullWindow.filter.edit'),
  reject: tkey('cullWindow.filter.reject'),
  engine: tkey('cullWindow.filter.engine'),
  series: tkey('cullWindow.filter.series'),
  keep: tkey('cullWindow.filter.keep'),
  surplus: tkey('cullWindow.filter.surplus'),
  mineKeep: tkey('cullWindow.filter.mineKeep'),
  mineReject: tkey('cullWindow.filter.mineReject'),
  client: tkey('cullWindow.filter.client'),
  eyes: tkey('cullWindow.filter.eyes'),
  blink: tkey('cullWindow.filter.blink'),
  eyesDown: tkey('cullWindow.filter.eyesDown'),
  eyesSoft: tkey('cullWindow.filter.eyesSoft'),
  mouth: tkey('cullWindow.filter.mouth'),
  blur: tkey('cullWindow.filter.blur'),
  exposure: tkey('cullWindow.filter.exposure'),
  misfire: tkey('cullWindow.filter.misfire'),
};

export const LEVEL_KEYS: Record<ItemLevel, string> = {
  keep: tkey('cullWindow.status.keep'),
  review: tkey('cullWindow.status.review'),
  reject: tkey('cullWindow.status.reject'),
  surplus: tkey('cullWindow.status.surplus'),
  pending: tkey('cullWindow.status.pending'),
};

export const REASON_KEYS: Record<string, string> = {
  blur: tkey('cullWindow.reason.blur'),
  eyesClosed: tkey('cullWindow.reason.eyesClosed'),
  eyesClosedContext: tkey('cullWindow.reason.eyesClosedContext'),
  eyesHalfClosed: tkey('cullWindow.reason.eyesHalfClosed'),
  softFace: tkey('cullWindow.reason.softFace'),
  softFrame: tkey('cullWindow.reason.softFrame'),
  blown: tkey('cullWindow.reason.blown'),
  faceDark: tkey('cullWindow.reason.faceDark'),
  misfire: tkey('cullWindow.reason.misfire'),
  unreadable: tkey('cullWindow.reason.unreadable'),
  frameDark: tkey('cullWindow.reason.frameDark'),
};

export const WARN_KEYS: Record<FaceWarning | 'ok' | 'unjudged' | 'unmeasured', string> = {
  blink: tkey('cullStudio.warn.blink'),
  eyesClosed: tkey('cullStudio.warn.eyesClosed'),
  eyesDown: tkey('cullStudio.warn.eyesDown'),
  blur: tkey('cullStudio.warn.blur'),
  eyesSoft: tkey('cullStudio.warn.eyesSoft'),
  mouth: tkey('cullStudio.warn.mouth'),
  ok: tkey('cullStudio.warn.ok'),
  unjudged: tkey('cullStudio.warn.unjudged'),
  unmeasured: tkey('cullStudio.warn.unmeasured'),
};

export const MARK_KEYS: Record<string, string> = {
  ok: tkey('cullWindow.mark.ok'),
  warn: tkey('cullWindow.mark.warn'),
  bad: tkey('cullWindow.mark.bad'),
  unjudged: tkey('cullWindow.mark.unjudged'),
  unmeasured: tkey('cullWindow.mark.unmeasured'),
};

export const MOUTH_KEYS: Record<string, string> = {
  ok: tkey('cullStudio.mouthMark.ok'),
  warn: tkey('cullStudio.mouthMark.warn'),
  bad: tkey('cullStudio.mouthMark.bad'),
  unjudged: tkey('cullStudio.mouthMark.unjudged'),
  unmeasured: tkey('cullStudio.mouthMark.unmeasured'),
};

export const HINT_KEYS: Record<string, string> = {
  blink: tkey('cullStudio.hint.blink'),
  eyesDown: tkey('cullStudio.hint.eyesDown'),
};

const WHY_KEYS: Record<string, string> = {
  blink: tkey('cullStudio.why.blink'),
  eyesDown: tkey('cullStudio.why.eyesDown'),
  eyesSoft: tkey('cullStudio.why.eyesSoft'),
  mouth: tkey('cullStudio.why.mouth'),
};

export const STRICTNESS_KEYS = {
  strict: tkey('cullWindow.strictness.strict'),
  balanced: tkey('cullWindow.strictness.balanced'),
  lenient: tkey('cullWindow.strictness.lenient'),
} as const;

export const SOURCE_KEYS = {
  raw: tkey('cullWindow.source.raw'),
  jpeg: tkey('cullWindow.source.jpeg'),
  rawJpeg: tkey('cullWindow.source.rawJpeg'),
  jpegBroken: tkey('cullWindow.source.jpegBroken'),
} as const;

export function summaryWhy(summary: FaceSummary, t: TranslateFn): string | null {
  if (!summary) return null;
  switch (summary.kind) {
    case 'clean':
      return t('cullStudio.why.clean');
    case 'noFaces':
      return t('cullStudio.why.noFaces');
    case 'small':
      return t('cullStudio.why.small');
    case 'unread':
      return t('cullStudio.why.unread');
    case 'someUnread':
      return t('cullStudio.why.someUnread', { read: summary.read, unread: summary.unread });
  }
}

/** The inspector's sentence on why the engine judged a frame as it did. */
export function whySentence(item: CullFrameItem, all: readonly CullFrameItem[], measuring: boolean, t: TranslateFn): string {
  const r = item.result;
  if (!r) return measuring ? t('cullStudio.why.measuring') : t('cullWindow.faces.pending');
  const pieces: string[] = [];
  for (const h of r.hints) pieces.push(t(WHY_KEYS[h.kind] ?? 'cullStudio.why.eyesDown', { face: h.face + 1 }));
  for (const k of r.risks) if (k.kind !== 'eyesHalf') pieces.push(t(WHY_KEYS[k.kind] ?? 'cullStudio.why.mouth', { face: k.face + 1 }));
  for (const reason of r.reasons) pieces.push(t(REASON_KEYS[reason] ?? 'cullWindow.reason.unreadable'));
  if (r.seriesSize > 1) {
    const members = seriesMembers(all).get(r.series) ?? [];
    const best = bestFrame(members);
    if (best?.id === item.id) pieces.push(t('cullStudio.why.seriesBest', { count: r.seriesSize }));
    else if (best) pieces.push(t('cullStudio.why.seriesPlace', { place: r.rank + 1, count: r.seriesSize, best: best.id }));
    else pieces.push(t('cullStudio.why.seriesEven', { count: r.seriesSize }));
  }
  if (pieces.length > 0) return pieces.join(' · ');
  const faces = sortedFaces(r);
  const summary = summaryWhy(faceSummary(faces), t);
  if (summary) return summary;
  return faces
    .filter((f) => f.warnings.length > 0)
    .map((f) => t('cullStudio.why.face', { face: f.index + 1, warnings: f.warnings.map((w) => t(WARN_KEYS[w])).join(', ') }))
    .join(' · ');
}

export function useWindowWidth(): number {
  const [width, setWidth] = useState(() => (typeof window === 'undefined' ? 1440 : window.innerWidth));
  useEffect(() => {
    const on = () => setWidth(window.innerWidth);
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return width;
}

/** The catalog text of an error's leading code, as the studio's error strip shows it. */
export function errorMessageKey(text: string, has: (key: string) => boolean): string {
  const code = /^([A-Za-z0-9_.]+):/.exec(text)?.[1] ?? '';
  if (code) {
    if (has(`error.${code}`)) return `error.${code}`;
    const dot = code.indexOf('.');
    if (dot > 0) {
      const key = `${code.slice(0, dot)}.error.${code.slice(dot + 1)}`;
      if (has(key)) return key;
    }
  }
  return 'error.internal';
}

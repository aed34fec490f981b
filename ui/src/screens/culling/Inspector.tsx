// The inspector of the active frame: decision buttons, the "why" box with the engine's
// reasons, stars and colour labels, the series card, the face detail, the shot information,
// the reviewed bar and the file line.
import { useEffect, useState } from 'react';
import { invoke, type CullColorLabel, type CullShotInfo } from '../../bridge';
import { formatFixed, formatNumber, useT, type TranslateFn } from '../../i18n';
import {
  bestFrame,
  itemLevel,
  remainingMinutes,
  seriesMembers,
  seriesOf,
  sortedFaces,
  suggestedFrame,
  type CullFrameItem,
} from '../../engine/culling/frameModel';
import { useCullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { decide, keepSeries, openSeriesView, toggleEdit, toggleLabel, zoomToFace } from '../../state/culling/decisions';
import { preferencesStore, usePreferences } from '../../state/settings/preferencesStore';
import { useGalleriesStore } from '../../state/galleries/galleriesStore';
import { clientNoteOf } from '../../state/galleries/clientPicks';
import { HINT_KEYS, LEVEL_KEYS, MARK_KEYS, MOUTH_KEYS, SOURCE_KEYS, whySentence } from './texts';

const LABELS: CullColorLabel[] = ['red', 'yellow', 'green', 'blue'];

// Shot information, per generation and frame; emptied when the generation changes.
const shotMemory = new Map<string, CullShotInfo>();
let shotGeneration = -1;

/** At most `digits` fraction digits, with the language's separators. */
function trimNumber(value: number, digits: number): string {
  return formatNumber(value, { maximumFractionDigits: digits });
}

/** A text of " · "-separated pieces without the pieces whose values are missing. */
function pieces(parts: Array<[boolean, string]>): string | null {
  const kept = parts.filter(([present]) => present).map(([, text]) => text);
  return kept.length > 0 ? kept.join(' · ') : null;
}

export function exposureLine(info: CullShotInfo): string | null {
  const time = info.exposureSeconds;
  const shutter = time === null ? '' : time < 0.3 ? `1/${Math.round(1 / time)}` : trimNumber(time, 1);
  const f = info.fNumber;
  return pieces([
    [info.focalMm !== null, `${trimNumber(info.focalMm ?? 0, 1)} mm`],
    [f !== null, `f/${trimNumber(f ?? 0, (f ?? 0) < 1 ? 2 : 1)}`],
    [time !== null, `${shutter} s`],
    [info.iso !== null, `ISO ${Math.round(info.iso ?? 0)}`],
  ]);
}

function useShotInfo(generation: number, item: CullFrameItem | null): CullShotInfo | null {
  const key = item ? `${generation}:${item.entry.index}` : null;
  const [answer, setAnswer] = useState<{ key: string; info: CullShotInfo } | null>(null);
  useEffect(() => {
    if (shotGeneration !== generation) {
      shotMemory.clear();
      shotGeneration = generation;
    }
    if (!item || !key || shotMemory.has(key)) return;
    let live = true;
    const frame = requestAnimationFrame(() => {
      invoke('cull_shot_info', { generation, index: item.entry.index })
        .then((answer) => {
          if (!answer) return;
          shotMemory.set(key, answer);
          if (live) setAnswer({ key, info: answer });
        })
        .catch(() => undefined);
    });
    return () => {
      live = false;
      cancelAnimationFrame(frame);
    };
  }, [generation, key]); // eslint-disable-line react-hooks/exhaustive-deps
  if (!key) return null;
  return shotMemory.get(key) ?? (answer?.key === key ? answer.info : null);
}

function ReviewedBar({ t }: { t: TranslateFn }) {
  const { items, counts } = useCullModel();
  const seconds = useCullStudioStore((s) => s.reviewSeconds);
  const percent = items.length > 0 ? Math.round((counts.reviewed / items.length) * 100) : 0;
  const minutes = remainingMinutes(items.length, counts.reviewed, seconds);
  return (
    <div className="cull-inspector__reviewed" data-testid="cull-reviewed-bar">
      <span>{t('cullStudio.reviewed', { percent })}</span>
      {minutes !== null && <span className="cull-muted">{t('cull.rail.remaining', { minutes })}</span>}
      <div className="cull-bar">
        <div className="cull-bar__fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

export function Inspector() {
  const t = useT();
  const model = useCullModel();
  const session = useCullStudioStore((s) => s.session)!;
  const activeId = useCullStudioStore((s) => s.activeInspectorId);
  const progress = useCullStudioStore((s) => s.progress);
  const faceDetailOpen = usePreferences((s) => s.preferences.layout.faceDetailOpen !== false);
  const item = (activeId ? model.byId.get(activeId) : undefined) ?? null;
  const shot = useShotInfo(session.generation, item);
  const galleryRecords = useGalleriesStore((s) => s.records);
  const clientNote = item ? clientNoteOf(galleryRecords, session.key, item.entry.name) : '';
  if (!item) {
    return (
      <aside className="cull-inspector" data-testid="cull-inspector">
        <ReviewedBar t={t} />
      </aside>
    );
  }
  const r = item.result;
  const level = itemLevel(item);
  const series = seriesOf(item);
  const members = series === null ? [] : (seriesMembers(model.items).get(series) ?? []);
  const best = bestFrame(members);
  const faces = sortedFaces(r);
  const mine = item.mark?.level ?? (item.mark?.surplus ? 'surplus' : null);
  const times = members.map((m) => m.result?.captureTime).filter((x): x is number => typeof x === 'number');
  const seconds = formatFixed(times.length > 1 ? Math.max(...times) - Math.min(...times) : 0, 1);
  const place = members.findIndex((m) => m.id === item.id) + 1;
  const source =
    item.entry.hasRaw && item.entry.hasJpeg ? (r?.cameraJpegUnreadable ? 'jpegBroken' : 'rawJpeg') : item.entry.hasRaw ? 'raw' : 'jpeg';
  const exposure = shot ? exposureLine(shot) : null;
  const gear = shot
    ? pieces([
        [shot.camera !== null, shot.camera ?? ''],
        [shot.lens !== null, shot.lens ?? ''],
      ])
    : null;
  const setFaceDetail = (open: boolean) => preferencesStore.change((d) => ({ ...d, layout: { ...d.layout, faceDetailOpen: open } }));

  return (
    <aside className="cull-inspector" data-testid="cull-inspector">
      <h3 className="cull-inspector__title">{t('cullStudio.inspector')}</h3>
      <div className="cull-inspector__decisions">
        <button type="button" onClick={() => decide({ level: 'reject' }, false)} data-testid="cull-reject">
          {t('cullStudio.reject')}
        </button>
        <button type="button" onClick={() => decide({ level: 'keep' }, false)} data-testid="cull-keep">
          {t('cullStudio.keep')}
        </button>
        <button type="button" disabled={!item.mark?.level && !item.mark?.surplus} onClick={() => decide({ level: null }, false)}>
          {t('cull.rail.clear')}
        </button>
        <button type="button" aria-pressed={level === 'keep' && (item.mark?.edit ?? r?.needsEdit ?? false)} onClick={toggleEdit}>
          {t('cullWindow.filter.edit')}
        </button>
      </div>
      <section className="cull-why" data-testid="cull-why">
        {r && (
          <div className="cull-why__engine">
            {t('cullStudio.engine')}: <strong>{t(LEVEL_KEYS[r.level])}</strong>
          </div>
        )}
        <p className="cull-why__text" data-testid="cull-why-text">
          {whySentence(item, model.items, progress !== null, t)}
        </p>
        {mine !== null && r && mine !== r.level && <p className="cull-muted">{t('cull.rail.yourMark', { level: t(LEVEL_KEYS[mine]) })}</p>}
        {item.candidate && (
          <p className="cull-muted">
            {t('cull.rail.candidate')} {t('cullWindow.candidate.reason')}
          </p>
        )}
      </section>
      <section className="cull-inspector__marks">
        <div title={t('cull.rail.starsRecommend')}>
          <span>{t('cullStudio.stars')}</span>
          {[1, 2, 3, 4, 5].map((n) => (
            <button
              key={n}
              type="button"
              className={`cull-star${(item.mark?.rating ?? 0) >= n ? ' is-on' : ''}`}
              onClick={() => decide({ rating: item.mark?.rating === n ? 0 : n }, false)}
            >
              ★
            </button>
          ))}
        </div>
        <div>
          <span>{t('cull.rail.labels')}</span>
          {LABELS.map((label) => (
            <button
              key={label}
              type="button"
              className={`cull-label cull-label--${label}${item.mark?.label === label ? ' is-on' : ''}`}
              aria-label={label}
              onClick={() => toggleLabel(label)}
            />
          ))}
        </div>
        {clientNote !== '' && (
          <div className="cull-inspector__client-note" data-testid="cull-client-note">
            <span>{t('cull.rail.clientNote')}</span>
            <p>{clientNote}</p>
          </div>
        )}
      </section>
      {series !== null && (
        <section className="cull-inspector__series" data-testid="cull-series-card">
          <div>{t('cull.rail.series', { place, count: members.length })}</div>
          <div className="cull-muted">{t('cull.rail.seriesMeta', { count: members.length, seconds })}</div>
          <button type="button" onClick={openSeriesView}>
            {t('cullStudio.openSeries')}
          </button>
          <button type="button" onClick={() => keepSeries('this')}>
            {t('cull.rail.pickFinish')}
          </button>
          <button type="button" onClick={() => keepSeries('suggested')} disabled={!suggestedFrame(members)}>
            {best ? t('cullStudio.keepBest') : t('cullStudio.keepSuggested')}
          </button>
        </section>
      )}
      {faces.length > 0 && (
        <section className="cull-inspector__faces">
          <button type="button" className="cull-fold" aria-expanded={faceDetailOpen} onClick={() => setFaceDetail(!faceDetailOpen)}>
            {t('cull.rail.faceDetail')} · {t('cull.rail.faceCount', { count: faces.length })}
          </button>
          {faceDetailOpen && (
            <>
              {faces.map((f) => {
                const hint = r?.hints.find((h) => h.face === f.index);
                return (
                  <button
                    key={f.index}
                    type="button"
                    className="cull-facerow"
                    onClick={() => {
                      useCullStudioStore.getState().setView('loupe');
                      zoomToFace(f.index);
                    }}
                  >
                    <strong>{t('cullWindow.faces.face', { number: f.index + 1 })}</strong>
                    <span>
                      <span className={`cull-dot cull-dot--mark-${hint ? 'warn' : f.face.eyes}`} /> {t('cullWindow.faces.eyes')}:{' '}
                      {hint
                        ? t(HINT_KEYS[hint.kind] ?? 'cullStudio.hint.eyesDown')
                        : t(MARK_KEYS[f.face.eyes] ?? 'cullWindow.mark.unmeasured')}
                    </span>
                    <span>
                      <span className={`cull-dot cull-dot--mark-${f.face.sharpness}`} /> {t('cullStudio.eyeSharpness')}:{' '}
                      {t(MARK_KEYS[f.face.sharpness] ?? 'cullWindow.mark.unmeasured')}
                    </span>
                    <span>
                      <span className={`cull-dot cull-dot--mark-${f.face.mouth}`} /> {t('cullStudio.mouth')}:{' '}
                      {t(MOUTH_KEYS[f.face.mouth] ?? 'cullStudio.mouthMark.unmeasured')}
                    </span>
                  </button>
                );
              })}
              <p className="cull-muted">{t('cull.rail.faceKeys')}</p>
            </>
          )}
        </section>
      )}
      {exposure && <p className="cull-muted">{t('cull.rail.exposure', { exposure })}</p>}
      {gear && <p className="cull-muted">{t('cull.rail.gear', { gear })}</p>}
      <ReviewedBar t={t} />
      <p className="cull-inspector__file cull-muted" data-testid="cull-file-line">
        {t(SOURCE_KEYS[source])} ·{' '}
        {shot?.widthPx && shot.heightPx
          ? // The size reads as one piece: it never breaks across lines.
            t('cull.rail.file', { name: item.id, width: String(shot.widthPx), height: String(shot.heightPx) }).replace(
              /(\d) × (\d)/g,
              '$1\u00a0×\u00a0$2',
            )
          : item.id}
      </p>
    </aside>
  );
}

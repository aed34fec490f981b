// The compare view (two to four selected frames side by side) and the series view (every
// member of the active frame's series in rank order, with its series actions).
import { useEffect, useState } from 'react';
import { formatFixed, useT } from '../../i18n';
import {
  bestFrame,
  facePictureUrl,
  itemLevel,
  nearestFace,
  pictureUrl,
  seriesOf,
  sortedFaces,
  type CullFrameItem,
} from '../../engine/culling/frameModel';
import { compareColumns, seriesColumns } from '../../engine/culling/geometry';
import { useCullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { goTo, keepSeries, membersOf, orderedSeries, stepSeries, zoomToFace } from '../../state/culling/decisions';
import { CullPicture } from './CullPicture';
import { HINT_KEYS, LEVEL_KEYS, MARK_KEYS, WARN_KEYS, useWindowWidth } from './texts';

export function CompareView() {
  const t = useT();
  const model = useCullModel();
  const session = useCullStudioStore((s) => s.session)!;
  const selected = useCullStudioStore((s) => s.selectedIds);
  const active = useCullStudioStore((s) => s.activeInspectorId);
  const width = useWindowWidth();
  const frames = model.items.filter((i) => selected.includes(i.id)).slice(0, 4);
  return (
    <div className="cull-compare" data-testid="cull-compare">
      <p className="cull-muted cull-compare__hint">{t('cull.compare.hint')}</p>
      <div className="cull-compare__grid" style={{ gridTemplateColumns: `repeat(${compareColumns(frames.length, width)}, 1fr)` }}>
        {frames.map((item) => (
          <div
            key={item.id}
            className={`cull-compare__frame${item.id === active ? ' is-active' : ''}`}
            onClick={() => useCullStudioStore.setState({ activeInspectorId: item.id })}
            data-testid="cull-compare-frame"
          >
            <CullPicture src={pictureUrl(session.generation, 'view', item.entry.index)} className="cull-compare__picture" />
            <div className="cull-compare__faces">
              {sortedFaces(item.result).map((f) => (
                <span key={f.index} className={`cull-faceicon cull-faceicon--${f.tone}`}>
                  <CullPicture src={facePictureUrl(session.generation, item.entry.index, f.index)} lazy />
                </span>
              ))}
            </div>
            <div className="cull-compare__line">
              <span className={`cull-dot cull-dot--${itemLevel(item)}`} /> {item.id}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

export function SeriesView() {
  const t = useT();
  const model = useCullModel();
  const session = useCullStudioStore((s) => s.session)!;
  const activeId = useCullStudioStore((s) => s.activeInspectorId);
  const selected = useCullStudioStore((s) => s.selectedIds);
  const width = useWindowWidth();
  const active = activeId ? model.byId.get(activeId) : undefined;
  const series = active ? seriesOf(active) : null;
  // The picked face goes back to the first when the series changes.
  const [faceChoice, setFaceChoice] = useState<{ series: number | null; face: number }>({ series: null, face: 0 });
  const pickedFace = faceChoice.series === series ? faceChoice.face : 0;
  const setPickedFace = (face: number) => setFaceChoice({ series, face });
  useEffect(() => {
    const onTab = (e: Event) =>
      setFaceChoice((c) => ({ series, face: (c.series === series ? c.face : 0) + (e as CustomEvent<number>).detail }));
    window.addEventListener('cull:seriesFace', onTab);
    return () => window.removeEventListener('cull:seriesFace', onTab);
  }, [series]);
  // Load the next series' thumbnails and first faces ahead.
  useEffect(() => {
    if (series === null) return;
    const timer = setTimeout(() => {
      const order = orderedSeries();
      const next = order[order.indexOf(series) + 1];
      if (next === undefined) return;
      for (const m of membersOf(next)) {
        new Image().src = pictureUrl(session.generation, 'thumb', m.entry.index);
        if (m.result?.faces.length) new Image().src = facePictureUrl(session.generation, m.entry.index, 0);
      }
    }, 150);
    return () => clearTimeout(timer);
  }, [series, session.generation]);

  if (series === null || !active) return <p className="cull-empty">{t('cullStudio.series.none')}</p>;
  const members = membersOf(series);
  const order = orderedSeries();
  const place = order.indexOf(series);
  const best = bestFrame(members);
  const times = members.map((m) => m.result?.captureTime).filter((x): x is number => typeof x === 'number');
  const seconds = formatFixed(times.length > 1 ? Math.max(...times) - Math.min(...times) : 0, 1);
  const firstFaces = members[0]?.result?.faces ?? [];
  const faceCount = firstFaces.length;
  const picked = faceCount > 0 ? ((pickedFace % faceCount) + faceCount) % faceCount : 0;
  const reference = firstFaces[picked];
  const chosen = selected.filter((id) => members.some((m) => m.id === id));
  const store = useCullStudioStore.getState;

  return (
    <div className="cull-series" data-testid="cull-series">
      <div className="cull-series__head">
        <button type="button" onClick={() => store().setView('loupe')}>
          {t('cullStudio.series.back')}
        </button>
        <button type="button" disabled={place <= 0} onClick={() => stepSeries(-1)}>
          {t('cull.series.previous')}
        </button>
        <button type="button" disabled={place >= order.length - 1} onClick={() => stepSeries(1)}>
          {t('cull.series.next')}
        </button>
        <strong data-testid="cull-series-title">
          {t('cullStudio.series.title', { place: place + 1, total: order.length, count: members.length, seconds })}
        </strong>
        <span className="cull-muted">{t('cullStudio.series.order')}</span>
        {faceCount > 0 && (
          <span className="cull-series__faces">
            {firstFaces.map((_f, i) => (
              <button key={i} type="button" className={i === picked ? 'is-on' : ''} onClick={() => setPickedFace(i)}>
                {t('cullWindow.faces.face', { number: i + 1 })}
              </button>
            ))}
          </span>
        )}
      </div>
      <div className="cull-series__grid" style={{ gridTemplateColumns: `repeat(${seriesColumns(members.length, width)}, 1fr)` }}>
        {members.map((m, position) => (
          <SeriesMember
            key={m.id}
            item={m}
            position={position}
            best={best?.id === m.id}
            selected={selected.includes(m.id)}
            reference={reference ?? null}
            generation={session.generation}
            faceSize={width >= 1920 ? 64 : 40}
          />
        ))}
      </div>
      <div className="cull-series__actions">
        <button
          type="button"
          disabled={chosen.length === 0}
          onClick={() => keepSeries('selected', 'this')}
          data-testid="cull-series-keep-this"
        >
          {chosen.length > 1 ? t('cullStudio.series.keepThese', { count: chosen.length }) : t('cullStudio.series.keepThis')}
        </button>
        <button type="button" onClick={() => keepSeries('suggested')} data-testid="cull-series-keep-best">
          {best ? t('cullStudio.series.keepBest') : t('cullStudio.series.keepSuggested')}
        </button>
        <button type="button" onClick={() => keepSeries('all')}>
          {t('cullStudio.series.keepAll')}
        </button>
        <span className="cull-muted">{t('cull.series.keys')}</span>
      </div>
    </div>
  );
}

interface MemberProps {
  item: CullFrameItem;
  position: number;
  best: boolean;
  selected: boolean;
  reference: { rect: { x: number; y: number; width: number; height: number } } | null;
  generation: number;
  faceSize: number;
}

function SeriesMember({ item, position, best, selected, reference, generation, faceSize }: MemberProps) {
  const t = useT();
  const level = itemLevel(item);
  const faces = item.result?.faces ?? [];
  const match = reference
    ? nearestFace(faces, reference.rect.x + reference.rect.width / 2, reference.rect.y + reference.rect.height / 2, reference.rect.width)
    : null;
  const face = match !== null ? faces[match]! : null;
  const tone = match !== null ? (sortedFaces(item.result).find((f) => f.index === match)?.tone ?? 'ok') : null;
  const hint = match !== null ? item.result?.hints.find((h) => h.face === match) : undefined;
  let reading: string | null = null;
  if (face) {
    if (hint) reading = t(HINT_KEYS[hint.kind] ?? 'cullStudio.hint.eyesDown');
    else if (face.sharpness === 'bad' && face.eyes !== 'bad') reading = t(WARN_KEYS.blur);
    else reading = t(MARK_KEYS[face.eyes] ?? 'cullWindow.mark.unmeasured');
  }
  const store = useCullStudioStore.getState;
  return (
    <div
      className={`cull-series__member${selected ? ' is-selected' : ''}`}
      data-testid="cull-series-member"
      onClick={(e) => store().click(item.id, e.ctrlKey || e.metaKey ? 'toggle' : 'single')}
    >
      <div className="cull-series__thumb" style={{ opacity: level === 'reject' || level === 'surplus' ? 0.6 : 1 }}>
        <CullPicture src={pictureUrl(generation, 'thumb', item.entry.index)} />
        <button
          type="button"
          className="cull-series__full"
          onClick={(e) => {
            e.stopPropagation();
            goTo(item.id);
            store().setView('loupe');
            zoomToFace();
          }}
        >
          {t('cullStudio.series.full')}
        </button>
      </div>
      <div className="cull-series__info">
        {match !== null ? (
          <span className={`cull-series__face cull-faceicon--${tone}`} style={{ width: faceSize, height: faceSize }}>
            <CullPicture src={facePictureUrl(generation, item.entry.index, match)} lazy />
          </span>
        ) : (
          <span className="cull-series__face cull-muted" title={t('cullStudio.series.noFace')}>
            –
          </span>
        )}
        <span>{best ? `★ ${t('cullStudio.series.best')}` : String(position + 1)}</span>
        {reading && <span className="cull-muted">{reading}</span>}
        <span className={`cull-dot cull-dot--${level}`} title={t(LEVEL_KEYS[level])} />
      </div>
    </div>
  );
}

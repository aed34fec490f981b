// The spread inspector's "Layout" section: the cycle counter, the scope choice on two-page
// spreads, the first six layouts as thumbnails and "More Suggestions". The cycle is refreshed
// in idle time after the spread changes, never while a key or pointer event is handled.
import { useEffect } from 'react';
import { gridSlotImages, type Spread } from '../../../engine/album';
import { useT } from '../../../i18n';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { Section, ToolButton } from '../inspector/controls';
import { showCycleRefusal } from './cycleKeys';
import {
  cycleKey,
  cycleLayout,
  effectiveScope,
  foldState,
  jumpToLayout,
  layoutCandidatesFor,
  refreshCycle,
  scopeImages,
  setLayoutScope,
  useLayoutCycle,
  useLayoutScope,
  type LayoutScope,
} from '../../../state/album/layouts/cycle';
import { displayTemplateName } from '../../../state/album/layouts/alternatives';
import { FramePreview } from '../../../components/preview/FramePreview';
import { TemplatesButton } from './TemplatesDialog';

const whenIdle = (run: () => void): (() => void) => {
  const w = window as Window & {
    requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number;
    cancelIdleCallback?: (id: number) => void;
  };
  if (w.requestIdleCallback) {
    const id = w.requestIdleCallback(run, { timeout: 200 });
    return () => w.cancelIdleCallback?.(id);
  }
  const id = window.setTimeout(run, 0);
  return () => window.clearTimeout(id);
};

const hasPhoto = (e: { photoId?: string | null }) => typeof e.photoId === 'string' && e.photoId !== '';

export function LayoutSection({ spread }: { spread: Spread }) {
  const t = useT();
  const position = useLayoutCycle();
  useLayoutScope();
  const background = useAlbumDocument((s) => String(s.album.settings.backgroundColor ?? '#ffffff'));
  const scope = effectiveScope(spread);
  const key = cycleKey(spread, scope);
  useEffect(
    () => whenIdle(() => refreshCycle(useAlbumDocument.getState().album.spreads.find((s) => s.id === spread.id) ?? spread)),
    [spread, key],
  );
  const candidates = layoutCandidatesFor(key);
  const current = position.key === key ? position.index : -1;
  const locked = spread.locked === true;
  const disabled = locked || candidates.length === 0;
  const fold = foldState(spread);
  const sidePhotos = (side: 'left' | 'right') => scopeImages(spread, side).filter(hasPhoto).length;
  const otherFrames =
    scope === 'spread'
      ? []
      : gridSlotImages(spread)
          .filter((e) => !scopeImages(spread, scope).includes(e))
          .map((e) => ({ x: e.xMm, y: e.yMm, width: e.widthMm, height: e.heightMm, faint: true }));
  const counter =
    position.key === key && candidates.length > 0
      ? t('layoutCycle.count', { current: current >= 0 ? current + 1 : '–', total: candidates.length })
      : '–';
  const run = (result: ReturnType<typeof cycleLayout>) => showCycleRefusal(result);
  const scopes: [LayoutScope, string][] = [
    ['spread', t('panel.spread.scope.spread')],
    ['left', t('panel.spread.scope.left')],
    ['right', t('panel.spread.scope.right')],
  ];
  return (
    <Section
      title={t('panel.spread.layout')}
      testId="inspector-layout"
      actions={
        <span className="layout-section__head">
          <span data-testid="layout-cycle-count">{counter}</span>
          <TemplatesButton />
        </span>
      }
    >
      {fold !== 'singlePage' && (
        <div className="inspector-buttons" role="radiogroup" aria-label={t('panel.spread.layout')}>
          {scopes.map(([s, label]) => (
            <ToolButton
              key={s}
              label={label}
              small
              pressed={scope === s}
              unavailable={s !== 'spread' && (fold === 'spans' || sidePhotos(s) === 0)}
              reason={fold === 'spans' ? t('panel.spread.scope.spans') : t('panel.spread.scope.noPhotos')}
              testId={`layout-scope-${s}`}
              onClick={() => setLayoutScope(spread.id, s)}
            />
          ))}
        </div>
      )}
      {fold === 'spans' && <p className="inspector-hint">{t('panel.spread.scope.spans')}</p>}
      {scope !== 'spread' && (
        <p className="inspector-hint">
          {t(scope === 'left' ? 'panel.spread.scope.leftHint' : 'panel.spread.scope.rightHint', { count: sidePhotos(scope) })}
        </p>
      )}
      <div className="layout-section__thumbs">
        {candidates.slice(0, 6).map((c, i) => (
          <button
            key={c.id}
            type="button"
            className={`layout-thumb${i === current ? ' layout-thumb--current' : ''}`}
            aria-pressed={i === current}
            aria-disabled={disabled || undefined}
            data-tip={`${displayTemplateName(c.templateName)} · ${Math.round(c.score.totalScore)}`}
            data-testid="layout-cycle-thumb"
            onClick={() => {
              if (!disabled) run(jumpToLayout(i));
            }}
          >
            <FramePreview
              geometry={spread.geometryMm}
              background={background}
              frames={[...otherFrames, ...c.slots.map((s) => ({ x: s.x, y: s.y, width: s.width, height: s.height }))]}
              width={96}
            />
          </button>
        ))}
      </div>
      <button
        type="button"
        className="inspector-button"
        aria-disabled={disabled || undefined}
        data-tip={disabled ? (locked ? t('spread.lock.spreadBlocked') : t('layoutCycle.none')) : t('layoutCycle.moreTip')}
        data-testid="layout-cycle-more"
        onClick={(event) => {
          if (!disabled) run(cycleLayout(event.shiftKey ? -1 : 1));
        }}
      >
        {t('layoutCycle.more')}
      </button>
    </Section>
  );
}

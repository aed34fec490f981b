// The spread panel (nothing selected): the background (quick swatches and the full editor
// with colour, gradient and photo tabs), Mirror Spread, and Match Colors, which waits for the
// native photo analysis and is shown unavailable until then.
import { useState } from 'react';
import {
  BACKGROUND_PALETTE,
  backgroundBaseColor,
  backgroundForTab,
  backgroundTab,
  dialAngle,
  MAX_GRADIENT_STOPS,
  mirrorBlock,
  switchGradientKind,
  type Background,
  type BackgroundTab,
  type GradientStop,
  type Spread,
} from '../../../engine/album';
import { tkey, useT } from '../../../i18n';
import { setActiveSpreadBackground } from '../../../state/album/albumOperations';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { addBackgroundStop, mirrorActiveSpread, MIRROR_BLOCK_KEYS, removeBackgroundStop } from '../../../state/album/layerOperations';
import { beginSliderStep } from '../../../state/album/styleOperations';
import { matchPlan, matchSpreadColors, undoColorMatch, useMatchMemory } from '../../../state/analysis/quickAdjust';
import { isInShell } from '../../../bridge';
import { openResizeDialog } from '../../../state/album/albumDialogs';
import { ColourInput, HexField, report, Section, Slider, Swatches, ToolButton } from './controls';
import { BlendNotice } from './PhotoInspector';
import { LayoutSection } from '../layouts/LayoutSection';

const TAB_KEYS: Record<BackgroundTab, string> = {
  color: tkey('album.background.tab.color'),
  gradient: tkey('album.background.tab.gradient'),
  photo: tkey('album.background.tab.photo'),
};

/** The library photos a background may show; the library registers them when it loads. */
let backgroundPhotos: () => { id: string; thumbnailUrl?: string }[] = () => [];
export function registerBackgroundPhotos(source: typeof backgroundPhotos): void {
  backgroundPhotos = source;
}

const setBackground = (b: Background | null) => report(setActiveSpreadBackground(b));

function Dial({ angle, onAngle }: { angle: number; onAngle: (deg: number) => void }) {
  const t = useT();
  const follow = (event: React.PointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    onAngle(dialAngle(event.clientX - rect.left - rect.width / 2, event.clientY - rect.top - rect.height / 2));
  };
  return (
    <div
      className="inspector-dial"
      role="slider"
      aria-label={t('album.background.angle')}
      aria-valuenow={angle}
      aria-valuemin={0}
      aria-valuemax={360}
      onPointerDown={(event) => {
        beginSliderStep('Spread background');
        event.currentTarget.setPointerCapture?.(event.pointerId);
        follow(event);
      }}
      onPointerMove={(event) => {
        if (event.buttons & 1) follow(event);
      }}
    >
      <span className="inspector-dial__hand" style={{ transform: `rotate(${angle}deg)` }} />
    </div>
  );
}

function GradientEditor({ background }: { background: Background }) {
  const t = useT();
  const stops = (Array.isArray(background.stops) ? background.stops : []) as GradientStop[];
  const linear = background.kind === 'linear_gradient';
  const setStop = (i: number, change: Partial<GradientStop>) =>
    setBackground({ ...background, stops: stops.map((s, j) => (j === i ? { ...s, ...change } : s)) });
  return (
    <>
      <div className="inspector-buttons">
        <ToolButton
          label={t('album.background.linear')}
          pressed={linear}
          onClick={() => setBackground(switchGradientKind(background, 'linear'))}
        />
        <ToolButton
          label={t('album.background.radial')}
          pressed={!linear}
          onClick={() => setBackground(switchGradientKind(background, 'radial'))}
        />
      </div>
      {linear ? (
        <div className="inspector-row">
          <Dial angle={Number(background.angleDeg ?? 180)} onAngle={(angleDeg) => setBackground({ ...background, angleDeg })} />
          <Slider
            label={t('album.background.angle')}
            value={Number(background.angleDeg ?? 180)}
            min={0}
            max={360}
            step={1}
            historyLabel="Spread background"
            readout={`${Number(background.angleDeg ?? 180)}°`}
            onChange={(angleDeg) => setBackground({ ...background, angleDeg })}
          />
        </div>
      ) : (
        <>
          <Slider
            label={t('album.background.centerX')}
            value={Math.round(Number(background.centerX ?? 0.5) * 100)}
            min={0}
            max={100}
            step={1}
            historyLabel="Spread background"
            onChange={(v) => setBackground({ ...background, centerX: v / 100 })}
          />
          <Slider
            label={t('album.background.centerY')}
            value={Math.round(Number(background.centerY ?? 0.5) * 100)}
            min={0}
            max={100}
            step={1}
            historyLabel="Spread background"
            onChange={(v) => setBackground({ ...background, centerY: v / 100 })}
          />
        </>
      )}
      {stops.map((stop, i) => (
        <div className="inspector-stop" key={i} data-testid="inspector-stop">
          <ColourInput
            label={t('album.background.stopColor', { index: i + 1 })}
            value={stop.colorHex}
            onChange={(colorHex) => setStop(i, { colorHex })}
          />
          <Slider
            label={t('album.background.stopPosition', { index: i + 1 })}
            value={Math.round(stop.offset * 100)}
            min={0}
            max={100}
            step={1}
            historyLabel="Spread background"
            onChange={(v) => setStop(i, { offset: Math.max(0, Math.min(1, v / 100)) })}
          />
          <ToolButton
            label={t('album.background.removeStop')}
            onClick={() => report(removeBackgroundStop(i))}
            unavailable={stops.length <= 2}
            small
          />
        </div>
      ))}
      <ToolButton
        label={t('album.background.addStop')}
        onClick={() => report(addBackgroundStop())}
        unavailable={stops.length >= MAX_GRADIENT_STOPS}
        testId="inspector-add-stop"
      />
    </>
  );
}

export function BackgroundEditor({ spread, albumColour, locked }: { spread: Spread; albumColour: string; locked: boolean }) {
  const t = useT();
  const background = spread.background ?? null;
  const tab = backgroundTab(background);
  const base = backgroundBaseColor(background, albumColour);
  const photos = backgroundPhotos();
  const [shownTab, setShownTab] = useState<BackgroundTab>(tab);
  const current = shownTab === 'photo' && tab !== 'photo' && photos.length === 0 ? 'photo' : tab;
  const chooseTab = (next: BackgroundTab) => {
    setShownTab(next);
    if (next === tab) return;
    const b = backgroundForTab(next, background, albumColour, photos[0]?.id ?? null);
    if (b) setBackground(b);
  };
  return (
    <div className="inspector-background" data-testid="inspector-background-editor">
      <p className="inspector-hint">{t('album.background.hint')}</p>
      <div className="inspector-buttons" role="tablist">
        {(['color', 'gradient', 'photo'] as const).map((k) => (
          <ToolButton key={k} label={t(TAB_KEYS[k])} pressed={current === k} onClick={() => chooseTab(k)} />
        ))}
      </div>
      {current === 'color' && (
        <>
          <Swatches
            colours={BACKGROUND_PALETTE}
            current={base}
            label={t('album.background.title')}
            onPick={(c) => setBackground({ kind: 'solid', colorHex: c })}
          />
          <div className="inspector-buttons">
            <ColourInput
              label={t('album.background.picker')}
              value={base}
              onChange={(c) => setBackground({ kind: 'solid', colorHex: c })}
            />
            <HexField
              label={t('album.background.hex')}
              value={base}
              onApply={(c) => setBackground({ kind: 'solid', colorHex: c })}
              testId="inspector-hex"
            />
          </div>
        </>
      )}
      {current === 'gradient' && background && tab === 'gradient' && <GradientEditor background={background} />}
      {current === 'photo' &&
        (photos.length === 0 ? (
          <p className="inspector-hint">{t('album.background.noPhotos')}</p>
        ) : (
          <>
            <div className="inspector-tiles">
              {photos.slice(0, 24).map((p) => (
                <button
                  key={p.id}
                  type="button"
                  className="inspector-photo-tile"
                  aria-label={p.id}
                  style={p.thumbnailUrl ? { backgroundImage: `url(${p.thumbnailUrl})` } : undefined}
                  onClick={() =>
                    setBackground(
                      background?.kind === 'image'
                        ? { ...background, photoId: p.id }
                        : backgroundForTab('photo', background, albumColour, p.id),
                    )
                  }
                />
              ))}
            </div>
            {background?.kind === 'image' && (
              <>
                <Slider
                  label={t('album.style.opacity')}
                  value={Math.round(Number(background.opacity ?? 1) * 100)}
                  min={0}
                  max={100}
                  step={1}
                  historyLabel="Spread background"
                  onChange={(v) => setBackground({ ...background, opacity: v / 100 })}
                />
                <BlendNotice
                  mode={background.blendMode}
                  locked={locked}
                  onReset={() => setBackground({ ...background, blendMode: 'normal' })}
                />
              </>
            )}
          </>
        ))}
      <ToolButton label={t('album.background.reset')} onClick={() => setBackground(null)} />
    </div>
  );
}

export function SpreadPanel() {
  const t = useT();
  const spread = useAlbumDocument((s) => s.album.spreads[s.activeSpreadIndex]);
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const albumColour = useAlbumDocument((s) => s.album.settings.backgroundColor);
  const albumId = useAlbumDocument((s) => s.album.id);
  const matchMemory = useMatchMemory((m) => (spread ? m.entries.get(`${albumId}\u0000${spread.id}`) : undefined));
  const [full, setFull] = useState(false);
  if (!spread) return null;
  const base = backgroundBaseColor(spread.background, albumColour);
  const block = mirrorBlock(spread, onCover);
  const plan = matchPlan(spread);
  const matchRefusal = 'refusal' in plan ? plan.refusal : null;
  return (
    <div className="inspector-body" data-testid="spread-panel">
      <Section title={t('album.background.title')}>
        <Swatches
          colours={BACKGROUND_PALETTE.slice(0, 6)}
          current={base}
          label={t('album.background.title')}
          onPick={(c) => setBackground({ kind: 'solid', colorHex: c })}
        />
        <ToolButton label={t('album.background.more')} pressed={full} onClick={() => setFull(!full)} testId="inspector-background-more" />
        {full && <BackgroundEditor spread={spread} albumColour={albumColour} locked={spread.locked === true} />}
      </Section>
      {!onCover && <LayoutSection spread={spread} />}
      <Section title={t('album.spread.arrange')}>
        <ToolButton
          label={t('album.mirror.action')}
          onClick={() => report(mirrorActiveSpread())}
          unavailable={block !== null}
          reason={block ? t(MIRROR_BLOCK_KEYS[block]) : undefined}
          testId="inspector-mirror"
        />
        <p className="inspector-hint">{block ? t(MIRROR_BLOCK_KEYS[block]) : t('album.mirror.tip')}</p>
        <ToolButton
          label={t('album.match.action')}
          onClick={() => void matchSpreadColors()}
          unavailable={matchRefusal !== null || !isInShell()}
          reason={matchRefusal !== null ? t(matchRefusal) : isInShell() ? undefined : t('shell.notYet')}
          tip={t('album.match.tip')}
          testId="inspector-match-colors"
        />
        {matchMemory && matchMemory.size > 0 && (
          <ToolButton
            label={t('album.match.undo')}
            tip={t('album.match.undoTip')}
            onClick={() => undoColorMatch()}
            testId="inspector-match-undo"
          />
        )}
        <ToolButton label={t('project.toolbar.resizeAlbum')} onClick={() => openResizeDialog('current')} testId="spread-resize-album" />
      </Section>
    </div>
  );
}

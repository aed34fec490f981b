// The photo inspector: crop, layout role, straighten and flip, and the style tab (tone,
// Quick Adjust, opacity, frame shape, feather, keyline, drop shadow, Copy and Paste Style).
// Every control goes through the style and frame operations; Auto and Auto straighten ask the
// native side for their values, and the histogram shows the photo after its Quick Adjust.
import { FrameClientNotes } from '../clientNotes/ClientNotes';
import { useEffect } from 'react';
import {
  ADJUST_KEYS,
  cropState,
  DEFAULT_BORDER,
  normalizeAdjust,
  sectionHasReset,
  straightenBlock,
  TONE_PRESETS,
  type DropShadowSpec,
  type FeatherSpec,
  type ImageBorderSpec,
  type ImageElement,
  type ToneFilterSpec,
} from '../../../engine/album';
import { formatFixed, tkey, useT } from '../../../i18n';
import { openReplacePicker } from '../replacePhoto';
import { useAlbumDocument } from '../../../state/album/documentStore';
import {
  addToLayout,
  addToLayoutBlock,
  centerPlacementCrop,
  releaseFromLayout,
  resetPlacementCrop,
  zoomPlacementCrop,
} from '../../../state/album/frameOperations';

const ADD_BLOCK_KEYS = { no_photo: 'album.layout.needsPhoto', full: 'album.layout.full' } as const;
import {
  clearQuickAdjust,
  copyStyle,
  flipFrames,
  forgetFeatherEdges,
  pasteStyle,
  rememberFeatherEdges,
  resetAllAdjustments,
  resetBlendMode,
  resetImageStyle,
  setBorderOn,
  setBorderValue,
  setCornerRadius,
  setFeatherEdge,
  setFeatherRadius,
  setFrameShape,
  setOpacityPercent,
  setQuickAdjustValue,
  setShadowOn,
  setShadowValue,
  setTonePreset,
  setToneIntensity,
  straightenFrame,
  useStyleClipboard,
} from '../../../state/album/styleOperations';
import { ColourInput, NumberField, OpacitySlider, report, Row, Section, Slider, Switch, ToolButton } from './controls';
import { actionChordText } from '../../../commands/actions';
import { isInShell } from '../../../bridge';
import { autoAdjust, autoAdjustBlock, autoStraighten, useQuickAdjustBusy } from '../../../state/analysis/quickAdjust';
import { usePhotoSelection } from '../../../state/album/selection';
import { PhotoHistogram } from './Histogram';
import { currentActiveEditor, openExternalEditor, useDetectedEditors, useEditorMenu } from '../../../state/library/externalEditor';
import { Button } from '../../../components/actions/Button';
import type { PhotoAnalysis } from '../../../engine/layout';
import { ensureAnalysis, useAnalyses } from '../../../state/analysis/analysisStore';
import {
  applySmartCrop,
  pinnedFaceIdsOf,
  pinnableFaces,
  SMART_CROP_WARNING_KEYS,
  smartCropBadgeKey,
  smartCropWarningsOf,
  togglePinnedFace,
  useSmartCropWarnings,
} from '../../../state/album/smartCropOperations';

export const TONE_KEYS: Record<string, string> = {
  none: tkey('album.style.tone.none'),
  warm_editorial: tkey('album.style.tone.warmEditorial'),
  matte_film: tkey('album.style.tone.matteFilm'),
  mono_classic: tkey('album.style.tone.monoClassic'),
  mono_high_contrast: tkey('album.style.tone.monoHighContrast'),
};
export const BLEND_KEYS: Record<string, string> = {
  multiply: tkey('album.blend.multiply'),
  screen: tkey('album.blend.screen'),
  overlay: tkey('album.blend.overlay'),
  soft_light: tkey('album.blend.softLight'),
  hard_light: tkey('album.blend.hardLight'),
  darken: tkey('album.blend.darken'),
  lighten: tkey('album.blend.lighten'),
};
const ADJUST_LABEL_KEYS = {
  exposure: tkey('album.style.adjust.exposure'),
  contrast: tkey('album.style.adjust.contrast'),
  temperature: tkey('album.style.adjust.temperature'),
  tint: tkey('album.style.adjust.tint'),
} as const;
const EDGE_KEYS = {
  top: tkey('album.style.feather.top'),
  right: tkey('album.style.feather.right'),
  bottom: tkey('album.style.feather.bottom'),
  left: tkey('album.style.feather.left'),
} as const;

const signed = (v: number) => (v > 0 ? `+${v}` : String(v));

export function BlendNotice({ mode, locked, onReset }: { mode: unknown; locked: boolean; onReset: () => void }) {
  const t = useT();
  if (typeof mode !== 'string' || mode === 'normal') return null;
  return (
    <div className="inspector-blend" data-testid="inspector-blend">
      <span>{t('album.blend.notice', { name: t(BLEND_KEYS[mode] ?? mode) })}</span>
      <ToolButton label={t('album.blend.reset')} onClick={onReset} unavailable={locked} small />
    </div>
  );
}

export function ShadowControls({
  shadow,
  onToggle,
  onValue,
}: {
  shadow: DropShadowSpec | null;
  onToggle: (on: boolean) => void;
  onValue: (key: keyof DropShadowSpec, value: number | string) => void;
}) {
  const t = useT();
  return (
    <>
      <Switch
        label={t('album.style.shadow.title')}
        checked={shadow !== null}
        onChange={onToggle}
        testId="inspector-shadow"
        summary={
          shadow
            ? `${shadow.colorHex.toUpperCase()} · ${t('album.style.mm', { value: formatFixed(shadow.blurMm, 1) })}`
            : t('album.style.shadow.summary')
        }
      />
      {shadow && (
        <div className="inspector-grid">
          <NumberField
            label={t('album.style.shadow.x')}
            value={shadow.offsetXMm}
            min={-100}
            max={100}
            step={0.5}
            digits={1}
            onApply={(v) => onValue('offsetXMm', v)}
          />
          <NumberField
            label={t('album.style.shadow.y')}
            value={shadow.offsetYMm}
            min={-100}
            max={100}
            step={0.5}
            digits={1}
            onApply={(v) => onValue('offsetYMm', v)}
          />
          <NumberField
            label={t('album.style.shadow.blur')}
            value={shadow.blurMm}
            min={0}
            max={20}
            step={0.5}
            digits={1}
            onApply={(v) => onValue('blurMm', v)}
          />
          <NumberField
            label={t('album.style.shadow.spread')}
            value={shadow.spreadMm}
            min={0}
            max={20}
            step={0.5}
            digits={1}
            onApply={(v) => onValue('spreadMm', v)}
          />
          <OpacitySlider opacity={shadow.opacity} historyLabel="Shadow opacity" onPercent={(v) => onValue('opacity', v / 100)} />
          <Row label={t('album.style.shadow.colour')}>
            <ColourInput label={t('album.style.shadow.colour')} value={shadow.colorHex} onChange={(c) => onValue('colorHex', c)} />
          </Row>
        </div>
      )}
    </>
  );
}

export function PhotoInspector({ frame, selectedCount }: { frame: ImageElement; selectedCount: number }) {
  const t = useT();
  const ids = [frame.id];
  const clipboard = useStyleClipboard((s) => s.snapshot);
  useEffect(() => {
    rememberFeatherEdges(frame);
  }, [frame]);
  useEffect(() => () => forgetFeatherEdges(), []);

  const locked = frame.locked;
  const hasPhoto = typeof frame.photoId === 'string' && frame.photoId !== '';
  const spread = useAlbumDocument((s) => (s.activeSurfaceKind === 'spread' ? s.album.spreads[s.activeSpreadIndex] : undefined));
  const addBlock = frame.slotRole === 'free_layer' ? addToLayoutBlock(spread, frame) : null;
  const tone = (frame.toneFilter as ToneFilterSpec | null | undefined) ?? null;
  const adjust = normalizeAdjust(frame.adjust);
  const feather = (frame.feather as FeatherSpec | null | undefined) ?? null;
  const border = (frame.border as ImageBorderSpec | null | undefined) ?? null;
  const shadow = (frame.shadow as DropShadowSpec | null | undefined) ?? null;
  const ellipse = frame.frameShape === 'ellipse';
  const zoom = hasPhoto ? cropState(frame).zoom : 1;
  const block = straightenBlock(frame, selectedCount);
  const straighten = frame.straightenDeg ?? 0;
  const busy = useQuickAdjustBusy();
  const selectedFrames = usePhotoSelection((s) => s.selectedPlacementIds);
  const autoBlock = autoAdjustBlock(
    selectedFrames.size > 0
      ? (spread?.elements ?? []).filter((e): e is ImageElement => e.kind === 'image' && selectedFrames.has(e.id))
      : [frame],
  );

  return (
    <div className="inspector-body" data-testid="photo-inspector">
      <BlendNotice mode={frame.blendMode} locked={locked} onReset={() => report(resetBlendMode(ids))} />
      <FrameClientNotes frameId={frame.id} />
      {!hasPhoto && (
        <div className="inspector-card" data-testid="inspector-empty-frame">
          <strong>{t('album.frame.empty.title')}</strong>
          <p>{t('album.frame.empty.text')}</p>
        </div>
      )}
      {selectedCount <= 1 && (
        <div className="inspector-buttons">
          <ToolButton
            label={t('album.replace.choose')}
            onClick={() => openReplacePicker(frame.id)}
            unavailable={locked}
            reason={t('album.replace.locked')}
            testId="inspector-choose-photo"
          />
        </div>
      )}
      {hasPhoto && (
        <Section title={t('album.crop.title')}>
          <Slider
            label={t('album.crop.zoom')}
            value={Math.round(zoom * 100) / 100}
            min={1}
            max={8}
            step={0.01}
            historyLabel="Crop zoom"
            readout={`${Math.round(zoom * 100)} %`}
            unavailable={locked || frame.fitMode === 'fit'}
            onChange={(v) => report(zoomPlacementCrop(frame.id, v))}
          />
          <div className="inspector-buttons">
            <ToolButton label={t('album.crop.center')} onClick={() => report(centerPlacementCrop(frame.id))} unavailable={locked} />
            <ToolButton label={t('album.crop.reset')} onClick={() => report(resetPlacementCrop(frame.id))} unavailable={locked} />
          </div>
        </Section>
      )}
      {hasPhoto && <SmartCropSection frame={frame} />}
      <Section title={t('album.layout.title')}>
        <Row hint={frame.slotRole === 'free_layer' ? t('album.layout.freeHint') : t('album.layout.slotHint')}>
          <span className="inspector-badge">{frame.slotRole === 'free_layer' ? t('album.layout.free') : t('album.layout.slot')}</span>
        </Row>
        {frame.slotRole === 'free_layer' ? (
          <>
            <ToolButton
              label={t('album.layout.add')}
              onClick={() => report(addToLayout(frame.id))}
              unavailable={locked || addBlock !== null}
              reason={addBlock ? t(ADD_BLOCK_KEYS[addBlock]) : undefined}
              testId="inspector-add-to-layout"
            />
            {addBlock && <p className="inspector-hint">{t(ADD_BLOCK_KEYS[addBlock])}</p>}
          </>
        ) : (
          <ToolButton label={t('album.layout.release')} onClick={() => report(releaseFromLayout(frame.id))} unavailable={locked} />
        )}
      </Section>
      {hasPhoto && (
        <Section title={t('album.straighten.title')}>
          <Slider
            label={t('album.straighten.title')}
            value={straighten}
            min={-15}
            max={15}
            step={0.1}
            historyLabel="Straighten"
            readout={`${straighten.toFixed(1)}°`}
            unavailable={block !== null}
            reason={block === 'fit' ? t('album.refusal.chooseFill') : undefined}
            onChange={(v) => report(straightenFrame(frame.id, v))}
            testId="inspector-straighten"
          />
          <div className="inspector-buttons">
            <ToolButton
              label={t('album.straighten.auto')}
              onClick={() => void autoStraighten(frame)}
              unavailable={block !== null || busy.straighten || !isInShell()}
              reason={block === 'fit' ? t('album.refusal.chooseFill') : isInShell() ? undefined : t('shell.notYet')}
              busy={busy.straighten}
              testId="inspector-straighten-auto"
            />
            <ToolButton
              label={t('album.style.reset')}
              onClick={() => report(straightenFrame(frame.id, 0))}
              unavailable={block !== null || straighten === 0}
            />
          </div>
          {block === 'fit' && <p className="inspector-hint">{t('album.refusal.chooseFill')}</p>}
          <div className="inspector-buttons">
            <ToolButton
              label={t('album.flip.horizontal')}
              onClick={() => report(flipFrames('horizontal'))}
              unavailable={locked}
              pressed={frame.flipH === true}
              testId="inspector-flip-h"
            />
            <ToolButton
              label={t('album.flip.vertical')}
              onClick={() => report(flipFrames('vertical'))}
              unavailable={locked}
              pressed={frame.flipV === true}
            />
          </div>
          <p className="inspector-hint">{t('album.flip.hint')}</p>
        </Section>
      )}
      <Section
        title={t('album.style.tone.title')}
        actions={
          <ToolButton
            label={t('album.style.resetSection', { section: t('album.style.tone.title') })}
            onClick={() => report(resetImageStyle(ids, ['tone']))}
            unavailable={!sectionHasReset(frame, 'tone')}
            small
          >
            {t('album.style.reset')}
          </ToolButton>
        }
      >
        <div className="inspector-tiles" role="group" aria-label={t('album.style.tone.title')}>
          {TONE_PRESETS.map((preset) => (
            <ToolButton
              key={preset}
              label={t(TONE_KEYS[preset])}
              pressed={(tone?.preset ?? 'none') === preset}
              unavailable={locked}
              onClick={() => report(setTonePreset(ids, preset))}
              testId={`inspector-tone-${preset}`}
            />
          ))}
        </div>
        {tone && (
          <Slider
            label={t('album.style.intensity')}
            value={Math.round(tone.intensity * 100)}
            min={0}
            max={100}
            step={1}
            historyLabel="Tone intensity"
            readout={`${Math.round(tone.intensity * 100)} %`}
            onChange={(v) => report(setToneIntensity(ids, v))}
          />
        )}
      </Section>
      <Section
        title={t('album.style.adjust.title')}
        actions={
          <ToolButton
            label={t('album.style.resetSection', { section: t('album.style.adjust.title') })}
            onClick={() => report(clearQuickAdjust(ids))}
            unavailable={!sectionHasReset(frame, 'adjust')}
            small
          >
            {t('album.style.reset')}
          </ToolButton>
        }
      >
        <ToolButton
          label={t('album.style.adjust.auto')}
          onClick={() => void autoAdjust()}
          unavailable={autoBlock !== null || busy.quickAdjust || !isInShell()}
          reason={autoBlock !== null ? t(autoBlock) : isInShell() ? undefined : t('shell.notYet')}
          busy={busy.quickAdjust}
          tip={t('album.style.adjust.autoTip')}
          testId="inspector-adjust-auto"
        />
        {hasPhoto && selectedCount === 1 && isInShell() && <PhotoHistogram photoId={frame.photoId as string} adjust={adjust} />}
        {ADJUST_KEYS.map((key) => (
          <Slider
            key={key}
            label={t(ADJUST_LABEL_KEYS[key])}
            value={adjust[key] ?? 0}
            min={-100}
            max={100}
            step={1}
            historyLabel="Quick adjust"
            readout={signed(adjust[key] ?? 0)}
            unavailable={locked}
            onChange={(v) => report(setQuickAdjustValue(ids, key, v))}
          />
        ))}
        <p className="inspector-hint">{t('album.style.adjust.hint', { chord: actionChordText('item.editExternal') ?? '' })}</p>
        <EditExternalButton hasPhoto={hasPhoto} />
      </Section>
      <Section title={t('album.style.opacity')}>
        <OpacitySlider opacity={frame.opacity} unavailable={locked} onPercent={(v) => report(setOpacityPercent(ids, v))} />
      </Section>
      <Section title={t('album.style.shape.title')}>
        <div className="inspector-buttons">
          <ToolButton
            label={t('album.style.shape.rect')}
            pressed={!ellipse}
            unavailable={locked}
            onClick={() => report(setFrameShape(ids, 'rect'))}
          />
          <ToolButton
            label={t('album.style.shape.ellipse')}
            pressed={ellipse}
            unavailable={locked}
            onClick={() => report(setFrameShape(ids, 'ellipse'))}
          />
        </div>
        {ellipse ? (
          <p className="inspector-hint">{t('album.style.shape.ellipseHint')}</p>
        ) : (
          <NumberField
            label={t('album.style.cornerRadius')}
            value={Number(frame.cornerRadiusMm ?? 0)}
            min={0}
            max={50}
            step={0.5}
            digits={1}
            onApply={(v) => report(setCornerRadius(ids, v))}
          />
        )}
      </Section>
      <Section
        title={t('album.style.feather.title')}
        actions={
          <ToolButton
            label={t('album.style.resetSection', { section: t('album.style.feather.title') })}
            onClick={() => report(resetImageStyle(ids, ['feather']))}
            unavailable={!feather}
            small
          >
            {t('album.style.reset')}
          </ToolButton>
        }
      >
        <Slider
          label={t('album.style.feather.title')}
          value={feather?.radiusMm ?? 0}
          min={0}
          max={40}
          step={0.5}
          historyLabel="Feather"
          readout={feather ? t('album.style.mm', { value: feather.radiusMm }) : '—'}
          unavailable={locked}
          onChange={(v) => report(setFeatherRadius(ids, v))}
        />
        {!ellipse && (
          <div className="inspector-buttons">
            {(['top', 'right', 'bottom', 'left'] as const).map((edge) => (
              <label key={edge} className="inspector-check">
                <input
                  type="checkbox"
                  disabled={!feather || locked}
                  checked={feather?.edges[edge] ?? false}
                  onChange={(e) => report(setFeatherEdge(ids, edge, e.target.checked))}
                />
                {t(EDGE_KEYS[edge])}
              </label>
            ))}
          </div>
        )}
        <p className="inspector-hint">{t('album.style.feather.hint')}</p>
      </Section>
      <Section
        title={t('album.style.border.title')}
        actions={
          <ToolButton
            label={t('album.style.resetSection', { section: t('album.style.border.title') })}
            onClick={() => report(resetImageStyle(ids, ['border']))}
            unavailable={!border}
            small
          >
            {t('album.style.reset')}
          </ToolButton>
        }
      >
        <Switch
          label={t('album.style.border.title')}
          checked={border !== null}
          onChange={(on) => report(setBorderOn(ids, on))}
          testId="inspector-border"
          summary={t('album.style.border.summary', {
            width: t('album.style.mm', { value: formatFixed((border ?? DEFAULT_BORDER).widthMm, 1) }),
            color: (border ?? DEFAULT_BORDER).colorHex.toUpperCase(),
          })}
        />
        {border && (
          <div className="inspector-grid">
            <NumberField
              label={t('album.style.border.width')}
              value={border.widthMm}
              min={0}
              max={20}
              step={0.5}
              digits={1}
              onApply={(v) => report(setBorderValue(ids, { widthMm: v }))}
              testId="inspector-border-width"
            />
            <Row label={t('album.style.border.colour')}>
              <ColourInput
                label={t('album.style.border.colour')}
                value={border.colorHex}
                onChange={(c) => report(setBorderValue(ids, { colorHex: c }))}
              />
            </Row>
          </div>
        )}
      </Section>
      <Section
        title={t('album.style.shadow.title')}
        actions={
          <ToolButton
            label={t('album.style.resetSection', { section: t('album.style.shadow.title') })}
            onClick={() => report(resetImageStyle(ids, ['shadow']))}
            unavailable={!shadow}
            small
          >
            {t('album.style.reset')}
          </ToolButton>
        }
      >
        <ShadowControls
          shadow={shadow}
          onToggle={(on) => report(setShadowOn(ids, on))}
          onValue={(key, value) => report(setShadowValue(ids, key as never, value))}
        />
      </Section>
      <div className="inspector-buttons">
        <ToolButton label={t('album.style.copy')} onClick={() => copyStyle()} testId="inspector-copy-style" />
        <ToolButton
          label={t('album.style.paste')}
          onClick={() => report(pasteStyle())}
          unavailable={!clipboard}
          testId="inspector-paste-style"
        />
      </div>
      <ToolButton
        label={t('album.style.resetAll')}
        onClick={() => report(resetAllAdjustments(ids))}
        unavailable={locked}
        reason={t('album.style.resetAllTip')}
      />
    </div>
  );
}

/** How the frame's crop came about, "Apply Smart Crop", and the faces of its analysis to pin. */
function SmartCropSection({ frame }: { frame: ImageElement }) {
  const t = useT();
  const photoId = frame.photoId as string;
  const analysis = useAnalyses((s) => s.analyses[photoId]) as unknown as PhotoAnalysis | undefined;
  useEffect(() => void ensureAnalysis(photoId), [photoId]);
  const faces = pinnableFaces(analysis);
  const pinned = pinnedFaceIdsOf(frame);
  const warnings = smartCropWarningsOf(useSmartCropWarnings(), frame);
  return (
    <Section title={t('album.smartCrop.title')} testId="inspector-smart-crop">
      <Row>
        <span className="inspector-badge" data-testid="inspector-smart-crop-badge">
          {t(smartCropBadgeKey(frame))}
        </span>
      </Row>
      {warnings.length > 0 && (
        <ul className="inspector-hint" data-testid="inspector-smart-crop-warnings">
          {warnings.map((code) => (
            <li key={code}>{t(SMART_CROP_WARNING_KEYS[code])}</li>
          ))}
        </ul>
      )}
      <div className="inspector-buttons">
        <ToolButton
          label={t('album.smartCrop.apply')}
          onClick={() => void applySmartCrop(frame.id)}
          unavailable={frame.locked}
          reason={frame.locked ? t('spread.lock.layerBlocked') : undefined}
          testId="inspector-smart-crop-apply"
        />
      </div>
      {faces.length > 0 ? (
        <div className="inspector-buttons" role="group" aria-label={t('album.smartCrop.pinFace')}>
          {faces.map((face) => (
            <ToolButton
              key={face.id}
              label={t('album.smartCrop.face', { number: face.number })}
              pressed={pinned.includes(face.id)}
              unavailable={frame.locked}
              onClick={() => void togglePinnedFace(frame.id, face.id)}
              testId={`inspector-pin-face-${face.number}`}
            />
          ))}
        </div>
      ) : (
        <p className="inspector-hint">{t(analysis ? 'album.smartCrop.noFaces' : 'album.smartCrop.noAnalysis')}</p>
      )}
    </Section>
  );
}

/** Sends the frame's photo to the external editor; named after the editor Ctrl+E uses. */
function EditExternalButton({ hasPhoto }: { hasPhoto: boolean }) {
  const t = useT();
  const { primary } = useEditorMenu();
  useDetectedEditors((s) => s.detected);
  const name = currentActiveEditor()?.displayName;
  const shell = isInShell();
  return (
    <Button
      small
      data-testid="panel-edit-external"
      disabled={!hasPhoto || !shell}
      title={shell ? primary : t('shell.notYet')}
      onClick={() => openExternalEditor()}
    >
      {name || t('external_editor.edit_in')}
    </Button>
  );
}

// The shape inspector: kind, fill, keyline, drop shadow, opacity, position and size. Each
// change is one step through editShapes; sliders open one transaction per drag.
import {
  BACKGROUND_PALETTE,
  DEFAULT_KEYLINE,
  DEFAULT_PHOTO_SHADOW,
  type DropShadowSpec,
  type ShapeKind,
  type ShapeStroke,
  type SpreadElement,
} from '../../../engine/album';
import { tkey, useT } from '../../../i18n';
import { applyElementGeometry, editShapes } from '../../../state/album/layerOperations';
import { SHADOW_LABELS } from '../../../state/album/styleOperations';
import { deleteSelectedElements } from '../../../state/album/editPath';
import { ColourInput, NumberField, OpacitySlider, report, Section, Swatches, Switch, ToolButton } from './controls';
import { BlendNotice, ShadowControls } from './PhotoInspector';

const KIND_KEYS: Record<ShapeKind, string> = {
  rect: tkey('album.shape.rect'),
  ellipse: tkey('album.shape.ellipse'),
  line: tkey('album.shape.line'),
};

export function ShapeInspector({ shape }: { shape: SpreadElement }) {
  const t = useT();
  const ids = [shape.id];
  const stroke = (shape.stroke as ShapeStroke | undefined) ?? null;
  const shadow = (shape.shadow as DropShadowSpec | null | undefined) ?? null;
  const fill = typeof shape.fillHex === 'string' ? shape.fillHex : null;
  const edit = (patch: Parameters<typeof editShapes>[1], label: string) => report(editShapes(ids, patch, label));
  const geometry = (key: 'xMm' | 'yMm' | 'widthMm' | 'heightMm' | 'rotationDeg', value: number, label: string) =>
    report(applyElementGeometry(new Map([[shape.id, { [key]: value }]]), label));
  return (
    <div className="inspector-body" data-testid="shape-inspector">
      <BlendNotice mode={shape.blendMode} locked={shape.locked} onReset={() => edit({ blendMode: 'normal' }, 'Blend mode')} />
      <Section title={t('album.shape.kind')}>
        <div className="inspector-buttons">
          {(['rect', 'ellipse', 'line'] as const).map((k) => (
            <ToolButton key={k} label={t(KIND_KEYS[k])} pressed={shape.shape === k} onClick={() => edit({ shape: k }, 'Shape kind')} />
          ))}
        </div>
      </Section>
      <Section title={t('album.shape.fill')}>
        <Swatches
          colours={BACKGROUND_PALETTE}
          current={fill}
          label={t('album.shape.fill')}
          onPick={(c) => edit({ fillHex: c }, 'Shape fill')}
        />
        <div className="inspector-buttons">
          <ColourInput label={t('album.shape.fill')} value={fill ?? '#FFFFFF'} onChange={(c) => edit({ fillHex: c }, 'Shape fill')} />
          <ToolButton label={t('album.shape.noFill')} pressed={fill === null} onClick={() => edit({ fillHex: null }, 'Shape fill')} />
        </div>
      </Section>
      <Section title={t('album.shape.keyline')}>
        <Switch
          label={t('album.shape.keyline')}
          checked={stroke !== null}
          summary={t('album.style.border.summary', {
            width: t('album.style.mm', { value: (stroke ?? DEFAULT_KEYLINE).widthMm }),
            color: (stroke ?? DEFAULT_KEYLINE).colorHex,
          })}
          onChange={(on) => edit({ stroke: on ? { ...DEFAULT_KEYLINE } : null }, 'Shape keyline')}
        />
        {stroke && (
          <div className="inspector-grid">
            <NumberField
              label={t('album.style.border.width')}
              value={stroke.widthMm}
              min={0}
              max={20}
              step={0.25}
              digits={2}
              onApply={(v) => edit({ stroke: { ...stroke, widthMm: v } }, 'Shape keyline')}
            />
            <ColourInput
              label={t('album.style.border.colour')}
              value={stroke.colorHex}
              onChange={(c) => edit({ stroke: { ...stroke, colorHex: c } }, 'Shape keyline')}
            />
          </div>
        )}
      </Section>
      <Section title={t('album.style.shadow.title')}>
        <ShadowControls
          shadow={shadow}
          onToggle={(on) => edit({ shadow: on ? { ...DEFAULT_PHOTO_SHADOW } : null }, 'Drop shadow')}
          onValue={(key, value) => shadow && edit({ shadow: { ...shadow, [key]: value } }, SHADOW_LABELS[key])}
        />
      </Section>
      <Section title={t('album.style.opacity')}>
        <OpacitySlider opacity={shape.opacity} onPercent={(v) => edit({ opacity: v / 100 }, 'Opacity')} />
      </Section>
      <Section title={t('album.geometry.title')}>
        <div className="inspector-grid">
          <NumberField
            label="X"
            value={shape.xMm}
            min={-10000}
            max={10000}
            step={1}
            digits={1}
            onApply={(v) => geometry('xMm', v, 'Move shape')}
          />
          <NumberField
            label="Y"
            value={shape.yMm}
            min={-10000}
            max={10000}
            step={1}
            digits={1}
            onApply={(v) => geometry('yMm', v, 'Move shape')}
          />
          <NumberField
            label={t('album.geometry.width')}
            value={shape.widthMm}
            min={0}
            max={10000}
            step={1}
            digits={1}
            onApply={(v) => geometry('widthMm', v, 'Resize shape')}
          />
          <NumberField
            label={t('album.geometry.height')}
            value={shape.heightMm}
            min={0}
            max={10000}
            step={1}
            digits={1}
            onApply={(v) => geometry('heightMm', v, 'Resize shape')}
          />
          <NumberField
            label={t('album.geometry.rotation')}
            value={shape.rotationDeg}
            min={-360}
            max={360}
            step={1}
            digits={1}
            onApply={(v) => geometry('rotationDeg', v, 'Rotate shape')}
          />
        </div>
      </Section>
      <p className="inspector-hint">{t('album.shape.hint')}</p>
      <ToolButton label={t('album.shape.delete')} onClick={() => report(deleteSelectedElements())} unavailable={shape.locked} />
    </div>
  );
}

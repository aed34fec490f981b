// The floating text toolbar beside a selected text: font, size, colour, bold, italic,
// underline, alignment, more formatting (opacity, line height, letter spacing, swatches,
// shadow) and delete. Docked above the text (below when there is no room), or where the
// photographer dragged it, kept in millimetres so zooming leaves it in place.
import { useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from 'react';
import { DEFAULT_TEXT_SHADOW, type RectMm, type TextElement } from '../../../engine/album';
import { useT } from '../../../i18n';
import { ColourInput, report, Slider, Swatches, ToolButton } from '../inspector/controls';
import { ALIGN_KEYS, TEXT_SWATCHES, TextOpacity, TextShadowSwitch, TypeField } from './textControls';
import { clearAllSelections, textSelection, useTextSelection } from '../../../state/album/selection';
import { deleteText, editTextAppearance, editTextStyle } from '../../../state/album/textOperations';
import { FontPicker } from './FontPicker';

const WIDTH = 470;
const HEIGHT = 36;

export function TextToolbar({ text, canvas, trim, scale }: { text: TextElement; canvas: RectMm; trim: RectMm; scale: number }) {
  const t = useT();
  const anchor = useTextSelection((s) => s.toolbarAnchorMm);
  const [more, setMore] = useState(false);
  const s = text.style;
  const style = (change: Record<string, unknown>) => report(editTextStyle(text.id, change));
  const box = {
    left: (text.xMm - canvas.xMm) * scale,
    top: (text.yMm - canvas.yMm) * scale,
    width: text.widthMm * scale,
    height: text.heightMm * scale,
  };
  const docked = {
    left: Math.max(0, Math.min(box.left + box.width / 2 - WIDTH / 2, canvas.widthMm * scale - WIDTH)),
    top: box.top - HEIGHT - 32 >= 0 ? box.top - HEIGHT - 32 : box.top + box.height + 12,
  };
  const place = anchor ? { left: (anchor.x - canvas.xMm) * scale, top: (anchor.y - canvas.yMm) * scale } : docked;
  const weight = Number(s.weight ?? 400);
  const shadow = (text.shadow as typeof DEFAULT_TEXT_SHADOW | null) ?? null;

  const drag = (event: ReactPointerEvent<HTMLSpanElement>) => {
    event.preventDefault();
    const startX = event.clientX;
    const startY = event.clientY;
    const from = place;
    const move = (e: PointerEvent) => {
      const left = Math.max(0, Math.min(from.left + e.clientX - startX, trim.widthMm * scale - WIDTH));
      const top = Math.max(-HEIGHT, Math.min(from.top + e.clientY - startY, trim.heightMm * scale - HEIGHT / 2));
      textSelection.setToolbarAnchorMm({ x: canvas.xMm + left / scale, y: canvas.yMm + top / scale });
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const css: CSSProperties = { left: place.left, top: place.top, width: WIDTH };
  return (
    <div
      className="text-toolbar"
      style={css}
      data-testid="text-toolbar"
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => e.stopPropagation()}
    >
      <span
        className="text-toolbar__handle"
        data-tip={t('text.toolbar.move')}
        onPointerDown={drag}
        onDoubleClick={() => textSelection.setToolbarAnchorMm(null)}
      >
        ⋮⋮
      </span>
      <FontPicker value={String(s.fontFamilyId ?? 'inter')} onChange={(id) => style({ fontFamilyId: id })} />
      <TypeField field="fontSizePt" value={Number(s.fontSizePt ?? 24)} onApply={(v) => style({ fontSizePt: v })} />
      <ColourInput label={t('text.editor.colour')} value={String(s.colorHex ?? '#1F2937')} onChange={(c) => style({ colorHex: c })} />
      <ToolButton
        label={t('shortcuts.text.bold')}
        pressed={weight >= 600}
        onClick={() => style({ weight: weight >= 600 ? 400 : 700 })}
        small
      >
        B
      </ToolButton>
      <ToolButton label={t('shortcuts.text.italic')} pressed={s.italic === true} onClick={() => style({ italic: s.italic !== true })} small>
        I
      </ToolButton>
      <ToolButton
        label={t('shortcuts.text.underline')}
        pressed={s.underline === true}
        onClick={() => style({ underline: s.underline !== true })}
        small
      >
        U
      </ToolButton>
      {(['left', 'center', 'right'] as const).map((align) => (
        <ToolButton
          key={align}
          label={t(ALIGN_KEYS[align])}
          pressed={(s.align ?? 'center') === align}
          onClick={() => style({ align })}
          small
        >
          {align === 'left' ? '⇤' : align === 'center' ? '↔' : '⇥'}
        </ToolButton>
      ))}
      <ToolButton label={t('text.editor.more')} pressed={more} onClick={() => setMore(!more)} small>
        …
      </ToolButton>
      <span className="text-toolbar__separator" />
      <ToolButton
        label={t('arrange.delete')}
        onClick={() => {
          if (report(deleteText(text.id))) clearAllSelections();
        }}
        unavailable={text.locked}
        small
      >
        ✕
      </ToolButton>
      {more && (
        <div className="text-toolbar__panel" data-testid="text-toolbar-panel" onKeyDown={(e) => e.key === 'Escape' && setMore(false)}>
          <TextOpacity text={text} />
          <div className="inspector-grid">
            <TypeField field="lineHeight" value={Number(s.lineHeight ?? 1.25)} onApply={(v) => style({ lineHeight: v })} />
            <TypeField field="letterSpacingEm" value={Number(s.letterSpacingEm ?? 0)} onApply={(v) => style({ letterSpacingEm: v })} />
          </div>
          <Swatches
            colours={TEXT_SWATCHES}
            current={String(s.colorHex ?? '')}
            label={t('text.editor.colour')}
            onPick={(c) => style({ colorHex: c })}
          />
          <TextShadowSwitch text={text} />
          {shadow && (
            <>
              <Slider
                label={t('album.style.shadow.blur')}
                value={shadow.blurMm}
                min={0}
                max={20}
                step={0.5}
                historyLabel="Edit text appearance"
                onChange={(v) => report(editTextAppearance(text.id, { shadow: { ...shadow, blurMm: v } }))}
              />
              <ColourInput
                label={t('album.style.shadow.colour')}
                value={shadow.colorHex}
                onChange={(c) => report(editTextAppearance(text.id, { shadow: { ...shadow, colorHex: c } }))}
              />
            </>
          )}
        </div>
      )}
    </div>
  );
}

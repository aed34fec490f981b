// The text controls the inspector, the floating toolbar and the group panel share: the number
// fields of the type (size, line height, letter spacing) within their limits, the alignment
// names, the swatches, and the opacity and shadow of one text.
import { DEFAULT_TEXT_SHADOW, TEXT_LIMITS, type TextElement } from '../../../engine/album';
import { tkey, useT } from '../../../i18n';
import { editTextAppearance } from '../../../state/album/textOperations';
import { NumberField, OpacitySlider, report, Switch } from '../inspector/controls';

export const TEXT_SWATCHES = ['#171717', '#FFFFFF', '#B45309', '#1D4ED8', '#BE123C', '#047857'] as const;
export const ALIGN_KEYS = {
  left: tkey('text.editor.align.left'),
  center: tkey('text.editor.align.center'),
  right: tkey('text.editor.align.right'),
} as const;

const TYPE_FIELDS = {
  fontSizePt: { label: tkey('text.editor.size'), step: 1, digits: 2 },
  lineHeight: { label: tkey('text.editor.lineHeight'), step: 0.05, digits: 3 },
  letterSpacingEm: { label: tkey('text.editor.letterSpacing'), step: 0.005, digits: 3 },
} as const;

/** One number of the type, held within its limits; `digits` overrides the field's own. */
export function TypeField({
  field,
  value,
  onApply,
  digits,
  testId,
}: {
  field: keyof typeof TYPE_FIELDS;
  value: number | null;
  onApply: (value: number) => void;
  digits?: number;
  testId?: string;
}) {
  const t = useT();
  const spec = TYPE_FIELDS[field];
  const [min, max] = TEXT_LIMITS[field];
  return (
    <NumberField
      label={t(spec.label)}
      value={value}
      min={min}
      max={max}
      step={spec.step}
      digits={digits ?? spec.digits}
      onApply={onApply}
      testId={testId}
    />
  );
}

/** The text's opacity in percent. */
export function TextOpacity({ text }: { text: TextElement }) {
  return <OpacitySlider opacity={text.opacity} onPercent={(v) => report(editTextAppearance(text.id, { opacity: v / 100 }))} />;
}

/** Turns the text's shadow on (with the default one) or off. */
export function TextShadowSwitch({ text }: { text: TextElement }) {
  const t = useT();
  const shadow = (text.shadow as typeof DEFAULT_TEXT_SHADOW | null) ?? null;
  return (
    <Switch
      label={t('album.style.shadow.title')}
      checked={shadow !== null}
      onChange={(on) => report(editTextAppearance(text.id, { shadow: on ? { ...DEFAULT_TEXT_SHADOW } : null }))}
    />
  );
}

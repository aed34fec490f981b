// The text inspector: content (what is typed in one go is one step), type (font picker with
// its notes, size, line height, letter spacing, size presets), format, colour, position and
// effects. Every change goes through the text operations.
import { useEffect, useRef } from 'react';
import { DEFAULT_TEXT_SHADOW, sizePreset, type SizeRole, type TextElement } from '../../../engine/album';
import { tkey, useT } from '../../../i18n';
import { beginHistoryTransaction, endHistoryTransaction, surfaceFor, useAlbumDocument } from '../../../state/album/documentStore';
import { clearAllSelections } from '../../../state/album/selection';
import { beginSliderStep } from '../../../state/album/styleOperations';
import { deleteText, editTextAppearance, editTextContent, editTextStyle } from '../../../state/album/textOperations';
import { FontPicker } from '../text/FontPicker';
import { ALIGN_KEYS, TEXT_SWATCHES, TextOpacity, TextShadowSwitch, TypeField } from '../text/textControls';
import { fontDisplayName, fontHasBold, fontInfo, useFontLists } from '../../../components/text/fonts';
import { useShapedText } from '../../../components/text/shaping';
import { shapingRequestOf } from '../../../components/text/TextView';
import { BlendNotice } from './PhotoInspector';
import { ColourInput, FoldSection, HexField, report, Section, Slider, Swatches, ToolButton } from './controls';

const PRESET_KEYS: Record<SizeRole, string> = {
  title: tkey('text.editor.sizePreset.title'),
  subtitle: tkey('text.editor.sizePreset.subtitle'),
  body: tkey('text.editor.sizePreset.body'),
};
const BURST_MS = 800;

/** A transaction for a burst of changes: opened on the first, closed after 800 ms of quiet or by the caller. */
function useBurst(label: string) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const open = useRef(false);
  const end = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (open.current) endHistoryTransaction();
    open.current = false;
  };
  const touch = () => {
    if (!open.current && !useAlbumDocument.getState().historyTransaction) {
      beginHistoryTransaction(label);
      open.current = true;
    }
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(end, BURST_MS);
  };
  useEffect(() => end, []);
  return { touch, end };
}

export function TextInspector({ text }: { text: TextElement }) {
  const t = useT();
  const s = text.style;
  const family = String(s.fontFamilyId ?? 'inter');
  const systemLoaded = useFontLists((st) => st.systemLoaded);
  useFontLists((st) => st.carried);
  const info = fontInfo(family);
  const surface = useAlbumDocument((st) => surfaceFor(st));
  const page = surface?.pageSizeMm ?? { widthMm: 300, heightMm: 300 };
  const { shaped } = useShapedText(text.content ? shapingRequestOf(text) : null);
  const typing = useBurst('Edit text');
  const colour = useBurst('Text color');
  const size = Number(s.fontSizePt ?? 24);
  const weight = Number(s.weight ?? 400);
  const hasBold = fontHasBold(family);
  const shadow = (text.shadow as typeof DEFAULT_TEXT_SHADOW | null) ?? null;
  const glyphs = [...(shaped?.substitutedChars ?? []), ...(shaped?.missingChars ?? [])];
  const missing = family.startsWith('system:') && systemLoaded && !info;
  const style = (change: Record<string, unknown>) => report(editTextStyle(text.id, change));

  // Cmd+B, Cmd+I and Cmd+U (the command key alone, not while a text field has the focus).
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.altKey || event.shiftKey) return;
      const target = event.target as HTMLElement | null;
      if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable)) return;
      const k = event.key.toLowerCase();
      const current = useAlbumDocument
        .getState()
        .album.spreads[useAlbumDocument.getState().activeSpreadIndex]?.elements.find((e) => e.id === text.id);
      const st = (current?.style ?? {}) as Record<string, unknown>;
      let change: Record<string, unknown> | null = null;
      if (k === 'b') change = { weight: Number(st.weight ?? 400) >= 600 ? 400 : 700 };
      else if (k === 'i') change = { italic: st.italic !== true };
      else if (k === 'u') change = { underline: st.underline !== true };
      if (!change) return;
      event.preventDefault();
      report(editTextStyle(text.id, change));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [text.id]);

  let fontNote: string;
  if (missing) fontNote = t('text.fontMissing', { fontName: fontDisplayName(family) });
  else if (info && !info.fsTypeEmbeddingOk) fontNote = t('text.embeddingWarning');
  else if (info) fontNote = `${info.licenseSpdx || t('text.editor.systemFont')} • ${t('text.editor.weights')} ${info.weights.join('/')}`;
  else fontNote = t('text.editor.fontHint');

  return (
    <div className="inspector-body" data-testid="text-inspector">
      <header className="inspector-title">
        <ToolButton label={t('panel.backToSpread')} onClick={clearAllSelections} small testId="text-inspector-back" />
        <span data-tip={`${fontDisplayName(family)} · ${size} pt`}>{t('text.editor.title')}</span>
        <ToolButton
          label={t('text.editor.delete')}
          onClick={() => {
            if (report(deleteText(text.id))) clearAllSelections();
          }}
          unavailable={text.locked}
          small
        />
      </header>
      <BlendNotice
        mode={text.blendMode}
        locked={text.locked}
        onReset={() => report(editTextAppearance(text.id, { blendMode: 'normal' }))}
      />
      <Section title={t('text.editor.content')}>
        <textarea
          className="inspector-textarea"
          rows={3}
          value={text.content}
          placeholder={t('text.placeholder')}
          spellCheck={false}
          data-testid="text-inspector-content"
          disabled={text.locked}
          onFocus={typing.touch}
          onBlur={typing.end}
          onKeyDown={(e) => e.stopPropagation()}
          onChange={(e) => {
            typing.touch();
            report(editTextContent(text.id, e.target.value));
          }}
        />
        <p className="inspector-hint">{t('text.editor.contentHint')}</p>
      </Section>
      <Section title={t('text.editor.type')}>
        <FontPicker value={family} onChange={(id) => style({ fontFamilyId: id })} testId="text-inspector-font" />
        <p className={`inspector-hint${missing || (info && !info.fsTypeEmbeddingOk) ? ' inspector-hint--warn' : ''}`}>{fontNote}</p>
        {glyphs.length > 0 && (
          <p className="inspector-hint inspector-hint--warn">{t('text.missingGlyphWarning', { chars: glyphs.join(' ') })}</p>
        )}
        <div className="inspector-grid">
          <TypeField field="fontSizePt" value={size} onApply={(v) => style({ fontSizePt: v })} testId="text-inspector-size" />
          <TypeField field="lineHeight" value={Number(s.lineHeight ?? 1.25)} onApply={(v) => style({ lineHeight: v })} />
          <TypeField field="letterSpacingEm" value={Number(s.letterSpacingEm ?? 0)} onApply={(v) => style({ letterSpacingEm: v })} />
        </div>
        <div className="inspector-buttons">
          {(['title', 'subtitle', 'body'] as const).map((role) => {
            const preset = sizePreset(role, page.widthMm, page.heightMm);
            return (
              <ToolButton key={role} label={t(PRESET_KEYS[role])} pressed={size === preset} onClick={() => style({ fontSizePt: preset })} />
            );
          })}
        </div>
      </Section>
      <Section title={t('text.editor.format')}>
        <div className="inspector-buttons">
          <ToolButton
            label={t('shortcuts.text.bold')}
            pressed={weight >= 600}
            unavailable={!hasBold}
            reason={t('text.editor.boldUnavailable')}
            onClick={() => style({ weight: weight >= 600 ? 400 : 700 })}
          />
          <ToolButton label={t('shortcuts.text.italic')} pressed={s.italic === true} onClick={() => style({ italic: s.italic !== true })} />
          <ToolButton
            label={t('shortcuts.text.underline')}
            pressed={s.underline === true}
            onClick={() => style({ underline: s.underline !== true })}
          />
        </div>
        {!hasBold && <p className="inspector-hint">{t('text.editor.boldUnavailable')}</p>}
        <div className="inspector-buttons">
          {(['left', 'center', 'right'] as const).map((align) => (
            <ToolButton
              key={align}
              label={t(ALIGN_KEYS[align])}
              pressed={(s.align ?? 'center') === align}
              onClick={() => style({ align })}
            />
          ))}
        </div>
        {info && !info.cyrillic && <p className="inspector-hint">{t('panel.text.noCyrillicPrint')}</p>}
      </Section>
      <Section title={t('text.editor.colour')}>
        <Swatches
          colours={TEXT_SWATCHES}
          current={String(s.colorHex ?? '')}
          label={t('text.editor.colour')}
          onPick={(c) => style({ colorHex: c })}
        />
        <div className="inspector-buttons">
          <ColourInput
            label={t('text.editor.colour')}
            value={String(s.colorHex ?? '#1F2937')}
            onChange={(c) => {
              colour.touch();
              style({ colorHex: c });
            }}
          />
          <HexField
            label={t('album.background.hex')}
            value={String(s.colorHex ?? '#1F2937').toUpperCase()}
            onApply={(c) => style({ colorHex: c })}
          />
        </div>
      </Section>
      <FoldSection
        title={t('text.editor.position')}
        badge={`X ${Math.round(text.xMm)} · Y ${Math.round(text.yMm)}`}
        testId="text-inspector-position"
      >
        <p className="inspector-readout">
          X {text.xMm.toFixed(1)} · Y {text.yMm.toFixed(1)} · {text.widthMm.toFixed(1)} × {text.heightMm.toFixed(1)} mm
        </p>
      </FoldSection>
      <FoldSection
        title={t('text.editor.effects')}
        badge={!shadow && Number(text.opacity ?? 1) >= 1 ? t('panel.none') : null}
        testId="text-inspector-effects"
      >
        <TextOpacity text={text} />
        <TextShadowSwitch text={text} />
        {shadow && (
          <Slider
            label={t('album.style.shadow.blur')}
            value={shadow.blurMm}
            min={0}
            max={20}
            step={0.5}
            historyLabel="Edit text appearance"
            onChange={(v) => {
              beginSliderStep('Edit text appearance');
              report(editTextAppearance(text.id, { shadow: { ...shadow, blurMm: v } }));
            }}
          />
        )}
      </FoldSection>
    </div>
  );
}

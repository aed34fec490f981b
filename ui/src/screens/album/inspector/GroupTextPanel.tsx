// The text controls of one selected group that holds texts: font, size (the whole group scales
// with its largest text, one step "Change group size"), letter spacing, bold and alignment, and
// colour. Each change reaches every unlocked text of the group; locked members stay as they are.
import { type SpreadElement, type TextElement } from '../../../engine/album';
import { formatFixed, useT } from '../../../i18n';
import { showNotice } from '../../../state/album/documentStore';
import { editGroupTextStyle, groupTextSize, scaleGroupTextSize } from '../../../state/album/textOperations';
import { FontPicker } from '../text/FontPicker';
import { fontHasBold, fontInfo } from '../../../components/text/fonts';
import { HexField, report, Section, Swatches, ToolButton } from './controls';
import { ALIGN_KEYS, TEXT_SWATCHES, TypeField } from '../text/textControls';

/** The one value the texts share, or null when they differ. */
function shared<T>(texts: readonly TextElement[], read: (text: TextElement) => T): T | null {
  const values = texts.map(read);
  return values.every((v) => v === values[0]) ? values[0] : null;
}

/** The group's members when the selection is exactly one whole group holding texts, else null. */
export function selectedTextGroup(elements: readonly SpreadElement[], selected: readonly string[]): SpreadElement[] | null {
  const byId = new Map(elements.map((e) => [e.id, e]));
  const groups = new Set(selected.map((id) => byId.get(id)?.groupId));
  if (groups.size !== 1) return null;
  const [group] = [...groups];
  if (typeof group !== 'string' || group === '') return null;
  const members = elements.filter((e) => e.groupId === group);
  if (members.some((e) => !selected.includes(e.id))) return null;
  return members.some((e) => e.kind === 'text') ? members : null;
}

export function GroupTextPanel({ members }: { members: readonly SpreadElement[] }) {
  const t = useT();
  const texts = members.filter((e): e is TextElement => e.kind === 'text');
  const ids = texts.map((e) => e.id);
  const size = groupTextSize(texts);
  const family = shared(texts, (e) => String(e.style.fontFamilyId ?? 'inter'));
  const spacing = shared(texts, (e) => Number(e.style.letterSpacingEm ?? 0));
  const bold = shared(texts, (e) => Number(e.style.weight ?? 400) >= 600);
  const align = shared(texts, (e) => String(e.style.align ?? 'center'));
  const colour = shared(texts, (e) => String(e.style.colorHex ?? '#1F2937').toUpperCase());
  // A font missing from the list counts as having a bold weight.
  const canBold = texts.some((e) => {
    const id = String(e.style.fontFamilyId ?? 'inter');
    return !fontInfo(id) || fontHasBold(id);
  });
  const lockedNote = () => {
    if (members.some((e) => e.locked)) showNotice({ kind: 'info', key: 'panel.group.lockedSkipped' });
  };
  const style = (change: Record<string, unknown>) => {
    if (report(editGroupTextStyle(ids, change))) lockedNote();
  };
  const resize = (target: number) => {
    const result = scaleGroupTextSize(
      members.map((e) => e.id),
      target,
    );
    if (!result.ok) {
      report(result);
      return;
    }
    if (!result.value) return;
    const { limited, reachedPt, lockedSkipped } = result.value;
    if (limited)
      showNotice({
        kind: 'limit',
        key: limited === 'max' ? 'panel.group.sizeMax' : 'panel.group.sizeMin',
        params: { size: `${formatFixed(reachedPt, 1)} pt` },
      });
    else if (lockedSkipped) showNotice({ kind: 'info', key: 'panel.group.lockedSkipped' });
  };
  return (
    <div data-testid="group-text-panel">
      <Section title={t('panel.group.title', { count: texts.length })}>
        <FontPicker value={family ?? 'mixed'} onChange={(id) => style({ fontFamilyId: id })} testId="group-text-font" />
        <div className="inspector-grid">
          <TypeField field="fontSizePt" value={size} digits={1} onApply={resize} testId="group-text-size" />
          <TypeField
            field="letterSpacingEm"
            value={spacing}
            onApply={(v) => style({ letterSpacingEm: v })}
            testId="group-text-letter-spacing"
          />
        </div>
        <p className="inspector-hint">{t('panel.group.sizeHint')}</p>
        <div className="inspector-buttons">
          <ToolButton
            label={bold === null ? `${t('shortcuts.text.bold')} —` : t('shortcuts.text.bold')}
            pressed={bold === true}
            unavailable={!canBold}
            reason={t('text.editor.boldUnavailable')}
            onClick={() => style({ weight: bold === true ? 400 : 700 })}
            testId="group-text-bold"
          />
          {(['left', 'center', 'right'] as const).map((a) => (
            <ToolButton key={a} label={t(ALIGN_KEYS[a])} pressed={align === a} onClick={() => style({ align: a })} />
          ))}
          {align === null && <span className="inspector-hint">—</span>}
        </div>
        <Swatches colours={TEXT_SWATCHES} current={colour ?? ''} label={t('text.editor.colour')} onPick={(c) => style({ colorHex: c })} />
        <HexField label={t('album.background.hex')} value={colour ?? '—'} onApply={(c) => style({ colorHex: c })} />
      </Section>
    </div>
  );
}

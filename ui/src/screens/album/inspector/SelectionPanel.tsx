// The panel for several selected elements: align (relative to the selection, the page's safe
// area or the spread's trim), distribute, match size, group and ungroup, the text controls of a
// selected group of texts, and for the selected photo frames their tone reset, Quick Adjust
// reset, frame shape, Copy and Paste Style and Reset All Adjustments.
import { useState } from 'react';
import { arrangeUnits, hasResettableStyle, isImage, type AlignEdge, type AlignScope, type SpreadElement } from '../../../engine/album';
import { tkey, useT } from '../../../i18n';
import {
  alignSelection,
  distributeSelection,
  groupSelection,
  matchSelectionSize,
  ungroupSelection,
} from '../../../state/album/layerOperations';
import {
  clearQuickAdjust,
  copyStyle,
  pasteStyle,
  resetAllAdjustments,
  resetImageStyle,
  setFrameShape,
  useStyleClipboard,
} from '../../../state/album/styleOperations';
import { report, Section, ToolButton } from './controls';
import { GroupTextPanel, selectedTextGroup } from './GroupTextPanel';

const EDGE_KEYS: Record<AlignEdge, string> = {
  left: tkey('album.align.left'),
  hcenter: tkey('album.align.hcenter'),
  right: tkey('album.align.right'),
  top: tkey('album.align.top'),
  vcenter: tkey('album.align.vcenter'),
  bottom: tkey('album.align.bottom'),
};
const SCOPE_KEYS: Record<AlignScope, string> = {
  selection: tkey('album.align.scope.selection'),
  page: tkey('album.align.scope.page'),
  spread: tkey('album.align.scope.spread'),
};

let alignScope: AlignScope = 'selection';

export function SelectionPanel({ elements, selected }: { elements: readonly SpreadElement[]; selected: readonly string[] }) {
  const t = useT();
  const [scope, setScope] = useState<AlignScope>(alignScope);
  const clipboard = useStyleClipboard((s) => s.snapshot);
  const units = arrangeUnits(elements, selected);
  const wholeGroup = units.length === 1 && units[0].ids.length > 1;
  const effective = scope === 'selection' && wholeGroup ? 'page' : scope;
  const frames = elements.filter((e) => isImage(e) && selected.includes(e.id));
  const frameIds = frames.map((e) => e.id);
  const alignOk = effective === 'selection' ? units.length >= 2 : units.length >= 1;
  const grouped = elements.some((e) => selected.includes(e.id) && typeof e.groupId === 'string');
  const textGroup = selectedTextGroup(elements, selected);
  return (
    <div className="inspector-body" data-testid="selection-panel">
      <p className="inspector-readout">{t('album.selection.count', { count: selected.length })}</p>
      {textGroup && <GroupTextPanel members={textGroup} />}
      <Section title={t('album.align.title')}>
        <div className="inspector-buttons" role="radiogroup" aria-label={t('album.align.relative')}>
          {(['selection', 'page', 'spread'] as const)
            .filter((s) => !(s === 'selection' && wholeGroup))
            .map((s) => (
              <ToolButton
                key={s}
                label={t(SCOPE_KEYS[s])}
                pressed={effective === s}
                onClick={() => {
                  alignScope = s;
                  setScope(s);
                }}
              />
            ))}
        </div>
        <p className="inspector-hint">{t('album.align.scopeHint')}</p>
        <div className="inspector-buttons">
          {(Object.keys(EDGE_KEYS) as AlignEdge[]).map((edge) => (
            <ToolButton
              key={edge}
              label={t(EDGE_KEYS[edge])}
              onClick={() => report(alignSelection(edge, effective))}
              unavailable={!alignOk}
              testId={`align-${edge}`}
            />
          ))}
        </div>
        <div className="inspector-buttons">
          <ToolButton
            label={t('album.distribute.horizontal')}
            onClick={() => report(distributeSelection('horizontal'))}
            unavailable={units.length < 3}
            reason={t('album.distribute.needsThree')}
          />
          <ToolButton
            label={t('album.distribute.vertical')}
            onClick={() => report(distributeSelection('vertical'))}
            unavailable={units.length < 3}
            reason={t('album.distribute.needsThree')}
          />
        </div>
        <p className="inspector-hint">{units.length < 3 ? t('album.distribute.needsThree') : t('album.distribute.hint')}</p>
        <div className="inspector-buttons">
          <ToolButton label={t('album.match.width')} onClick={() => report(matchSelectionSize('width'))} />
          <ToolButton label={t('album.match.height')} onClick={() => report(matchSelectionSize('height'))} />
          <ToolButton label={t('album.match.both')} onClick={() => report(matchSelectionSize('both'))} />
        </div>
        <p className="inspector-hint">{t('album.match.hint')}</p>
      </Section>
      <Section title={t('album.layers.group')}>
        <div className="inspector-buttons">
          <ToolButton label={t('album.layers.group')} onClick={() => report(groupSelection())} unavailable={selected.length < 2} />
          <ToolButton label={t('album.layers.ungroup')} onClick={() => report(ungroupSelection())} unavailable={!grouped} />
        </div>
      </Section>
      {frames.length > 0 && (
        <Section title={t('album.style.tone.title')}>
          <div className="inspector-buttons">
            <ToolButton
              label={t('album.style.resetSection', { section: t('album.style.tone.title') })}
              onClick={() => report(resetImageStyle(frameIds, ['tone']))}
            />
            <ToolButton
              label={t('album.style.resetSection', { section: t('album.style.adjust.title') })}
              onClick={() => report(clearQuickAdjust(frameIds))}
            />
          </div>
          <div className="inspector-buttons">
            <ToolButton label={t('album.style.shape.rect')} onClick={() => report(setFrameShape(frameIds, 'rect'))} />
            <ToolButton label={t('album.style.shape.ellipse')} onClick={() => report(setFrameShape(frameIds, 'ellipse'))} />
          </div>
          <div className="inspector-buttons">
            <ToolButton label={t('album.style.copy')} onClick={() => copyStyle()} />
            <ToolButton label={t('album.style.paste')} onClick={() => report(pasteStyle())} unavailable={!clipboard} />
          </div>
          <ToolButton
            label={t('album.style.resetAll')}
            onClick={() => report(resetAllAdjustments(frameIds))}
            unavailable={!hasResettableStyle(frames)}
            reason={t('album.style.resetAllTip')}
          />
        </Section>
      )}
    </div>
  );
}

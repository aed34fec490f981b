// "Choose by Hand…": a grid of the library's photos, starting with the current picks selected.
// "Use Selection" makes exactly the selected photos the picks (one marks step); on close the
// wizard's source follows the picks.
import { useMemo, useRef, useState, type MouseEvent } from 'react';
import { useT } from '../../../i18n';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { culling, useCulling, type MarkChange } from '../../../state/library/cullingStore';
import type { LibraryPhoto } from '../../../state/library/photos';
import { Button } from '../../../components/actions/Button';

export type PickClick = 'single' | 'toggle' | 'range';

/** The selection after a click on the photo at `index` of the shown list. */
export function clickSelection(
  selected: ReadonlySet<string>,
  shown: readonly string[],
  index: number,
  how: PickClick,
  anchor: number | null,
): Set<string> {
  const id = shown[index];
  if (how === 'single') return new Set([id]);
  const next = new Set(selected);
  if (how === 'toggle' || anchor === null) {
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  }
  const [from, to] = anchor <= index ? [anchor, index] : [index, anchor];
  for (let i = from; i <= to; i++) next.add(shown[i]);
  return next;
}

/** The marks changes that make exactly `selected` the picks of the library. */
export function pickChanges(
  library: readonly LibraryPhoto[],
  selected: ReadonlySet<string>,
  isPick: (id: string) => boolean,
): [string, MarkChange][] {
  const changes: [string, MarkChange][] = [];
  for (const p of library) {
    if (selected.has(p.id) && !isPick(p.id)) changes.push([p.id, { flag: 'pick' }]);
    else if (!selected.has(p.id) && isPick(p.id)) changes.push([p.id, { flag: 'none' }]);
  }
  return changes;
}

export function HandPicker({ library, onClose }: { library: readonly LibraryPhoto[]; onClose: () => void }) {
  const t = useT();
  const marks = useCulling((s) => s.entries);
  const [selected, setSelected] = useState<Set<string>>(
    () => new Set(library.filter((p) => marks.get(p.id)?.flag === 'pick').map((p) => p.id)),
  );
  const [minRating, setMinRating] = useState(0);
  const anchor = useRef<number | null>(null);
  const shown = useMemo(
    () => library.filter((p) => minRating === 0 || (marks.get(p.id)?.rating ?? 0) >= minRating).map((p) => p.id),
    [library, marks, minRating],
  );
  const byId = useMemo(() => new Map(library.map((p) => [p.id, p])), [library]);
  const click = (event: MouseEvent, index: number) => {
    const how: PickClick = event.shiftKey ? 'range' : event.metaKey || event.ctrlKey ? 'toggle' : 'single';
    setSelected((current) => clickSelection(current, shown, index, how, anchor.current));
    if (how !== 'range') anchor.current = index;
  };
  const use = () => {
    culling.applyEach(pickChanges(library, selected, (id) => useCulling.getState().entries.get(id)?.flag === 'pick'));
    onClose();
  };
  return (
    <DialogFrame
      open
      kind="form"
      size="xl"
      title={t('autoflow.hand.title')}
      description={t('autoflow.hand.hint', { count: selected.size })}
      testId="autoflow-hand-picker"
      closeTestId="autoflow-hand-close"
      onClose={onClose}
      footer={
        <>
          <span className="flow-footer__note" data-testid="autoflow-hand-count">
            {t('autoflow.hand.selected', { count: selected.size })}
          </span>
          <DialogButtons
            buttons={[
              { label: t('common.cancel'), onClick: onClose },
              { label: t('autoflow.hand.use'), testId: 'autoflow-hand-use', tone: 'primary', onClick: use },
            ]}
          />
        </>
      }
    >
      <div className="flow-row">
        <Button data-testid="autoflow-hand-all" onClick={() => setSelected(new Set([...selected, ...shown]))}>
          {t('autoflow.hand.selectAll')}
        </Button>
        <Button data-testid="autoflow-hand-clear" onClick={() => setSelected(new Set())}>
          {t('autoflow.hand.clear')}
        </Button>
        <select
          aria-label={t('autoflow.hand.stars')}
          data-testid="autoflow-hand-stars"
          value={minRating}
          onChange={(e) => setMinRating(Number(e.target.value))}
        >
          <option value={0}>{t('autoflow.source.all')}</option>
          {[1, 2, 3, 4, 5].map((n) => (
            <option key={n} value={n}>
              {t('autoflow.source.rating', { count: n })}
            </option>
          ))}
        </select>
      </div>
      <div className="flow-hand-grid" role="listbox" aria-multiselectable aria-label={t('autoflow.hand.title')}>
        {shown.map((id, index) => (
          <button
            key={id}
            type="button"
            role="option"
            aria-selected={selected.has(id)}
            className={`flow-hand-photo${selected.has(id) ? ' flow-hand-photo--selected' : ''}`}
            data-testid="autoflow-hand-photo"
            data-photo-id={id}
            title={byId.get(id)?.fileName}
            onClick={(e) => click(e, index)}
          >
            <img src={byId.get(id)?.thumbUrl} alt="" loading="lazy" />
          </button>
        ))}
      </div>
    </DialogFrame>
  );
}

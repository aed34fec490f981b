// The filters: the panel with the decision and reason groups and their counts, and the same
// groups as a menu in the filmstrip's head.
import { useState } from 'react';
import { useT } from '../../i18n';
import { DECISION_FILTERS, REASON_FILTERS, type FilterId } from '../../engine/culling/frameModel';
import { useCullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { useCullLayoutStore } from '../../state/culling/layoutStores';
import { FILTER_KEYS } from './texts';
import { IconButton } from '../../components/actions/IconButton';

function FilterGroups({ onPick }: { onPick?: () => void }) {
  const t = useT();
  const { counts } = useCullModel();
  const filter = useCullStudioStore((s) => s.filter);
  const row = (id: FilterId) => (
    <button
      key={id}
      type="button"
      className={`cull-filter${filter === id ? ' is-on' : ''}${counts[id] === 0 ? ' is-dim' : ''}`}
      data-testid={`cull-filter-${id}`}
      onClick={() => {
        useCullStudioStore.getState().setFilter(id);
        onPick?.();
      }}
    >
      <span>{t(FILTER_KEYS[id])}</span>
      <span className="cull-filter__count">{counts[id]}</span>
    </button>
  );
  return (
    <>
      <h4 className="cull-filters__title">{t('cullStudio.decisions')}</h4>
      {DECISION_FILTERS.map(row)}
      <h4 className="cull-filters__title">{t('cullStudio.reasons')}</h4>
      {REASON_FILTERS.map(row)}
    </>
  );
}

export function FilterPanel() {
  const t = useT();
  const setFilterPanel = useCullLayoutStore((s) => s.setFilterPanel);
  return (
    <aside className="cull-filters" data-testid="cull-filter-panel">
      <IconButton
        className="cull-filters__close"

        label={t('cull.view.hideFilterPanel')}
        onClick={() => setFilterPanel(false)}
      >
        ×
      </IconButton>
      <FilterGroups />
    </aside>
  );
}

export function FilterMenu() {
  const t = useT();
  const filter = useCullStudioStore((s) => s.filter);
  const { counts } = useCullModel();
  const [open, setOpen] = useState(false);
  return (
    <div className="cull-menu">
      <button
        type="button"
        className="cull-menu__button"
        onClick={() => setOpen((o) => !o)}
        aria-expanded={open}
        data-testid="cull-filter-menu"
      >
        {t(FILTER_KEYS[filter])} · {counts[filter]}
      </button>
      {open && (
        <div className="cull-menu__list" role="menu">
          <FilterGroups onPick={() => setOpen(false)} />
        </div>
      )}
    </div>
  );
}

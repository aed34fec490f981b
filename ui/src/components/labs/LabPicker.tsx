// The export window's lab picker: the album's lab product (or none), "Apply" to take the
// product's output settings again, and the way into the Lab Catalog dialog.
import { useEffect, useState } from 'react';
import { effectiveLabSelection } from '../../engine/album';
import { useT } from '../../i18n';
import { selectLab } from '../../state/album/albumOperations';
import { useAlbumDocument } from '../../state/album/documentStore';
import { openLabCatalog, useLabCatalogDialog } from './LabCatalogDialog';
import {
  knownSpec,
  loadCatalogs,
  productEntries,
  productKey,
  resolveLabSelectionCached,
  type ProductEntry,
  type ResolvedLabSpec,
} from '../../state/labs/labCatalog';
import { Button } from '../actions/Button';

/** The resolved spec of the album's lab selection; null without one or while it resolves. */
export function useAlbumLabSpec(): ResolvedLabSpec | null {
  const album = useAlbumDocument((s) => s.album);
  const selection = effectiveLabSelection(album);
  const id = selection ? JSON.stringify(selection) : null;
  const [spec, setSpec] = useState<{ id: string | null; spec: ResolvedLabSpec | null }>({ id: null, spec: null });
  useEffect(() => {
    if (!id) return;
    let live = true;
    void resolveLabSelectionCached(JSON.parse(id)).then((resolved) => live && setSpec({ id, spec: resolved }));
    return () => {
      live = false;
    };
  }, [id]);
  if (!selection) return null;
  return spec.id === id ? spec.spec : knownSpec(album);
}

export function LabPicker({
  spec,
  disabled,
  onApply,
}: {
  spec: ResolvedLabSpec | null;
  disabled: boolean;
  onApply: (spec: ResolvedLabSpec) => void;
}) {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const catalogOpen = useLabCatalogDialog((s) => s.open);
  const [entries, setEntries] = useState<ProductEntry[]>([]);
  const selection = effectiveLabSelection(album);
  const current = selection ? productKey(selection) : '';

  useEffect(() => {
    if (catalogOpen) return;
    let live = true;
    loadCatalogs()
      .then((catalogs) => live && setEntries(productEntries(catalogs, t)))
      .catch(() => live && setEntries([]));
    return () => {
      live = false;
    };
  }, [catalogOpen, t]);

  const listed = entries.some((e) => e.key === current);
  const extra = selection && !listed && spec ? [{ key: current, label: `${spec.labName} · ${spec.productName}` }] : [];

  const choose = async (key: string) => {
    if (key === '') {
      selectLab(null);
      return;
    }
    const entry = entries.find((e) => e.key === key);
    if (!entry) return;
    const resolved = await resolveLabSelectionCached(entry.selection);
    if (!resolved) return;
    selectLab(resolved.selection);
    onApply(resolved);
  };

  return (
    <div className="lab-picker" data-testid="export-lab-picker">
      <label>
        {t('delivery.print.labPreset')}{' '}
        <select data-testid="export-lab" value={current} disabled={disabled} onChange={(e) => void choose(e.target.value)}>
          <option value="">{t('exportWindow.print.noLab')}</option>
          {[...extra, ...entries].map((e) => (
            <option key={e.key} value={e.key}>
              {e.label}
            </option>
          ))}
        </select>
      </label>
      {spec && (
        <Button disabled={disabled} onClick={() => onApply(spec)}>
          {t('delivery.print.labApply')}
        </Button>
      )}
      <Button data-testid="export-lab-catalog" disabled={disabled} onClick={openLabCatalog}>
        {t('exportWindow.print.labCatalog')}
      </Button>
    </div>
  );
}

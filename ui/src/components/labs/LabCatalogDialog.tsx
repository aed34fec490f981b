// The Lab Catalog dialog: the labs, products, sizes, papers and cover options of every
// installed catalog, the resolved spec of the current choice, importing a signed catalog file
// and removing one, and choosing (or clearing) the album's lab.
import { useEffect, useState } from 'react';
import { create } from 'zustand';
import { invoke, openOneDialog, type LabSelection } from '../../bridge';
import { effectiveLabSelection } from '../../engine/album';
import { useT, type TranslateFn } from '../../i18n';
import { selectLab } from '../../state/album/albumOperations';
import { useAlbumDocument } from '../../state/album/documentStore';
import { askConfirm, DialogFrame } from '../dialogs';
import {
  catalogCall,
  catalogErrorText,
  clearCatalogCaches,
  displayName,
  loadCatalogs,
  productSelection,
  resolveLabSelectionCached,
  sizeMismatch,
  type LoadedCatalog,
  type ResolvedLabSpec,
} from '../../state/labs/labCatalog';
import './labs.css';
import { Button } from '../actions/Button';

/** Another dialog that takes the chosen product for itself instead of the open album. */
export interface LabHandOver {
  /** The selection the catalog starts on. */
  start: LabSelection | null;
  /** Takes the resolved product ("Use This Selection") or none ("Clear Selection"). */
  take: (spec: ResolvedLabSpec | null) => void;
}

export const useLabCatalogDialog = create<{ open: boolean; handOver: LabHandOver | null }>(() => ({ open: false, handOver: null }));
/** Opens the catalog for the open album. */
export const openLabCatalog = () => useLabCatalogDialog.setState({ open: true, handOver: null });
/** Opens the catalog for a dialog that takes the chosen product itself. */
export const openLabCatalogFor = (handOver: LabHandOver) => useLabCatalogDialog.setState({ open: true, handOver });
const closeLabCatalog = () => useLabCatalogDialog.setState({ open: false, handOver: null });

const mm = (t: TranslateFn, v: number) => `${v} ${t('unit.mm')}`;

function profileName(color: Record<string, unknown>): string {
  const profile = (color.profile ?? {}) as { kind?: string; id?: string; sha256?: string };
  if (profile.kind === 'built_in')
    return (
      ({ srgb: 'sRGB', adobe_rgb: 'Adobe RGB', display_p3: 'Display P3' } as Record<string, string>)[profile.id ?? ''] ?? String(profile.id)
    );
  return `ICC ${String(profile.sha256 ?? '').slice(0, 8)}`;
}

function TrustBadge({ trust, t }: { trust: string; t: TranslateFn }) {
  return (
    <span className={`lab-trust lab-trust--${trust}`} title={t(`labCatalog.dialog.trust.${trust}.help`)} data-testid="lab-trust">
      {t(`labCatalog.dialog.trust.${trust}`)}
    </span>
  );
}

function Summary({ spec, t, forAlbum }: { spec: ResolvedLabSpec; t: TranslateFn; forAlbum: boolean }) {
  const page = useAlbumDocument((s) => s.album.settings.pageDimensions);
  const widths = spec.spineSamples.map((s) => s[1]);
  const id = spec.selection.catalogId;
  const rows: [string, string][] = [
    ['trim', `${spec.trimMm[0]} × ${spec.trimMm[1]} ${t('unit.mm')}`],
    ['bleed', mm(t, spec.bleedMm)],
    ['safe', mm(t, spec.safeMm)],
    ['gutter', mm(t, spec.gutterMm)],
    ['pages', `${spec.pageRule.min}–${spec.pageRule.max} / ${spec.pageRule.step}`],
    ['output', `${spec.output.format.toUpperCase()} · ${spec.output.dpi} ${t('export.lab.ppi')}`],
    ['color', profileName(spec.color)],
    ['caliper', mm(t, spec.sheetCaliperMm)],
    ['spine', widths.length ? `${Math.min(...widths)}–${Math.max(...widths)} ${t('unit.mm')}` : '—'],
  ];
  if (spec.cover)
    rows.push(['cover', `${t(`labCatalog.dialog.coverKind.${spec.cover.kind}`)} · ${t('export.cover.wrap')} ${mm(t, spec.cover.wrapMm)}`]);
  return (
    <section className="lab-summary" data-testid="lab-summary">
      <h4>
        {[spec.labName, displayName(id, 'product', spec.selection.productId, spec.productName, t), spec.sizeLabel].join(' · ')}{' '}
        <TrustBadge trust={spec.trust} t={t} />
      </h4>
      <dl>
        {rows.map(([key, value]) => (
          <div key={key} className="lab-summary__row">
            <dt>{t(`labCatalog.dialog.summary.${key}`)}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      {forAlbum && sizeMismatch(page, spec.trimMm) && (
        <p className="lab-summary__warning" data-testid="lab-size-mismatch">
          {t('labCatalog.dialog.summary.sizeMismatch', {
            album: `${page.widthMm} × ${page.heightMm}`,
            size: `${spec.trimMm[0]} × ${spec.trimMm[1]}`,
          })}
        </p>
      )}
      {!spec.iccPresent && <p className="lab-summary__warning">{t('labCatalog.dialog.summary.iccMissing')}</p>}
    </section>
  );
}

function Column<T extends { id: string }>({
  title,
  items,
  current,
  label,
  onPick,
  testId,
}: {
  title: string;
  items: T[];
  current: string | null;
  label: (item: T) => string;
  onPick: (item: T) => void;
  testId: string;
}) {
  return (
    <div className="lab-column" data-testid={testId}>
      <h4>{title}</h4>
      <ul role="listbox" aria-label={title}>
        {items.map((item) => (
          <li key={item.id}>
            <button
              type="button"
              role="option"
              aria-selected={item.id === current}
              className={item.id === current ? 'lab-column__item lab-column__item--on' : 'lab-column__item'}
              onClick={() => onPick(item)}
            >
              {label(item)}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function LabCatalogDialog() {
  const open = useLabCatalogDialog((s) => s.open);
  return open ? <LabCatalogBody /> : null;
}

function LabCatalogBody() {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const handOver = useLabCatalogDialog((s) => s.handOver);
  const [catalogs, setCatalogs] = useState<LoadedCatalog[] | null>(null);
  const [selection, setSelection] = useState<LabSelection | null>(() => (handOver ? handOver.start : effectiveLabSelection(album)));
  const [spec, setSpec] = useState<{ for: LabSelection | null; spec: ResolvedLabSpec | null }>({ for: null, spec: null });
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [reloads, setReloads] = useState(0);

  useEffect(() => {
    let live = true;
    loadCatalogs()
      .then((loaded) => {
        if (!live) return;
        setCatalogs(loaded);
        setSelection((current) => {
          if (current && loaded.some((c) => c.summary.catalogId === current.catalogId)) return current;
          const first = loaded[0];
          const lab = first?.labs[0];
          const product = lab?.products[0];
          return first && lab && product ? productSelection(first, lab, product) : null;
        });
      })
      .catch((e: unknown) => live && setError(catalogErrorText(e, t)));
    return () => {
      live = false;
    };
  }, [reloads, t]);

  useEffect(() => {
    if (!selection) return;
    let live = true;
    void resolveLabSelectionCached(selection).then((resolved) => live && setSpec({ for: selection, spec: resolved }));
    return () => {
      live = false;
    };
  }, [selection]);

  const catalog = catalogs?.find((c) => c.summary.catalogId === selection?.catalogId) ?? null;
  const lab = catalog?.labs.find((l) => l.id === selection?.labId) ?? null;
  const product = lab?.products.find((p) => p.id === selection?.productId) ?? null;
  const currentSpec = spec.for === selection ? spec.spec : null;
  const catalogId = catalog?.summary.catalogId ?? '';
  const allLabs = (catalogs ?? []).flatMap((c) => c.labs.map((l) => ({ id: `${c.summary.catalogId}/${l.id}`, catalog: c, lab: l })));
  const removable = catalog && (catalog.summary.trust === 'verified' || (catalog.summary.trust === 'custom' && lab !== null));
  const removeName = catalog?.summary.trust === 'verified' ? catalog.summary.publisher : (lab?.name ?? '');

  const reload = (message: string | null) => {
    clearCatalogCaches();
    setNotice(message);
    setReloads((n) => n + 1);
  };

  const importCatalog = async () => {
    const path = await openOneDialog({
      title: t('labCatalog.dialog.importTitle'),
      filters: [{ name: 'Lab catalog', extensions: ['albumlab', 'json'] }],
    }).catch(() => null);
    if (!path) return;
    setBusy(true);
    setError(null);
    try {
      const summary = await catalogCall(() => invoke('import_lab_catalog', { path }));
      reload(t('labCatalog.dialog.imported', { name: summary.publisher, version: summary.catalogVersion }));
    } catch (e) {
      setError(catalogErrorText(e, t));
    } finally {
      setBusy(false);
    }
  };

  const removeCatalog = async () => {
    if (!catalog || !removable) return;
    const yes = await askConfirm({
      title: t('labCatalog.dialog.removeConfirmTitle'),
      message: t('labCatalog.dialog.removeConfirmBody', { name: removeName }),
      confirmLabel: t('labCatalog.dialog.remove'),
      cancelLabel: t('common.cancel'),
    });
    if (!yes) return;
    setBusy(true);
    setError(null);
    try {
      if (catalog.summary.trust === 'verified') {
        await catalogCall(() => invoke('remove_lab_catalog', { catalogId: catalog.summary.catalogId }));
      } else if (lab) {
        await catalogCall(() => invoke('remove_lab_profile', { id: lab.id }));
        if (useAlbumDocument.getState().album.labProfileId === lab.id) selectLab(null);
      }
      setSelection(null);
      reload(t('labCatalog.dialog.removed', { name: removeName }));
    } catch (e) {
      setError(catalogErrorText(e, t));
    } finally {
      setBusy(false);
    }
  };

  const footer = (
    <div className="lab-footer">
      <Button
        data-testid="lab-clear"
        onClick={() => {
          if (handOver) handOver.take(null);
          else selectLab(null);
          closeLabCatalog();
        }}
      >
        {t('labCatalog.dialog.clear')}
      </Button>
      <span className="lab-footer__gap" />
      <Button onClick={closeLabCatalog}>{t('common.cancel')}</Button>
      <Button
        look="primary"
        data-testid="lab-apply"
        disabled={!currentSpec}
        onClick={() => {
          if (!currentSpec) return;
          if (handOver && selection) handOver.take({ ...currentSpec, selection });
          else selectLab(currentSpec.selection);
          closeLabCatalog();
        }}
      >
        {t('labCatalog.dialog.apply')}
      </Button>
    </div>
  );

  return (
    <DialogFrame
      open
      onClose={closeLabCatalog}
      kind="form"
      size="xl"
      title={t('labCatalog.dialog.title')}
      description={t('labCatalog.dialog.subtitle')}
      testId="lab-catalog-dialog"
      footer={footer}
    >
      {error && (
        <p className="lab-error" role="alert" data-testid="lab-error">
          {error}
        </p>
      )}
      {notice && (
        <p className="lab-notice" data-testid="lab-notice">
          {notice}
        </p>
      )}
      <div className="lab-tools">
        <Button data-testid="lab-import" disabled={busy} onClick={() => void importCatalog()}>
          {t('labCatalog.dialog.import')}
        </Button>
        {removable && (
          <Button look="danger" data-testid="lab-remove" disabled={busy} onClick={() => void removeCatalog()}>
            {t('labCatalog.dialog.remove')}
          </Button>
        )}
      </div>
      <div className="lab-columns">
        <Column
          title={t('labCatalog.dialog.col.lab')}
          testId="lab-col-lab"
          items={allLabs}
          current={catalog && lab ? `${catalog.summary.catalogId}/${lab.id}` : null}
          label={(item) => `${item.lab.name} · ${t(`labCatalog.dialog.trust.${item.catalog.summary.trust}`)}`}
          onPick={(item) => {
            const first = item.lab.products[0];
            setSelection(first ? productSelection(item.catalog, item.lab, first) : null);
          }}
        />
        <Column
          title={t('labCatalog.dialog.col.product')}
          testId="lab-col-product"
          items={lab?.products ?? []}
          current={product?.id ?? null}
          label={(p) => displayName(catalogId, 'product', p.id, p.name, t)}
          onPick={(p) => catalog && lab && setSelection(productSelection(catalog, lab, p))}
        />
        <Column
          title={t('labCatalog.dialog.col.size')}
          testId="lab-col-size"
          items={product?.sizes ?? []}
          current={selection?.sizeId ?? null}
          label={(s) => s.label}
          onPick={(s) => selection && setSelection({ ...selection, sizeId: s.id })}
        />
        <Column
          title={t('labCatalog.dialog.col.paper')}
          testId="lab-col-paper"
          items={product?.papers ?? []}
          current={selection?.paperId ?? null}
          label={(p) => displayName(catalogId, 'paper', p.id, p.name, t)}
          onPick={(p) => selection && setSelection({ ...selection, paperId: p.id })}
        />
        <Column
          title={t('labCatalog.dialog.col.cover')}
          testId="lab-col-cover"
          items={[{ id: '', name: t('labCatalog.dialog.cover.none'), kind: '', printable: false }, ...(product?.coverOptions ?? [])]}
          current={selection ? (selection.coverOptionId ?? '') : null}
          label={(c) => (c.id === '' ? c.name : displayName(catalogId, 'cover', c.id, c.name, t))}
          onPick={(c) => selection && setSelection({ ...selection, coverOptionId: c.id === '' ? null : c.id })}
        />
      </div>
      {/* A new album takes the product's size, so only the open album is compared with it. */}
      {currentSpec && <Summary spec={currentSpec} t={t} forAlbum={handOver === null} />}
    </DialogFrame>
  );
}

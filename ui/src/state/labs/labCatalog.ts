// The lab catalogs as the interface uses them: the command wrapper and its error wording, the
// catalog documents read into labs, products, sizes, papers and cover options, the product
// entries of the pickers, and the cache of resolved selections shared by every screen.
import { invoke, isInShell, type CatalogSummary, type CatalogTrust, type JsonObject, type LabSelection } from '../../bridge';
import { isRecord, type Album } from '../../engine/album';
import { cachedLabContext, resetLabCache, resolveLabSpec } from '../album/cover/coverLab';

export class CatalogClientError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = 'CatalogClientError';
    this.code = code;
  }
}

export const CATALOG_DESKTOP_REQUIRED = 'The lab catalog requires the Corvane desktop runtime.';

/** Runs a catalog command inside the desktop runtime; a failure's code is the text before its first colon. */
export async function catalogCall<T>(call: () => Promise<T>): Promise<T> {
  if (!isInShell()) throw new CatalogClientError('desktop_runtime_required', CATALOG_DESKTOP_REQUIRED);
  try {
    return await call();
  } catch (error) {
    const text = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
    const colon = text.indexOf(':');
    throw new CatalogClientError(colon > 0 ? text.slice(0, colon) : 'catalog_failed', text || 'catalog failed');
  }
}

/** The text shown for a catalog error: the catalog's own wording of its code, else its message. */
export function catalogErrorText(error: unknown, t: (key: string) => string): string {
  const code = error instanceof CatalogClientError ? error.code : '';
  const message = error instanceof Error ? error.message : String(error);
  const key = code.startsWith('lab_catalog.')
    ? `error.labCatalog.${code.slice('lab_catalog.'.length)}`
    : code === 'cover.spine_out_of_range'
      ? 'error.cover.spine_out_of_range'
      : null;
  if (key) {
    const text = t(key);
    if (text !== key) return text;
  }
  return message;
}

// ---- Catalog documents ----

export interface CatalogSize {
  id: string;
  label: string;
  trimMm: [number, number];
}
export interface CatalogPaper {
  id: string;
  name: string;
}
export interface CatalogCover {
  id: string;
  name: string;
  kind: string;
  printable: boolean;
}
export interface CatalogProduct {
  id: string;
  name: string;
  sizes: CatalogSize[];
  papers: CatalogPaper[];
  coverOptions: CatalogCover[];
}
export interface CatalogLab {
  id: string;
  name: string;
  products: CatalogProduct[];
}
export interface LoadedCatalog {
  summary: CatalogSummary;
  labs: CatalogLab[];
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');
const list = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter(isRecord) : []);

/** The parts of a catalog document the screens read; unknown keys are ignored. */
export function readCatalog(summary: CatalogSummary, doc: JsonObject): LoadedCatalog {
  const labs = list(doc.labs).map((lab) => ({
    id: text(lab.id),
    name: text(lab.name),
    products: list(lab.products).map((p) => ({
      id: text(p.id),
      name: text(p.name),
      sizes: list(p.sizes).map((s) => ({
        id: text(s.id),
        label: text(s.label),
        trimMm: (Array.isArray(s.trimMm) ? s.trimMm : [0, 0]) as [number, number],
      })),
      papers: list(p.papers).map((s) => ({ id: text(s.id), name: text(s.name) })),
      coverOptions: list(p.coverOptions).map((c) => ({
        id: text(c.id),
        name: text(c.name),
        kind: text(c.kind),
        printable: c.printable === true,
      })),
    })),
  }));
  return { summary, labs };
}

/** Every catalog with its document: the list, then each document in parallel. */
export async function loadCatalogs(): Promise<LoadedCatalog[]> {
  const summaries = await catalogCall(() => invoke('list_lab_catalogs'));
  const docs = await Promise.all(summaries.map((s) => catalogCall(() => invoke('get_lab_catalog', { catalogId: s.catalogId }))));
  return summaries.map((s, i) => readCatalog(s, docs[i]!));
}

export const BUNDLED_CATALOG = 'folioharbor-generic';

/** A product's, paper's or cover's name: the built-in catalog's are translated when the catalog has a text. */
export function displayName(
  catalogId: string,
  kind: 'product' | 'paper' | 'cover',
  id: string,
  stored: string,
  t: (key: string) => string,
): string {
  if (catalogId !== BUNDLED_CATALOG) return stored;
  const key = `labCatalog.bundled.${kind}.${id}`;
  const translated = t(key);
  return translated === key ? stored : translated;
}

/** The selection of a product with its first size, paper and cover option. */
export function productSelection(catalog: LoadedCatalog, lab: CatalogLab, product: CatalogProduct): LabSelection | null {
  const size = product.sizes[0];
  const paper = product.papers[0];
  if (!size || !paper) return null;
  return {
    catalogId: catalog.summary.catalogId,
    catalogVersion: catalog.summary.catalogVersion,
    labId: lab.id,
    productId: product.id,
    sizeId: size.id,
    paperId: paper.id,
    coverOptionId: product.coverOptions[0]?.id ?? null,
  };
}

export interface ProductEntry {
  key: string;
  label: string;
  trust: CatalogTrust;
  selection: LabSelection;
}

export const productKey = (s: Pick<LabSelection, 'catalogId' | 'labId' | 'productId'>) => `${s.catalogId}/${s.labId}/${s.productId}`;

/** One entry per offered product, in catalog, lab and product order; products without a size or paper are left out. */
export function productEntries(catalogs: LoadedCatalog[], t: (key: string) => string): ProductEntry[] {
  const entries: ProductEntry[] = [];
  for (const catalog of catalogs) {
    for (const lab of catalog.labs) {
      for (const product of lab.products) {
        const selection = productSelection(catalog, lab, product);
        if (!selection) continue;
        entries.push({
          key: productKey(selection),
          label: `${lab.name} · ${displayName(catalog.summary.catalogId, 'product', product.id, product.name, t)}`,
          trust: catalog.summary.trust ?? 'bundled',
          selection,
        });
      }
    }
  }
  return entries;
}

// ---- Resolved selections ----

export interface ResolvedLabSpec {
  selection: LabSelection;
  trust: CatalogTrust;
  labName: string;
  productName: string;
  sizeLabel: string;
  paperName: string;
  trimMm: [number, number];
  bleedMm: number;
  safeMm: number;
  gutterMm: number;
  pageRule: { min: number; max: number; step: number };
  output: { format: 'jpeg' | 'pdf'; dpi: number; spreadMode: 'spread' | 'page'; jpegQuality?: number | null };
  color: JsonObject;
  sheetCaliperMm: number;
  spineSamples: [number, number][];
  cover: { kind: string; printable: boolean; wrapMm: number } | null;
  iccPresent: boolean;
  paperSharpening?: unknown;
}

// One cache of resolved selections serves the cover, the proof, the export and these screens.

/** The resolved spec of a selection, asked once per selection; null when it does not resolve. */
export const resolveLabSelectionCached = (selection: LabSelection): Promise<ResolvedLabSpec | null> =>
  resolveLabSpec(selection) as unknown as Promise<ResolvedLabSpec | null>;

/** The lab product already resolved for the album's selection, if any (nothing is fetched). */
export const knownSpec = (album: Album): ResolvedLabSpec | null => cachedLabContext(album).spec as unknown as ResolvedLabSpec | null;

/** Drops every resolution and the lab profile list; after an import or a removal the catalogs may say otherwise. */
export const clearCatalogCaches = (): void => resetLabCache();

export const sizeMismatch = (album: { widthMm: number; heightMm: number }, trim: [number, number]) =>
  Math.abs(album.widthMm - trim[0]) > 0.5 || Math.abs(album.heightMm - trim[1]) > 0.5;

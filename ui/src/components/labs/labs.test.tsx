import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type CatalogSummary, type FakeBridge, type JsonObject } from '../../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../../engine/album';
import { tIn } from '../../i18n/runtime';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { DialogHost } from '../dialogs';
import { LabCatalogDialog, openLabCatalog, useLabCatalogDialog } from './LabCatalogDialog';
import {
  CatalogClientError,
  catalogErrorText,
  clearCatalogCaches,
  displayName,
  productEntries,
  readCatalog,
  sizeMismatch,
} from '../../state/labs/labCatalog';

const t = (key: string, params?: Record<string, unknown>) => tIn('en', key, params);

const bundled: CatalogSummary = {
  catalogId: 'folioharbor-generic',
  catalogVersion: 1,
  publisher: 'Corvane',
  trust: 'bundled',
  labCount: 1,
  publishedAtIso: '',
};
const custom: CatalogSummary = {
  catalogId: 'custom',
  catalogVersion: 1,
  publisher: 'You',
  trust: 'custom',
  labCount: 1,
  publishedAtIso: '',
};
const bundledDoc = {
  labs: [
    {
      id: 'folioharbor',
      name: 'Corvane Lab',
      products: [
        {
          id: 'layflat-30x30-pdf',
          name: 'stored name',
          sizes: [{ id: '30x30', label: '30 × 30 cm', trimMm: [300, 300] }],
          papers: [{ id: 'srgb-standard', name: 'sRGB' }],
          coverOptions: [{ id: 'hardcover-wrap', name: 'Wrap', kind: 'photo_wrap', printable: true }],
        },
        { id: 'no-paper', name: 'Broken', sizes: [{ id: 's', label: 's', trimMm: [1, 1] }], papers: [], coverOptions: [] },
      ],
    },
  ],
} as unknown as JsonObject;
const customDoc = {
  labs: [
    {
      id: 'my-lab',
      name: 'My Lab',
      products: [
        {
          id: 'my-lab',
          name: 'Book',
          sizes: [{ id: 'default', label: 'A4', trimMm: [210, 297] }],
          papers: [{ id: 'standard', name: 'Std' }],
          coverOptions: [],
        },
      ],
    },
  ],
} as unknown as JsonObject;

const spec = (selection: JsonObject) => ({
  selection,
  trust: selection.catalogId === 'custom' ? 'custom' : 'bundled',
  labName: selection.catalogId === 'custom' ? 'My Lab' : 'Corvane Lab',
  productName: 'Book',
  sizeLabel: '30 × 30 cm',
  paperName: 'sRGB',
  trimMm: [301, 300],
  bleedMm: 3,
  safeMm: 10,
  gutterMm: 8,
  pageRule: { min: 20, max: 80, step: 2 },
  output: { format: 'pdf', dpi: 300, spreadMode: 'spread', fileNaming: '', maxFileMb: 0 },
  color: {
    profile: { kind: 'built_in', id: 'srgb' },
    intent: 'relative_colorimetric',
    blackPointCompensation: true,
    handling: 'convert_embed',
  },
  sheetCaliperMm: 0.4,
  spineSamples: [
    [20, 8],
    [80, 20],
  ],
  cover: null,
  iccPresent: true,
});

describe('catalog model', () => {
  it('offers one entry per product with a size and a paper, translating the built-in catalog’s names only', () => {
    const entries = productEntries([readCatalog(bundled, bundledDoc), readCatalog(custom, customDoc)], t);
    expect(entries.map((e) => [e.key, e.label, e.trust])).toEqual([
      ['folioharbor-generic/folioharbor/layflat-30x30-pdf', 'Corvane Lab · Layflat 30×30 cm', 'bundled'],
      ['custom/my-lab/my-lab', 'My Lab · Book', 'custom'],
    ]);
    expect(entries[0]!.selection).toEqual({
      catalogId: 'folioharbor-generic',
      catalogVersion: 1,
      labId: 'folioharbor',
      productId: 'layflat-30x30-pdf',
      sizeId: '30x30',
      paperId: 'srgb-standard',
      coverOptionId: 'hardcover-wrap',
    });
    expect(entries[1]!.selection.coverOptionId).toBeNull();
    expect(displayName('custom', 'product', 'layflat-30x30-pdf', 'Kept', t)).toBe('Kept');
  });

  it('words catalog errors by their code and falls back to the message', () => {
    expect(catalogErrorText(new CatalogClientError('lab_catalog.unknown_key', 'lab_catalog.unknown_key: key k1'), t)).toMatch(
      /key Corvane doesn’t know/,
    );
    expect(catalogErrorText(new CatalogClientError('lab_catalog.nothing_like_it', 'raw text'), t)).toBe('raw text');
  });

  it('warns about a size only beyond half a millimetre', () => {
    expect(sizeMismatch({ widthMm: 300, heightMm: 300 }, [300.4, 300])).toBe(false);
    expect(sizeMismatch({ widthMm: 300, heightMm: 300 }, [301, 300])).toBe(true);
  });
});

describe('lab catalog dialog', () => {
  let fake: FakeBridge;
  let catalogs: CatalogSummary[];
  beforeEach(() => {
    clearCatalogCaches();
    resetAlbumDocument();
    useAlbumDocument.setState({ album: { ...createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 }), labProfileId: 'my-lab' } });
    catalogs = [bundled, custom];
    fake = installFakeBridge()
      .handle('list_lab_catalogs', () => catalogs)
      .handle('get_lab_catalog', (args: Record<string, unknown>) => (args.catalogId === 'custom' ? customDoc : bundledDoc))
      .handle('resolve_lab_selection', (args: Record<string, unknown>) => spec(args.selection as JsonObject))
      .handle('remove_lab_profile', null);
  });
  afterEach(() => {
    cleanup();
    fake.uninstall();
    useLabCatalogDialog.setState({ open: false });
  });

  it('preselects the first product of the first catalog, summarizes it and chooses it as one undo step', async () => {
    useAlbumDocument.setState((s) => ({ album: { ...s.album, labProfileId: null } }));
    render(<LabCatalogDialog />);
    act(() => openLabCatalog());
    const summary = await screen.findByTestId('lab-summary');
    expect(summary.textContent).toContain('Corvane Lab · Layflat 30×30 cm · 30 × 30 cm');
    expect(summary.textContent).toContain('20–80 / 2');
    expect(summary.textContent).toContain('PDF · 300 PPI');
    expect(screen.getByTestId('lab-size-mismatch').textContent).toContain('301 × 300');
    expect(screen.queryByTestId('lab-remove')).toBeNull();
    fireEvent.click(screen.getByTestId('lab-apply'));
    const { album, undoStack } = useAlbumDocument.getState();
    expect(album.settings.print?.labSelection?.productId).toBe('layflat-30x30-pdf');
    expect(album.labProfileId).toBe('folioharbor-30x30-pdf');
    expect(undoStack.at(-1)?.label).toBe('Select lab');
    expect(useLabCatalogDialog.getState().open).toBe(false);
  });

  it('removes the photographer’s own lab profile after asking, and clears the album’s lab that used it', async () => {
    render(
      <>
        <LabCatalogDialog />
        <DialogHost />
      </>,
    );
    act(() => openLabCatalog());
    await screen.findByTestId('lab-summary');
    expect(screen.getByTestId('lab-summary').textContent).toContain('My Lab');
    catalogs = [bundled];
    fireEvent.click(screen.getByTestId('lab-remove'));
    fireEvent.click(await screen.findByTestId('confirm-dialog-confirm'));
    expect((await screen.findByTestId('lab-notice')).textContent).toBe('Removed My Lab.');
    expect(fake.callsOf('remove_lab_profile')[0]!.args).toEqual({ id: 'my-lab' });
    expect(useAlbumDocument.getState().album.labProfileId).toBeNull();
    expect(useAlbumDocument.getState().undoStack.at(-1)?.label).toBe('Clear lab');
    await waitFor(() => expect(screen.getByTestId('lab-summary').textContent).toContain('Corvane Lab'));
  });

  it('shows a refused import in the catalog’s words and stays usable', async () => {
    fake.handle('plugin:dialog|open', '/tmp/lab.albumlab').fail('import_lab_catalog', 'lab_catalog.unknown_key: signed with key k9');
    render(<LabCatalogDialog />);
    act(() => openLabCatalog());
    await screen.findByTestId('lab-summary');
    fireEvent.click(screen.getByTestId('lab-import'));
    expect((await screen.findByTestId('lab-error')).textContent).toBe(
      'The catalog is signed with a key Corvane doesn’t know, so it wasn’t installed.',
    );
    expect((screen.getByTestId('lab-import') as HTMLButtonElement).disabled).toBe(false);
  });
});

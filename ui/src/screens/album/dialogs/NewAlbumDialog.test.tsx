// The new-album dialog and the album information dialog against a scripted shell: saved
// sizes, a lab product whose spine follows the page count, creating and opening the album.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../../bridge';
import { createAlbumLocally, type AlbumSettings, type CoverSpec } from '../../../engine/album';
import { projectStore } from '../../../state/project/projectStore';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../../../state/album/documentStore';
import { addSpread } from '../../../state/album/editPath';
import { createCover, updateSpine } from '../../../state/album/cover/coverActions';
import { cachedLabContext, resetLabCache } from '../../../state/album/cover/coverLab';
import { AlbumInfoDialog, openAlbumInfoDialog, useAlbumInfoDialog } from './AlbumInfoDialog';
import { NewAlbumDialog, openNewAlbumDialog, useNewAlbumDialog } from './NewAlbumDialog';
import { productEntries, readCatalog } from '../../../state/labs/labCatalog';
import { DEFAULT_SPREAD_RULE } from '../../../engine/album';

const catalog = JSON.parse(readFileSync(join(__dirname, '../../../../../resources/lab-catalog/folioharbor-generic.json'), 'utf8'));
const product = catalog.labs[0].products[0];
// The products as every lab picker offers them.
const labProductEntries = (doc: typeof catalog) =>
  productEntries([readCatalog({ catalogId: doc.catalogId, catalogVersion: doc.catalogVersion } as never, doc)], (key) => key);
// The resolved settings as the native resolver gives them for the first product.
const spec = {
  labName: 'Corvane',
  productName: product.name,
  paperName: 'Generic sRGB',
  trimMm: [300, 300],
  bleedMm: 3,
  safeMm: 12,
  gutterMm: 10,
  pageRule: product.pageRule,
  spine: product.spine,
  sheetCaliperMm: 0.3,
  cover: { kind: 'photo_wrap', printable: true, coverType: 'hardcover_wrap', panelMm: [300, 300], wrapMm: 15, hingeMm: 8, spineSafeMm: 0 },
};
const saved = {
  id: 'user:k1',
  name: 'Square',
  pageWidthMm: 200,
  pageHeightMm: 200,
  pageCount: 24,
  bleed: { topMm: 3, bottomMm: 3, outerMm: 5 },
  safeArea: { topMm: 8, bottomMm: 8, outerMm: 8 },
  gutterMm: 6,
};

let fake: FakeBridge;
const state = () => useAlbumDocument.getState();
beforeEach(() => {
  resetAlbumDocument();
  resetLabCache();
  localStorage.clear();
  fake = installFakeBridge()
    .handle('list_album_presets', [saved, { id: 'bad', name: 'No gutter' }])
    .handle('save_album_presets', (args: Record<string, unknown>) => args.presets)
    .handle('list_lab_catalogs', [{ catalogId: catalog.catalogId, catalogVersion: 1 }])
    .handle('get_lab_catalog', catalog)
    .handle('resolve_lab_selection', spec)
    .handle('create_album', (args: Record<string, unknown>) => createAlbumLocally(args.settings as AlbumSettings))
    .handle('release_project_lock', null)
    .handle('begin_new_document', {});
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

const open = async () => {
  act(() => openNewAlbumDialog());
  render(<NewAlbumDialog />);
  await screen.findByTestId('new-album-size-user:k1');
};

describe('new-album dialog', () => {
  it('offers the saved sizes, takes one with separate bleed edges, and saves a new size by name', async () => {
    await open();
    expect(screen.queryByTestId('new-album-size-bad')).toBeNull();
    fireEvent.click(screen.getByTestId('new-album-size-user:k1'));
    expect((screen.getByTestId('single-page-width-input') as HTMLInputElement).value).toBe('200');
    expect(screen.getByTestId('new-album-bleed-link').textContent).toBe('Each edge separately');
    expect((screen.getByTestId('album-bleed-outer-input') as HTMLInputElement).value).toBe('5');
    // Linking the edges takes the outer value everywhere.
    fireEvent.click(screen.getByTestId('new-album-bleed-link'));
    expect((screen.getByTestId('album-bleed-input') as HTMLInputElement).value).toBe('5');
    expect(screen.getByTestId('new-album-size-custom').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByTestId('new-album-preset-save'));
    expect((screen.getByTestId('new-album-preset-confirm') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId('new-album-preset-name'), { target: { value: 'SQUARE' } });
    fireEvent.click(screen.getByTestId('new-album-preset-confirm'));
    const stored = fake.callsOf('save_album_presets').at(-1)!.args.presets as { id: string; name: string; bleed: { topMm: number } }[];
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ id: 'user:k1', name: 'SQUARE', bleed: { topMm: 5 } });
    expect(screen.getByTestId('new-album-size-user:k1').getAttribute('aria-checked')).toBe('true');
  });

  it('steps spreads within 1 to 40 and refuses a page count below 2 on creating', async () => {
    await open();
    fireEvent.click(screen.getByTestId('new-album-size-custom'));
    fireEvent.click(screen.getByTestId('new-album-spreads-more'));
    expect((screen.getByTestId('album-page-count-input') as HTMLInputElement).value).toBe('22');
    expect(screen.getByTestId('new-album-spread-count').textContent).toBe('11');
    fireEvent.change(screen.getByTestId('album-page-count-input'), { target: { value: '81' } });
    expect((screen.getByTestId('new-album-spreads-more') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId('album-page-count-input'), { target: { value: '21' } });
    expect(screen.getByTestId('new-album-odd-note').textContent).toContain('21');
    fireEvent.change(screen.getByTestId('album-page-count-input'), { target: { value: '' } });
    fireEvent.click(screen.getByTestId('new-album-create'));
    expect((await screen.findByTestId('new-album-error')).textContent).toBe('The page count must give 1–40 spreads.');
    expect(fake.callsOf('create_album')).toHaveLength(0);
  });

  it('shows pixels at the DPI and a vertical orientation selects the own size', async () => {
    await open();
    fireEvent.click(screen.getByTestId('new-album-size-custom'));
    fireEvent.click(screen.getByTestId('new-album-unit-px'));
    expect((screen.getByTestId('single-page-width-input') as HTMLInputElement).value).toBe('3543');
    fireEvent.change(screen.getByTestId('single-page-width-input'), { target: { value: '3000' } });
    fireEvent.click(screen.getByTestId('new-album-unit-mm'));
    expect((screen.getByTestId('single-page-width-input') as HTMLInputElement).value).toBe('254');
    fireEvent.click(screen.getByTestId('new-album-size-30x30_cm_square'));
    fireEvent.click(screen.getByTestId('new-album-size-custom'));
    fireEvent.click(screen.getByTestId('new-album-orientation-vertical'));
    expect((screen.getByTestId('single-page-height-input') as HTMLInputElement).value).toBe('400');
  });

  it('creates the album with the lab product and its details, opens it unsaved, and the cover spine follows the page count', async () => {
    await open();
    await waitFor(() => expect(screen.getByTestId('new-album-lab').querySelectorAll('option').length).toBe(4));
    fireEvent.change(screen.getByTestId('new-album-lab'), { target: { value: labProductEntries(catalog)[0].key } });
    await waitFor(() => expect(fake.callsOf('resolve_lab_selection')).toHaveLength(1));
    fireEvent.change(screen.getByTestId('album-name-input'), { target: { value: 'Anna & Ben' } });
    fireEvent.change(screen.getByTestId('new-album-info-names'), { target: { value: ' Anna & Ben ' } });
    fireEvent.click(screen.getByTestId('new-album-open-autoflow'));
    fireEvent.click(screen.getByTestId('new-album-create'));
    await waitFor(() => expect(useNewAlbumDialog.getState().open).toBe(false));
    const album = state().album;
    // The lab's page rule binds at least 10 spreads, so the 20 pages stay.
    expect([album.settings.name, album.settings.pageCount, album.spreads.length, album.info?.names]).toEqual([
      'Anna & Ben',
      20,
      10,
      'Anna & Ben',
    ]);
    expect(album.settings.print?.labSelection?.productId).toBe(product.id);
    expect(state().isDirty).toBe(false);
    expect(projectStore.get().currentProjectPath).toBeNull();
    expect(fake.callsOf('begin_new_document')[0]?.args).toEqual({ folders: [] });
    expect(localStorage.getItem('folioharbor:newAlbumOpensAutoFlow')).toBe('0');
    // The lab settings resolved by the dialog serve the cover: 20 pages give 8 mm, 22 give 8.4 mm.
    expect(cachedLabContext(album).spec).toBeTruthy();
    createCover('wrap', cachedLabContext(album));
    const cover = () => state().album.cover as CoverSpec;
    expect([cover().spineMode, cover().spineWidthMm]).toEqual(['auto', 8]);
    addSpread(DEFAULT_SPREAD_RULE);
    expect(cover().spineWidthMm).toBe(8.4);
    expect(state().undoStack.at(-1)?.label).toBe('Add spread');
    undo();
    expect(cover().spineWidthMm).toBe(8);
  });

  it('takes a product chosen in the lab catalog into the form, leaving the open album alone, and creates the album with it', async () => {
    fake.handle('resolve_lab_selection', (args: Record<string, unknown>) => {
      const inch = (args.selection as { productId: string }).productId === 'layflat-12x12-pdf';
      const output = { format: 'pdf', dpi: 300, spreadMode: 'spread' };
      const color = { profile: { kind: 'built_in', id: 'srgb' } };
      return {
        ...spec,
        selection: args.selection,
        trust: 'bundled',
        sizeLabel: '',
        output,
        color,
        spineSamples: [],
        iccPresent: true,
        productName: inch ? 'Layflat 12×12 in' : product.name,
        trimMm: inch ? [304.8, 304.8] : [300, 300],
        bleedMm: inch ? 4 : 3,
      };
    });
    const before = state().album;
    await open();
    const listed = fake.callsOf('list_lab_catalogs').length;
    fireEvent.click(screen.getByTestId('new-album-lab-catalog'));
    await screen.findByTestId('lab-summary');
    fireEvent.click(screen.getByRole('option', { name: 'Layflat 12×12 in' }));
    await waitFor(() => expect(screen.getByTestId('lab-summary').textContent).toContain('304.8 × 304.8'));
    // The new album takes the product's size, so the catalog compares nothing with the open album.
    expect(screen.queryByTestId('lab-size-mismatch')).toBeNull();
    fireEvent.click(screen.getByTestId('lab-apply'));
    expect(screen.queryByTestId('lab-catalog-dialog')).toBeNull();
    // 304.8 mm pages with 4 mm bleed: the spread with bleed is 617.6 × 312.8 mm.
    expect(screen.getByTestId('summary-spread-bleed').textContent).toMatch(/617[.,]6.*312[.,]8/);
    expect((screen.getByTestId('new-album-lab') as HTMLSelectElement).value).toBe('folioharbor-generic/folioharbor/layflat-12x12-pdf');
    expect([state().album, state().undoStack.length]).toEqual([before, 0]);
    // The product list is read again once the catalog has closed.
    await waitFor(() => expect(fake.callsOf('list_lab_catalogs').length).toBeGreaterThan(listed));
    fireEvent.click(screen.getByTestId('new-album-open-autoflow'));
    fireEvent.click(screen.getByTestId('new-album-create'));
    await waitFor(() => expect(useNewAlbumDialog.getState().open).toBe(false));
    expect([
      state().album.settings.pageDimensions.widthMm,
      state().album.settings.print?.labSelection?.productId,
      state().album.labProfileId,
    ]).toEqual([304.8, 'layflat-12x12-pdf', 'folioharbor-12x12-pdf']);
  });

  it('shows a refusal of the native side in the error line and opens nothing', async () => {
    fake.fail('create_album', { message: 'Album name cannot be empty.' });
    await open();
    const before = state().album;
    fireEvent.click(screen.getByTestId('new-album-create'));
    expect((await screen.findByTestId('new-album-error')).textContent).toBe('Album name cannot be empty.');
    expect(state().album).toBe(before);
  });
});

describe('album information dialog', () => {
  it('saves new details as one step labelled in the language and records nothing when unchanged', () => {
    const album = state().album;
    setAlbum({ ...album, info: { names: 'Anna', dateIso: '', place: '' } });
    act(() => openAlbumInfoDialog());
    render(<AlbumInfoDialog />);
    expect((screen.getByTestId('album-info-names') as HTMLInputElement).value).toBe('Anna');
    fireEvent.click(screen.getByTestId('album-info-save'));
    expect(state().undoStack).toHaveLength(0);
    act(() => openAlbumInfoDialog());
    fireEvent.change(screen.getByTestId('album-info-place'), { target: { value: 'Porto' } });
    fireEvent.click(screen.getByTestId('album-info-save'));
    expect(useAlbumInfoDialog.getState().open).toBe(false);
    expect(state().album.info).toEqual({ names: 'Anna', dateIso: '', place: 'Porto' });
    expect(state().undoStack.at(-1)?.label).toBe('Edit album details');
  });
});

describe('updating the spine', () => {
  it('brings a manual wrap spine to the lab width as one step, and refuses a result for an album that changed meanwhile', async () => {
    const album = createAlbumLocally({ ...state().album.settings, name: 'Anna', pageCount: 36 } as AlbumSettings);
    const selection = labProductEntries(catalog)[0].selection;
    setAlbum({ ...album, settings: { ...album.settings, print: { labSelection: selection } } });
    createCover('wrap');
    const cover = () => state().album.cover as CoverSpec;
    expect(cover().spineMode).toBe('manual');
    // 36 pages lie four fifths of the way from 8 mm at 20 pages to 12 mm at 40.
    expect(await updateSpine()).toBe(true);
    expect([cover().spineWidthMm, cover().spineMode, state().undoStack.at(-1)?.label]).toEqual([11.2, 'manual', 'Update spine']);
    expect(await updateSpine()).toBe(false);
    resetLabCache();
    // The album changes while the lab settings are fetched: the result is not applied.
    act(() => useAlbumDocument.setState({ album: { ...state().album, cover: { ...cover(), spineWidthMm: 14 } } }));
    const steps = state().undoStack.length;
    fake.handle('resolve_lab_selection', () => {
      useAlbumDocument.setState({ album: { ...state().album, updatedAtIso: 'meanwhile' } });
      return spec;
    });
    expect(await updateSpine()).toBe(false);
    expect(state().notice?.key).toBe('album.notice.staleResult');
    expect([cover().spineWidthMm, state().undoStack.length]).toEqual([14, steps]);
  });
});

// The auto-flow wizard's explanations of its plan, as main.tsx composes the app: the notice
// under the summary line for each input that calls for it and what its button does, the
// suggested best count, the preview that waits for the analysis, a chapter's menu, and fixed
// mode filling its spreads after "Use the Best".
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../engine/album';
import { reset as resetAutoFlow, useAutoFlow } from '../state/album/autoFlowStore';
import { resetAlbumDocument, setAlbum } from '../state/album/documentStore';
import { clearAnalyses, useAnalyses } from '../state/analysis/analysisStore';
import { loadCollection, resetPhotoLibrary } from '../state/library/libraryStore';
import { testPhoto } from '../state/library/testPhotos';
import { closeAutoFlowDialog, useAutoFlowDialog } from '../screens/album/flow/autoFlowDialog';
import { startComposedApp } from '../test/app';
import { loadDeferredScreens } from './deferred';

beforeAll(() => loadDeferredScreens(), 30_000);

let fake: FakeBridge | null = null;
afterEach(() => {
  act(() => {
    closeAutoFlowDialog();
    resetAutoFlow();
    clearAnalyses();
    resetPhotoLibrary();
    resetAlbumDocument();
  });
  cleanup();
  fake?.uninstall();
  fake = null;
});

/** `sizes[m]` photos taken 10 s apart for each moment m, the moments an hour apart. */
const shoot = (sizes: number[]) =>
  sizes.flatMap((n, m) =>
    Array.from({ length: n }, (_, i) =>
      testPhoto(`m${m}_${i}`, {}, { capturedAtIso: new Date(Date.UTC(2024, 4, 1, 8 + m, 0, 10 * i)).toISOString() }),
    ),
  );

async function openWizard(photos: ReturnType<typeof shoot>, pageCount = 10) {
  fake = await startComposedApp();
  act(() => setAlbum(createAlbumLocally({ ...defaultAlbumSettings, pageCount })));
  await screen.findByTestId('album-studio');
  act(() => loadCollection(photos));
  fireEvent.click(screen.getByTestId('album-auto-flow'));
  await screen.findByTestId('autoflow-dialog');
}

const notice = () => screen.getByTestId('autoflow-plan-notice');
const choose = (testId: string) => fireEvent.click(screen.getByTestId(testId));
const pressed = (name: string) => screen.getByRole('button', { name });

describe('the plan’s notice', () => {
  it('names a fixed shortfall, and “Use 3 Spreads” asks for the spreads the photos fill', async () => {
    await openWizard(shoot([12]));
    fireEvent.click(pressed('Fixed'));
    fireEvent.click(pressed('4 Photos'));
    choose('autoflow-spreads-standard');
    expect(notice().dataset.kind).toBe('fixedShortfall');
    expect(notice().textContent).toContain('10 spreads × 4 need 40 photos; 12 are usable.');
    fireEvent.click(within(notice()).getByText('Use 3 Spreads'));
    expect(useAutoFlowDialog.getState()).toMatchObject({ spreadChoice: 'custom', customCount: 3 });
    expect(useAutoFlow.getState().settings.targetSpreadCount).toBe(3);
    expect(screen.getByTestId('autoflow-summary').textContent).toBe('3 spreads · 6 pages · 4–4 photos per spread');
    expect(notice().dataset.kind).not.toBe('fixedShortfall');
  }, 30_000);

  it('offers for a short fixed plan the spreads that keep every photo, and building stays open', async () => {
    await openWizard(shoot([6]));
    fireEvent.click(pressed('Fixed'));
    fireEvent.click(pressed('4 Photos'));
    choose('autoflow-spreads-standard');
    expect(notice().textContent).toContain('10 spreads × 4 need 40 photos; 6 are usable.');
    // Four on one spread and the last two on a second: one spread would leave two out.
    fireEvent.click(within(notice()).getByText('Use 2 Spreads'));
    expect(useAutoFlow.getState().settings.targetSpreadCount).toBe(2);
    expect(screen.getByTestId('autoflow-summary').textContent).toBe('2 spreads · 4 pages · 2–4 photos per spread');
    expect(screen.queryByTestId('autoflow-overflow')).toBeNull();
    // Two spreads are what the photos fill: nothing smaller is offered.
    expect(screen.queryByTestId('autoflow-plan-use-spreads')).toBeNull();
    const preview = await screen.findByTestId('autoflow-preview', {}, { timeout: 15_000 });
    expect(within(preview).getByText('Preview · 2 spreads · 6 photos')).toBeTruthy();
    await waitFor(() => expect((screen.getByTestId('autoflow-build') as HTMLButtonElement).disabled).toBe(false));
  }, 30_000);

  it('tells how many photos fit the spreads asked for and how many stay under “Unused”', async () => {
    await openWizard(shoot([60]));
    choose('autoflow-spreads-economy');
    expect(notice().dataset.kind).toBe('overflow');
    expect(notice().textContent).toContain('29 photos fit in 5 spreads. 31 photos stay under “Unused”.');
    // The fit notice below offers the raise; the plan's notice does not repeat it.
    expect(within(notice()).queryByTestId('autoflow-plan-raise')).toBeNull();
    fireEvent.click(screen.getByTestId('autoflow-overflow-raise'));
    expect(useAutoFlow.getState().settings.targetSpreadCount).toBe(15);
    expect(screen.queryByTestId('autoflow-plan-notice')?.dataset.kind).not.toBe('overflow');
  }, 30_000);

  it.each([
    [[3, 3, 3, 3, 3, 3], '6 chapters don’t fit in 5 spreads; Details and Preparations are on the same spread.'],
    [[3, 3, 3, 3, 3, 3, 3], '2 chapters share a spread with the next one.'],
  ])(
    'says which chapters share a spread when moments %j outnumber 5 spreads, and parts them',
    async (sizes, text) => {
      await openWizard(shoot(sizes));
      choose('autoflow-spreads-economy');
      expect(notice().dataset.kind).toBe('merged');
      expect(notice().textContent).toContain(text);
      // A spread for every chapter.
      const raise = within(notice()).getByTestId('autoflow-plan-raise');
      expect(raise.textContent).toBe(`Go to ${sizes.length} Spreads`);
      fireEvent.click(raise);
      expect(useAutoFlow.getState().settings.targetSpreadCount).toBe(sizes.length);
      expect(screen.queryByTestId('autoflow-plan-notice')?.dataset.kind).not.toBe('merged');
    },
    30_000,
  );

  it('says when fewer spreads than asked for are enough for the photos', async () => {
    await openWizard(shoot([12]));
    choose('autoflow-spreads-standard');
    expect(notice().dataset.kind).toBe('scarce');
    expect(notice().textContent).toBe('5 spreads are enough for 12 photos.');
  }, 30_000);

  it('asks for the face analysis the crops wait for, and “Analyze” starts it for those photos', async () => {
    await openWizard(shoot([6]));
    fake!.handle('analyze_photos', () => new Promise(() => {}));
    expect(notice().dataset.kind).toBe('analysis');
    expect(notice().textContent).toContain('Crops get more accurate when face analysis finishes.');
    // Opening the wizard already asked once for the photos without an analysis; "Analyze" asks again.
    const before = fake!.callsOf('analyze_photos').length;
    fireEvent.click(within(notice()).getByText('Analyze'));
    await waitFor(() => expect(fake!.callsOf('analyze_photos')).toHaveLength(before + 1));
    expect(fake!.callsOf('analyze_photos')[before].args.photoIds).toEqual(['m0_0', 'm0_1', 'm0_2', 'm0_3', 'm0_4', 'm0_5']);
    expect((within(notice()).getByText('Analyze') as HTMLButtonElement).disabled).toBe(true);
    // While it runs the preview waits for it.
    expect(screen.getByTestId('autoflow-preview-reviewing').textContent).toBe(
      'Photos are being analyzed. The preview appears when it’s done.',
    );
    act(() => useAnalyses.setState({ status: 'done' }));
    expect(screen.queryByTestId('autoflow-preview-reviewing')).toBeNull();
    // Once it is done the preview is computed and the album can be built.
    await screen.findByTestId('autoflow-preview', {}, { timeout: 15_000 });
    await waitFor(() => expect((screen.getByTestId('autoflow-build') as HTMLButtonElement).disabled).toBe(false));
  }, 30_000);
});

describe('the wizard’s other explanations', () => {
  it('shows the preview waiting for an analysis that runs as it opens, then computes it', async () => {
    fake = await startComposedApp();
    act(() => setAlbum(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 10 })));
    await screen.findByTestId('album-studio');
    act(() => loadCollection(shoot([6])));
    act(() => useAnalyses.setState({ status: 'running', completed: 1, total: 6 }));
    fireEvent.click(screen.getByTestId('album-auto-flow'));
    await screen.findByTestId('autoflow-preview-reviewing');
    // The choices stand still while it runs: their request is taken over, its preview waits.
    await waitFor(() => expect(useAutoFlowDialog.getState().takenKey).not.toBeNull());
    expect(useAutoFlow.getState().previewStatus).toBe('idle');
    act(() => useAnalyses.setState({ status: 'done', completed: 6 }));
    await screen.findByTestId('autoflow-preview', {}, { timeout: 15_000 });
    await waitFor(() => expect((screen.getByTestId('autoflow-build') as HTMLButtonElement).disabled).toBe(false));
  }, 30_000);

  it('offers the planner’s suggestion as the best count and brings it back with “Suggest”', async () => {
    await openWizard(shoot([30]));
    choose('autoflow-spreads-economy');
    choose('autoflow-best');
    // Five spreads at four photos a spread.
    expect(useAutoFlow.getState().settings).toMatchObject({ photoCountMode: 'topN', topPhotoCount: 20 });
    const slider = screen.getByTestId('autoflow-dialog').querySelector('input[type="range"]') as HTMLInputElement;
    fireEvent.change(slider, { target: { value: '7' } });
    expect(useAutoFlow.getState().settings.topPhotoCount).toBe(7);
    const suggest = screen.getByTestId('autoflow-suggest');
    expect(suggest.textContent).toBe('Suggest 20');
    fireEvent.click(suggest);
    expect(useAutoFlow.getState().settings.topPhotoCount).toBe(20);
  }, 30_000);

  it('moves a chapter’s start from its menu, never onto a neighbour’s, and removes a chapter', async () => {
    await openWizard(shoot([4, 4, 4]));
    const menu = (index: number) =>
      screen.getAllByTestId('autoflow-chapter')[index].querySelector('[data-testid^="autoflow-chapter-menu-"]')!;
    const open = async (index: number) => {
      fireEvent.pointerDown(menu(index), { button: 0, pointerType: 'mouse' });
      return screen.findByTestId('autoflow-chapter-later');
    };
    expect(menu(1).textContent).toBe('Moment 2 of 3');
    await open(1);
    expect(screen.getByText('Starts at moment')).toBeTruthy();
    expect(screen.getByTestId('autoflow-chapter-menu-moment').textContent).toBe('Moment 2 of 3');
    // Its neighbours start at the moments either side: no move is open.
    expect(screen.getByTestId('autoflow-chapter-earlier').hasAttribute('data-disabled')).toBe(true);
    expect(screen.getByTestId('autoflow-chapter-later').hasAttribute('data-disabled')).toBe(true);
    fireEvent.click(screen.getByTestId('autoflow-chapter-remove'));
    await waitFor(() => expect(screen.getAllByTestId('autoflow-chapter')).toHaveLength(2));
    expect(menu(1).textContent).toBe('Moment 3 of 3');
    await open(1);
    expect(screen.getByTestId('autoflow-chapter-later').hasAttribute('data-disabled')).toBe(true);
    fireEvent.click(screen.getByTestId('autoflow-chapter-earlier'));
    await waitFor(() => expect(menu(1).textContent).toBe('Moment 2 of 3'));
    expect(useAutoFlowDialog.getState().chapterPlan?.map((c) => c.startPhotoId)).toEqual(['m0_0', 'm1_0']);
  }, 30_000);
});

describe('the photo count and the spread choice', () => {
  it('keeps Best’s number field and slider in step, within 1 to the source count', async () => {
    await openWizard(shoot([30]));
    choose('autoflow-best');
    const slider = () => screen.getByTestId('autoflow-best-slider') as HTMLInputElement;
    const field = () => screen.getByTestId('autoflow-best-count') as HTMLInputElement;
    expect([field().min, field().max]).toEqual(['1', '30']);
    expect(field().value).toBe(slider().value);
    // Typed: the slider follows at once.
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '12' } });
    expect([slider().value, useAutoFlow.getState().settings.topPhotoCount]).toEqual(['12', 12]);
    expect(screen.getByTestId('autoflow-best').textContent).toBe('Best 12');
    fireEvent.blur(field());
    // Dragged: the field follows.
    fireEvent.change(slider(), { target: { value: '7' } });
    expect(field().value).toBe('7');
    // Out of range or empty: clamped, or left as it was, once the field is left.
    for (const [typed, kept] of [
      ['45', 30],
      ['0', 1],
      ['', 1],
    ] as const) {
      fireEvent.focus(field());
      fireEvent.change(field(), { target: { value: typed } });
      fireEvent.keyDown(field(), { key: 'Enter' });
      fireEvent.blur(field());
      expect([useAutoFlow.getState().settings.topPhotoCount, field().value, slider().value]).toEqual([kept, String(kept), String(kept)]);
    }
  }, 30_000);

  it('offers the album’s own spread count by name when it is neither 5 nor 10', async () => {
    await openWizard(shoot([20]), 14);
    const options = () => screen.getAllByRole('radio').filter((b) => b.dataset.testid?.startsWith('autoflow-spreads-'));
    expect(options().map((b) => b.textContent)).toEqual(['Automatic', '5 Spreads', '10 Standard', '7 Spreads', 'Custom']);
    choose('autoflow-spreads-album');
    expect(useAutoFlow.getState().settings.targetSpreadCount).toBe(7);
    expect(
      options()
        .filter((b) => b.getAttribute('aria-checked') === 'true')
        .map((b) => b.textContent),
    ).toEqual(['7 Spreads']);
    expect(screen.getByTestId('autoflow-summary').textContent).toMatch(/^7 spreads · 14 pages/);
    // Another custom count is "Custom" again.
    choose('autoflow-spreads-custom');
    const count = screen.getByTestId('autoflow-custom-count') as HTMLInputElement;
    fireEvent.focus(count);
    fireEvent.change(count, { target: { value: '8' } });
    fireEvent.blur(count);
    expect(
      options()
        .filter((b) => b.getAttribute('aria-checked') === 'true')
        .map((b) => b.textContent),
    ).toEqual(['Custom']);
  }, 30_000);

  it.each([
    [10, 'the economy count'],
    [20, 'the standard count'],
  ])(
    'has no own-count choice for an album of %d pages, %s',
    async (pages) => {
      await openWizard(shoot([20]), pages);
      expect(screen.queryByTestId('autoflow-spreads-album')).toBeNull();
    },
    30_000,
  );
});

describe('fixed mode', () => {
  it('fills five spreads of 2 from six moments once “Use the Best 10” is taken', async () => {
    await openWizard(shoot([3, 3, 3, 3, 3, 3]));
    fireEvent.click(pressed('Fixed'));
    fireEvent.click(pressed('2 Photos'));
    choose('autoflow-spreads-economy');
    const overflow = screen.getByTestId('autoflow-overflow');
    expect(overflow.textContent).toContain('8 photos don’t fit.');
    fireEvent.click(within(overflow).getByText('Use the Best 10'));
    expect(screen.queryByTestId('autoflow-overflow')).toBeNull();
    expect(screen.getByTestId('autoflow-summary').textContent).toBe('5 spreads · 10 pages · 2–2 photos per spread');
    const preview = await screen.findByTestId('autoflow-preview', {}, { timeout: 15_000 });
    expect(within(preview).getByText('Preview · 5 spreads · 10 photos')).toBeTruthy();
    const captions = within(preview)
      .getAllByTestId('autoflow-preview-spread')
      .map((card) => card.querySelector('figcaption')!.textContent);
    expect(captions).toHaveLength(5);
    expect(captions.every((caption) => caption!.endsWith('· 2 photos'))).toBe(true);
  }, 30_000);
});

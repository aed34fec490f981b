// The culling studio's screens against the fake bridge: culling by keys in the workspace, the
// reasons in the inspector, a picture that fails, and the shoots home's missing folders and
// deletes.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type CullFrameResult, type CullOpened, type CullRecentSession, type FakeBridge } from '../../bridge';
import { resetCullStudio, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { useCullRecentStore } from '../../state/culling/binding';
import { useCullSizesStore } from '../../state/culling/layoutStores';
import { answerDialog, cancelDialog, useDialogStore } from '../../state/dialogs/store';
import { useStudioStore } from '../../state/studio/studioStore';
import { CullWorkspace } from './CullWorkspace';
import { ShootsHome } from './ShootsHome';
import { useGalleriesStore } from '../../state/galleries/galleriesStore';
import { useCullOutputStore } from '../../state/culling/cullOutputStore';
import { outputRecord } from '../../engine/culling/cullOutput';
import { cullModel } from '../../state/culling/cullStudioStore';
import { provideActions, provideFacts, resetAppWorld } from '../../state/world/appWorld';
import { t } from '../../i18n';
import type { GalleryRecord } from '../../bridge';
import { testFrameResult, testOpenedShoot } from '../../test/cull';

const result = (index: number, patch: Partial<CullFrameResult> = {}) =>
  testFrameResult(index, { captureTime: index * 10, width: 600, height: 400, ...patch });

const NAMES = ['a.jpg', 'b.jpg', 'c.jpg', 'd.jpg'];
const opened: CullOpened = testOpenedShoot(NAMES, { generation: 3, key: 'k3', folderName: 'Wedding', measured: 4 });
const results = [
  result(0),
  result(1, { level: 'reject', reasons: ['eyesClosed'], hints: [{ face: 0, kind: 'blink' }] }),
  result(2),
  result(3),
];

let bridge: FakeBridge;
const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
const key = (k: string, extra: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(window, { key: k, ...extra });

beforeEach(() => {
  resetCullStudio();
  useCullStudioStore.setState({ advance: true });
  useStudioStore.setState({ studio: 'cull', cullHome: false, cullPaneMounted: true });
  bridge = installFakeBridge();
  bridge
    .handle('cull_open_folder', opened)
    .handle('cull_analyze', results)
    .handle('cull_decide', results)
    .handle('cull_save_marks', null)
    .handle('cull_suggest', [])
    .handle('cull_focus', null)
    .handle('cull_shot_info', null)
    .handle('cull_close', null);
});

afterEach(() => {
  cancelDialog();
  bridge.uninstall();
});

describe('workspace', () => {
  it('culls from the keyboard: P keeps and moves on, X rejects, Ctrl+Z undoes, keys in a text field are left alone', async () => {
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    render(<CullWorkspace />);
    const store = () => useCullStudioStore.getState();
    key('p');
    expect(store().marks['a.jpg']?.level).toBe('keep');
    // b.jpg is an engine reject, hidden under "all": the next visible frame is c.jpg.
    expect(store().activeInspectorId).toBe('c.jpg');
    key('x');
    const rejected = 'c.jpg';
    expect(store().marks[rejected]?.level).toBe('reject');
    // The rejected frame left the list: the frame now at its place becomes active.
    expect(store().activeInspectorId).toBe('d.jpg');
    // A rating does not move on without Shift.
    key('3');
    expect(store().marks['d.jpg']?.rating).toBe(3);
    expect(store().activeInspectorId).toBe('d.jpg');
    key('z', { ctrlKey: true });
    key('z', { ctrlKey: true });
    expect(store().marks[rejected!]).toBeUndefined();
    key('z', { ctrlKey: true, shiftKey: true });
    expect(store().marks[rejected!]?.level).toBe('reject');

    const input = document.createElement('input');
    document.body.appendChild(input);
    fireEvent.keyDown(input, { key: 'p' });
    input.remove();
    expect(Object.keys(store().marks).length).toBe(2);
    await flush();
    const saves = bridge.callsOf('cull_save_marks');
    expect(saves.length).toBeGreaterThan(0);
    expect(saves.every((c) => c.args.generation === 3)).toBe(true);
  });

  it("gives the frame's own pixel size from its capture data, never the preview's", async () => {
    const shot = {
      focalMm: 85,
      fNumber: 1.8,
      exposureSeconds: 0.004,
      iso: 400,
      camera: 'Acme X1',
      lens: null,
      widthPx: 6000,
      heightPx: 4000,
    };
    bridge.handle('cull_shot_info', shot);
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    render(<CullWorkspace />);
    // Before the capture data is there the line names the file only: the result's 600 × 400 is the preview's.
    expect(screen.getByTestId('cull-file-line').textContent).not.toContain('600');
    await act(() => new Promise((done) => requestAnimationFrame(() => done(undefined))));
    await flush();
    expect(screen.getByTestId('cull-file-line').textContent).toContain('a.jpg · 6000\u00a0×\u00a04000');
  });

  it('shows the reasons of the verdict in the inspector and a picture that fails as text', async () => {
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    act(() => useCullStudioStore.getState().setFilter('whole'));
    act(() => useCullStudioStore.getState().click('b.jpg', 'single'));
    render(<CullWorkspace />);
    const why = screen.getByTestId('cull-why-text').textContent ?? '';
    expect(why).toContain('blinking');
    expect(why).toContain('eyes closed');
    const picture = screen.getByTestId('cull-view-picture');
    fireEvent.error(picture);
    expect(screen.getByTestId('cull-picture-failed').textContent).toBe('This picture couldn’t be shown.');
    expect(document.querySelector('img[data-testid="cull-view-picture"]')).toBeNull();
  });

  it('a measuring error shows in the strip with its details and keeps the marks', async () => {
    bridge.fail('cull_analyze', 'culling scan: <b>disk</b> gone');
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    act(() => useCullStudioStore.getState().mark(['a.jpg'], { level: 'keep' }));
    render(<CullWorkspace />);
    const strip = screen.getByTestId('cull-error-strip');
    fireEvent.click(within(strip).getByText('Details'));
    // The error text is shown as text, never as markup.
    expect(strip.querySelector('b')).toBeNull();
    expect(strip.textContent).toContain('culling scan: <b>disk</b> gone');
    expect(useCullStudioStore.getState().marks['a.jpg']?.level).toBe('keep');
  });
  it("a drag on the grid's empty space selects the cells it touches, adding to the selection with Ctrl", async () => {
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    act(() => useCullStudioStore.getState().setView('grid'));
    render(<CullWorkspace />);
    const content = screen.getByTestId('cull-grid-content');
    const store = () => useCullStudioStore.getState();
    // A 1,000 px area: cells 187 px wide from x 12, 197 apart, one row; b.jpg is hidden under "all".
    fireEvent.pointerDown(content, { button: 0, clientX: 650, clientY: 5 });
    fireEvent.pointerMove(content, { clientX: 250, clientY: 100 });
    expect(screen.getByTestId('cull-lasso')).toBeTruthy();
    expect(
      screen
        .getAllByTestId('cull-cell')
        .filter((c) => c.classList.contains('is-selected'))
        .map((c) => c.dataset.name),
    ).toEqual(['c.jpg', 'd.jpg']);
    fireEvent.pointerUp(content, { clientX: 250, clientY: 100 });
    expect(store().selectedIds).toEqual(['c.jpg', 'd.jpg']);
    expect(screen.queryByTestId('cull-lasso')).toBeNull();

    fireEvent.pointerDown(content, { button: 0, clientX: 5, clientY: 5, ctrlKey: true });
    fireEvent.pointerMove(content, { clientX: 30, clientY: 60 });
    fireEvent.pointerUp(content, { clientX: 30, clientY: 60 });
    expect(store().selectedIds).toEqual(['c.jpg', 'd.jpg', 'a.jpg']);

    // A press on a cell is a click, not a rectangle; a press that does not move selects nothing.
    fireEvent.pointerDown(screen.getAllByTestId('cull-cell')[0]!, { button: 0, clientX: 50, clientY: 50 });
    fireEvent.pointerMove(content, { clientX: 500, clientY: 100 });
    fireEvent.pointerUp(content, { clientX: 500, clientY: 100 });
    fireEvent.pointerDown(content, { button: 0, clientX: 700, clientY: 5 });
    fireEvent.pointerUp(content, { clientX: 701, clientY: 6 });
    expect(store().selectedIds).toEqual(['c.jpg', 'd.jpg', 'a.jpg']);
  });

  it('a scroll keeps the cells still in view, with their pictures, and lets go of those that left', async () => {
    const names = Array.from({ length: 60 }, (_, i) => `f${String(i).padStart(2, '0')}.jpg`);
    bridge
      .handle('cull_open_folder', testOpenedShoot(names, { generation: 3, key: 'k3', folderName: 'Wedding', measured: 60 }))
      .handle(
        'cull_analyze',
        names.map((_, i) => result(i)),
      )
      .handle(
        'cull_decide',
        names.map((_, i) => result(i)),
      );
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    act(() => useCullStudioStore.getState().setView('grid'));
    const { container } = render(<CullWorkspace />);
    const scroller = container.querySelector<HTMLDivElement>('.cull-grid__scroll')!;
    const cell = (name: string) => container.querySelector<HTMLElement>(`[data-testid="cull-cell"][data-name="${name}"]`);
    // A 1,000 x 700 px area: five columns, rows 179 px apart; rows 0-3 in view and three more drawn.
    expect(cell('f00.jpg')).not.toBeNull();
    expect(cell('f35.jpg')).toBeNull();
    const kept = cell('f25.jpg')!;
    const picture = kept.querySelector('img')!;
    const gone = cell('f00.jpg')!.querySelector('img')!;
    // Four rows down: row 0 leaves the drawn span, row 7 joins it.
    scroller.scrollTop = 4 * 179 + 20;
    fireEvent.scroll(scroller);
    await flush();
    expect(cell('f00.jpg')).toBeNull();
    expect(cell('f35.jpg')).not.toBeNull();
    expect(cell('f25.jpg')).toBe(kept);
    expect(kept.querySelector('img')).toBe(picture);
    expect(picture.getAttribute('src')).toMatch(/thumb-25$/);
    expect(gone.hasAttribute('src')).toBe(false);
  });

  it("the compare view shows each frame's faces worst first, then from left to right", async () => {
    const face = (x: number, eyes: 'ok' | 'warn' | 'bad') => ({
      rect: { x, y: 0.2, width: 0.1, height: 0.1 },
      eyes,
      sharpness: 'ok' as const,
      mouth: 'ok' as const,
      eyeCenter: null,
    });
    const withFaces = results.map((r) =>
      r.index === 0 ? { ...r, faces: [face(0.1, 'ok'), face(0.6, 'bad'), face(0.3, 'warn'), face(0.05, 'warn')] } : r,
    );
    bridge.handle('cull_analyze', withFaces).handle('cull_decide', withFaces);
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    act(() => {
      useCullStudioStore.getState().setSelection(['a.jpg', 'c.jpg'], 'replace');
      useCullStudioStore.getState().setView('compare');
    });
    render(<CullWorkspace />);
    const first = screen.getAllByTestId('cull-compare-frame')[0]!;
    const order = [...first.querySelectorAll('.cull-compare__faces img')].map((img) => img.getAttribute('src')!.split('-').pop());
    expect(order).toEqual(['1', '3', '2', '0']);
  });

  it("the face strip's handle resizes the cards by drag and arrow keys within the limits, and a double click resets it", async () => {
    window.localStorage.removeItem('folioharbor:cullSizeScale');
    useCullSizesStore.setState({ card: 1, grid: 1, film: 1 });
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    render(<CullWorkspace />);
    const handle = screen.getByTestId('cull-resize-card');
    // Upward grows: 28 px over the 112 px base is a quarter.
    fireEvent.pointerDown(handle, { button: 0, clientX: 0, clientY: 500 });
    fireEvent.pointerMove(handle, { clientX: 0, clientY: 472 });
    expect(useCullSizesStore.getState().card).toBeCloseTo(1.25);
    fireEvent.pointerMove(handle, { clientX: 0, clientY: 100 });
    fireEvent.pointerUp(handle, { clientX: 0, clientY: 100 });
    expect(useCullSizesStore.getState().card).toBe(1.5);
    // Arrow keys on the handle nudge the size and do not move to another frame.
    const active = useCullStudioStore.getState().activeInspectorId;
    fireEvent.keyDown(handle, { key: 'ArrowDown' });
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    expect(useCullSizesStore.getState().card).toBe(1.45);
    expect(useCullStudioStore.getState().activeInspectorId).toBe(active);
    expect(JSON.parse(window.localStorage.getItem('folioharbor:cullSizeScale')!).card).toBe(1.45);
    fireEvent.doubleClick(handle);
    expect(useCullSizesStore.getState().card).toBe(1);
    expect(screen.getByTestId('cull-face-strip').style.height).toBe(`${112 + 60}px`);
    window.localStorage.removeItem('folioharbor:cullSizeScale');
  });
});

function shoot(patch: Partial<CullRecentSession>): CullRecentSession {
  return {
    key: 'k1',
    folderName: 'Studio',
    frames: 10,
    measured: 10,
    reviewed: 2,
    picked: 1,
    rejected: null,
    edit: null,
    remaining: null,
    exportedMs: null,
    reviewSeconds: 0,
    openedMs: 0,
    available: true,
    cover: null,
    ...patch,
  };
}

describe('shoots home', () => {
  beforeEach(() => {
    useCullRecentStore.setState({ list: [], loaded: false });
    useStudioStore.setState({ studio: 'cull', cullHome: true, cullPaneMounted: true });
  });

  it('a shoot whose folder is gone can be removed or deleted but not opened', async () => {
    let list = [shoot({ key: 'gone', folderName: 'Gone <i>x</i>', available: false, frames: 1200, reviewed: 1200, measured: 900 })];
    bridge
      .handle('cull_recent', () => list)
      .handle('cull_forget_recent', () => {
        list = [];
        return null;
      });
    render(<ShootsHome />);
    await flush();
    expect(screen.getByTestId('shoots-row').textContent).toContain('Folder not found');
    expect(screen.getByTestId('shoots-row').querySelector('i')).toBeNull();
    expect((screen.getByTestId('shoots-open') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.doubleClick(screen.getByTestId('shoots-row'));
    await flush();
    expect(bridge.callsOf('cull_open_recent')).toHaveLength(0);
    fireEvent.click(screen.getByTestId('shoots-forget'));
    await flush();
    expect(bridge.callsOf('cull_forget_recent')[0]?.args).toEqual({ key: 'gone' });
    expect(screen.getByText('Choose a shoot folder', { exact: false })).toBeTruthy();
  });

  it('a reviewed shoot reads done with its picks even when frames were never measured; deleting the open shoot closes it first', async () => {
    bridge
      .handle('cull_recent', [shoot({ key: 'k3', folderName: 'Wedding', frames: 4, reviewed: 4, measured: 2, picked: 3 })])
      .handle('cull_delete_record', null);
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    act(() => useCullStudioStore.getState().markEach(NAMES.map((n) => ({ ids: [n], patch: { rating: 1 } }))));
    render(<ShootsHome />);
    await flush();
    expect(screen.getByTestId('shoots-row').textContent).toContain('Done');
    fireEvent.click(screen.getByTestId('shoots-delete'));
    await flush();
    const request = useDialogStore.getState().request!;
    expect(request.title).toBe('Delete the culling record?');
    act(() => void answerDialog(request.id, 'confirm', true));
    await flush();
    const order = bridge.calls.map((c) => c.cmd).filter((c) => c === 'cull_close' || c === 'cull_delete_record');
    expect(order).toEqual(['cull_close', 'cull_delete_record']);
    expect(useCullStudioStore.getState().session).toBeNull();
  });

  it('an opening that fails says so and keeps the home', async () => {
    bridge.handle('cull_recent', [shoot({})]).fail('cull_open_recent', 'culling scan: no folder');
    render(<ShootsHome />);
    await flush();
    fireEvent.click(screen.getByTestId('shoots-open'));
    await flush();
    expect(screen.getByTestId('shoots-open-failed').textContent).toContain('couldn’t be opened');
    expect(useStudioStore.getState().cullHome).toBe(true);
  });
});

describe('the shoot’s gallery, its output and the client’s notes', () => {
  const DAY = 24 * 3600 * 1000;
  const gallery = (id: string, createdAt: number, answer: object | null, extra: object = {}): GalleryRecord =>
    ({
      id,
      state: 'open',
      pin: '1234',
      url: `https://g/${id}`,
      shootKey: 'k3',
      selection: {},
      createdAt,
      expiresAt: Date.now() + 10 * DAY,
      results: answer === null ? [] : [{ receivedAt: createdAt + 1, hash: 'h', result: answer }],
      ...extra,
    }) as GalleryRecord;
  const answered = {
    client: { name: 'Anna', submittedAt: Date.now() },
    selection: [
      { id: '1', name: 'a.jpg', note: 'Brighter please' },
      { id: '2', name: 'c.jpg', note: '  ' },
      { id: '3', name: 'd.jpg' },
    ],
  };

  beforeEach(() => {
    resetAppWorld();
    useCullRecentStore.setState({ list: [], loaded: false });
    useCullOutputStore.setState({ written: null, running: false, progress: null });
    provideFacts({ galleriesConfigured: true });
  });
  afterEach(() => useGalleriesStore.setState({ records: [] }));

  it('the shoots home shows the newest finished gallery with its answer and frames changed since the export', async () => {
    const openGalleries = vi.fn();
    provideActions({ openGalleries });
    bridge.handle('cull_recent', [shoot({ key: 'k3', folderName: 'Wedding', frames: 4, exportedMs: Date.UTC(2026, 4, 3) })]);
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    // The output was written before two frames changed their decision.
    useCullOutputStore.setState({ written: { key: 'k3', record: outputRecord(cullModel(useCullStudioStore.getState()).items) } });
    act(() =>
      useCullStudioStore.getState().markEach([
        { ids: ['a.jpg'], patch: { level: 'reject' } },
        { ids: ['c.jpg'], patch: { rating: 4 } },
      ]),
    );
    useGalleriesStore.setState({
      records: [
        gallery('older', 1, null),
        gallery('newest', 3, answered),
        gallery('unfinished', 5, null, { unfinished: true }),
        gallery('approval', 6, null, { approval: true }),
      ],
    });
    render(<ShootsHome />);
    await flush();
    expect(screen.getByTestId('shoots-gallery-answer').textContent).toBe(t('shoots.gallery.answer', { count: 3, notes: 1 }));
    expect(screen.getByTestId('shoots-gallery-box').getAttribute('data-phase')).toBe('answered');
    expect(screen.getByTestId('shoots-line-gallery').textContent).toContain(t('gallery.phase.answered'));
    fireEvent.click(screen.getByTestId('shoots-gallery-show'));
    expect(openGalleries).toHaveBeenCalledWith('newest');
    expect(screen.getByTestId('shoots-export-changed').textContent).toBe(t('shoots.export.changed', { count: 2 }));

    // A gallery the client has not answered yet, and no output written since opening.
    act(() => useGalleriesStore.setState({ records: [gallery('newest', 3, null)] }));
    act(() => useCullOutputStore.setState({ written: null }));
    expect(screen.getByTestId('shoots-gallery-answer').textContent).toBe(t('gallery.result.noSelection'));
    expect(screen.getByTestId('shoots-gallery-box').getAttribute('data-phase')).toBe('open');
    expect(screen.queryByTestId('shoots-export-changed')).toBeNull();
  });

  it('the output button counts the frames changed since the output, then the writing; the inspector shows the client’s note', async () => {
    provideActions({ openCullOutput: vi.fn() });
    await act(() => useCullStudioStore.getState().open('/shoots/wedding'));
    await flush();
    useGalleriesStore.setState({ records: [gallery('g', 3, answered)] });
    render(<CullWorkspace />);
    const button = () => screen.getByTestId('cull-output-button').textContent;
    expect(button()).toBe(t('export.button'));
    act(() =>
      useCullOutputStore.setState({ written: { key: 'k3', record: outputRecord(cullModel(useCullStudioStore.getState()).items) } }),
    );
    expect(button()).toBe(t('export.button'));
    act(() => useCullStudioStore.getState().markEach([{ ids: ['c.jpg'], patch: { level: 'reject' } }]));
    expect(button()).toBe(t('shell.exportChanged', { count: 1 }));
    act(() => useCullOutputStore.setState({ running: true, progress: { steps: ['xmp'], step: 'xmp', done: 1, total: 4 } as never }));
    expect(button()).toBe(t('cullOutput.openWriting', { percent: 25 }));

    act(() => useCullStudioStore.getState().click('a.jpg', 'single'));
    expect(screen.getByTestId('cull-client-note').textContent).toBe(`${t('cull.rail.clientNote')}Brighter please`);
    act(() => useCullStudioStore.getState().click('d.jpg', 'single'));
    expect(screen.queryByTestId('cull-client-note')).toBeNull();
  });
});

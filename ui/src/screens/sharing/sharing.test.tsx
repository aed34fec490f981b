// Culling-data sharing in the interface against a scripted bridge: when the question is put
// and what each answer sends, the card's switch and deletion, and the preview's tables.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge, type T1View } from '../../bridge';
import { OFF_VIEW, useSharingStore } from '../../state/sharing/sharingStore';
import { useCullStudioStore, type CullSession } from '../../state/culling/cullStudioStore';
import { useCullOutputStore } from '../../state/culling/cullOutputStore';
import { ConsentDialog } from './ConsentDialog';
import { ContributeInvitation } from './ContributeInvitation';
import { PreviewDialog } from './PreviewDialog';
import { SharingCard } from './SharingCard';
import { SharingRoot } from './SharingRoot';

const ASKING: T1View = { visible: true, enabled: true, sharing: false, ask: 'first', profile: null, line: null, sentShoots: 0 };
const SHARING: T1View = { ...ASKING, sharing: true, ask: null, profile: 'lean', line: 'none' };

let bridge: FakeBridge;

function script(view: T1View) {
  for (const cmd of ['t1_view', 't1_status', 't1_tick', 't1_set_sharing', 't1_delete'] as const) bridge.handle(cmd, view);
  bridge.handle('t1_answer', (args) => (args.share ? SHARING : { ...view, ask: null }));
}

function session(generation: number): CullSession {
  return { generation, key: 'k', folderName: 'f', frames: [], rawFolder: null, remeasuring: false, measured: 0 } as unknown as CullSession;
}

beforeEach(() => {
  bridge = installFakeBridge();
  useSharingStore.setState({ view: OFF_VIEW, asking: null, byUser: false, offered: false, previewOpen: false, busy: false });
  useCullStudioStore.setState({ session: null, marks: {} });
});
afterEach(() => bridge.uninstall());

describe('the sharing question', () => {
  it('is offered once per run after a mark change, and Escape on it counts as no', async () => {
    script(ASKING);
    render(<SharingRoot />);
    await waitFor(() => expect(useSharingStore.getState().view.ask).toBe('first'));
    expect(bridge.callsOf('t1_tick')).toHaveLength(1);
    act(() => useCullStudioStore.setState({ session: session(1) }));
    expect(bridge.callsOf('t1_tick')).toHaveLength(1); // opening the first session uploads nothing
    act(() => useCullStudioStore.setState({ marks: { a: { level: 'keep', rating: 0 } } as never }));
    const dialog = await screen.findByTestId('t1-consent');
    expect(dialog.getAttribute('data-ask')).toBe('first');
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(bridge.callsOf('t1_answer')).toEqual([{ cmd: 't1_answer', args: { share: false } }]));
    act(() => useSharingStore.setState({ view: ASKING }));
    act(() => useCullStudioStore.setState({ marks: {} }));
    expect(useSharingStore.getState().asking).toBeNull();
    act(() => useCullStudioStore.setState({ session: session(2) }));
    await waitFor(() => expect(bridge.callsOf('t1_tick')).toHaveLength(2));
  });

  it('is offered after a finished culling output, not after a stopped one or one out of disk space', async () => {
    script(ASKING);
    render(<SharingRoot />);
    await waitFor(() => expect(useSharingStore.getState().view.ask).toBe('first'));
    const finish = (report: Record<string, unknown>) => {
      act(() => useCullOutputStore.setState({ source: 'output', running: true, report: null }));
      act(() =>
        useCullOutputStore.setState({ running: false, report: { failed: [], stopped: false, diskFull: false, ...report } as never }),
      );
    };
    finish({ stopped: true });
    finish({ diskFull: true });
    expect(useSharingStore.getState().asking).toBeNull();
    finish({});
    expect(useSharingStore.getState().asking).toBe('first');
  });

  it('opened by the photographer, closing records nothing and only accept consents', async () => {
    script({ ...ASKING, ask: 'firstFull' });
    render(
      <>
        <ContributeInvitation />
        <ConsentDialog />
      </>,
    );
    fireEvent.click(await screen.findByTestId('home-contribute-accept'));
    expect(screen.getByTestId('t1-consent-faces')).toBeTruthy();
    expect(bridge.callsOf('t1_answer')).toHaveLength(0);
    fireEvent.keyDown(screen.getByTestId('t1-consent'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByTestId('t1-consent')).toBeNull());
    expect(bridge.callsOf('t1_answer')).toHaveLength(0);
    fireEvent.click(screen.getByTestId('home-contribute-what'));
    fireEvent.click(await screen.findByTestId('t1-consent-accept'));
    await waitFor(() => expect(bridge.callsOf('t1_answer')).toEqual([{ cmd: 't1_answer', args: { share: true } }]));
    await waitFor(() => expect(screen.queryByTestId('home-contribute')).toBeNull());
  });

  it('declined from the invitation without a dialog; the first question has no face paragraph', async () => {
    script(ASKING);
    render(
      <>
        <ContributeInvitation />
        <ConsentDialog />
      </>,
    );
    fireEvent.click(await screen.findByTestId('home-contribute-decline'));
    await waitFor(() => expect(bridge.callsOf('t1_answer')).toEqual([{ cmd: 't1_answer', args: { share: false } }]));
    expect(screen.queryByTestId('t1-consent')).toBeNull();
    act(() => useSharingStore.setState({ view: ASKING }));
    act(() => useSharingStore.getState().open());
    expect(screen.queryByTestId('t1-consent-faces')).toBeNull();
  });

  it('stays hidden with the all-off view', async () => {
    script(OFF_VIEW);
    render(<ContributeInvitation />);
    await waitFor(() => expect(bridge.callsOf('t1_status')).toHaveLength(1));
    expect(screen.queryByTestId('home-contribute')).toBeNull();
    act(() => useSharingStore.getState().offer());
    expect(useSharingStore.getState().asking).toBeNull();
  });
});

describe('the settings card', () => {
  it('turns on only while enabled, off always, and deletes with the check box as ticked', async () => {
    script({ ...SHARING, enabled: false, line: 'off' });
    render(<SharingCard filter={null} />);
    const toggle = (await screen.findByTestId('t1-card-switch')) as HTMLInputElement;
    expect(toggle.disabled).toBe(false);
    expect(screen.getByTestId('t1-card-line').getAttribute('data-line')).toBe('off');
    act(() => useSharingStore.setState({ view: { ...ASKING, enabled: false, line: 'off' } }));
    expect((screen.getByTestId('t1-card-switch') as HTMLInputElement).disabled).toBe(true);

    fireEvent.click(screen.getByTestId('t1-card-delete'));
    fireEvent.click(screen.getByTestId('t1-delete-cancel'));
    expect(bridge.callsOf('t1_delete')).toHaveLength(0);
    fireEvent.click(screen.getByTestId('t1-card-delete'));
    fireEvent.click(screen.getByTestId('t1-delete-also-off'));
    fireEvent.click(screen.getByTestId('t1-delete-go'));
    await waitFor(() => expect(bridge.callsOf('t1_delete')).toEqual([{ cmd: 't1_delete', args: { alsoOff: true } }]));
  });

  it('names the shoots sent', async () => {
    script({ ...SHARING, line: 'sent', sentShoots: 3 });
    render(<SharingCard filter={null} />);
    expect((await screen.findByTestId('t1-card-line')).textContent).toBe('Last sent: 3 shoots');
  });
});

describe('the preview', () => {
  const part = JSON.stringify({
    frames: Array.from({ length: 5 }, (_, i) => ({
      id: `id${i}`,
      t: i,
      engine: { level: 'keep' },
      mark: { level: 'keep', rating: 4 },
      faces: [{}, {}],
      sharpestTile: 120,
      lumaMean: null,
    })),
    events: Array.from({ length: 12 }, (_, i) => ({ a: 'keep', v: null, t: i, f: 0, view: 'loupe' })),
  });

  it('shows the first frames and actions, the parts and the raw text as it came', async () => {
    bridge.handle('t1_preview', { json: part, parts: 3, profile: 'lean' });
    act(() => useSharingStore.getState().setPreviewOpen(true));
    render(<PreviewDialog />);
    const frames = await screen.findByTestId('t1-preview-frames');
    expect(frames.querySelectorAll('tbody tr')).toHaveLength(3);
    expect(frames.querySelector('tbody tr')!.textContent).toBe('id00keepkeep 4★2120—');
    expect(screen.getByTestId('t1-preview-events').querySelectorAll('tbody tr')).toHaveLength(10);
    expect(screen.getByTestId('t1-preview-parts').textContent).toContain('3 parts');
    fireEvent.click(screen.getByTestId('t1-preview-raw-toggle'));
    expect(screen.getByTestId('t1-preview-raw').textContent).toBe(part);
    expect(screen.getByTestId('t1-preview-never').children).toHaveLength(8);
  });

  it('falls back to nothing to show when the command fails', async () => {
    bridge.fail('t1_preview', 't1: broken');
    act(() => useSharingStore.getState().setPreviewOpen(true));
    render(<PreviewDialog />);
    expect(await screen.findByTestId('t1-preview-none')).toBeTruthy();
    expect(screen.queryByTestId('t1-preview-parts')).toBeNull();
  });
});

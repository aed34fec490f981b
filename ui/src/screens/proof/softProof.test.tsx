import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { appActions, getFacts, handlesCommand } from '../../state/world/appWorld';
import type { TranslateFn } from '../../i18n';
import { tIn } from '../../i18n/runtime';
import { resetAlbumDocument } from '../../state/album/documentStore';
import { ProofLayer, SoftProofPanel, SoftProofPill, statusPillText } from './SoftProof';
import { resetSoftProof, setError, setPaperWhite, setResult, useSoftProof } from '../../state/proof/proofStore';

const t: TranslateFn = (key, params) => tIn('en', key, params);
const srgbBadge = { paperName: 'sRGB', intent: 'relative_colorimetric' as const, blackPointCompensation: true };
const proof = (ratio: number | null) => ({ key: 'k1', widthPx: 10, heightPx: 10, outOfGamutRatio: ratio, cached: true });

const input = (id: string) => screen.getByTestId(id) as HTMLInputElement;

let fake: FakeBridge;
beforeEach(() => {
  resetSoftProof();
  resetAlbumDocument();
  fake = installFakeBridge().handle('list_icc_profiles', [{ sha256: 'f'.repeat(64), name: 'My Lustre' }]);
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

describe('status pill', () => {
  it('reads off until a proof is shown, then names paper, intent and the out-of-gamut share', () => {
    expect(statusPillText(t, { enabled: false, gamutWarning: true, badge: srgbBadge, result: proof(0.1234) })).toBe('Soft proof off');
    expect(statusPillText(t, { enabled: true, gamutWarning: false, badge: null, result: null })).toBe('Soft proof off');
    expect(statusPillText(t, { enabled: true, gamutWarning: false, badge: srgbBadge, result: proof(0.1234) })).toBe(
      'Soft proof: sRGB · Relative + BPC',
    );
    expect(
      statusPillText(t, {
        enabled: true,
        gamutWarning: true,
        badge: { ...srgbBadge, intent: 'perceptual', blackPointCompensation: false },
        result: proof(0.1234),
      }),
    ).toBe('Soft proof: sRGB · Perceptual · 12.3% out of gamut');
  });
});

describe('options panel', () => {
  it('without a paper profile disables both simulations and explains why', async () => {
    setPaperWhite(true);
    render(<SoftProofPanel />);
    expect(input('paper-white-switch').disabled).toBe(true);
    expect(input('paper-white-switch').checked).toBe(false);
    expect(input('ink-black-switch').disabled).toBe(true);
    expect(screen.queryByTestId('proof-no-paper')).not.toBeNull();
    expect(screen.getByTestId('proof-profile-name').textContent).toContain('sRGB (no lab chosen)');
    await screen.findByTestId('proof-profile-select');
  });

  it('"Preview as" an imported profile turns the proof on and enables the simulations; ink black follows paper white', async () => {
    render(<SoftProofPanel />);
    fireEvent.change(await screen.findByTestId('proof-profile-select'), { target: { value: 'f'.repeat(64) } });
    expect(useSoftProof.getState().enabled).toBe(true);
    expect(useSoftProof.getState().profileOverride?.profile).toEqual({ kind: 'user', sha256: 'f'.repeat(64) });
    expect(screen.getByTestId('proof-profile-name').textContent).toContain('My Lustre');
    fireEvent.click(screen.getByTestId('paper-white-switch'));
    expect(input('ink-black-switch').checked).toBe(true);
    expect(input('ink-black-switch').disabled).toBe(true);
    expect(screen.queryByTestId('proof-no-paper')).toBeNull();
  });

  it.each([
    ['proof.color_failed', 'The soft proof couldn’t be made. Choose another paper profile and try again.'],
    ['path_denied', 'The soft proof couldn’t be made. Choose another paper profile and try again.'],
    ['color.transform_failed', 'Colors couldn’t be converted with this profile. Choose another profile.'],
  ])('shows the failure %s as its message', (code, text) => {
    setError(code);
    render(<SoftProofPanel />);
    expect(screen.getByTestId('proof-error').textContent).toContain(text);
  });
});

describe('proof layer', () => {
  it('a gamut warning alone renders a proof and shows the hatching without the picture', async () => {
    let requests = 0;
    fake.handle('render_proof', (args: Record<string, unknown>) => {
      requests += 1;
      expect((args.request as Record<string, unknown>).gamutWarning).toBe(true);
      return proof(0.2);
    });
    render(<ProofLayer />);
    expect(screen.queryByTestId('soft-proof-layer')).toBeNull();
    act(() => useSoftProof.setState({ gamutWarning: true }));
    await screen.findByTestId('gamut-warning-layer');
    expect(requests).toBe(1);
    expect(screen.getByTestId('soft-proof-layer').getAttribute('data-stale')).toBe('false');
    expect(screen.queryByTestId('soft-proof-image')).toBeNull();
    expect(screen.getByTestId('soft-proof-layer').getAttribute('data-proof-on')).toBeNull();
    act(() => useSoftProof.setState({ enabled: true }));
    expect(screen.getByTestId('soft-proof-layer').getAttribute('data-proof-on')).toBe('true');
  });

  it('a failed render hides the proof picture', async () => {
    fake.fail('render_proof', 'proof.io_failed: disk full');
    setResult(proof(null), 'old', srgbBadge);
    render(<ProofLayer />);
    act(() => useSoftProof.setState({ enabled: true, result: null, resultKey: null }));
    await screen.findByTestId('soft-proof-layer');
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(useSoftProof.getState().errorCode).toBe('proof.io_failed');
    expect(screen.queryByTestId('soft-proof-image')).toBeNull();
  });
});

describe('soft-proof command and shortcuts', () => {
  it('offers the command while the layer is mounted, reports its check mark, and toggles once per key', () => {
    const { unmount } = render(<ProofLayer />);
    expect(handlesCommand('view.softProof')).toBe(true);
    act(() => appActions().command('view.softProof'));
    expect(useSoftProof.getState().enabled).toBe(true);
    expect(getFacts().album.softProof).toBe(true);
    act(() => void fireEvent.keyDown(window, { key: 'y', ctrlKey: true }));
    expect(useSoftProof.getState().enabled).toBe(false);
    act(() => void fireEvent.keyDown(window, { key: 'Y', ctrlKey: true, shiftKey: true }));
    act(() => void fireEvent.keyDown(window, { key: 'y', ctrlKey: true, repeat: true }));
    expect(useSoftProof.getState()).toMatchObject({ enabled: false, gamutWarning: true });
    unmount();
    expect(handlesCommand('view.softProof')).toBe(false);
  });
});

describe('view menu', () => {
  it('toggles both flags and opens the options panel', async () => {
    render(<SoftProofPill />);
    const openMenu = () =>
      fireEvent.pointerDown(screen.getByTestId('proof-view-menu'), { button: 0, ctrlKey: false, pointerType: 'mouse' });
    openMenu();
    fireEvent.click(await screen.findByTestId('view-soft-proof'));
    openMenu();
    fireEvent.click(await screen.findByTestId('view-gamut'));
    expect(useSoftProof.getState()).toMatchObject({ enabled: true, gamutWarning: true });
    openMenu();
    fireEvent.click(await screen.findByTestId('view-proof-options'));
    expect(await screen.findByTestId('soft-proof-popover')).not.toBeNull();
  });
});

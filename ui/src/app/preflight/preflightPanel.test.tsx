import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PreflightIssue } from '../../bridge';
import { createAlbumLocally, defaultAlbumSettings, type Album } from '../../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../album/documentStore';
import { gateView } from './preflightModel';
import { PreflightPanel } from './PreflightPanel';
import type { PreflightGate } from './usePreflightGate';

const spine = vi.hoisted(() => ({ next: null as null | ((album: Album) => Album) }));
vi.mock('../album/cover/coverLab', () => ({ applyAutoSpineCached: (album: Album) => (spine.next ? spine.next(album) : album) }));

function gate(issues: PreflightIssue[]): PreflightGate {
  const state = { result: { issues, canExport: false }, loading: false, error: null, acknowledged: false, acknowledgedGutter: false };
  return {
    state,
    view: gateView(state, { summarizeWarnings: false, projectSaved: true }),
    projectPath: '/p.albumproj',
    refresh: () => undefined,
    continueAnyway: () => undefined,
    setAcknowledgedGutter: () => undefined,
    recordGutterAcknowledgements: async () => undefined,
  };
}

const spineIssue: PreflightIssue = { code: 'preflight.spine_mismatch', level: 'warning', messageArgs: { albumSpineMm: 10, expectedSpineMm: 12, pageCount: 20 }, fixAction: 'apply_auto_spine' };

beforeEach(() => {
  resetAlbumDocument();
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 20 });
  useAlbumDocument.setState({ album: { ...album, cover: { mode: 'wrap', spineWidthMm: 10 } } });
});
afterEach(() => {
  cleanup();
  spine.next = null;
});

describe('preflight panel', () => {
  it('shows the first four issues in short, and every issue in full, blocking first, under "Show Issues…"', () => {
    const issues: PreflightIssue[] = [
      ...Array.from({ length: 6 }, (): PreflightIssue => ({ code: 'preflight.flipped', level: 'info', messageArgs: { count: 2 } })),
      { code: 'preflight.empty_frame', level: 'blocking', messageArgs: { context: 'spread' } },
    ];
    render(<PreflightPanel gate={gate(issues)} album={useAlbumDocument.getState().album} onNavigate={() => undefined} />);
    expect(screen.getAllByTestId('preflight-issue')).toHaveLength(4);
    fireEvent.click(screen.getByTestId('preflight-show'));
    const all = screen.getAllByTestId('preflight-issue');
    expect(all).toHaveLength(7);
    expect(all[0]!.dataset.code).toBe('preflight.empty_frame');
    expect(all[0]!.textContent).toContain('Place a photo in the frame or delete it.');
  });

  it('updates the spine as one step, and does nothing when the spine is already right', () => {
    render(<PreflightPanel gate={gate([spineIssue])} album={useAlbumDocument.getState().album} onNavigate={() => undefined} />);
    fireEvent.click(screen.getByTestId('preflight-show'));
    fireEvent.click(screen.getByTestId('preflight-fix-spine'));
    expect(useAlbumDocument.getState().undoStack).toHaveLength(0);
    spine.next = (album) => ({ ...album, cover: { ...(album.cover as object), spineWidthMm: 12 } });
    fireEvent.click(screen.getByTestId('preflight-fix-spine'));
    const { album, undoStack } = useAlbumDocument.getState();
    expect((album.cover as { spineWidthMm: number }).spineWidthMm).toBe(12);
    expect(undoStack.map((e) => e.label)).toEqual(['Update spine']);
  });
});

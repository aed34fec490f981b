import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge, type PreflightIssue } from '../../bridge';
import { createAlbumLocally, defaultAlbumSettings, type CoverSpec } from '../../engine/album';
import { createCover } from '../../state/album/cover/coverActions';
import { resetLabCache } from '../../state/album/cover/coverLab';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { readRoots, useReadRoots } from '../../state/project/readRootsStore';
import { faceDiagram } from '../../state/preflight/faceDiagram';
import { gateView } from '../../state/preflight/preflightModel';
import { PreflightPanel } from './PreflightPanel';
import type { PreflightGate } from '../../state/preflight/usePreflightGate';

const catalog = JSON.parse(readFileSync(join(__dirname, '../../../../resources/lab-catalog/folioharbor-generic.json'), 'utf8'));
const product = catalog.labs[0].products[0];
const selection = {
  catalogId: catalog.catalogId,
  catalogVersion: 1,
  labId: 'folioharbor',
  productId: product.id,
  sizeId: '30x30',
  paperId: 'srgb-standard',
  coverOptionId: 'hardcover-wrap',
};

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

const spineIssue: PreflightIssue = {
  code: 'preflight.spine_mismatch',
  level: 'warning',
  messageArgs: { albumSpineMm: 10, expectedSpineMm: 12, pageCount: 20 },
  fixAction: 'apply_auto_spine',
};

let fake: FakeBridge;
beforeEach(() => {
  resetAlbumDocument();
  resetLabCache();
  readRoots.reset();
  fake = installFakeBridge().handle('resolve_lab_selection', { spine: product.spine, sheetCaliperMm: 0.3, cover: { spineSafeMm: 0 } });
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: 36 });
  useAlbumDocument.setState({ album: { ...album, settings: { ...album.settings, print: { labSelection: selection } } } });
  createCover('wrap');
  useAlbumDocument.setState({ undoStack: [] });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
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
    const all = within(screen.getByTestId('preflight-dialog')).getAllByTestId('preflight-issue');
    expect(all).toHaveLength(7);
    expect(all[0]!.dataset.code).toBe('preflight.empty_frame');
    expect(all[0]!.textContent).toContain('Place a photo in the frame or delete it.');
  });

  it('updates the spine to the lab width as one step, and does nothing when the spine is already right', async () => {
    render(<PreflightPanel gate={gate([spineIssue])} album={useAlbumDocument.getState().album} onNavigate={() => undefined} />);
    fireEvent.click(screen.getByTestId('preflight-show'));
    fireEvent.click(screen.getByTestId('preflight-fix-spine'));
    // 36 pages lie four fifths of the way from 8 mm at 20 pages to 12 mm at 40.
    await waitFor(() => expect((useAlbumDocument.getState().album.cover as CoverSpec).spineWidthMm).toBe(11.2));
    fireEvent.click(screen.getByTestId('preflight-fix-spine'));
    await Promise.resolve();
    expect(useAlbumDocument.getState().undoStack.map((e) => e.label)).toEqual(['Update spine']);
  });

  it('asks for the waiting folders, and offers help only once the help pages are there', async () => {
    fake.handle('pending_read_folders', {
      folders: [{ path: '/photos', photoCount: 3, grantable: true }],
      photoIds: ['a'],
      prompted: false,
      canPrompt: true,
    });
    const pending: PreflightIssue = { code: 'preflight.permission_pending', level: 'blocking', messageArgs: { photoName: 'a.jpg' } };
    render(<PreflightPanel gate={gate([pending])} album={useAlbumDocument.getState().album} onNavigate={() => undefined} />);
    expect(screen.getByTestId('preflight-help').getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(screen.getByTestId('preflight-grant'));
    await waitFor(() => expect(useReadRoots.getState().isDialogOpen).toBe(true));
    expect(fake.callsOf('pending_read_folders')[0]!.args).toEqual({ projectPath: '/p.albumproj' });
  });
});

describe('face diagram', () => {
  const frame = { xMm: 250, yMm: 20, widthMm: 200, heightMm: 100 };
  const face = { xMm: 290, yMm: 40, widthMm: 30, heightMm: 40 };
  const gutter = { xMm: 295, yMm: 0, widthMm: 20, heightMm: 300 };
  it.each([
    // A 200 mm frame gets a 10 mm margin and a 1.2 mm line.
    [
      'preflight.gutter_face',
      { frameRectMm: frame, faceRectMm: face, gutterRectMm: gutter },
      { viewBox: { xMm: 240, yMm: 10, widthMm: 220, heightMm: 120 }, strokeMm: 1.2, gutter, tone: 'danger' },
    ],
    // A 4 mm frame: the line stays at 0.35 mm; a gutter without a height is left out.
    [
      'preflight.face_cut',
      { frameRectMm: { xMm: 0, yMm: 0, widthMm: 4, heightMm: 2 }, faceRectMm: face, gutterRectMm: { ...gutter, heightMm: 0 } },
      { viewBox: { xMm: -0.2, yMm: -0.2, widthMm: 4.4, heightMm: 2.4 }, strokeMm: 0.35, gutter: null, tone: 'info' },
    ],
  ])('%s draws its frame, face and gutter', (code, messageArgs, expected) => {
    const d = faceDiagram({ code, level: 'blocking', messageArgs } as PreflightIssue)!;
    expect(d.viewBox.xMm).toBeCloseTo(expected.viewBox.xMm);
    expect(d.viewBox.yMm).toBeCloseTo(expected.viewBox.yMm);
    expect(d.viewBox.widthMm).toBeCloseTo(expected.viewBox.widthMm);
    expect(d.viewBox.heightMm).toBeCloseTo(expected.viewBox.heightMm);
    expect(d.strokeMm).toBeCloseTo(expected.strokeMm);
    expect([d.face, d.gutter, d.tone]).toEqual([face, expected.gutter, expected.tone]);
  });

  it.each([
    ['a face without a width', 'preflight.gutter_face', { frameRectMm: frame, faceRectMm: { ...face, widthMm: 0 } }],
    ['a frame with a number that is not finite', 'preflight.face_cut', { frameRectMm: { ...frame, xMm: Number.NaN }, faceRectMm: face }],
    ['no frame', 'preflight.gutter_face', { faceRectMm: face }],
    ['another issue', 'preflight.low_dpi', { frameRectMm: frame, faceRectMm: face }],
  ])('shows nothing for %s', (_, code, messageArgs) => {
    expect(faceDiagram({ code, level: 'warning', messageArgs } as PreflightIssue)).toBeNull();
  });

  it('is drawn beside the face issues of the full list, labelled for screen readers; other located issues show their spread', () => {
    const album = useAlbumDocument.getState().album;
    const issues: PreflightIssue[] = [
      {
        code: 'preflight.gutter_face',
        level: 'blocking',
        spreadId: album.spreads[0]!.id,
        messageArgs: { spreadNumber: 1, confidence: 0.9, frameRectMm: frame, faceRectMm: face, gutterRectMm: gutter },
      },
      { code: 'preflight.empty_frame', level: 'blocking', spreadId: album.spreads[1]!.id, messageArgs: { context: 'spread' } },
      { code: 'preflight.flipped', level: 'info', messageArgs: { count: 2 } },
    ];
    render(<PreflightPanel gate={gate(issues)} album={album} onNavigate={() => undefined} />);
    expect(screen.queryByTestId('preflight-face-diagram')).toBeNull();
    fireEvent.click(screen.getByTestId('preflight-show'));
    expect(screen.getAllByRole('img', { name: 'Face position diagram' })).toHaveLength(1);
    const pictures = within(screen.getByTestId('preflight-dialog'))
      .getAllByTestId('preflight-issue')
      .map((row) =>
        row.querySelector('[data-testid="preflight-face-diagram"]')
          ? 'face'
          : row.querySelector('[data-testid="preflight-thumb"]')
            ? 'spread'
            : 'none',
      );
    expect(pictures).toEqual(['face', 'spread', 'none']);
  });
});

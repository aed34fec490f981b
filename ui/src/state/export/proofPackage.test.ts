import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { createAlbumLocally, defaultAlbumSettings } from '../../engine/album';
import { exportStore, useExportStore } from './exportStore';
import {
  exportProofPackage,
  proofFileName,
  proofFormIssues,
  proofOptions,
  proofPackage,
  scheduleProofEstimate,
  shareProofFile,
  startForm,
  useProofPackage,
  withHtmlEnding,
  type ProofForm,
} from './proofPackage';

const form = (patch: Partial<ProofForm> = {}): ProofForm => ({ ...startForm({}, 'en'), ...patch });
const fieldsOf = (patch: Partial<ProofForm>) => proofFormIssues(form(patch)).map((i) => i.field);

describe('approval file checks', () => {
  it.each<[string, Partial<ProofForm>, string[]]>([
    ['the start form', {}, []],
    ['the long edge limits', { longEdgePx: '800' }, []],
    ['', { longEdgePx: '3000' }, []],
    ['', { longEdgePx: '799' }, ['longEdgePx']],
    ['', { longEdgePx: '3001' }, ['longEdgePx']],
    ['an emptied long edge', { longEdgePx: '' }, ['longEdgePx']],
    ['a fractional long edge', { longEdgePx: '1600.5' }, ['longEdgePx']],
    ['the quality limits', { quality: '50' }, []],
    ['', { quality: '90' }, []],
    ['', { quality: '49' }, ['quality']],
    ['', { quality: '91' }, ['quality']],
    ['a PIN with a leading zero', { pin: '0123' }, []],
    ['three digits', { pin: '123' }, ['pin']],
    ['a letter among digits', { pin: '12a4' }, ['pin']],
    ['a blank before three digits', { pin: ' 123' }, ['pin']],
    ['non-ASCII digits', { pin: '١٢٣٤' }, ['pin']],
    ['a grouped international number', { studioWhatsapp: '+90 (532) 123-4567' }, []],
    ['a number written with 00', { studioWhatsapp: '0090 532 123 4567' }, ['studioWhatsapp']],
    ['a blank number', { studioWhatsapp: '   ' }, []],
    ['an address without a dot', { studioEmail: 'studio@localhost' }, ['studioEmail']],
    ['a blank address', { studioEmail: '  ' }, []],
    ['a note with line breaks', { note: '  Hello,\r\nsee you\tsoon  ' }, []],
    ['a note with a direction override', { note: 'abc\u202edef' }, ['note']],
    ['600 characters between blanks', { note: `  ${'é'.repeat(600)}  ` }, []],
    ['601 characters', { note: 'x'.repeat(601) }, ['note']],
    [
      'everything wrong, in check order',
      { longEdgePx: '10', quality: '5', pin: '1', studioWhatsapp: 'abc', studioEmail: 'x', note: '\u0007' },
      ['longEdgePx', 'quality', 'pin', 'studioWhatsapp', 'studioEmail', 'note'],
    ],
  ])('%s %j', (_name, patch, fields) => {
    expect(fieldsOf(patch)).toEqual(fields);
  });
});

describe('approval file options', () => {
  const studio = {
    creator: 'Studio Ada',
    logoPath: '/logos/ada.png',
    logoOpacity: 0.4,
    offlineEmail: 'ada@example.com',
    offlineWhatsapp: '+44 7700 900000',
  };

  it('starts from the studio settings and sends trimmed values, with blanks as none', () => {
    const start = startForm(studio, 'de');
    expect(start).toMatchObject({
      studioName: 'Studio Ada',
      studioEmail: 'ada@example.com',
      studioWhatsapp: '+44 7700 900000',
      locale: 'de',
      longEdgePx: '1600',
      quality: '75',
      imageFormat: 'webp',
    });
    const options = proofOptions(
      {
        ...start,
        title: '  Wedding  ',
        note: '\r\n Hi,\r\nthanks \n',
        pin: '0420',
        studioName: '   ',
        studioEmail: ' ',
        studioWhatsapp: ' +44 7700 900000 ',
      },
      studio,
      false,
    );
    expect(options).toEqual({
      title: 'Wedding',
      note: 'Hi,\nthanks',
      pin: '0420',
      locale: 'de',
      quality: 75,
      imageFormat: 'webp',
      longEdgePx: 1600,
      watermark: null,
      logoWatermark: null,
      studioName: null,
      studioLogoPath: null,
      studioWhatsapp: '+44 7700 900000',
      studioEmail: null,
    });
  });

  it('carries the logo only when it is wanted and usable, and stamps it only when asked', () => {
    expect(proofOptions(form(), studio, true)).toMatchObject({ studioLogoPath: '/logos/ada.png', logoWatermark: null });
    expect(proofOptions(form({ logoStamp: true }), studio, true).logoWatermark).toEqual({
      imagePath: '/logos/ada.png',
      opacity: 0.4,
      scale: 0.15,
      position: 'bottom_right',
    });
    expect(proofOptions(form({ logoStamp: true }), studio, false)).toMatchObject({ studioLogoPath: null, logoWatermark: null });
    expect(proofOptions(form({ logoStamp: true }), { logoPath: '/logos/ada.svg' }, true)).toMatchObject({
      studioLogoPath: null,
      logoWatermark: null,
    });
    expect(proofOptions(form({ watermarkText: '  PROOF ', watermarkTiled: true }), studio, false).watermark).toEqual({
      text: 'PROOF',
      tiled: true,
    });
  });

  it.each([
    ['  ', 'Summer Wedding', 'summer-wedding-proof.html'],
    ['Ада & Ivan', 'x', 'ada-ivan-proof.html'],
    ['', '', 'album-proof.html'],
  ])('names the file from the title %j, else the album %j', (title, album, name) => {
    expect(proofFileName(title, album)).toBe(name);
  });

  it.each([
    ['/out/proof', '/out/proof.html'],
    ['/out/proof.HTML', '/out/proof.HTML'],
    ['/out/proof.htm', '/out/proof.html'],
  ])('saves %s as %s', (chosen, path) => expect(withHtmlEnding(chosen)).toBe(path));
});

describe('approval file estimate and run', () => {
  let bridge: FakeBridge;
  const album = createAlbumLocally({ ...defaultAlbumSettings, name: 'Road', pageCount: 4 });
  const ctx = { album, projectPath: '/p/road.albumproj', assets: [] };
  beforeEach(() => {
    exportStore.reset();
    proofPackage.reset();
    bridge = installFakeBridge().handle('cancel_export', null).handle('reveal_in_finder', null);
  });
  afterEach(() => bridge.uninstall());

  const settle = () => new Promise((r) => setTimeout(r, 20));

  it('asks once after the quiet spell, keeps only the latest answer, and shows nothing for a stopped one', async () => {
    const replies: ((v: unknown) => void)[] = [];
    bridge.handle('estimate_proof_package', () => new Promise((resolve) => replies.push(resolve)));
    scheduleProofEstimate(ctx, proofOptions(form({ quality: '60' }), {}, false), 0);
    scheduleProofEstimate(ctx, proofOptions(form({ quality: '80' }), {}, false), 0);
    await settle();
    expect(bridge.callsOf('estimate_proof_package').map((c) => (c.args.options as { quality: number }).quality)).toEqual([80]);
    scheduleProofEstimate(ctx, proofOptions(form({ quality: '85' }), {}, false), 0);
    await settle();
    replies[1]!({ webpBytes: 2, jpegBytes: 3 });
    replies[0]!({ webpBytes: 100, jpegBytes: 200 });
    await settle();
    expect(useProofPackage.getState().estimate).toEqual({ status: 'ready', webpBytes: 2, jpegBytes: 3 });

    bridge.fail('estimate_proof_package', 'cancelled: export was cancelled');
    scheduleProofEstimate(ctx, proofOptions(form(), {}, false), 0);
    await settle();
    expect(useProofPackage.getState().estimate).toEqual({ status: 'ready', webpBytes: 2, jpegBytes: 3 });
    bridge.fail('estimate_proof_package', 'invalid_scope: invalid export scope: the album has no spreads');
    scheduleProofEstimate(ctx, proofOptions(form(), {}, false), 0);
    await settle();
    expect(useProofPackage.getState().estimate).toMatchObject({
      status: 'failed',
      error: 'invalid_scope: invalid export scope: the album has no spreads',
    });
    scheduleProofEstimate(ctx, null, 0);
    await settle();
    expect(useProofPackage.getState().estimate.status).toBe('idle');
    expect(bridge.callsOf('estimate_proof_package')).toHaveLength(4);
  });

  it('runs the export through the window’s run: progress, the written file, a stop and a failure', async () => {
    let finish: (v: unknown) => void = () => undefined;
    bridge.handle('export_proof_package', () => new Promise((resolve) => (finish = resolve)));
    const options = proofOptions(form({ title: 'Road' }), {}, false);
    const run = exportProofPackage(ctx, options, '/out/road-proof.html');
    await settle();
    const call = bridge.callsOf('export_proof_package')[0]!;
    expect(call.args).toMatchObject({
      path: '/out/road-proof.html',
      options: { title: 'Road', longEdgePx: 1600 },
      projectPath: '/p/road.albumproj',
      assets: [],
    });
    expect(useExportStore.getState()).toMatchObject({ isExporting: true, runTarget: 'proof_package' });
    bridge.sendChannel(call.args.progress as string, { completed: 1, total: 3, stage: 'rendering', label: 'spread 1' });
    expect(useExportStore.getState().progress).toMatchObject({ completed: 1, total: 3 });
    finish({
      path: '/out/road-proof.html',
      bytes: 2048,
      spreadCount: 2,
      watermarked: false,
      elapsedMs: 9,
      replyLabel: 'A1-ABCDEF',
      registered: true,
    });
    expect(await run).toMatchObject({ fileName: 'road-proof.html', replyLabel: 'A1-ABCDEF' });
    expect(useExportStore.getState()).toMatchObject({
      isExporting: false,
      error: null,
      summary: { files: ['/out/road-proof.html'], cancelled: false },
    });

    bridge.fail('export_proof_package', 'cancelled: export was cancelled');
    expect(await exportProofPackage(ctx, options, '/out/road-proof.html')).toBeNull();
    expect(useExportStore.getState()).toMatchObject({ isExporting: false, error: null, summary: { cancelled: true } });
    expect(useProofPackage.getState().outcome).toBeNull();

    bridge.fail('export_proof_package', 'storage_error: invalid project database: no free package code');
    await exportProofPackage(ctx, options, '/out/road-proof.html');
    expect(useExportStore.getState()).toMatchObject({
      isExporting: false,
      error: 'storage_error: invalid project database: no free package code',
    });
  });

  it('shows the file in the file manager and copies its path when no share picker opens', async () => {
    const copied: string[] = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      // Each write records how many share calls were made before it.
      value: { writeText: async (text: string) => void copied.push(`${text} ${bridge.callsOf('share_proof_package').length}`) },
    });
    bridge.handle('share_proof_package', false);
    await shareProofFile('/out/a.html', null);
    bridge.fail('share_proof_package', 'proof_share_failed: the package file does not exist');
    await shareProofFile('/out/b.html', null);
    bridge.handle('share_proof_package', true);
    await shareProofFile('/out/c.html', { x: 1, y: 2, width: 3, height: 4 });
    expect(bridge.callsOf('reveal_in_finder').map((c) => c.args.path)).toEqual(['/out/a.html', '/out/b.html']);
    expect(bridge.callsOf('share_proof_package')[2]!.args.anchor).toEqual({ x: 1, y: 2, width: 3, height: 4 });
    // The path is copied within the click, before the picker is asked.
    expect(copied).toEqual(['/out/a.html 0', '/out/b.html 1', '/out/c.html 2']);
  });
});

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { proofFileName } from './proofPackage';
import { shareFolderName } from './socialImages';
import { selectionFileName } from '../culling/selectionForm';
import { createAlbumLocally, defaultAlbumSettings, type Album, type AlbumSettings } from '../../engine/album';
import {
  buildScope,
  conflictDetails,
  estimatePsd,
  estimateRasterBytes,
  fitName,
  fittedFileName,
  formatBytesParts,
  outputSubfolderBase,
  planPrintJob,
  predictOutputNames,
  printRunGate,
  printSteps,
  resolveScopeIndexes,
  runPrintJob,
  scopeErrorKey,
  slugify,
  spreadPixelSize,
  START_SELECTION,
  type ExportScope,
  type GateInputs,
  type PrintClient,
  type ProgressEvent,
  type RunInputs,
} from './printPlan';

function album(spreads: number, patch: Partial<AlbumSettings> = {}): Album {
  return createAlbumLocally({ ...defaultAlbumSettings, name: 'Ada & Ben — Été', pageCount: spreads * 2, ...patch });
}
const square300 = (spreads: number, bleed = 3) =>
  album(spreads, { pageDimensions: { widthMm: 300, heightMm: 300 }, bleed: { topMm: bleed, bottomMm: bleed, outerMm: bleed } });

describe('scope', () => {
  const a = album(5);
  it.each<[ExportScope, number[] | null]>([
    [{ mode: 'all' }, [0, 1, 2, 3, 4]],
    [{ mode: 'current', spreadIndex: 2 }, [2]],
    [{ mode: 'current', spreadIndex: 5 }, null],
    [{ mode: 'current', spreadIndex: -1 }, null],
    [{ mode: 'range', from: 2.9, to: 4.2 }, [1, 2, 3]],
    [{ mode: 'range', from: 3, to: 2 }, null],
    [{ mode: 'range', from: 0, to: 2 }, null],
    [{ mode: 'range', from: 1, to: 6 }, null],
    [{ mode: 'range', from: Number.NaN, to: 2 }, null],
    [{ mode: 'selected', spreadIndices: [3, 1, 3.7] }, [1, 3]],
    [{ mode: 'selected', spreadIndices: [1, 5] }, null],
    [{ mode: 'selected', spreadIndices: [] }, null],
  ])('%j resolves to %j', (scope, expected) => {
    expect(resolveScopeIndexes(a, scope)).toEqual(expected);
  });

  it('names the fault of an invalid scope, and every scope of an album without spreads', () => {
    expect(scopeErrorKey(a, { mode: 'range', from: 3, to: 2 })).toBe('export.scope.invalidRange');
    expect(scopeErrorKey(a, { mode: 'selected', spreadIndices: [] })).toBe('export.scope.invalidSelection');
    expect(scopeErrorKey(a, { mode: 'current', spreadIndex: 9 })).toBe('export.scope.invalidSelection');
    expect(scopeErrorKey(a, { mode: 'all' })).toBeNull();
    const empty = { ...a, spreads: [] };
    expect(scopeErrorKey(empty, { mode: 'all' })).toBe('export.scope.emptyAlbum');
    expect(resolveScopeIndexes(empty, { mode: 'all' })).toBeNull();
  });

  it('builds the scope from the controls, clamping the current spread and the range', () => {
    const c = { activeIndex: 7, rangeFrom: -3, rangeTo: 99.6, checked: [4, 0, 2] };
    expect(buildScope(a, { ...c, mode: 'current' })).toEqual({ mode: 'current', spreadIndex: 4 });
    expect(buildScope(a, { ...c, mode: 'range' })).toEqual({ mode: 'range', from: 1, to: 5 });
    expect(buildScope(a, { ...c, mode: 'selected' })).toEqual({ mode: 'selected', spreadIndices: [4, 0, 2] });
    expect(buildScope(a, { ...c, mode: 'all' })).toEqual({ mode: 'all' });
  });
});

describe('estimates', () => {
  it('sizes a 300 mm square spread with 3 mm bleed at 300 DPI and estimates its JPEG bytes', () => {
    const a = square300(10);
    expect(spreadPixelSize(a, 300)).toEqual({ width: 7157, height: 3614 });
    expect(estimateRasterBytes(a, { mode: 'all' }, 300, 95, 'jpeg')).toBe(Math.round(10 * (7157 * 3614 * 0.3 + 8192)));
    // The quality is clamped to 90..98 before it picks the bytes per pixel.
    expect(estimateRasterBytes(a, { mode: 'all' }, 300, 120, 'jpeg')).toBe(Math.round(10 * (7157 * 3614 * 0.336 + 8192)));
  });

  it('counts only image elements for the PDF estimate', () => {
    const a = square300(1);
    const spread = {
      ...a.spreads[0]!,
      elements: [
        { id: 'i', kind: 'image', xMm: 0, yMm: 0, widthMm: 254, heightMm: 127 },
        { id: 't', kind: 'text', xMm: 0, yMm: 0, widthMm: 500, heightMm: 500 },
      ],
    } as unknown as Album['spreads'][number];
    const b = { ...a, spreads: [spread] };
    expect(estimateRasterBytes(b, { mode: 'all' }, 100, 90, 'pdf')).toBe(Math.round(1000 * 500 * 0.24 + 8192));
  });

  it('holds a PSD to the pixel limit whatever its bytes, and to 2 GiB', () => {
    const ok = square300(1, 0);
    expect(spreadPixelSize(ok, 600)).toEqual({ width: 14173, height: 7087 });
    expect(estimatePsd(ok, { mode: 'all' }, 600).tooLarge).toBe(false);
    const wide = album(1, { pageDimensions: { widthMm: 650, heightMm: 100 }, bleed: { topMm: 0, bottomMm: 0, outerMm: 0 } });
    expect(spreadPixelSize(wide, 600).width).toBe(30709);
    expect(estimatePsd(wide, { mode: 'all' }, 600).tooLarge).toBe(true);
    expect(estimatePsd(wide, { mode: 'all' }, 300).tooLarge).toBe(false);
  });
});

describe('steps and plan', () => {
  it('keeps the fixed step order and drops the cover without one', () => {
    const all = { jpeg: true, pdf: true, psd: true, cover: true, originals: true };
    expect(printSteps(all, true)).toEqual(['jpeg', 'pdf', 'psd', 'cover', 'originals']);
    expect(printSteps({ ...START_SELECTION, cover: true }, false)).toEqual(['jpeg']);
  });

  it('counts two JPEG files per spread in the page layout, one PDF, one PSD per spread', () => {
    const a = album(4);
    const base = { album: a, scope: { mode: 'all' } as ExportScope, dpi: 300, jpegQuality: 95, pdfQuality: 95 };
    expect(planPrintJob({ ...base, steps: ['jpeg'], layout: 'page' }).fileCount).toBe(8);
    expect(planPrintJob({ ...base, steps: ['jpeg', 'pdf', 'psd', 'cover'], layout: 'spread' })).toMatchObject({
      spreadCount: 4,
      fileCount: 4 + 1 + 4 + 1,
    });
  });
});

describe('gate', () => {
  const clear = {
    pending: false,
    blocking: false,
    gutterOnlyBlocking: false,
    acknowledgedGutter: false,
    projectSaved: true,
    advisories: false,
  };
  const ready: GateInputs = {
    exporting: false,
    shown: true,
    steps: ['jpeg'],
    scopeValid: true,
    psdTooLarge: false,
    outputDir: '/out',
    preflight: clear,
  };

  it.each<[string, Partial<GateInputs>, boolean, string | null]>([
    ['a running export comes first', { exporting: true, steps: [] }, false, 'exporting'],
    ['a hidden window gives no reason', { shown: false, steps: [] }, false, null],
    ['nothing ticked', { steps: [], scopeValid: false }, false, 'nothing_selected'],
    ['an invalid scope even with an empty folder', { scopeValid: false, outputDir: '' }, false, 'scope_invalid'],
    ['a PSD too large', { steps: ['psd'], psdTooLarge: true, outputDir: '' }, false, 'psd_too_large'],
    ['a PSD estimate only matters with a PSD step', { psdTooLarge: true }, true, null],
    ['an empty folder', { outputDir: '  ' }, false, 'missing_output'],
    ['a preflight not yet run', { preflight: { ...clear, pending: true } }, false, null],
    ['a blocking issue', { preflight: { ...clear, blocking: true } }, false, 'preflight_blocking'],
    ['an unacknowledged gutter face', { preflight: { ...clear, blocking: true, gutterOnlyBlocking: true } }, false, 'preflight_gutter'],
    [
      'an acknowledged gutter face in an unsaved project',
      { preflight: { ...clear, blocking: true, gutterOnlyBlocking: true, acknowledgedGutter: true, projectSaved: false } },
      false,
      'preflight_gutter',
    ],
    [
      'an acknowledged gutter face with warnings left',
      { preflight: { ...clear, blocking: true, gutterOnlyBlocking: true, acknowledgedGutter: true, advisories: true } },
      false,
      'preflight_advisory',
    ],
    [
      'an acknowledged gutter face',
      { preflight: { ...clear, blocking: true, gutterOnlyBlocking: true, acknowledgedGutter: true } },
      true,
      null,
    ],
    ['unacknowledged warnings', { preflight: { ...clear, advisories: true } }, false, 'preflight_advisory'],
    [
      'export anyway skips warnings and a pending preflight',
      { anyway: true, preflight: { ...clear, advisories: true, pending: true } },
      true,
      null,
    ],
    ['export anyway still needs a folder', { anyway: true, outputDir: '' }, false, 'missing_output'],
    ['everything in order', {}, true, null],
  ])('%s', (_name, patch, canRun, reason) => {
    expect(printRunGate({ ...ready, ...patch })).toEqual({ canRun, reason });
  });
});

const bytes255 = (text: string) => new TextEncoder().encode(text).length <= 255;

describe('names', () => {
  const a = album(3);
  const names = (patch: Partial<Parameters<typeof predictOutputNames>[0]>) =>
    predictOutputNames({
      album: a,
      scope: { mode: 'all' },
      steps: ['jpeg'],
      layout: 'spread',
      selection: START_SELECTION,
      template: null,
      ...patch,
    });

  it('slugs the album name as the files are named', () => {
    expect(slugify('Ada & Ben — Été')).toBe('ada-ben-ete');
    expect(slugify('  ***  ')).toBe('album');
  });

  it("slugs every name of the native exports' table as they do", () => {
    const table = JSON.parse(
      readFileSync(join(__dirname, '..', '..', '..', '..', 'tests', 'export_engine', 'data', 'slug_cases.json'), 'utf8'),
    ) as { name: string; slug: string }[];
    expect(table.length).toBeGreaterThan(10);
    for (const { name, slug } of table) expect(slugify(name), name).toBe(slug);
  });

  it('predicts spread, page, PDF, PSD and cover names in step order', () => {
    expect(names({ scope: { mode: 'range', from: 2, to: 3 } })).toEqual(['ada-ben-ete_spread_02.jpg', 'ada-ben-ete_spread_03.jpg']);
    expect(names({ layout: 'page', scope: { mode: 'current', spreadIndex: 1 } })).toEqual([
      'ada-ben-ete_page_03L.jpg',
      'ada-ben-ete_page_04R.jpg',
    ]);
    const withCover = { ...a, cover: { mode: 'front_panel' } };
    expect(
      predictOutputNames({
        album: withCover,
        scope: { mode: 'current', spreadIndex: 0 },
        steps: ['pdf', 'psd', 'cover'],
        layout: 'spread',
        selection: { ...START_SELECTION, jpeg: false, pdf: true, psd: true },
        template: null,
      }),
    ).toEqual(['ada-ben-ete_album.pdf', 'ada-ben-ete_spread_01.psd', 'ada-ben-ete_cover_front.pdf']);
  });

  it('uses a valid file-name template for spread files and ignores an invalid one', () => {
    expect(names({ template: '{project}-{n:3}', scope: { mode: 'current', spreadIndex: 0 } })).toEqual(['ada-ben-ete-001.jpg']);
    expect(names({ template: 'no-tokens', scope: { mode: 'current', spreadIndex: 0 } })).toEqual(['ada-ben-ete_spread_01.jpg']);
  });

  it('fits the names made from long names into one folder entry as the native side does', () => {
    const table = JSON.parse(
      readFileSync(join(__dirname, '..', '..', '..', '..', 'tests', 'export_engine', 'data', 'slug_cases.json'), 'utf8'),
    ) as { name: string; fitted?: Record<string, string> }[];
    const long = table.filter((row) => row.fitted !== undefined);
    expect(long.length).toBe(3);
    const bytes = (text: string) => new TextEncoder().encode(text).length;
    for (const { name, fitted } of long) {
      const f = fitted as Record<string, string>;
      const named = { ...album(1), settings: { ...album(1).settings, name } };
      expect(shareFolderName(name)).toBe(f.share);
      expect(proofFileName('', name)).toBe(f.proof);
      expect(selectionFileName(name, 'folder')).toBe(f.selection);
      expect(names({ album: named, scope: { mode: 'all' } })).toEqual([f.spread]);
      expect(names({ album: named, steps: ['pdf'] })).toEqual([f.pdf]);
      for (const side of ['left', 'right'] as const) {
        const page = names({ album: named, layout: 'page' })[side === 'left' ? 0 : 1] ?? '';
        expect(bytes(page)).toBeLessThanOrEqual(255);
        expect(page).toMatch(side === 'left' ? /_page_01L\.jpg$/ : /_page_02R\.jpg$/);
      }
      const base = outputSubfolderBase(name);
      expect(bytes(`${base}-999`)).toBe(255);
      expect(base.endsWith('-')).toBe(false);
    }
  });

  it('cuts on a character boundary and keeps the extension', () => {
    expect(fitName('\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.jpg', 10)).toBe('\u00e9\u00e9\u00e9.jpg');
    expect(fitName('abcdefghijkl.jpeg', 10)).toBe('abcde.jpeg');
    expect(fitName('a.verylongextension', 10)).toBe('a.verylong');
    const stem = '\u00e9t\u00e9'.repeat(100);
    const name = fittedFileName(stem, '.html', (cut) => `${cut}-2-of-3`);
    expect(name.endsWith('-2-of-3.html')).toBe(true);
    expect(bytes255(name)).toBe(true);
    expect(fittedFileName('short', '.jpg', (s) => `${s}_spread_01`)).toBe('short_spread_01.jpg');
  });

  it('shows six conflicting names and counts the rest', () => {
    const existing = Array.from({ length: 9 }, (_, i) => `f${i}.jpg`);
    expect(conflictDetails(existing)).toEqual({ shown: existing.slice(0, 6), more: 3 });
    expect(conflictDetails(existing.slice(0, 6)).more).toBe(0);
  });
});

describe('byte formatting', () => {
  it.each<[number, number, string]>([
    [0, 0, 'unit.mb'],
    [-5, 0, 'unit.mb'],
    [Number.NaN, 0, 'unit.mb'],
    [5 * 1024, 5, 'unit.kb'],
    [50 * 1024, 50, 'unit.kb'],
    [3 * 1024 * 1024, 3, 'unit.mb'],
    [2048 * 1024 * 1024, 2, 'unit.gb'],
  ])('%d bytes → %d %s', (bytes, value, unit) => {
    const parts = formatBytesParts(bytes);
    expect(parts.value).toBeCloseTo(value, 5);
    expect(parts.unitKey).toBe(unit);
  });
});

describe('runner', () => {
  function fakeClient(log: string[], opts: { failPdf?: boolean; cancelJpeg?: boolean; cancelPdf?: boolean } = {}): PrintClient {
    return {
      exportPageJpeg: async ({ path }) => {
        log.push(`page ${path}`);
        return { path };
      },
      exportAllSpreadsJpeg: async ({ outputDir, onProgress }) => {
        log.push(`spreads ${outputDir}`);
        onProgress({ completed: 1, total: 2, stage: 'encoded', label: 'a' });
        return { files: [`${outputDir}/a.jpg`], cancelled: opts.cancelJpeg === true };
      },
      exportPdf: async ({ path, options }) => {
        log.push(`pdf ${path} ${String(options.cropMarks)} ${String(options.mode)}`);
        if (opts.failPdf) throw new Error('io_error: I/O error: No space left on device');
        if (opts.cancelPdf) throw new Error('cancelled: export was cancelled');
        return { path };
      },
      exportPsd: async ({ outputDir }) => ({ files: [`${outputDir}/a.psd`], cancelled: false }),
      exportCover: async (format, path) => {
        log.push(`cover ${format} ${path}`);
      },
      collectOriginals: async (folder) => ({ manifestPath: `${folder}/manifest.json` }),
    };
  }
  const inputs = (patch: Partial<RunInputs> = {}): RunInputs => ({
    album: album(4),
    scope: { mode: 'all' },
    steps: ['jpeg'],
    selection: START_SELECTION,
    layout: 'page',
    outputDir: '/out/',
    dpi: 300,
    jpegQuality: 95,
    pdfQuality: 95,
    cropMarks: true,
    extras: {},
    psdOptions: {},
    template: null,
    onProgress: () => undefined,
    shouldStop: () => false,
    ...patch,
  });

  it('writes every page of the page layout and reports a total of two units per spread', async () => {
    const log: string[] = [];
    const events: ProgressEvent[] = [];
    const out = await runPrintJob(fakeClient(log), inputs({ onProgress: (e) => events.push(e) }));
    expect(out.cancelled).toBe(false);
    expect(out.files).toHaveLength(8);
    expect(log[0]).toBe('page /out/ada-ben-ete_page_01L.jpg');
    expect(events.every((e) => e.total === 8)).toBe(true);
    expect(events.at(-1)).toEqual({ completed: 8, total: 8, stage: 'done', label: 'done' });
    expect(events.map((e) => e.completed)).toEqual([...events.map((e) => e.completed)].sort((x, y) => x - y));
  });

  it('writes no further page once a stop is asked', async () => {
    const log: string[] = [];
    let stop = false;
    const client = fakeClient(log);
    const page = client.exportPageJpeg;
    client.exportPageJpeg = async (args) => {
      const reply = await page(args);
      stop = true;
      return reply;
    };
    const out = await runPrintJob(client, inputs({ shouldStop: () => stop }));
    expect(out).toEqual({ files: ['/out/ada-ben-ete_page_01L.jpg'], cancelled: true });
    expect(log).toHaveLength(1);
  });

  it('runs the steps in order into the folder and maps a step’s own progress onto its units', async () => {
    const log: string[] = [];
    const events: ProgressEvent[] = [];
    const withCover = { ...album(4), cover: { mode: 'wrap' } };
    const out = await runPrintJob(
      fakeClient(log),
      inputs({
        album: withCover,
        steps: ['jpeg', 'pdf', 'cover', 'originals'],
        layout: 'spread',
        selection: { ...START_SELECTION, pdf: true, cover: true },
        cropMarks: false,
        onProgress: (e) => events.push(e),
      }),
    );
    expect(log).toEqual(['spreads /out/', 'pdf /out/ada-ben-ete_album.pdf false spread', 'cover jpg /out/ada-ben-ete_cover_wrap.jpg']);
    expect(out.files).toEqual([
      '/out//a.jpg',
      '/out/ada-ben-ete_album.pdf',
      '/out/ada-ben-ete_cover_wrap.jpg',
      '/out/originals/manifest.json',
    ]);
    expect(events).toContainEqual({ completed: 2, total: 7, stage: 'jpeg', label: 'jpeg' });
  });

  it('ends as stopped on a cancelled reply and rejects with the failing command’s error', async () => {
    const stopped = await runPrintJob(fakeClient([], { cancelJpeg: true }), inputs({ layout: 'spread', steps: ['jpeg', 'pdf'] }));
    expect(stopped).toEqual({ files: ['/out//a.jpg'], cancelled: true });
    await expect(runPrintJob(fakeClient([], { failPdf: true }), inputs({ steps: ['pdf'] }))).rejects.toThrow(/No space left/);
  });

  it('ends a stop during the PDF as stopped with the JPEGs already written, as a stop during the JPEGs does', async () => {
    const log: string[] = [];
    const out = await runPrintJob(
      fakeClient(log, { cancelPdf: true }),
      inputs({ layout: 'spread', steps: ['jpeg', 'pdf', 'cover'], album: { ...album(4), cover: { mode: 'wrap' } } }),
    );
    expect(out).toEqual({ files: ['/out//a.jpg'], cancelled: true });
    expect(log.some((line) => line.startsWith('cover'))).toBe(false);
  });
});

// The analyses store through the fake bridge: the estimate, one run at a time, a cancelled
// run that fetches nothing, and detailed scans asked for meanwhile collapsing into one.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import {
  analysisProgressView,
  analyzePhotos,
  clearAnalyses,
  estimateMinutes,
  estimateRate,
  scanDetails,
  useAnalyses,
  usableRate,
} from './analysisStore';

const summary = (over: Record<string, unknown> = {}) => ({
  total: 3,
  analyzed: 3,
  cached: 0,
  failed: 0,
  cancelled: false,
  analysisVersion: 1,
  providerVersion: 1,
  ...over,
});
const detail = (ids: string[]) => ({
  total: ids.length,
  scanned: ids.length,
  alreadyScanned: 0,
  failed: 0,
  cancelled: false,
  detailVersion: 1,
  providerVersion: 1,
  scannedIds: ids,
});
const analysis = (photoId: string) => ({
  photoId,
  analysisVersion: 1,
  faces: [],
  saliencyRect: null,
  featurePrint: 'AQID',
  aestheticsScore: null,
  isUtility: null,
  palette: [],
  isMonochrome: null,
  faceEmbeddings: [],
  detailedFaces: [],
  detailScanVersion: null,
});
const flush = () => new Promise((resolve) => setTimeout(resolve, 30));

let bridge: FakeBridge;
beforeEach(() => {
  clearAnalyses();
  bridge = installFakeBridge();
  bridge.handle('get_photo_analysis', (args: Record<string, unknown>) => analysis(String(args.photoId)));
});
afterEach(() => {
  bridge.uninstall();
  vi.restoreAllMocks();
});

describe('estimate', () => {
  it.each([
    [120, 20, 1],
    [0, 20, 0],
    [1, 20, 1],
    [1201, 20, 2],
    [600, Number.NaN, 2],
    [600, 0, 2],
    [100000, 1000, 9],
    [30, 0.1, 1],
  ])('%i photos at %f photos/s take %i minutes', (count, rate, minutes) => {
    expect(estimateMinutes(count, rate)).toBe(minutes);
  });
  it('counts unusable rates as 5 and clamps the rest', () => {
    expect([usableRate(-1), usableRate(Infinity), usableRate(0.1), usableRate(900), usableRate(12)]).toEqual([5, 5, 0.5, 200, 12]);
  });
});

describe('analysis run', () => {
  it('fetches the analyses, records the summary and starts the detailed scan', async () => {
    bridge.handle('analyze_photos', (args: Record<string, unknown>) => {
      bridge.sendChannel(String(args.progress), { completed: 3, total: 3, stage: 'complete' });
      return summary();
    });
    bridge.handle('scan_detailed_faces', detail(['a']));
    await analyzePhotos(['a', 'b', 'c'], '/p/x.albumproj', []);
    await flush();
    const s = useAnalyses.getState();
    expect(s.status).toBe('done');
    expect(Object.keys(s.analyses).sort()).toEqual(['a', 'b', 'c']);
    expect(s.analyses.a.featurePrint).toEqual(new Uint8Array([1, 2, 3]));
    expect(s.completed).toBe(3);
    expect(s.photosPerSecond).toBeGreaterThan(0);
    expect(bridge.callsOf('scan_detailed_faces')).toHaveLength(1);
    expect(analysisProgressView(s, ['a', 'b', 'c', 'd'])).toEqual({ analyzed: 3, total: 4, percent: 75 });
  });

  it('changes nothing for an empty list or while a run is under way', async () => {
    let release: (value: unknown) => void = () => undefined;
    bridge.handle('analyze_photos', () => new Promise((resolve) => (release = resolve)));
    await analyzePhotos([], null, []);
    expect(useAnalyses.getState().status).toBe('idle');
    const first = analyzePhotos(['a'], null, []);
    await analyzePhotos(['b'], null, []);
    expect(bridge.callsOf('analyze_photos')).toHaveLength(1);
    bridge.handle('scan_detailed_faces', detail([]));
    release(summary({ total: 1, analyzed: 1 }));
    await first;
  });

  it('a cancelled run fetches no analyses and starts no detailed scan', async () => {
    bridge.handle('analyze_photos', summary({ cancelled: true, analyzed: 1 }));
    await analyzePhotos(['a', 'b'], null, []);
    await flush();
    expect(useAnalyses.getState().status).toBe('cancelled');
    expect(bridge.callsOf('get_photo_analysis')).toHaveLength(0);
    expect(bridge.callsOf('scan_detailed_faces')).toHaveLength(0);
  });

  it('a run names its speed in the next estimate at once, the detailed scan refines it, a stopped run leaves it', async () => {
    let now = 1_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    let endScan: (value: unknown) => void = () => undefined;
    bridge.handle('scan_detailed_faces', (args: Record<string, unknown>) => {
      const ids = args.photoIds as string[];
      return new Promise((resolve) => (endScan = () => resolve(detail(ids))));
    });
    bridge.handle('analyze_photos', () => {
      now += 4_000;
      return summary({ total: 12, analyzed: 12 });
    });
    await analyzePhotos(['a'], null, []);
    // 12 photos in 4 s, while the detailed scan still runs.
    expect(useAnalyses.getState().detailStatus).toBe('running');
    expect(estimateRate(useAnalyses.getState())).toEqual({ rate: 3, measured: true });
    now += 20_000;
    endScan(undefined);
    await flush();
    // 12 photos in 24 s with the scan.
    expect(estimateRate(useAnalyses.getState())).toEqual({ rate: 0.5, measured: true });

    bridge.handle('analyze_photos', () => {
      now += 1_000;
      return summary({ total: 12, analyzed: 12, cancelled: true });
    });
    await analyzePhotos(['a'], null, []);
    expect(estimateRate(useAnalyses.getState())).toEqual({ rate: 0.5, measured: true });
  });

  it('a failed run keeps its message, or says that the analysis failed', async () => {
    bridge.fail('analyze_photos', 'analysis_provider_unavailable: vision unavailable');
    await analyzePhotos(['a'], null, []);
    expect(useAnalyses.getState()).toMatchObject({ status: 'error', error: 'analysis_provider_unavailable: vision unavailable' });
    bridge.fail('analyze_photos', '');
    await analyzePhotos(['a'], null, []);
    expect(useAnalyses.getState().error).toBe('Photo analysis failed.');
  });
});

describe('detailed scan', () => {
  it('three requests during a scan run once more afterwards, with the last photos', async () => {
    const releases: ((value: unknown) => void)[] = [];
    bridge.handle(
      'scan_detailed_faces',
      (args: Record<string, unknown>) => new Promise((resolve) => releases.push(() => resolve(detail(args.photoIds as string[])))),
    );
    const first = scanDetails(['a'], null, []);
    await scanDetails(['b'], null, []);
    await scanDetails(['c'], null, []);
    await scanDetails(['d', 'e'], null, []);
    expect(bridge.callsOf('scan_detailed_faces')).toHaveLength(1);
    releases[0](undefined);
    await flush();
    expect(bridge.callsOf('scan_detailed_faces').map((c) => c.args.photoIds)).toEqual([['a'], ['d', 'e']]);
    releases[1](undefined);
    await first;
    expect(useAnalyses.getState()).toMatchObject({ detailStatus: 'done', detailCompleted: 2, detailTotal: 2 });
    expect(Object.keys(useAnalyses.getState().analyses).sort()).toEqual(['a', 'd', 'e']);
  });
});

import { describe, expect, it } from 'vitest';
import type { PreflightIssue, PreflightResult } from '../../bridge';
import { createAlbumLocally, defaultAlbumSettings, type Album } from '../../engine/album';
import {
  gateView,
  locateIssue,
  preflightRunKey,
  runPreflight,
  shortMessage,
  summarize,
  wordIssue,
  type GateState,
  type PreflightInputs,
} from './preflightModel';

const album = (): Album => createAlbumLocally({ ...defaultAlbumSettings, pageCount: 6 });
const issue = (code: string, level: PreflightIssue['level'], patch: Partial<PreflightIssue> = {}): PreflightIssue => ({
  code,
  level,
  messageArgs: {},
  ...patch,
});
const asset = (id: string, widthPx = 4000) => ({
  photoId: id,
  absolutePath: `/p/${id}.jpg`,
  widthPx,
  heightPx: 3000,
  exifOrientation: 1,
  isMissing: false as const,
});

describe('wording', () => {
  const t = (key: string, params?: Record<string, string | number>) => (params ? `${key}${JSON.stringify(params)}` : key);
  const pct = (n: number) => `${n}%`;
  it.each<[number, string, string | undefined]>([
    [0.004, 'preflight.face_cut', '1%'],
    [0.996, 'preflight.face_cut', '99%'],
    [0.456, 'preflight.face_cut', '46%'],
    [1, 'preflight.face_outside', undefined],
  ])('a face cut by %d is worded with %s', (cutRatio, key, percent) => {
    const w = wordIssue(issue('preflight.face_cut', 'warning', { messageArgs: { cutRatio, spreadNumber: 2 } }), t, pct);
    expect(w.key).toBe(key);
    expect(w.params.cutPercent).toBe(percent);
  });

  it('keeps plain arguments, drops nested ones and words places, contexts, kinds and cover modes', () => {
    const text = wordIssue(
      issue('preflight.text_overflow', 'warning', { messageArgs: { context: 'cover', text: 'Hi', rect: { x: 1 }, fits: false } }),
      t,
      pct,
    );
    expect(text.params).toEqual({ context: 'preflight.context.cover', text: 'Hi', fits: 'false', place: 'preflight.place.cover' });
    const bleed = wordIssue(issue('preflight.bleed_element', 'warning', { messageArgs: { kind: 'image' } }), t, pct);
    expect(bleed.params.kind).toBe('preflight.kind.image');
    const mode = wordIssue(issue('cover.mode_mismatch', 'warning', { messageArgs: { mode: 'wrap', expectedMode: 'window' } }), t, pct);
    expect(mode.params).toEqual({ mode: 'cover.mode.wrap', expectedMode: 'cover.mode.window' });
    expect(shortMessage('First · second · third')).toBe('First');
    expect(shortMessage('Whole message')).toBe('Whole message');
  });
});

describe('location', () => {
  it('finds the spread by id, then by number, then the cover, else nothing', () => {
    const a = album();
    expect(locateIssue(issue('x', 'info', { spreadId: a.spreads[2]!.id }), a)).toEqual({ kind: 'spread', index: 2, number: 3 });
    expect(locateIssue(issue('x', 'info', { messageArgs: { spreadNumber: 2 } }), a)).toEqual({ kind: 'spread', index: 1, number: 2 });
    expect(locateIssue(issue('preflight.spine_mismatch', 'warning'), a)).toBeNull();
    const covered = { ...a, cover: { mode: 'wrap' } };
    expect(locateIssue(issue('preflight.spine_mismatch', 'warning'), covered)).toEqual({ kind: 'cover' });
    expect(locateIssue(issue('preflight.low_dpi', 'warning', { messageArgs: { context: 'cover' } }), covered)).toEqual({ kind: 'cover' });
  });
});

describe('gate view', () => {
  const base: GateState = { result: null, loading: false, error: null, acknowledged: false, acknowledgedGutter: false };
  const withIssues = (issues: PreflightIssue[]): GateState => ({ ...base, result: { issues, canExport: false } });
  const saved = { summarizeWarnings: false, projectSaved: true };

  it('waits for a result, and holds warnings back until "Continue Anyway" unless they are summarized', () => {
    expect(gateView(base, saved)).toMatchObject({ pending: true, passes: false });
    const info = withIssues([issue('preflight.flipped', 'info')]);
    expect(gateView(info, saved)).toMatchObject({ advisories: true, passes: false });
    expect(gateView({ ...info, acknowledged: true }, saved)).toMatchObject({ advisories: false, passes: true });
    expect(gateView(info, { ...saved, summarizeWarnings: true })).toMatchObject({ summarized: true, advisories: false, passes: true });
  });

  it('lets acknowledged gutter faces through only in a saved project, and never beside another blocking issue', () => {
    const gutters = withIssues([issue('preflight.gutter_face', 'blocking'), issue('preflight.gutter_face', 'blocking')]);
    expect(gateView(gutters, saved)).toMatchObject({ gutterOnlyBlocking: true, passes: false });
    expect(gateView({ ...gutters, acknowledgedGutter: true }, saved).passes).toBe(true);
    expect(gateView({ ...gutters, acknowledgedGutter: true }, { ...saved, projectSaved: false }).passes).toBe(false);
    const mixed = withIssues([issue('preflight.gutter_face', 'blocking'), issue('preflight.empty_frame', 'blocking')]);
    expect(gateView({ ...mixed, acknowledgedGutter: true }, saved)).toMatchObject({ gutterOnlyBlocking: false, passes: false });
  });

  it('summarizes counts and the spreads without issues', () => {
    const a = album();
    const result: PreflightResult = {
      canExport: false,
      issues: [
        issue('a', 'blocking', { spreadId: a.spreads[0]!.id }),
        issue('b', 'warning', { spreadId: a.spreads[0]!.id }),
        issue('c', 'info'),
      ],
    };
    expect(summarize(result, a)).toEqual({ clean: false, blocking: 1, warning: 1, info: 1, totalSpreads: 3, clearSpreads: 2 });
  });
});

describe('run cache', () => {
  const inputs = (patch: Partial<PreflightInputs> = {}): PreflightInputs => ({
    album: album(),
    projectPath: '/p.albumproj',
    assets: [asset('a')],
    labProfile: null,
    ...patch,
  });

  it('changes the run key with a photo’s pixel size or path', () => {
    const a = inputs();
    expect(preflightRunKey({ ...a })).toBe(preflightRunKey(a));
    expect(preflightRunKey({ ...a, assets: [asset('a', 4001)] })).not.toBe(preflightRunKey(a));
    expect(preflightRunKey({ ...a, assets: [{ ...asset('a'), absolutePath: '/q/a.jpg' }] })).not.toBe(preflightRunKey(a));
  });

  it('makes one call for two windows asking at once, and answers later askers from the cache', async () => {
    let calls = 0;
    let release: (r: PreflightResult) => void = () => undefined;
    const call = () => {
      calls += 1;
      return new Promise<PreflightResult>((resolve) => (release = resolve));
    };
    const same = inputs({ projectPath: '/cache-test.albumproj' });
    const first = runPreflight(same, call);
    const second = runPreflight({ ...same }, call);
    release({ issues: [], canExport: true });
    expect(await first).toEqual(await second);
    await runPreflight(same, call);
    expect(calls).toBe(1);
  });
});

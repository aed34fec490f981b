// The share images job of the export window: the chosen format and its settings, the spreads,
// the checks made before any call, the requests of the preview and the export, the preview's
// debounced latest-wins loader and the run with its progress, stop and outcome.
import { create } from 'zustand';
import { Channel, invoke, type JsonObject, type SocialFormat, type SocialOptions, type SocialSummary } from '../../bridge';
import type { Album } from '../../engine/album';
import { buildScope, fittedFileName, resolveScopeIndexes, scopeErrorKey, slugify, type ExportScope, type ScopeMode } from './printPlan';
import { exportCall, exportStore, useExportStore } from './exportStore';
import type { ProgressEvent } from './printPlan';

/** What the job makes; the contact sheet is a mock-up run that ends with one sheet of all items. */
export type SocialChoice = 'carousel' | 'story' | 'mockup' | 'contactSheet';
export const SOCIAL_CHOICES: readonly SocialChoice[] = ['carousel', 'story', 'mockup', 'contactSheet'];

export type CarouselFit = 'fit' | 'fill';
export type StoryBackground = 'blur' | 'solid';
export type MockupBackground = 'off_white' | 'light_gray' | 'graphite' | 'warm_beige';
export const CAROUSEL_FITS: readonly CarouselFit[] = ['fit', 'fill'];
export const STORY_BACKGROUNDS: readonly StoryBackground[] = ['blur', 'solid'];
export const MOCKUP_BACKGROUNDS: readonly MockupBackground[] = ['off_white', 'light_gray', 'graphite', 'warm_beige'];

export const DEFAULT_BACKGROUND_HEX = '#F2EFE9';
export const MAX_MARGIN_PX = 200;

export interface SocialSettings {
  choice: SocialChoice;
  slices: number;
  fit: CarouselFit;
  marginPx: number;
  logoOnAllSlices: boolean;
  mockupBackground: MockupBackground;
  storyBackground: StoryBackground;
  storyTitle: boolean;
  backgroundHex: string;
  includeCover: boolean;
  coverOnly: boolean;
  watermarkOn: boolean;
  watermarkText: string;
  watermarkTiled: boolean;
  scopeMode: ScopeMode;
  rangeFrom: number;
  rangeTo: number;
  /** Zero-based spread indices in the order they were ticked. */
  checked: number[];
}

export const START_SOCIAL: SocialSettings = {
  choice: 'carousel',
  slices: 2,
  fit: 'fit',
  marginPx: 0,
  logoOnAllSlices: false,
  mockupBackground: 'off_white',
  storyBackground: 'blur',
  storyTitle: false,
  backgroundHex: DEFAULT_BACKGROUND_HEX,
  includeCover: false,
  coverOnly: false,
  watermarkOn: false,
  watermarkText: '',
  watermarkTiled: false,
  scopeMode: 'all',
  rangeFrom: 1,
  rangeTo: 1,
  checked: [],
};

/** The studio's logo as the settings keep it; `imagePath` empty means none. */
export interface StudioLogo {
  imagePath: string;
  opacity: number;
  scale: number;
  position: string;
}

/** One problem that holds the job back, as a catalog key and its values. */
export interface SocialProblem {
  key: string;
  values?: Record<string, string | number>;
}

// The colour forms the native colour reader takes: # and 3, 4, 6 or 8 hexadecimal digits.
const HEX_COLOUR = /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

export const isHexColour = (text: string) => HEX_COLOUR.test(text);

export function socialFormat(s: SocialSettings): SocialFormat {
  switch (s.choice) {
    case 'carousel':
      return { kind: 'carousel', slices: s.slices, fit: s.fit, marginPx: s.marginPx, logoOnAllSlices: s.logoOnAllSlices };
    case 'story':
      return { kind: 'story', background: s.storyBackground, title: s.storyTitle };
    case 'mockup':
      return { kind: 'mockup', background: s.mockupBackground, contactSheet: false };
    case 'contactSheet':
      return { kind: 'mockup', background: s.mockupBackground, contactSheet: true };
  }
}

/** The options record both native commands read. Absent metadata texts are filled from the settings natively. */
export function socialOptions(s: SocialSettings, logo: StudioLogo | null): SocialOptions {
  const text = s.watermarkText.trim();
  return {
    format: socialFormat(s),
    backgroundHex: s.backgroundHex.trim(),
    includeCover: s.coverOnly ? false : s.includeCover,
    coverOnly: s.coverOnly,
    logo: logo && logo.imagePath.trim() !== '' ? { ...logo } : null,
    watermark: s.watermarkOn && text !== '' ? { text, tiled: s.watermarkTiled, opacity: 0.35 } : null,
  };
}

export function socialScope(album: Album, s: SocialSettings, activeIndex: number): ExportScope {
  return buildScope(album, { mode: s.scopeMode, activeIndex, rangeFrom: s.rangeFrom, rangeTo: s.rangeTo, checked: s.checked });
}

const hasCover = (album: Album) => typeof album.cover === 'object' && album.cover !== null && !Array.isArray(album.cover);

/**
 * Every problem that would make the native side refuse the job, in the order it checks them,
 * so the window can say so before any call. Empty when the job can be previewed.
 */
export function socialProblems(album: Album, s: SocialSettings, activeIndex: number): SocialProblem[] {
  const problems: SocialProblem[] = [];
  const hex = s.backgroundHex.trim();
  if (!isHexColour(hex)) problems.push({ key: 'social.invalid.colour', values: { value: s.backgroundHex } });
  if (s.choice === 'carousel') {
    if (!Number.isInteger(s.slices) || s.slices < 2 || s.slices > 3)
      problems.push({ key: 'social.invalid.slices', values: { value: s.slices } });
    if (!Number.isInteger(s.marginPx) || s.marginPx < 0 || s.marginPx > MAX_MARGIN_PX)
      problems.push({ key: 'social.invalid.margin', values: { value: s.marginPx, max: MAX_MARGIN_PX } });
  }
  if (s.watermarkOn && s.watermarkText.trim() === '') problems.push({ key: 'social.invalid.watermarkText' });
  if ((s.coverOnly || s.includeCover) && !hasCover(album)) problems.push({ key: 'social.invalid.noCover' });
  if (!s.coverOnly) {
    const key = scopeErrorKey(album, socialScope(album, s, activeIndex));
    if (key) problems.push({ key });
  }
  return problems;
}

/** How many items the run makes (the cover counts as one), or 0 while the spreads are not valid. */
export function socialItemCount(album: Album, s: SocialSettings, activeIndex: number): number {
  if (s.coverOnly) return hasCover(album) ? 1 : 0;
  const indexes = album.spreads.length === 0 ? null : resolveScopeIndexes(album, socialScope(album, s, activeIndex));
  if (!indexes) return 0;
  return indexes.length + (s.includeCover && hasCover(album) ? 1 : 0);
}

/** The share folder the run writes into: the album name as a file name, and "_share". */
export function shareFolderName(albumName: string): string {
  return fittedFileName(slugify(albumName), '', (slug) => `${slug}_share`);
}

export interface SocialContext {
  album: Album;
  projectPath: string | null;
  assets: JsonObject[];
}

export interface PreviewRequest {
  album: JsonObject;
  options: SocialOptions;
  scope: JsonObject | null;
  projectPath: string | null;
  assets: JsonObject[];
}

export function previewRequest(ctx: SocialContext, s: SocialSettings, activeIndex: number, logo: StudioLogo | null): PreviewRequest {
  return {
    album: ctx.album as unknown as JsonObject,
    options: socialOptions(s, logo),
    scope: s.coverOnly ? null : (socialScope(ctx.album, s, activeIndex) as unknown as JsonObject),
    projectPath: ctx.projectPath,
    assets: ctx.assets,
  };
}

/** The address the shell serves one preview picture from. */
export const socialPreviewAddress = (key: string) => `album-asset://localhost/share/${encodeURIComponent(key)}`;

// ---- The store ----

export interface SocialPreviewState {
  keys: string[];
  warnings: string[];
  error: string | null;
  loading: boolean;
}

export interface SocialState {
  settings: SocialSettings;
  preview: SocialPreviewState;
  /** The warnings of the last run (the logo's). */
  runWarnings: string[];
  /** The album the settings were chosen for. */
  albumId: string | null;
}

const EMPTY_PREVIEW: SocialPreviewState = { keys: [], warnings: [], error: null, loading: false };

export const useSocialImages = create<SocialState>(() => ({
  settings: START_SOCIAL,
  preview: EMPTY_PREVIEW,
  runWarnings: [],
  albumId: null,
}));

export const socialImages = {
  change(patch: Partial<SocialSettings>): void {
    const settings = { ...useSocialImages.getState().settings, ...patch };
    useSocialImages.setState({ settings });
  },
  /** Ticks or unticks one spread of the "selected" choice. */
  toggleSpread(index: number): void {
    const { checked } = useSocialImages.getState().settings;
    socialImages.change({ checked: checked.includes(index) ? checked.filter((i) => i !== index) : [...checked, index] });
  },
  /** Settings back to their start, the range covering the album. */
  reset(spreadCount: number, albumId: string | null = null): void {
    previewLoader.cancel();
    useSocialImages.setState({
      settings: { ...START_SOCIAL, rangeTo: Math.max(1, spreadCount) },
      preview: EMPTY_PREVIEW,
      runWarnings: [],
      albumId,
    });
  },
  /** The job is shown for an album: another album starts afresh, the same one keeps its choices. */
  showFor(albumId: string, spreadCount: number): void {
    if (useSocialImages.getState().albumId !== albumId) socialImages.reset(spreadCount, albumId);
  },
};

// ---- The preview: debounced, and only the latest request's answer is shown ----

export const PREVIEW_DELAY_MS = 350;

export type PreviewFetcher = (request: PreviewRequest) => Promise<{ keys: string[]; warnings: string[] }>;

export const fetchSocialPreview: PreviewFetcher = (request) =>
  exportCall(() =>
    invoke('render_social_preview', {
      album: request.album as never,
      options: request.options,
      scope: request.scope,
      projectPath: request.projectPath,
      assets: request.assets,
    }),
  );

function makePreviewLoader() {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let generation = 0;
  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    /** Asks for a preview after a short quiet time; a newer ask replaces this one. */
    schedule(request: PreviewRequest | null, fetcher: PreviewFetcher = fetchSocialPreview): void {
      stopTimer();
      const mine = ++generation;
      if (request === null) {
        useSocialImages.setState({ preview: EMPTY_PREVIEW });
        return;
      }
      useSocialImages.setState((s) => ({ preview: { ...s.preview, loading: true } }));
      timer = setTimeout(() => {
        timer = null;
        fetcher(request).then(
          (reply) => {
            if (mine === generation)
              useSocialImages.setState({ preview: { keys: reply.keys, warnings: reply.warnings, error: null, loading: false } });
          },
          (error: unknown) => {
            if (mine === generation)
              useSocialImages.setState({
                preview: { keys: [], warnings: [], error: error instanceof Error ? error.message : String(error), loading: false },
              });
          },
        );
      }, PREVIEW_DELAY_MS);
    },
    /** Forgets any pending ask; answers still on their way are dropped. */
    cancel(): void {
      stopTimer();
      generation++;
    },
  };
}

export const previewLoader = makePreviewLoader();

// ---- The run ----

export interface SocialRunRequest {
  album: JsonObject;
  outputDir: string;
  options: SocialOptions;
  scope: JsonObject | null;
  projectPath: string | null;
  assets: JsonObject[];
}

export type SocialExporter = (request: SocialRunRequest, onProgress: (e: ProgressEvent) => void) => Promise<SocialSummary>;

export const nativeSocialExport: SocialExporter = (request, onProgress) =>
  exportCall(async () => {
    const progress = new Channel<ProgressEvent>((message) => onProgress(message));
    try {
      return await invoke('export_social', { ...request, album: request.album as never, progress });
    } finally {
      progress.close();
    }
  });

/** Runs the export through the window's shared run state; the reply's files and warnings become the outcome. */
export async function runSocialExport(
  request: SocialRunRequest,
  total: number,
  exporter: SocialExporter = nativeSocialExport,
): Promise<void> {
  if (useExportStore.getState().isExporting) return;
  useSocialImages.setState({ runWarnings: [] });
  exportStore.begin(total, 'share_images');
  try {
    const summary = await exporter(request, (e) => exportStore.updateProgress(e));
    useSocialImages.setState({ runWarnings: summary.warnings });
    exportStore.finish({
      files: summary.files,
      spreadCount: summary.spreadCount,
      elapsedMs: summary.elapsedMs,
      cancelled: summary.cancelled,
    });
  } catch (error) {
    exportStore.fail(error instanceof Error && error.message ? error.message : String(error));
  }
}

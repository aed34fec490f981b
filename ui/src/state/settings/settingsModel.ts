// The settings dialog's frame rules: its sections and the names that open them, the search
// over section titles and keywords, and what each section's "Restore Defaults" puts back.
import { formatFixed, formatNumber, toLocaleLower } from '../../i18n';
import { DEFAULTS, type Preferences } from './preferencesStore';

export type SectionId = 'account' | 'general' | 'albumCanvas' | 'exportColor' | 'integrations' | 'privacyData' | 'about';

export const SECTIONS: readonly SectionId[] = ['account', 'general', 'albumCanvas', 'exportColor', 'integrations', 'privacyData', 'about'];

const ALIASES: Record<string, SectionId> = {
  appearance: 'general',
  canvas: 'albumCanvas',
  export: 'exportColor',
  color: 'exportColor',
  performance: 'privacyData',
  privacy: 'privacyData',
};

/** The section a requested tab opens: its own id, an alias, else General. */
export function sectionFor(tab: string | null | undefined): SectionId {
  if (tab && (SECTIONS as readonly string[]).includes(tab)) return tab as SectionId;
  return (tab && ALIASES[tab]) || 'general';
}

export const SECTION_KEYWORDS: Record<SectionId, string[]> = {
  account: [
    'account.section.title',
    'account.name.label',
    'account.email.label',
    'account.gallery.label',
    'account.usage.label',
    'account.support.label',
    'account.signOut',
    'account.delete.button',
  ],
  general: [
    'preferences.language',
    'preferences.units',
    'preferences.defaultPreset',
    'settings.general.defaultSizeHint',
    'settings.general.autosave',
    'settings.general.autosaveHint',
    'preferences.undoDepth',
    'settings.general.updateAtLaunch',
    'tour.title',
  ],
  albumCanvas: [
    'settings.canvas.margins',
    'preferences.defaultBleed',
    'preferences.defaultSafeArea',
    'preferences.defaultGutter',
    'preferences.canvas.guides',
    'settings.canvas.frameGap',
    'settings.canvas.smartGuides',
    'settings.canvas.lowDpi',
    'canvas.backdrop.label',
    'preferences.gridSize',
    'preferences.previewQuality',
    'preferences.canvasAntiAliasing',
  ],
  exportColor: [
    'preferences.exportDpi',
    'preferences.jpegQuality',
    'preferences.pdfQuality',
    'preferences.outputFolder',
    'preferences.fileNameTemplate',
    'settings.offline.title',
    'settings.offline.whatsapp',
    'settings.offline.email',
    'settings.color.title',
    'settings.color.working',
    'settings.color.labProfiles',
  ],
  integrations: [
    'preferences.integrations.editor',
    'preferences.integrations.strategyTitle',
    'preferences.integrations.showEditorNotice',
    'preferences.integrations.liveSync',
    'preferences.integrations.liveSyncEnabled',
    'preferences.integrations.pollNetwork',
    'preferences.integrations.pollInterval',
    'settings.integrations.xmp',
  ],
  privacyData: [
    'preferences.privacy.localFirst',
    't1.card.title',
    'settings.privacy.learned',
    'settings.storage.title',
    'settings.storage.previews',
    'settings.storage.analysis',
    'settings.storage.temp',
  ],
  about: [
    'settings.about.version',
    'updater.check',
    'settings.about.diagnostics',
    'settings.about.legal',
    'settings.about.openSource',
    'settings.about.stored.title',
  ],
};

export const RESTORABLE: ReadonlySet<SectionId> = new Set(['general', 'albumCanvas', 'exportColor', 'integrations', 'privacyData']);

function normaliseText(text: string): string {
  return toLocaleLower(text).normalize('NFKC').trim();
}

/** Whether a text matches the query: an empty query matches everything. */
export function textMatches(text: string, query: string): boolean {
  const q = normaliseText(query);
  return q === '' || normaliseText(text).includes(q);
}

export function sectionMatches(id: SectionId, query: string, t: (key: string) => string): boolean {
  return textMatches(t(`settings.section.${id}`), query) || SECTION_KEYWORDS[id].some((key) => textMatches(t(key), query));
}

const pick = <T extends object>(source: T, keys: readonly (keyof T)[]) => Object.fromEntries(keys.map((k) => [k, source[k]]));

/** Puts a section's keys back to the interface's defaults. */
export function restoreSection(id: SectionId, d: Preferences): void {
  const g = DEFAULTS.general;
  if (id === 'general')
    Object.assign(d.general, pick(g, ['units', 'defaultPagePresetId', 'autosaveSeconds', 'undoDepth', 'checkUpdatesAtLaunch']));
  if (id === 'albumCanvas') {
    Object.assign(
      d.general,
      pick(g, [
        'defaultBleedMm',
        'defaultSafeAreaMm',
        'defaultGutterMm',
        'defaultFrameGapMm',
        'smartGuides',
        'lowDpiWarning',
        'canvasBackdrop',
        'gridSizePx',
      ]),
    );
    Object.assign(d.performance, pick(DEFAULTS.performance, ['previewQuality', 'canvasAntiAliasing']));
  }
  if (id === 'exportColor') {
    d.general.exportDpi = g.exportDpi;
    d.export = { ...DEFAULTS.export };
  }
  if (id === 'integrations') d.integrations = structuredClone(DEFAULTS.integrations) as unknown as Preferences['integrations'];
  if (id === 'privacyData') Object.assign(d.performance, pick(DEFAULTS.performance, ['cacheLimitMb', 'analysisCacheLimitMb']));
}

/** A size in units of 1,024: GB from 1,024 MB, KB below 0.1 MB, else MB with two decimals. */
export function formatSize(bytes: number, t: (key: string) => string): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return `${formatNumber(0)} ${t('unit.mb')}`;
  const mb = bytes / 1024 / 1024;
  if (mb >= 1024) return `${formatNumber(mb / 1024, { maximumFractionDigits: 2 })} ${t('unit.gb')}`;
  if (mb < 0.1) {
    const kb = bytes / 1024;
    return `${formatNumber(kb, { maximumFractionDigits: kb < 10 ? 1 : 0 })} ${t('unit.kb')}`;
  }
  return `${formatFixed(mb, 2)} ${t('unit.mb')}`;
}

/** The offline WhatsApp number's rule: one leading "+" ignored, then only digits, blanks and
 * ( ) . / -, with 8 to 15 digits that do not begin with 0. */
export function phoneValid(text: string): boolean {
  const body = text.trim().replace(/^\+/, '');
  if (!/^[0-9 ()./-]*$/.test(body)) return false;
  const digits = body.replace(/[^0-9]/g, '');
  return digits.length >= 8 && digits.length <= 15 && !digits.startsWith('0');
}

/** The studio logo stamped at `imagePath` with the studio's opacity, scale and position, or
 * their defaults where a setting is not of its kind. */
export function logoStamp(
  studio: { logoOpacity?: unknown; logoScale?: unknown; logoPosition?: unknown },
  imagePath: string,
): { imagePath: string; opacity: number; scale: number; position: string } {
  return {
    imagePath,
    opacity: typeof studio.logoOpacity === 'number' ? studio.logoOpacity : 0.5,
    scale: typeof studio.logoScale === 'number' ? studio.logoScale : 0.15,
    position: typeof studio.logoPosition === 'string' ? studio.logoPosition : 'bottom_right',
  };
}

/** The offline e-mail address's rule: one "@" between two parts without blanks or the
 * characters mail addresses cannot carry, a dotted domain, 64 characters before the "@" and
 * 254 in all. */
export function emailValid(text: string): boolean {
  const address = text.trim();
  if (address.length > 254) return false;
  const at = address.indexOf('@');
  if (at <= 0 || at > 64) return false;
  const local = address.slice(0, at);
  const domain = address.slice(at + 1);
  // eslint-disable-next-line no-control-regex
  const bad = /[\s\u0000-\u001f\u007f-\u009f<>"'`,;:@()[\]\\]/u;
  if (domain === '' || bad.test(local) || bad.test(domain)) return false;
  return domain.includes('.') && !domain.startsWith('.') && !domain.endsWith('.');
}

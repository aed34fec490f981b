// Fonts in the page: the carried faces (bundled from resources/fonts), the font lists the
// controls show (carried, then the system's), system faces loaded on demand, the CSS family
// of a font id and the typesetting language that every shaping request carries.
import { create } from 'zustand';
import manifest from '../../../../resources/fonts/fonts.json';
import { invoke, isInShell, type FontInfo } from '../../bridge';
import { isKnownLanguage } from '../../i18n';
import { currentPreferences } from '../../state/settings/bootstrap';

interface ManifestFace {
  weight: number;
  style: string;
  file: string;
}
interface ManifestFamily {
  id: string;
  displayName: string;
  family: string;
  category: string;
  cyrillic: boolean;
  licenseSpdx: string;
  weights: ManifestFace[];
}

// Each carried file becomes a page asset with a content-stable name.
const FILE_URLS = import.meta.glob('../../../../resources/fonts/*.ttf', { query: '?url', import: 'default', eager: true }) as Record<
  string,
  string
>;

export function carriedFileUrl(file: string): string | undefined {
  const key = Object.keys(FILE_URLS).find((path) => path.endsWith(`/${file}`));
  return key ? FILE_URLS[key] : undefined;
}

const FAMILIES = (manifest as { fonts: ManifestFamily[] }).fonts;

/** The carried list as the interface knows it before (or without) the native answer. */
export const BUILT_IN_FONTS: FontInfo[] = FAMILIES.map((f) => ({
  id: f.id,
  displayName: f.displayName,
  family: f.family,
  category: f.category,
  weights: f.weights.map((w) => w.weight),
  licenseSpdx: f.licenseSpdx,
  fsTypeEmbeddingOk: true,
  cyrillic: f.cyrillic,
}));

const registered = new WeakSet<Document>();

/**
 * The page's family name of a carried family. It is never the name of the interface's own font
 * ("Inter"), so the faces added here, which block their text until they load, hold up only the
 * album's texts and never the interface's.
 */
export function carriedPageFamily(family: string): string {
  return `Album ${family}`;
}

/** Adds every carried face to the document's font set once; album text waits for a face rather than falling back. */
export function registerCarriedFaces(doc: Document = document): void {
  if (registered.has(doc) || typeof FontFace === 'undefined' || !doc.fonts) return;
  registered.add(doc);
  for (const family of FAMILIES) {
    for (const face of family.weights) {
      const url = carriedFileUrl(face.file);
      if (!url) continue;
      const font = new FontFace(carriedPageFamily(family.family), `url(${url}) format("truetype")`, {
        weight: String(face.weight),
        style: face.style,
        display: 'block',
      });
      doc.fonts.add(font);
      void font.load().catch(() => undefined);
    }
  }
}

const quote = (name: string) => `'${name.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;

const INTER = FAMILIES.find((f) => f.id === 'inter')?.family ?? 'Inter';

/** The CSS font-family of a font id: a carried family's page name, or the system id itself with the carried Inter behind it. */
export function cssFamily(fontFamilyId: string | undefined): string {
  const id = fontFamilyId ?? 'inter';
  const carried = FAMILIES.find((f) => f.id === id);
  if (carried) return quote(carriedPageFamily(carried.family));
  return `${quote(id)}, ${quote(carriedPageFamily(INTER))}`;
}

/** The interface typesetting language: the general language when it is one of the six, else English. */
export function typesettingLanguage(): string {
  const language = currentPreferences()?.general.language;
  return isKnownLanguage(language) ? language : 'en';
}

interface FontListState {
  carried: FontInfo[];
  system: FontInfo[];
  systemLoaded: boolean;
}

export const useFontLists = create<FontListState>(() => ({ carried: BUILT_IN_FONTS, system: [], systemLoaded: false }));

let carriedFetch: Promise<void> | null = null;
let systemFetch: Promise<void> | null = null;

/** Fetches the carried list (kept built in on failure) and, once per page, the system list. */
export function loadFontLists(): void {
  if (!isInShell()) {
    useFontLists.setState({ systemLoaded: true });
    return;
  }
  carriedFetch ??= invoke('list_available_fonts')
    .then((list) => {
      if (Array.isArray(list) && list.length > 0) useFontLists.setState({ carried: list });
    })
    .catch(() => undefined);
  systemFetch ??= invoke('list_system_fonts')
    .then((list) => useFontLists.setState({ system: Array.isArray(list) ? list : [], systemLoaded: true }))
    .catch(() => useFontLists.setState({ system: [], systemLoaded: true }));
}

export const SYSTEM_FONTS_NEED_SHELL = 'System fonts need the Corvane desktop runtime.';
const faceLoads = new Map<string, Promise<void>>();

function decodeBase64(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(new ArrayBuffer(binary.length));
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

/** Loads a system face into the page once per (id, bold, preview); a failure is forgotten so a later call retries. */
export function loadSystemFace(fontFamilyId: string, bold: boolean, preview = false): Promise<void> {
  if (!fontFamilyId.startsWith('system:')) return Promise.resolve();
  const key = `${fontFamilyId}\u0000${bold}\u0000${preview}`;
  const existing = faceLoads.get(key);
  if (existing) return existing;
  const load = (async () => {
    if (!isInShell()) throw new Error(SYSTEM_FONTS_NEED_SHELL);
    const data = await invoke('system_font_face_data', { fontFamilyId, bold, preview });
    if (typeof FontFace === 'undefined') return;
    const face = new FontFace(fontFamilyId, decodeBase64(data), { weight: bold ? '700' : '400', style: 'normal' });
    await face.load();
    document.fonts.add(face);
  })();
  faceLoads.set(key, load);
  load.catch(() => faceLoads.delete(key));
  return load;
}

export function fontInfo(id: string): FontInfo | undefined {
  const { carried, system } = useFontLists.getState();
  return carried.find((f) => f.id === id) ?? system.find((f) => f.id === id);
}

export function fontDisplayName(id: string): string {
  return fontInfo(id)?.displayName ?? id.replace(/^system:/, '');
}

/** True when the family has a weight of 600 or more; a font missing from the lists counts as having one. */
export function fontHasBold(id: string): boolean {
  const info = fontInfo(id);
  return !info || info.weights.some((w) => w >= 600);
}

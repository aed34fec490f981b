import { isEnglishOnlyKey, languageInfo, LANGUAGES, type LanguageCode } from './languages';

export type Catalog = Readonly<Record<string, string>>;
/** A catalog, or a function that answers it once it is there (undefined until then). */
export type CatalogSource = Catalog | (() => Catalog | undefined);
export type Catalogs = Partial<Record<LanguageCode, CatalogSource>>;
export type TranslateParams = Readonly<Record<string, unknown>>;

const pluralRulesByTag = new Map<string, Intl.PluralRules>();
const numberFormatByTag = new Map<string, Intl.NumberFormat>();

export function pluralRules(tag: string): Intl.PluralRules {
  let rules = pluralRulesByTag.get(tag);
  if (!rules) {
    rules = new Intl.PluralRules(tag);
    pluralRulesByTag.set(tag, rules);
  }
  return rules;
}

export function plainNumberFormat(tag: string): Intl.NumberFormat {
  let format = numberFormatByTag.get(tag);
  if (!format) {
    format = new Intl.NumberFormat(tag);
    numberFormatByTag.set(tag, format);
  }
  return format;
}

export function tagOf(code: string): string {
  return languageInfo(code)?.tag ?? 'en-US';
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Fills "{name}" placeholders; numbers are formatted for `tag`, missing names stay as written. */
export function fillPlaceholders(text: string, params: TranslateParams | undefined, tag: string): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name)) return whole;
    const value = params[name];
    if (value === undefined) return whole;
    if (typeof value === 'number') return plainNumberFormat(tag).format(value);
    return String(value);
  });
}

/**
 * A lookup over a fixed set of catalogs. The runtime holds one for the bundled catalogs;
 * tests build their own from small fixtures.
 */
export class CatalogSet {
  readonly #sources = new Map<LanguageCode, CatalogSource>();
  readonly #tables = new Map<LanguageCode, Map<string, string>>();
  readonly supported: readonly LanguageCode[];

  constructor(catalogs: Catalogs) {
    const supported: LanguageCode[] = [];
    for (const language of LANGUAGES) {
      const source = catalogs[language.code];
      if (!source) continue;
      this.#sources.set(language.code, source);
      supported.push(language.code);
    }
    this.supported = Object.freeze(supported);
  }

  // Each catalog is copied once into the runtime's own table, when its language is first used.
  #table(language: LanguageCode): Map<string, string> | undefined {
    let table = this.#tables.get(language);
    if (table) return table;
    const source = this.#sources.get(language);
    const catalog = typeof source === 'function' ? source() : source;
    if (!catalog) return undefined;
    table = new Map(Object.entries(catalog));
    this.#tables.set(language, table);
    return table;
  }

  /** Drops what was read of a language's catalog, for a source that now answers another one. */
  forget(language: LanguageCode): void {
    this.#tables.delete(language);
  }

  isSupported(code: unknown): code is LanguageCode {
    return typeof code === 'string' && this.#sources.has(code as LanguageCode);
  }

  has(language: LanguageCode, key: string): boolean {
    return this.#table(language)?.has(key) ?? false;
  }

  #lookup(language: LanguageCode, key: string, count: number | undefined): string | undefined {
    const table = this.#table(language);
    if (!table) return undefined;
    if (count !== undefined) {
      const category = pluralRules(tagOf(language)).select(count);
      return table.get(`${key}_${category}`) ?? table.get(`${key}_other`) ?? table.get(key);
    }
    return table.get(key) ?? table.get(`${key}_other`);
  }

  /**
   * A text that counts through a placeholder other than `count` keeps its counted words in
   * "key.placeholder" plural forms: the "_other" form is the part of the text it stands for,
   * and the form the placeholder's number picks takes its place. Forms come from the catalog
   * the text itself came from, so a translation never mixes in English words.
   */
  #agree(language: LanguageCode, key: string, text: string, params: TranslateParams): string {
    const table = this.#table(language);
    if (!table) return text;
    let out = text;
    for (const [name, value] of Object.entries(params)) {
      if (typeof value !== 'number') continue;
      const other = table.get(`${key}.${name}_other`);
      if (other === undefined || !out.includes(other)) continue;
      const form = table.get(`${key}.${name}_${pluralRules(tagOf(language)).select(value)}`) ?? other;
      out = out.replace(other, form);
    }
    return out;
  }

  /** The text of `key` in `language` with English and then the key itself as fallbacks. */
  translateIn(language: string, key: string, params?: TranslateParams): string {
    const asked: LanguageCode = this.isSupported(language) ? language : 'en';
    const count = typeof params?.count === 'number' ? params.count : undefined;
    const source: LanguageCode = languageInfo(asked)?.beta && isEnglishOnlyKey(key) ? 'en' : asked;
    let text = this.#lookup(source, key, count);
    let from = source;
    if (text === undefined && source !== 'en') {
      text = this.#lookup('en', key, count);
      from = 'en';
    }
    if (text === undefined) return fillPlaceholders(key, params, tagOf(asked));
    return fillPlaceholders(params ? this.#agree(from, key, text, params) : text, params, tagOf(asked));
  }
}

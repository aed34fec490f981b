// The catalog check. It scans the interface's sources (not the tests) for catalog keys
// written as literals and compares the six catalogs with each other.
//
// Recognised forms (the key is a quoted literal with at least one dot):
//   t('a.b'), t('a.b', {...})           the translate function, also `translate('a.b')`
//   tIn(language, 'a.b')                 translate in a given language
//   tkey('a.b')                          a key kept for later translation
//   someKey: 'a.b', labelKey: "a.b"      an object property whose name ends in "Key"
// Keys built at run time (template literals, concatenation) are not seen; write them
// through tkey() at their definition so that they are.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { isEnglishOnlyKey, languageInfo, LANGUAGES, pluralBase, type LanguageCode } from './languages';

const SRC = join(__dirname, '..');
const CATALOG_DIR = join(__dirname, '..', '..', '..', 'resources', 'i18n');

const KEY = String.raw`([A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)+)`;
const Q = String.raw`(['"\x60])`;
const PATTERNS: RegExp[] = [
  new RegExp(String.raw`(?<![\w.$])(?:t|translate|tkey)\(\s*${Q}${KEY}\1`, 'g'),
  new RegExp(String.raw`(?<![\w.$])tIn\(\s*[^,()]+,\s*${Q}${KEY}\1`, 'g'),
  new RegExp(String.raw`\b\w*Key\s*:\s*${Q}${KEY}\1`, 'g'),
];

function sourceFiles(dir: string): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== 'node_modules' && name !== 'test') out.push(...sourceFiles(path));
    } else if (/\.(ts|tsx)$/.test(name) && !/\.test\.(ts|tsx)$/.test(name) && !name.endsWith('.d.ts')) {
      out.push(path);
    }
  }
  return out;
}

/** Literal keys in a source text, as {key, line}. */
function keysInSource(text: string): Array<{ key: string; line: number }> {
  const found: Array<{ key: string; line: number }> = [];
  for (const pattern of PATTERNS) {
    pattern.lastIndex = 0;
    for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
      const key = m[2] as string;
      // A template literal with a substitution is not a literal key.
      if (m[1] === '`' && text.slice(m.index, m.index + m[0].length).includes('${')) continue;
      found.push({ key, line: text.slice(0, m.index).split('\n').length });
    }
  }
  return found;
}

function loadCatalog(code: string): Record<string, unknown> {
  return JSON.parse(readFileSync(join(CATALOG_DIR, `${code}.json`), 'utf8')) as Record<string, unknown>;
}

type Catalogs = Record<string, Record<string, unknown>>;
const FORMS = ['_one', '_few', '_many', '_other'];

function englishHas(english: Record<string, unknown>, key: string): boolean {
  if (key in english) return true;
  return FORMS.some((f) => `${key}${f}` in english);
}

function placeholders(text: string): Set<string> {
  return new Set([...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1] as string));
}

function sameSet(a: Set<string>, b: Set<string>): boolean {
  return a.size === b.size && [...a].every((x) => b.has(x));
}

function notStrings(catalogs: Catalogs): string[] {
  const bad: string[] = [];
  for (const [code, catalog] of Object.entries(catalogs)) {
    if (!catalog || typeof catalog !== 'object' || Array.isArray(catalog)) {
      bad.push(`${code}: not an object`);
      continue;
    }
    for (const [key, value] of Object.entries(catalog)) {
      if (typeof value !== 'string') bad.push(`${code}: ${key} is not a string`);
    }
  }
  return bad;
}

function keysEnglishLacks(catalogs: Catalogs): string[] {
  const english = catalogs.en ?? {};
  const extra: string[] = [];
  for (const [code, catalog] of Object.entries(catalogs)) {
    if (code === 'en') continue;
    for (const key of Object.keys(catalog)) {
      const base = pluralBase(key);
      if (!(key in english) && !(base !== null && englishHas(english, base))) extra.push(`${code}: ${key}`);
    }
  }
  return extra;
}

/** The plural categories each catalog writes forms for; Turkish uses "_other" alone. */
const PLURAL_CATEGORIES: Readonly<Record<LanguageCode, readonly string[]>> = {
  en: ['one', 'other'],
  tr: ['other'],
  es: ['one', 'other'],
  ru: ['one', 'few', 'many', 'other'],
  de: ['one', 'other'],
  fr: ['one', 'other'],
};

/**
 * The keys `code` should hold but lacks: every English key, with a plural written in the
 * language's own categories, except the English-only keys in a beta language.
 */
function keysLanguageLacks(catalogs: Catalogs, code: LanguageCode): string[] {
  const english = catalogs.en ?? {};
  const mine = catalogs[code] ?? {};
  const beta = languageInfo(code)?.beta ?? false;
  const wanted = new Set<string>();
  for (const key of Object.keys(english)) {
    if (beta && isEnglishOnlyKey(key)) continue;
    const base = pluralBase(key);
    if (base === null) wanted.add(key);
    else for (const category of PLURAL_CATEGORIES[code]) wanted.add(`${base}_${category}`);
  }
  return [...wanted].filter((key) => !(key in mine)).sort();
}

/** English-only keys a beta catalog holds: such texts are never shown. */
function englishOnlyKeysTranslated(catalogs: Catalogs): string[] {
  const found: string[] = [];
  for (const [code, catalog] of Object.entries(catalogs)) {
    if (!languageInfo(code)?.beta) continue;
    for (const key of Object.keys(catalog)) if (isEnglishOnlyKey(key)) found.push(`${code}: ${key}`);
  }
  return found;
}

function placeholderDifferences(catalogs: Catalogs): string[] {
  const english = (catalogs.en ?? {}) as Record<string, string>;
  const differing: string[] = [];
  for (const [code, catalog] of Object.entries(catalogs)) {
    if (code === 'en') continue;
    for (const [key, value] of Object.entries(catalog)) {
      if (typeof value !== 'string') continue;
      const base = pluralBase(key);
      const reference = english[key] ?? (base !== null ? (english[`${base}_other`] ?? english[base]) : undefined);
      if (typeof reference !== 'string') continue;
      const mine = placeholders(value);
      const theirs = placeholders(reference);
      // Plural forms may leave out the count ("One photo"); every other name must match.
      if (base !== null) {
        mine.delete('count');
        theirs.delete('count');
      }
      if (!sameSet(mine, theirs)) {
        differing.push(`${code}: ${key} has {${[...mine].join('}, {')}} where English has {${[...theirs].join('}, {')}}`);
      }
    }
  }
  return differing;
}

const catalogs: Catalogs = Object.fromEntries(LANGUAGES.map((l) => [l.code, loadCatalog(l.code)]));

describe('catalog rules', () => {
  it('report each kind of fault in a small fixture', () => {
    const fixture: Catalogs = {
      en: { 'a.title': 'Title', 'a.count_one': 'One photo', 'a.count_other': '{count} photos', 'a.hello': 'Hi {name}' },
      tr: { 'a.title': 'Başlık', 'a.count_other': '{count} fotoğraf', 'a.hello': 'Merhaba {isim}', 'a.stray': 'x' },
      ru: { 'a.count_few': '{count} фото', 'a.count_many': '{total} фото', 'a.title': 7 },
    };
    expect(notStrings(fixture)).toEqual(['ru: a.title is not a string']);
    expect(keysEnglishLacks(fixture)).toEqual(['tr: a.stray']);
    expect(keysLanguageLacks({ ...fixture, tr: { 'a.title': 'Başlık' } }, 'tr')).toEqual(['a.count_other', 'a.hello']);
    expect(placeholderDifferences(fixture)).toEqual([
      'tr: a.hello has {isim} where English has {name}',
      'ru: a.count_many has {total} where English has {}',
    ]);
  });
  it('ask each language for its own plural forms and spare English-only keys in beta languages', () => {
    const fixture: Catalogs = {
      en: {
        'a.count_one': '{count} photo',
        'a.count_other': '{count} photos',
        'a.title': 'Title',
        't1.terms.body': 'Terms',
        'account.clientNotice.hint': 'Notice',
      },
      tr: { 'a.count_other': '{count} fotoğraf', 'a.title': 'Başlık' },
      ru: { 'a.count_one': '{count} фото', 'a.count_other': '{count} фото', 'a.title': 'Заголовок' },
      de: { 'a.count_one': '{count} Foto', 'a.title': 'Titel', 't1.terms.body': 'Bedingungen' },
      es: {},
    };
    expect(keysLanguageLacks(fixture, 'tr')).toEqual(['account.clientNotice.hint', 't1.terms.body']);
    expect(keysLanguageLacks(fixture, 'ru')).toEqual(['a.count_few', 'a.count_many']);
    expect(keysLanguageLacks(fixture, 'de')).toEqual(['a.count_other']);
    expect(keysLanguageLacks(fixture, 'es')).toEqual(['a.count_one', 'a.count_other', 'a.title']);
    expect(englishOnlyKeysTranslated(fixture)).toEqual(['de: t1.terms.body']);
  });
});

describe('key scanner', () => {
  it.each([
    [`t('common.save')`, ['common.save']],
    [`t("a.b", { count: 2 })`, ['a.b']],
    [`translate('x.y')`, ['x.y']],
    [`tIn(lang, 'menu.file')`, ['menu.file']],
    [`const k = tkey('error.internal');`, ['error.internal']],
    [`{ labelKey: 'menu.native.open', titleKey: "a.b" }`, ['menu.native.open', 'a.b']],
    [`t(\`ws.noticeLog.title\`)`, ['ws.noticeLog.title']],
    [`t(\`ws.kind.\${kind}\`)`, []],
    [`format('a.b'); cat('x.y'); obj.t('p.q'); t('nodot')`, []],
  ])('%s', (source, keys) => {
    expect(keysInSource(source).map((k) => k.key)).toEqual(keys);
  });
});

describe('catalogs', () => {
  it('are flat objects of strings', () => {
    expect(notStrings(catalogs)).toEqual([]);
  });

  it('hold every key the sources use', () => {
    const missing: string[] = [];
    for (const file of sourceFiles(SRC)) {
      for (const { key, line } of keysInSource(readFileSync(file, 'utf8'))) {
        if (!englishHas(catalogs.en ?? {}, key)) missing.push(`${relative(SRC, file)}:${line} ${key}`);
      }
    }
    expect(missing, 'keys missing from en.json').toEqual([]);
  });

  it('hold no key that English lacks', () => {
    expect(keysEnglishLacks(catalogs)).toEqual([]);
  });

  it.each(LANGUAGES.filter((l) => l.code !== 'en').map((l) => l.code))(
    'give %s every key it should hold, with its own plural forms',
    (code) => {
      expect(keysLanguageLacks(catalogs, code)).toEqual([]);
    },
  );

  it('leave the English-only texts out of the beta languages', () => {
    expect(englishOnlyKeysTranslated(catalogs)).toEqual([]);
  });

  it('keep the placeholders of English in every translation', () => {
    expect(placeholderDifferences(catalogs)).toEqual([]);
  });

  it('show chords as this computer does: no Mac key signs in any text', () => {
    const signed = Object.entries(catalogs).flatMap(([code, catalog]) =>
      Object.entries(catalog ?? {})
        .filter(([, text]) => /[\u2318\u21e7\u2325\u2303]/.test(String(text)))
        .map(([key]) => `${code}: ${key}`),
    );
    expect(signed).toEqual([]);
  });

  it('name this computer, never a Mac, in every catalog', () => {
    const named = Object.entries(catalogs).flatMap(([code, catalog]) =>
      Object.entries(catalog ?? {})
        .filter(([, text]) => /\bMac\b/.test(String(text)))
        .map(([key]) => `${code}: ${key}`),
    );
    expect(named).toEqual([]);
  });

  it('name the keys in German as German keyboards print them (Strg, Umschalt)', () => {
    const english = Object.entries(catalogs.de ?? {})
      .filter(([, text]) => /\b(Ctrl|Shift)\b/.test(String(text)))
      .map(([key]) => key);
    expect(english).toEqual([]);
  });
});

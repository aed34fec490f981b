// The offline pages' own counted words: the forms their language's plural rules pick, and
// numbers with the language's separators, as the page script fills them in.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const PAGES = join(__dirname, '..', '..', '..', 'resources', 'client_packages');
interface Shell {
  fill(text: string, values: Record<string, unknown>, locale?: string): string;
  plural(locale: string, word: string | Record<string, string>, n: number): string;
}
const Shell = new Function(`${readFileSync(join(PAGES, 'shell.js'), 'utf8')}; return CorvaneShell;`)() as Shell;
const proof = readFileSync(join(PAGES, 'proof_page.html'), 'utf8');
const selection = readFileSync(join(PAGES, 'selection_page.html'), 'utf8');

type Words = Record<string, Record<string, string | Record<string, string>>>;

/** A page's own table of words per language, as the page declares it. */
function ownWords(page: string): Words {
  const start = page.indexOf('var OWN = {');
  const end = page.indexOf('\n        };', start);
  return new Function(`${page.slice(start, end)}\n}; return OWN;`)() as Words;
}

const OWN: Readonly<Record<'proof' | 'selection', Words>> = { proof: ownWords(proof), selection: ownWords(selection) };

/** The page's word `name` in `language`, or in English where that language has none. */
function pageWord(page: keyof typeof OWN, language: string, name: string): string | Record<string, string> {
  const word = OWN[page][language]?.[name] ?? OWN[page].en?.[name];
  if (word === undefined) throw new Error(`no ${name} for ${language}`);
  return word;
}

describe('offline page words', () => {
  it.each([
    ['proof', 'en', 'sumNotes', 1, '1 note'],
    ['proof', 'en', 'sumNotes', 2, '2 notes'],
    ['proof', 'en', 'sumReplace', 1, '1 photo to replace'],
    ['proof', 'de', 'sumNotes', 1, '1 Notiz'],
    ['proof', 'de', 'sumNotes', 1200, '1.200 Notizen'],
    ['proof', 'fr', 'sumReplace', 1, '1 photo à remplacer'],
    ['proof', 'es', 'sumNotes', 1, '1 nota'],
    ['proof', 'ru', 'sumNotes', 3, 'заметок: 3'],
    ['selection', 'en', 'limitReached', 1, 'You\u2019ve reached the limit of 1 photo. Remove one to choose another.'],
    ['selection', 'en', 'limitReached', 21, 'You\u2019ve reached the limit of 21 photos. Remove one to choose another.'],
    ['selection', 'de', 'limitReached', 1, 'Sie haben die Grenze von 1 Foto erreicht. Entfernen Sie eines, um ein anderes zu w\u00e4hlen.'],
    ['selection', 'fr', 'count', 1, '1 s\u00e9lectionn\u00e9e'],
    ['selection', 'fr', 'count', 2, '2 s\u00e9lectionn\u00e9es'],
    ['selection', 'es', 'countLimit', 1, '1 / 1 seleccionada'],
    ['selection', 'es', 'count', 5, '5 seleccionadas'],
    ['selection', 'ru', 'count', 21, 'Выбрано: 21'],
  ] as const)('the %s page: %s %s of %d reads "%s"', (page, language, name, n, text) => {
    const values = page === 'selection' ? { count: n, limit: n } : name === 'sumNotes' ? { c: n } : { r: n };
    expect(Shell.fill(Shell.plural(language, pageWord(page, language, name), n), values, language)).toBe(text);
  });

  it('falls back to the "other" form and to plain digits without a locale', () => {
    expect(Shell.plural('ru', { one: '{c} x', other: '{c} y' }, 3)).toBe('{c} y');
    expect(Shell.fill('{c} / {d}', { c: 1200, d: 'x' })).toBe('1200 / x');
  });
});

// The plural mark of a word that agrees with the number before it ("{a}/{n} validées").
const AGREEING: Readonly<Record<string, RegExp>> = {
  fr: /\{\w+\}(?: ?\/ ?\{\w+\})? (?:non )?[\p{Ll}-]{2,}[ée]e?s\b/u,
  es: /\{\w+\}(?: ?\/ ?\{\w+\})? (?:no )?[\p{Ll}-]{2,}[ao]s\b/u,
};

describe('offline page words that agree with a count', () => {
  it.each([['proof'], ['selection']] as const)('the %s page gives them their forms', (page) => {
    const bare: string[] = [];
    for (const [language, table] of Object.entries(OWN[page])) {
      const mark = AGREEING[language];
      if (!mark) continue;
      for (const [name, word] of Object.entries(table))
        if (typeof word === 'string' && mark.test(word)) bare.push(`${language} ${name}: ${word}`);
    }
    expect(bare).toEqual([]);
  });

  it.each([
    ['fr', 'progress', 1, 3, '1/3 valid\u00e9e'],
    ['fr', 'sumApproved', 0, 3, '0 / 3 valid\u00e9e'],
    ['fr', 'sumApproved', 2, 3, '2 / 3 valid\u00e9es'],
    ['es', 'progress', 1, 12, '1/12 aprobado'],
    ['es', 'sumApproved', 5, 12, '5 / 12 aprobados'],
    ['de', 'progress', 1, 1200, '1/1.200 freigegeben'],
  ])('%s %s of %d of %d reads "%s"', (language, name, a, n, text) => {
    expect(Shell.fill(Shell.plural(language, pageWord('proof', language, name), a), { a, n }, language)).toBe(text);
  });
});

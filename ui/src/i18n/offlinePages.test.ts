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

/** The proof page's word `name` in its table of `language` (the first one after the language's key). */
function proofWord(language: string, name: string): string | Record<string, string> {
  const table = proof.slice(proof.indexOf(`\n          ${language}: {`));
  const m = new RegExp(`\\n\\s+${name}: (.*?),?\\n`).exec(table);
  if (!m) throw new Error(`no ${name} for ${language}`);
  return new Function(`return ${m[1]}`)() as string | Record<string, string>;
}

describe('offline page words', () => {
  it.each([
    ['en', 'sumNotes', 1, '1 note'],
    ['en', 'sumNotes', 2, '2 notes'],
    ['en', 'sumReplace', 1, '1 photo to replace'],
    ['de', 'sumNotes', 1, '1 Notiz'],
    ['de', 'sumNotes', 1200, '1.200 Notizen'],
    ['fr', 'sumReplace', 1, '1 photo à remplacer'],
    ['es', 'sumNotes', 1, '1 nota'],
    ['ru', 'sumNotes', 3, 'заметок: 3'],
  ])('%s %s of %d reads "%s"', (language, name, n, text) => {
    const value = name === 'sumNotes' ? { c: n } : { r: n };
    expect(Shell.fill(Shell.plural(language, proofWord(language, name), n), value, language)).toBe(text);
  });

  it('falls back to the "other" form and to plain digits without a locale', () => {
    expect(Shell.plural('ru', { one: '{c} x', other: '{c} y' }, 3)).toBe('{c} y');
    expect(Shell.fill('{c} / {d}', { c: 1200, d: 'x' })).toBe('1200 / x');
  });
});

// The selection page's own table, as the page declares it.
const selection = readFileSync(join(PAGES, 'selection_page.html'), 'utf8');
const SELECTION = ((): Record<string, Record<string, string | Record<string, string>>> => {
  const start = selection.indexOf('var OWN = {');
  const end = selection.indexOf('\n        };', start);
  return new Function(`${selection.slice(start, end)}\n}; return OWN;`)() as Record<
    string,
    Record<string, string | Record<string, string>>
  >;
})();

describe('selection page words', () => {
  it.each([
    ['en', 'limitReached', 1, 'You\u2019ve reached the limit of 1 photo. Remove one to choose another.'],
    ['en', 'limitReached', 21, 'You\u2019ve reached the limit of 21 photos. Remove one to choose another.'],
    ['de', 'limitReached', 1, 'Sie haben die Grenze von 1 Foto erreicht. Entfernen Sie eines, um ein anderes zu w\u00e4hlen.'],
    ['fr', 'count', 1, '1 s\u00e9lectionn\u00e9e'],
    ['fr', 'count', 2, '2 s\u00e9lectionn\u00e9es'],
    ['es', 'countLimit', 1, '1 / 1 seleccionada'],
    ['es', 'count', 5, '5 seleccionadas'],
    ['ru', 'count', 21, 'Выбрано: 21'],
  ])('%s %s of %d reads "%s"', (language, name, n, text) => {
    const word = SELECTION[language]?.[name] ?? SELECTION.en?.[name];
    if (word === undefined) throw new Error(`no ${name} for ${language}`);
    expect(Shell.fill(Shell.plural(language, word, n), { count: n, limit: n }, language)).toBe(text);
  });
});

/** A page's own table of words per language, as the page declares it. */
function ownWords(page: string): Record<string, Record<string, string | Record<string, string>>> {
  const start = page.indexOf('var OWN = {');
  const end = page.indexOf('\n        };', start);
  return new Function(`${page.slice(start, end)}\n}; return OWN;`)() as Record<string, Record<string, string | Record<string, string>>>;
}

// The plural mark of a word that agrees with the number before it ("{a}/{n} validées").
const AGREEING: Readonly<Record<string, RegExp>> = {
  fr: /\{\w+\}(?: ?\/ ?\{\w+\})? (?:non )?[\p{Ll}-]{2,}[ée]e?s\b/u,
  es: /\{\w+\}(?: ?\/ ?\{\w+\})? (?:no )?[\p{Ll}-]{2,}[ao]s\b/u,
};

describe('offline page words that agree with a count', () => {
  it.each([
    ['proof', proof],
    ['selection', selection],
  ])('the %s page gives them their forms', (_page, html) => {
    const bare: string[] = [];
    for (const [language, table] of Object.entries(ownWords(html))) {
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
    expect(Shell.fill(Shell.plural(language, proofWord(language, name), a), { a, n }, language)).toBe(text);
  });
});

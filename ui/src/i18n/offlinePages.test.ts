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

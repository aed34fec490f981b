// The glossary beside the catalogs: each term's keys use that term's word in every language.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { LANGUAGES, type LanguageCode } from './languages';

const DIR = join(__dirname, '..', '..', '..', 'resources', 'i18n');
type Term = { keys: string[] } & Record<LanguageCode, string[]>;
const glossary = JSON.parse(readFileSync(join(DIR, 'glossary.json'), 'utf8')) as {
  terms: Record<string, Term>;
  apart: Record<string, string[]>;
};
const catalogs = Object.fromEntries(
  LANGUAGES.map((l) => [l.code, JSON.parse(readFileSync(join(DIR, `${l.code}.json`), 'utf8')) as Record<string, string>]),
) as Record<LanguageCode, Record<string, string>>;

describe('glossary', () => {
  it('names the ten terms, each with its keys and a word in every language', () => {
    expect(Object.keys(glossary.terms).sort()).toEqual(
      ['frame', 'keep', 'needs edit', 'pick', 'proof', 'reject', 'review', 'selection', 'series', 'spread'].sort(),
    );
    for (const term of Object.values(glossary.terms)) {
      expect(term.keys.length).toBeGreaterThan(0);
      for (const { code } of LANGUAGES) expect(term[code]?.length, code).toBeGreaterThan(0);
    }
  });

  it.each(LANGUAGES.map((l) => l.code))('%s uses the glossary word for every key of a term', (code) => {
    const strays: string[] = [];
    for (const [name, term] of Object.entries(glossary.terms)) {
      for (const key of term.keys) {
        const text = catalogs[code][key];
        if (text === undefined) {
          strays.push(`${name}: ${key} is missing`);
          continue;
        }
        const lower = text.toLocaleLowerCase(code);
        if (!term[code].some((word) => lower.includes(word.toLocaleLowerCase(code)))) strays.push(`${name}: ${key} = "${text}"`);
      }
    }
    expect(strays).toEqual([]);
  });

  it.each(LANGUAGES.map((l) => l.code))('%s names the controls shown side by side apart', (code) => {
    const clashes: string[] = [];
    for (const [place, keys] of Object.entries(glossary.apart)) {
      const byText = new Map<string, string>();
      for (const key of keys) {
        const text = catalogs[code][key];
        if (text === undefined) {
          clashes.push(`${place}: ${key} is missing`);
          continue;
        }
        const plain = text.toLocaleLowerCase(code).replace(/…$/, '');
        const other = byText.get(plain);
        if (other) clashes.push(`${place}: ${other} and ${key} both read "${text}"`);
        else byText.set(plain, key);
      }
    }
    expect(clashes).toEqual([]);
  });
});

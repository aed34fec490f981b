// The English texts the page's entry starts with: those its own code names. The entry draws the
// first frame, its error screens and its notices; everything else is in parts that load after
// the whole English catalog (src/i18n/startingEnglish.ts). So the build replaces the module that
// holds the starting texts with the catalog's entries for every key written in the entry's code:
// as a string or a template's piece, with its plural forms and the forms of its counted words,
// and every key under a written prefix ("shell.pillar." for `shell.pillar.${studio}`).
import { readFileSync } from 'node:fs';
import { parseAst, type Plugin, type Rollup } from 'vite';
import { pluralBase } from '../src/i18n/languages';

const PLACEHOLDER = '__CORVANE_STARTING_ENGLISH__';

type Node = { type?: string; value?: unknown } & Record<string, unknown>;

/** Every string and every template piece written in `code`. */
function writtenStrings(code: string): Set<string> {
  const found = new Set<string>();
  const visit = (value: unknown): void => {
    if (Array.isArray(value)) {
      for (const item of value) visit(item);
      return;
    }
    if (!value || typeof value !== 'object') return;
    const node = value as Node;
    if (node.type === 'Literal' && typeof node.value === 'string') found.add(node.value);
    if (node.type === 'TemplateElement') {
      const piece = node.value as { cooked?: string | null; raw: string };
      found.add(piece.cooked ?? piece.raw);
    }
    for (const key in node) if (key !== 'type') visit(node[key]);
  };
  visit(parseAst(code).body);
  return found;
}

/** The keys of `catalog` that `code` names, in the catalog's order. */
export function keysNamedIn(code: string, catalog: Readonly<Record<string, string>>): string[] {
  const written = writtenStrings(code);
  const prefixes = [...written].filter((text) => text.length > 1 && text.endsWith('.') && !text.includes(' '));
  const named = (key: string): boolean => {
    if (written.has(key)) return true;
    const base = pluralBase(key);
    if (base !== null) {
      if (written.has(base)) return true;
      // A counted word inside a text: `${key}.${name}_one`, asked for through `key`.
      const dot = base.lastIndexOf('.');
      if (dot > 0 && written.has(base.slice(0, dot))) return true;
    }
    return prefixes.some((prefix) => key.startsWith(prefix));
  };
  return Object.keys(catalog).filter(named);
}

/**
 * Builds `moduleFile` (src/i18n/startingEnglish.ts) as the texts of `catalogFile` that the
 * chunk holding it names, and marks them as not the whole catalog.
 */
export function firstFrameTexts(moduleFile: string, catalogFile: string): Plugin {
  return {
    name: 'first-frame-texts',
    apply: 'build',
    load(id) {
      if (id !== moduleFile) return null;
      return (
        `export const STARTING_ENGLISH = JSON.parse(${JSON.stringify(PLACEHOLDER)});\n` +
        'export const STARTING_ENGLISH_IS_WHOLE = false;\n'
      );
    },
    generateBundle(_options, bundle) {
      const chunk = Object.values(bundle).find(
        (file): file is Rollup.OutputChunk => file.type === 'chunk' && file.moduleIds.includes(moduleFile),
      );
      if (!chunk) throw new Error('no chunk holds the starting English texts');
      const placeholder = new RegExp(`(["'\`])${PLACEHOLDER}\\1`, 'g');
      const found = chunk.code.match(placeholder) ?? [];
      if (found.length !== 1) throw new Error(`the starting English texts' mark is in the ${chunk.fileName} chunk ${found.length} times`);
      const catalog = JSON.parse(readFileSync(catalogFile, 'utf8')) as Record<string, string>;
      const texts = Object.fromEntries(keysNamedIn(chunk.code, catalog).map((key) => [key, catalog[key]]));
      chunk.code = chunk.code.replace(placeholder, () => JSON.stringify(JSON.stringify(texts)));
    },
  };
}

import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

// A number put into a translated text must go through the language's number format: a
// toFixed() or toPrecision() string always carries a "." decimal, wrong in German, French,
// Russian and Turkish. This reads the interface's sources and names every place where such a
// string reaches a text: in the arguments of a translation call, in a notice's `params`, or
// through a constant that holds one.

const root = join(__dirname, '..');
const TRANSLATORS = new Set(['t', 'tIn', 'translate']);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'test' ? [] : sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

const isFixing = (node: ts.Node): boolean =>
  ts.isCallExpression(node) &&
  ts.isPropertyAccessExpression(node.expression) &&
  (node.expression.name.text === 'toFixed' || node.expression.name.text === 'toPrecision');

function contains(node: ts.Node, test: (n: ts.Node) => boolean): boolean {
  if (test(node)) return true;
  return ts.forEachChild(node, (child) => (contains(child, test) ? true : undefined)) === true;
}

function isTranslation(node: ts.Node): node is ts.CallExpression {
  if (!ts.isCallExpression(node)) return false;
  const callee = node.expression;
  if (ts.isIdentifier(callee)) return TRANSLATORS.has(callee.text);
  return ts.isPropertyAccessExpression(callee) && TRANSLATORS.has(callee.name.text);
}

/** Places in `text` (a file's source) where a fixed-point string reaches a translated text. */
export function fixedNumbersInTexts(text: string, name = 'source.tsx'): string[] {
  const file = ts.createSourceFile(name, text, ts.ScriptTarget.Latest, true, name.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  // Constants whose value holds a fixed-point string.
  const fixedNames = new Set<string>();
  const collect = (node: ts.Node) => {
    if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.initializer && contains(node.initializer, isFixing)) {
      fixedNames.add(node.name.text);
    }
    ts.forEachChild(node, collect);
  };
  collect(file);
  const fixedHere = (n: ts.Node) =>
    isFixing(n) || (ts.isIdentifier(n) && fixedNames.has(n.text) && !ts.isPropertyAccessExpression(n.parent));
  const found: string[] = [];
  const report = (node: ts.Node) => {
    const { line } = file.getLineAndCharacterOfPosition(node.getStart());
    found.push(`${name}:${line + 1}: ${node.getText().slice(0, 80)}`);
  };
  const visit = (node: ts.Node) => {
    if (isTranslation(node) && node.arguments.slice(1).some((a) => contains(a, fixedHere))) report(node);
    else if (
      ts.isPropertyAssignment(node) &&
      (ts.isIdentifier(node.name) || ts.isStringLiteral(node.name)) &&
      node.name.text === 'params' &&
      contains(node.initializer, fixedHere)
    )
      report(node);
    else ts.forEachChild(node, visit);
  };
  visit(file);
  return found;
}

describe('numbers in translated texts', () => {
  it.each<[string, string, number]>([
    ['a fixed string inline', "t('a.b', { size: `${mm.toFixed(1)} mm` })", 1],
    ['a precision string', "translate('a.b', { v: x.toPrecision(3) })", 1],
    ['through a constant', "const spine = `${Number(w.toFixed(2))} mm`;\nconst s = t('c', { spine });", 1],
    ['in a notice', "showNotice({ key: 'k', params: { size: `${pt.toFixed(1)} pt` } })", 1],
    ['the language format', "t('a.b', { size: formatFixed(mm, 1) })", 0],
    ['a fixed string outside any text', 'const key = `${x.toFixed(7)}`;', 0],
  ])('%s', (_, source, count) => {
    expect(fixedNumbersInTexts(source)).toHaveLength(count);
  });

  it('none of the interface sources passes one', () => {
    const found = sourceFiles(root).flatMap((path) => fixedNumbersInTexts(readFileSync(path, 'utf8'), relative(root, path)));
    expect(found).toEqual([]);
  });
});

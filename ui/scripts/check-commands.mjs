#!/usr/bin/env node
// Compares the interface's map of native commands with the dispatcher's table.
// Usage: node check-commands.mjs PATH-TO-corvane-invoke
// Fails when a command of the table is missing from `Commands` in src/bridge/commands.ts, when
// the map names a command the table lacks, or when a command listed as planned has arrived.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const invokeTool = process.argv[2];
if (!invokeTool) {
  console.error('usage: check-commands.mjs PATH-TO-corvane-invoke');
  process.exit(2);
}

const source = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'bridge', 'commands.ts');
const file = ts.createSourceFile(source, readFileSync(source, 'utf8'), ts.ScriptTarget.Latest, true);

/** The property names of the interface declared as `name` in the file. */
function interfaceKeys(name) {
  for (const statement of file.statements) {
    if (ts.isInterfaceDeclaration(statement) && statement.name.text === name) {
      return statement.members.filter((m) => m.name && (ts.isIdentifier(m.name) || ts.isStringLiteral(m.name))).map((m) => m.name.text);
    }
  }
  throw new Error(`${source} declares no interface ${name}`);
}

const native = JSON.parse(execFileSync(invokeTool, ['--list-commands'], { encoding: 'utf8' }));
const mapped = interfaceKeys('Commands');
const planned = interfaceKeys('PlannedCommands');

const nativeSet = new Set(native);
const mappedSet = new Set(mapped);
const faults = [
  ...native.filter((name) => !mappedSet.has(name)).map((name) => `${name}: in the native table, missing from Commands`),
  ...mapped.filter((name) => !nativeSet.has(name)).map((name) => `${name}: in Commands, not in the native table`),
  ...planned
    .filter((name) => nativeSet.has(name))
    .map((name) => `${name}: now in the native table; move it from PlannedCommands to Commands`),
  ...mapped.filter((name, i) => mapped.indexOf(name) !== i).map((name) => `${name}: named twice in Commands`),
];
if (faults.length > 0) {
  console.error(faults.join('\n'));
  process.exit(1);
}
console.log(`${native.length} commands: the interface's map and the native table agree`);

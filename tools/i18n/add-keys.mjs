#!/usr/bin/env node
// Merges translation texts into the six catalogs in resources/i18n/.
// Usage: node tools/i18n/add-keys.mjs NEW.json
// NEW.json: {"en": {"key": "text", ...}, "tr": {...}, ...}. Existing keys are replaced.
// Catalogs are written pretty-printed with two-space indentation and keys in ascending order,
// under a lock folder so that several writers never lose each other's keys.
import { readFileSync, writeFileSync, renameSync, mkdirSync, rmdirSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const LANGS = ['en', 'tr', 'es', 'ru', 'de', 'fr'];
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const dir = join(root, 'resources', 'i18n');
const input = process.argv[2];
if (!input) {
  console.error('usage: add-keys.mjs NEW.json');
  process.exit(2);
}
const additions = JSON.parse(readFileSync(input, 'utf8'));
for (const lang of Object.keys(additions)) {
  if (!LANGS.includes(lang)) {
    console.error(`unknown language ${lang}`);
    process.exit(2);
  }
}

const lock = join(dir, '.lock');
const deadline = Date.now() + 30000;
for (;;) {
  try {
    mkdirSync(lock);
    break;
  } catch {
    if (Date.now() > deadline) {
      console.error(`could not take ${lock}; remove it if no writer runs`);
      process.exit(1);
    }
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
  }
}
try {
  for (const lang of LANGS) {
    const file = join(dir, `${lang}.json`);
    const current = existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
    const merged = { ...current, ...(additions[lang] ?? {}) };
    const sorted = Object.fromEntries(Object.keys(merged).sort().map((k) => [k, merged[k]]));
    const tmp = `${file}.tmp-${process.pid}`;
    writeFileSync(tmp, JSON.stringify(sorted, null, 2) + '\n');
    renameSync(tmp, file);
  }
} finally {
  rmdirSync(lock);
}

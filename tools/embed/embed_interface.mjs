#!/usr/bin/env node
// Turns the interface's built files into a C++ source: every file Brotli-compressed, with its
// content type, and the content-security digests the shell adds to each page's policy.
//
//   node embed_interface.mjs --dist DIR --out FILE.cpp --function NAME
//                            [--namespace NS] [--quality 0..11]
//
// Pages get the style-nonce placeholder on every inline <style> element that has no nonce, so
// the shell can admit exactly those elements with a fresh nonce on every load. The digests are
// "'sha256-<base64>'" of each inline <script> element's text (per page) and of each script
// file's served text (for every page). The output is written only when it changed, so an
// unchanged interface does not recompile anything.

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import crypto from 'node:crypto';

const STYLE_NONCE_PLACEHOLDER = '__CORVANE_STYLE_NONCE__';

const MIME_TYPES = new Map([
  ['.html', 'text/html'],
  ['.htm', 'text/html'],
  ['.js', 'text/javascript'],
  ['.mjs', 'text/javascript'],
  ['.css', 'text/css'],
  ['.json', 'application/json'],
  ['.map', 'application/json'],
  ['.webmanifest', 'application/manifest+json'],
  ['.txt', 'text/plain'],
  ['.svg', 'image/svg+xml'],
  ['.png', 'image/png'],
  ['.jpg', 'image/jpeg'],
  ['.jpeg', 'image/jpeg'],
  ['.gif', 'image/gif'],
  ['.webp', 'image/webp'],
  ['.avif', 'image/avif'],
  ['.ico', 'image/x-icon'],
  ['.ttf', 'font/ttf'],
  ['.otf', 'font/otf'],
  ['.woff', 'font/woff'],
  ['.woff2', 'font/woff2'],
  ['.wasm', 'application/wasm'],
]);
const SCRIPT_EXTENSIONS = new Set(['.js', '.mjs']);
const FONT_EXTENSIONS = new Set(['.ttf', '.otf', '.woff', '.woff2']);

function fail(message) {
  process.stderr.write(`embed_interface: ${message}\n`);
  process.exit(1);
}

function parseArgs(argv) {
  const options = { namespace: 'folio_harbor::config', quality: 11 };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i];
    const value = argv[i + 1];
    if (value === undefined) fail(`missing value for ${key}`);
    if (key === '--dist') options.dist = value;
    else if (key === '--out') options.out = value;
    else if (key === '--function') options.function = value;
    else if (key === '--namespace') options.namespace = value;
    else if (key === '--quality') options.quality = Number(value);
    else fail(`unknown option ${key}`);
  }
  if (!options.dist || !options.out || !options.function) {
    fail('usage: --dist DIR --out FILE.cpp --function NAME [--namespace NS] [--quality 0..11]');
  }
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(options.function)) fail(`bad function name ${options.function}`);
  if (!/^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$/.test(options.namespace)) {
    fail(`bad namespace ${options.namespace}`);
  }
  if (!Number.isInteger(options.quality) || options.quality < 0 || options.quality > 11) {
    fail('quality must be an integer 0..11');
  }
  return options;
}

// Every regular file under root, as "/"-rooted keys with "/" separators, in byte order.
function listFiles(root) {
  const out = [];
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const key = `${prefix}/${entry.name}`;
      if (entry.isDirectory()) walk(full, key);
      else if (entry.isFile()) out.push({ key, full });
      else if (entry.isSymbolicLink() && fs.statSync(full).isFile()) out.push({ key, full });
    }
  };
  walk(root, '');
  out.sort((a, b) => Buffer.compare(Buffer.from(a.key), Buffer.from(b.key)));
  return out;
}

function digest(text) {
  return `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;
}

// Reads the attributes of an opening tag starting at `from` (just after the tag name).
// Returns the index of its closing '>' and the lower-cased attribute names.
function scanTag(html, from) {
  const names = [];
  let i = from;
  while (i < html.length) {
    const c = html[i];
    if (c === '>') return { end: i, names };
    if (/[\s/]/.test(c)) { i += 1; continue; }
    const nameStart = i;
    while (i < html.length && !/[\s/>=]/.test(html[i])) i += 1;
    names.push(html.slice(nameStart, i).toLowerCase());
    while (i < html.length && /\s/.test(html[i])) i += 1;
    if (html[i] !== '=') continue;
    i += 1;
    while (i < html.length && /\s/.test(html[i])) i += 1;
    const quote = html[i];
    if (quote === '"' || quote === "'") {
      const close = html.indexOf(quote, i + 1);
      i = close < 0 ? html.length : close + 1;
    } else {
      while (i < html.length && !/[\s>]/.test(html[i])) i += 1;
    }
  }
  return null;
}

// Adds the style-nonce placeholder to inline <style> elements and collects the digests of
// inline <script> elements (the element's whole text, white space included).
function preparePage(html, key) {
  const lower = html.toLowerCase();
  const digests = [];
  let out = '';
  let copied = 0;
  let i = 0;
  while (i < html.length) {
    const open = lower.indexOf('<', i);
    if (open < 0) break;
    if (lower.startsWith('<!--', open)) {
      const close = lower.indexOf('-->', open + 4);
      i = close < 0 ? html.length : close + 3;
      continue;
    }
    const tag = ['script', 'style'].find((name) =>
      lower.startsWith(name, open + 1) && /[\s/>]/.test(lower[open + 1 + name.length] ?? ''));
    if (!tag) { i = open + 1; continue; }
    const scanned = scanTag(html, open + 1 + tag.length);
    if (!scanned) fail(`${key}: unterminated <${tag}> tag`);
    const contentStart = scanned.end + 1;
    const closeTag = lower.indexOf(`</${tag}`, contentStart);
    if (closeTag < 0) fail(`${key}: <${tag}> without </${tag}>`);
    if (tag === 'script' && !scanned.names.includes('src')) {
      digests.push(digest(html.slice(contentStart, closeTag)));
    }
    if (tag === 'style' && !scanned.names.includes('nonce')) {
      let insertAt = scanned.end;
      if (html[insertAt - 1] === '/') insertAt -= 1;
      out += `${html.slice(copied, insertAt)} nonce="${STYLE_NONCE_PLACEHOLDER}"`;
      copied = insertAt;
    }
    i = closeTag + tag.length + 2;
  }
  out += html.slice(copied);
  return { text: out, digests };
}

// A C++ string literal for arbitrary bytes: printable ASCII stays, the rest becomes
// three-digit octal escapes (which never swallow a following digit).
function cppLiteral(bytes) {
  const lines = [];
  let line = '';
  for (const b of bytes) {
    if (b >= 0x20 && b < 0x7f && b !== 0x22 && b !== 0x5c && b !== 0x3f) line += String.fromCharCode(b);
    else line += `\\${b.toString(8).padStart(3, '0')}`;
    if (line.length >= 120) { lines.push(`"${line}"`); line = ''; }
  }
  if (line.length > 0 || lines.length === 0) lines.push(`"${line}"`);
  return lines.join('\n    ');
}

function compress(bytes, ext) {
  const mode = FONT_EXTENSIONS.has(ext) ? zlib.constants.BROTLI_MODE_FONT
    : MIME_TYPES.get(ext)?.startsWith('text/') ? zlib.constants.BROTLI_MODE_TEXT
      : zlib.constants.BROTLI_MODE_GENERIC;
  return zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: quality,
      [zlib.constants.BROTLI_PARAM_MODE]: mode,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

let quality = 11;

function main() {
  const options = parseArgs(process.argv.slice(2));
  quality = options.quality;
  const dist = path.resolve(options.dist);
  if (!fs.existsSync(dist) || !fs.statSync(dist).isDirectory()) {
    fail(`${dist} is not a folder; run \`npm run build\` in ui/ first`);
  }
  const files = listFiles(dist);
  if (!files.some((f) => f.key === '/index.html')) {
    fail(`${dist} has no index.html; run \`npm run build\` in ui/ first`);
  }

  const entries = files.map(({ key, full }) => {
    const ext = path.extname(key).toLowerCase();
    let served = fs.readFileSync(full);
    let pageDigests = [];
    if (ext === '.html' || ext === '.htm') {
      const page = preparePage(served.toString('utf8'), key);
      served = Buffer.from(page.text, 'utf8');
      pageDigests = page.digests;
    }
    return {
      key,
      mime: MIME_TYPES.get(ext) ?? 'application/octet-stream',
      served,
      stored: compress(served, ext),
      pageDigests,
      scriptDigest: SCRIPT_EXTENSIONS.has(ext) ? digest(served) : null,
    };
  });

  const out = [];
  out.push('// Generated from the interface\'s built files by tools/embed/embed_interface.mjs. Do not edit.');
  out.push('#include "app_config/interface_table.hpp"');
  out.push('');
  out.push('#include <string_view>');
  out.push('');
  out.push(`namespace ${options.namespace} {`);
  out.push('namespace {');
  out.push('');
  out.push('using namespace std::string_view_literals;');
  out.push('');
  entries.forEach((e, index) => {
    if (e.pageDigests.length > 0) {
      out.push(`constexpr std::string_view kPageDigests${index}[] = {`);
      for (const d of e.pageDigests) out.push(`    ${cppLiteral(Buffer.from(d))}sv,`);
      out.push('};');
    }
    out.push(`// ${e.key}: ${e.served.length} bytes served, ${e.stored.length} stored`);
    out.push(`constexpr std::string_view kStored${index}{`);
    out.push(`    ${cppLiteral(e.stored)},`);
    out.push(`    ${e.stored.length}};`);
    out.push('');
  });
  out.push('constexpr InterfaceFile kFiles[] = {');
  entries.forEach((e, index) => {
    const digests = e.pageDigests.length > 0 ? `kPageDigests${index}` : '{}';
    out.push(`    {${cppLiteral(Buffer.from(e.key))}sv, "${e.mime}"sv, kStored${index}, ${e.served.length}, ${digests}},`);
  });
  out.push('};');
  out.push('');
  const scriptDigests = entries.filter((e) => e.scriptDigest !== null);
  if (scriptDigests.length > 0) {
    out.push('constexpr std::string_view kScriptDigests[] = {');
    for (const e of scriptDigests) out.push(`    ${cppLiteral(Buffer.from(e.scriptDigest))}sv,  // ${e.key}`);
    out.push('};');
    out.push('constexpr InterfaceTableData kTable{kFiles, kScriptDigests};');
  } else {
    out.push('constexpr InterfaceTableData kTable{kFiles, {}};');
  }
  out.push('');
  out.push('}  // namespace');
  out.push('');
  out.push(`const InterfaceTableData& ${options.function}() { return kTable; }`);
  out.push('');
  out.push(`}  // namespace ${options.namespace}`);
  out.push('');

  const text = out.join('\n');
  const target = path.resolve(options.out);
  if (fs.existsSync(target) && fs.readFileSync(target, 'utf8') === text) return;
  fs.mkdirSync(path.dirname(target), { recursive: true });
  const temporary = `${target}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, target);
}

main();

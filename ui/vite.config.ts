import { configDefaults, defineConfig } from 'vitest/config';
import { parseAst, type Plugin, type Rollup } from 'vite';
import react from '@vitejs/plugin-react';
import { posix, resolve } from 'node:path';
import { firstFrameTexts } from './tools/firstFrameTexts';

// The interface is served by the native shell from an embedded table built from dist/;
// both pages are entries, and asset names are stable per content.
// The launch card styles itself in its page; the interface's stylesheet is not for it.
export function launchCardWithoutInterfaceStyles(): Plugin {
  return {
    name: 'launch-card-without-interface-styles',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (html, context) => (context.path.endsWith('/splash.html') ? html.replace(/\s*<link rel="stylesheet"[^>]*>/g, '') : html),
    },
  };
}

// The bundler keeps its helpers (CommonJS wrapping, namespace objects) in a chunk of their own
// that every part imports, and no chunking option moves them. The page could then evaluate
// nothing before a second round trip, asked for only once the whole entry was fetched and
// parsed. So the helpers are put at the head of the entry, which exports them to the other
// parts, and their own chunk is dropped.
const HELPERS_MODULE = '\0rolldown/runtime.js';
const HELPER_EXPORT_PREFIX = '$helper_';

interface Range {
  start: number;
  end: number;
}
interface Specifier {
  imported: string;
  local: string;
}

function name(node: { type: string; name?: string; value?: unknown }): string {
  return node.type === 'Identifier' ? String(node.name) : String(node.value);
}

// The import declarations of `code` that read from `source`, with their bindings.
function importsFrom(code: string, source: string): Array<Range & { specifiers: Specifier[] }> {
  const found: Array<Range & { specifiers: Specifier[] }> = [];
  for (const node of parseAst(code).body) {
    if (node.type !== 'ImportDeclaration' || node.source.value !== source) continue;
    const specifiers = node.specifiers.map((s) => {
      if (s.type !== 'ImportSpecifier') throw new Error(`unexpected import of the bundler's helpers: ${code.slice(node.start, node.end)}`);
      return { imported: name(s.imported), local: s.local.name };
    });
    found.push({ start: node.start, end: node.end, specifiers });
  }
  return found;
}

function splice(code: string, edits: Array<Range & { text: string }>): string {
  let out = code;
  for (const edit of [...edits].sort((a, b) => b.start - a.start)) out = out.slice(0, edit.start) + edit.text + out.slice(edit.end);
  return out;
}

function relativeImport(from: string, to: string): string {
  const path = posix.relative(posix.dirname(from), to);
  return path.startsWith('.') ? path : `./${path}`;
}

export function helpersInEntry(entryName: string): Plugin {
  return {
    name: 'helpers-in-entry',
    apply: 'build',
    generateBundle(_options, bundle) {
      const chunks = Object.values(bundle).filter((file): file is Rollup.OutputChunk => file.type === 'chunk');
      const helpers = chunks.find((chunk) => chunk.moduleIds.length === 1 && chunk.moduleIds[0] === HELPERS_MODULE);
      if (!helpers) return;
      const entry = chunks.find((chunk) => chunk.isEntry && chunk.name === entryName);
      if (!entry) throw new Error(`no entry chunk named ${entryName}`);
      const users = chunks.filter((chunk) => chunk.imports.includes(helpers.fileName));
      if (!users.includes(entry)) throw new Error(`the ${entryName} entry does not use the bundler's helpers`);
      // Another page taking the helpers from this entry would load and run the whole interface.
      const otherPage = users.find((chunk) => chunk !== entry && chunk.isEntry);
      if (otherPage) throw new Error(`the ${otherPage.name} page uses the bundler's helpers, which live in the ${entryName} entry`);

      // The helpers' chunk: declarations, then one export list.
      const body = parseAst(helpers.code).body;
      const exportList = body.at(-1);
      if (!exportList || exportList.type !== 'ExportNamedDeclaration' || exportList.source || exportList.declaration)
        throw new Error("the bundler's helpers do not end with one export list");
      const exported = exportList.specifiers.map((s) => ({ local: name(s.local), exported: name(s.exported) }));
      const declarations = helpers.code.slice(0, exportList.start);
      if (chunks.some((chunk) => chunk.code.includes(HELPER_EXPORT_PREFIX)))
        throw new Error(`the name prefix ${HELPER_EXPORT_PREFIX} is already in use`);

      // In the entry the helpers run first, in a scope of their own, and bind the names the
      // entry imported them under; the ones only other parts use get names of their own.
      const source = (chunk: Rollup.OutputChunk) => relativeImport(chunk.fileName, helpers.fileName);
      const entryImports = importsFrom(entry.code, source(entry));
      const localOf = new Map(entryImports.flatMap((i) => i.specifiers).map((s) => [s.imported, s.local]));
      const bound = exported.map((e) => ({ ...e, bound: localOf.get(e.exported) ?? HELPER_EXPORT_PREFIX + e.exported }));
      const scoped =
        `const{${bound.map((e) => `${e.exported}:${e.bound}`).join(',')}}=(()=>{${declarations}` +
        `return{${bound.map((e) => `${e.exported}:${e.local}`).join(',')}}})();`;
      const reexport = `export{${bound.map((e) => `${e.bound} as ${HELPER_EXPORT_PREFIX}${e.exported}`).join(',')}};`;
      entry.code = `${scoped}${splice(
        entry.code,
        entryImports.map((i) => ({ ...i, text: '' })),
      )}\n${reexport}`;
      entry.imports = entry.imports.filter((file) => file !== helpers.fileName);

      for (const chunk of users) {
        if (chunk === entry) continue;
        const edits = importsFrom(chunk.code, source(chunk)).map((i) => {
          const list = i.specifiers.map((s) => `${HELPER_EXPORT_PREFIX}${s.imported} as ${s.local}`).join(',');
          return { ...i, text: `import{${list}}from${JSON.stringify(relativeImport(chunk.fileName, entry.fileName))};` };
        });
        chunk.code = splice(chunk.code, edits);
        chunk.imports = [...new Set(chunk.imports.map((file) => (file === helpers.fileName ? entry.fileName : file)))];
      }
      delete bundle[helpers.fileName];
    },
  };
}

// The tests that mount the whole interface or parse every source.
const SLOW_PAGE_TESTS = ['src/app/**/*.test.{ts,tsx}', 'src/i18n/numberTexts.test.ts', 'src/i18n/catalog.test.ts'];

export default defineConfig({
  plugins: [
    react(),
    launchCardWithoutInterfaceStyles(),
    helpersInEntry('index'),
    firstFrameTexts(resolve(__dirname, 'src/i18n/startingEnglish.ts'), resolve(__dirname, '..', 'resources', 'i18n', 'en.json')),
  ],
  // The reply-message script of the offline pages, read by the interface through its module tail.
  resolve: {
    alias: { '@corvane/reply-message': resolve(__dirname, '..', 'resources', 'client_packages', 'reply_message.js') },
  },
  // JSON modules (the catalogs above all) become JSON.parse of one string: the engine reads a
  // string and parses JSON far faster than it compiles an object literal of thousands of keys.
  json: { stringify: true, namedExports: false },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // No preload links: this engine does not hand a preloaded module to the import that asks for
    // it, so every part loaded later was fetched and served twice. A part's own imports load
    // once its code has arrived.
    modulePreload: false,
    sourcemap: false,
    // Each part's styles come with it: the page loads only the first frame's stylesheet before
    // the entry runs (which waits for it), and a part loaded later (see src/app/deferred.tsx)
    // resolves only once its own stylesheet has loaded, so nothing is drawn unstyled.
    cssCodeSplit: true,
    rollupOptions: {
      input: {
        index: resolve(__dirname, 'index.html'),
        splash: resolve(__dirname, 'splash.html'),
      },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'page',
          environment: 'happy-dom',
          include: ['src/**/*.test.{ts,tsx}'],
          exclude: [...configDefaults.exclude, ...SLOW_PAGE_TESTS],
          setupFiles: ['src/test/setup.ts'],
          // A test that takes a second alone takes several on a machine busy with other work.
          testTimeout: 15_000,
          hookTimeout: 30_000,
        },
      },
      // The interface started whole, as main.tsx composes it, and the checks that read every
      // source: seconds each on an idle machine, so their limits leave room for a loaded one
      // and still end a test that hangs.
      {
        extends: true,
        test: {
          name: 'app',
          environment: 'happy-dom',
          include: SLOW_PAGE_TESTS,
          setupFiles: ['src/test/setup.ts'],
          testTimeout: 60_000,
          hookTimeout: 90_000,
        },
      },
      // The layout engine also runs in the background worker, where there is no DOM: its tests
      // run a second time in worker threads with Node's plain globals.
      {
        extends: true,
        test: {
          name: 'layout-worker',
          environment: 'node',
          include: ['src/engine/layout/**/*.test.ts'],
          pool: 'threads',
          benchmark: { include: [] },
        },
      },
    ],
  },
  // The translation catalogs live in resources/ beside ui/ and are imported into the bundle.
  server: {
    fs: {
      allow: [resolve(__dirname), resolve(__dirname, '..', 'resources')],
    },
  },
});

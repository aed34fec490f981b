// The layer check of the interface, run by `npm run lint`: the order comes from layers.json.
// It refuses an import that climbs to a higher layer, an import from one screen folder into
// another, any import circle, and a file under src/ that belongs to no layer.
import { readFileSync } from 'node:fs';

const { layers, siblings, support } = JSON.parse(readFileSync(new URL('./layers.json', import.meta.url), 'utf8'));

const anchored = (path) => `^${path}`;
const climbing = layers.slice(0, -1).map((layer, index) => ({
  name: `layer-${layer.name}`,
  comment: `${layer.name} imports only itself and the layers below it (${layers.slice(0, index).map((l) => l.name).join(', ') || 'none'})`,
  severity: 'error',
  from: { path: anchored(layer.path) },
  to: { path: layers.slice(index + 1).map((above) => anchored(above.path)) },
}));

export default {
  forbidden: [
    ...climbing,
    {
      name: 'sibling-screen',
      comment: 'a screen never imports another screen: shared parts move down into state or components',
      severity: 'error',
      from: { path: `^${siblings}([^/]+)/` },
      to: { path: `^${siblings}`, pathNot: `^${siblings}$1/` },
    },
    {
      name: 'no-circle',
      comment: 'no import circle',
      severity: 'error',
      from: { path: '^src/' },
      to: { circular: true },
    },
    {
      name: 'no-layer',
      comment: 'every file under src/ belongs to a layer (see layers.json)',
      severity: 'error',
      from: { path: '^src/', pathNot: [...layers, ...support.map((path) => ({ path }))].map((l) => anchored(l.path)) },
      to: {},
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: ['node_modules', '^dist/'] },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] },
  },
};

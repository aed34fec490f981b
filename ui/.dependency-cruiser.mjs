// The layer check of the interface, run by `npm run lint`: the order comes from layers.json.
// It refuses an import that climbs to a higher layer, an import of a lower layer that a layer
// keeps `without` (unless a named exception allows its dependency types), an import from one
// screen folder into another, any import circle, and a file under src/ that belongs to no layer.
import { readFileSync } from 'node:fs';

const { layers, exceptions = [], siblings, support } = JSON.parse(readFileSync(new URL('./layers.json', import.meta.url), 'utf8'));

// A misspelt layer name would quietly switch a check off: refuse it.
const layerNamed = (name, where) => {
  const layer = layers.find((l) => l.name === name);
  if (!layer) throw new Error(`layers.json: ${where} names no layer "${name}"`);
  return layer;
};

const anchored = (path) => `^${path}`;
const climbing = layers.slice(0, -1).map((layer, index) => {
  const below = layers.slice(0, index).map((l) => l.name);
  return {
    name: `layer-${layer.name}`,
    comment: `${layer.name} imports only itself and the layers below it (${below.join(', ') || 'none'})`,
    severity: 'error',
    from: { path: anchored(layer.path) },
    to: { path: layers.slice(index + 1).map((above) => anchored(above.path)) },
  };
});

const apart = layers.flatMap((layer) =>
  (layer.without ?? []).map((name) => {
    const lower = layerNamed(name, `${layer.name}.without`);
    const allowed = exceptions.filter((e) => e.from === layer.name && e.to === name);
    const types = allowed.flatMap((e) => e.dependencyTypes);
    return {
      name: `${layer.name}-without-${name}`,
      comment:
        `${layer.name} never imports ${name}` +
        (allowed.length ? ` except ${types.join(', ')} (${allowed.map((e) => e.name).join(', ')})` : ''),
      severity: 'error',
      from: { path: anchored(layer.path) },
      to: { path: anchored(lower.path), ...(types.length ? { dependencyTypesNot: types } : {}) },
    };
  }),
);
for (const e of exceptions) {
  if (!layerNamed(e.from, `exception ${e.name}`).without?.includes(layerNamed(e.to, `exception ${e.name}`).name))
    throw new Error(`layers.json: exception ${e.name} lifts no rule (${e.from} is not without ${e.to})`);
  if (!e.dependencyTypes?.length) throw new Error(`layers.json: exception ${e.name} lists no dependencyTypes`);
}

export default {
  forbidden: [
    ...climbing,
    ...apart,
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

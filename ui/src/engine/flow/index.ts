// The automatic flow: segmentation, ranking and selection, the partition into spreads, spread
// count targeting, the spread layout of a plan, re-flow and chapter regeneration, and the
// worker protocol that runs them off the page. Pure and DOM-free apart from the worker factory.
export * from './types';
export * from './hash';
export * from './signals';
export * from './errors';
export * from './partition';
export * from './targeting';
export * from './segmentation';
export * from './selection';
export * from './ranking';
export * from './run';
export * from './reflow';
export * from './protocol';
export * from './plan';
export * from './spreadPlan';
export * from './chapterPlan';
export * from './spreadLayout';
export * from './statistics';

// The layout engine: templates, placement slots and their check, scoring, candidate layouts
// and the smart crop of a frame. Pure and DOM-free; runs in the page and in a worker.
export * from './types';
export * from './zones';
export * from './catalogue';
export * from './slots';
export * from './smartCrop';
export * from './score';
export * from './candidates';
export * from './relayout';
export * from './hero';

// The album model of the interface: pure, DOM-free functions over the album document that
// the editor, the layout worker and tests share.
export * from './result';
export * from './types';
export * from './units';
export * from './geometry';
export * from './pages';
export * from './settings';
export * from './chapters';
export * from './info';
export * from './lab';
export * from './locks';
export * from './crop';
export * from './elements';
export * from './normalise';
export * from './frame';
export * from './limits';
export * from './spreadCount';
export * from './viewport';
export * from './placements';
export * from './spreadOrder';
export * from './style';
export * from './background';
export * from './arrange';
export * from './heroMirror';
export * from './shapes';
export * from './textTools';
export * from './lockups';

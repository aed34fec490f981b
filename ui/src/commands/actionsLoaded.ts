// What the actions' part gives the first frame once it has loaded (see actionsPart.ts).
export { actionManager } from './actionManager';
export { actionChordText } from './actions';

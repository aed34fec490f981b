// What the actions' work is done by, behind the definitions in actions.ts: the project's
// flows, the sample project, the home page's flows and the proof replies. A part of its own,
// so the first frame's code holds the actions (their labels, chords and rules) without the
// engines behind their work.
export { projectActions } from '../state/project/projectShell';
export { openSampleProject } from '../state/welcome/sampleProject';
export { importProofFile, showImportFailure } from '../state/replies/replyIntake';
export { newCullingFlow, openExportForStudio, openSampleFromMenu, showGettingStarted, startTourFlow } from '../state/welcome/flows';

// Culling records for the interface tests: one frame's verdict, an opened shoot and an output
// report with nothing done, each with the fields a test cares about given as a patch.
import type { CullFrameResult, CullOpened, CullOutputReport } from '../bridge';

/** A kept frame alone in its series, with no reasons, faces or capture time. */
export const testFrameResult = (index: number, patch: Partial<CullFrameResult> = {}): CullFrameResult => ({
  index,
  level: 'keep',
  reasons: [],
  needsEdit: false,
  series: index,
  seriesSize: 1,
  seriesBest: false,
  rank: 0,
  tier: 2,
  sharpnessUnread: false,
  cameraJpegUnreadable: false,
  risks: [],
  hints: [],
  captureTime: null,
  width: 6000,
  height: 4000,
  faces: [],
  ...patch,
});

/** A shoot opened with the frames `names` (JPEG only unless `files` says otherwise), none measured. */
export const testOpenedShoot = (
  names: readonly string[],
  patch: Partial<CullOpened> = {},
  files: { hasRaw: boolean; hasJpeg: boolean } = { hasRaw: false, hasJpeg: true },
): CullOpened => ({
  generation: 1,
  key: 'key1',
  folderName: 'Shoot',
  frames: names.map((name, index) => ({ index, name, ...files })),
  measured: 0,
  settings: { strictness: 'balanced', seriesDist: 0.2 },
  marks: {},
  reviewed: [],
  reviewSeconds: 0,
  rawFolder: null,
  remeasuring: false,
  ...patch,
});

/** An output run's report that wrote, copied and missed nothing. */
export const emptyCullReport = (patch: Partial<CullOutputReport> = {}): CullOutputReport => ({
  xmpWritten: 0,
  xmpMerged: 0,
  xmpNoRaw: 0,
  tagged: 0,
  delivered: 0,
  deliveredFromRaw: 0,
  deliveryMissing: [],
  developed: 0,
  rawCopied: 0,
  selected: 0,
  selectionMissing: [],
  editCopied: 0,
  editJpegOnly: [],
  editLeftOut: [],
  editOtherFile: [],
  editOtherShot: [],
  editFromRawFolder: 0,
  clientXmp: 0,
  skippedExisting: 0,
  renamed: [],
  jpegFromRaw: [],
  notInShoot: [],
  failed: [],
  stopped: false,
  diskFull: false,
  notesWritten: false,
  ...patch,
});

// 1,000 element moves through the album document store on a 100-spread album with 30
// elements per spread: time per edit, heap held afterwards, and how many spread records the
// history keeps (structural sharing: an edit copies its spread, never the whole album). The
// moves touch the first half of the spreads; the other half must stay the opened records.
// Run: cd ui && npx vitest bench --run bench/   (add --pool=forks --execArgv=--expose-gc for exact heap figures)
import { bench, describe } from 'vitest';
import { commitAlbumEdit, resetAlbumDocument, setAlbum, setUndoDepth, useAlbumDocument } from '../src/state/album/documentStore';
import { framesOf, moveFramesBy } from '../src/state/album/editPath';
import { createAlbumLocally, defaultAlbumSettings, spreadSurface, type Album, type SpreadElement } from '../src/engine/album';

const SPREADS = 100;
const ELEMENTS = 30;
const EDITS = 1000;

function bigAlbum(): Album {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageCount: SPREADS * 2 });
  const spreads = album.spreads.map((spread) => ({
    ...spread,
    elements: Array.from({ length: ELEMENTS }, (_, i) => ({
      id: `${spread.id}_e${i}`,
      kind: 'image',
      xMm: 10 + (i % 6) * 90,
      yMm: 10 + Math.floor(i / 6) * 55,
      widthMm: 80,
      heightMm: 50,
      rotationDeg: 0,
      zIndex: i,
      locked: false,
      opacity: 1,
      photoId: `photo_${i}`,
      crop: { x: 0, y: 0, width: 1, height: 1 },
      fitMode: 'fill',
      sourceWidthPx: 0,
      sourceHeightPx: 0,
    })) as SpreadElement[],
  }));
  return { ...album, spreads };
}

const heap = () => {
  (globalThis as { gc?: () => void }).gc?.();
  return process.memoryUsage().heapUsed;
};

function run(): { msPerEdit: number; heapMiB: number; spreadRecords: number; sharedSpreads: number } {
  resetAlbumDocument();
  setUndoDepth(100);
  const first = setAlbum(bigAlbum());
  const surface = spreadSurface(first.spreads[0]);
  const before = heap();
  const started = performance.now();
  for (let n = 0; n < EDITS; n++) {
    const album = useAlbumDocument.getState().album;
    const index = n % (SPREADS / 2);
    const id = `${album.spreads[index].id}_e${n % ELEMENTS}`;
    commitAlbumEdit(moveFramesBy(album, index, framesOf(album, index, [id]), (n % 7) - 3, (n % 5) - 2, surface), 'Move elements');
  }
  const elapsed = performance.now() - started;
  const state = useAlbumDocument.getState();
  const records = new Set<unknown>();
  for (const entry of [...state.undoStack, { album: state.album }]) for (const spread of entry.album.spreads) records.add(spread);
  const last = state.album;
  return {
    msPerEdit: elapsed / EDITS,
    heapMiB: (heap() - before) / 2 ** 20,
    spreadRecords: records.size,
    sharedSpreads: last.spreads.filter((s, i) => s === first.spreads[i]).length,
  };
}

describe(`album store: ${EDITS} moves on ${SPREADS} spreads x ${ELEMENTS} elements`, () => {
  const figures = run();
  console.log(
    `per edit ${figures.msPerEdit.toFixed(4)} ms; heap held after the run ${figures.heapMiB.toFixed(1)} MiB; ` +
      `distinct spread records in the album and its ${useAlbumDocument.getState().undoStack.length} undo entries: ${figures.spreadRecords} ` +
      `(a full copy per entry would be ${SPREADS * (useAlbumDocument.getState().undoStack.length + 1)}); ` +
      `spreads never edited still shared with the opened album: ${figures.sharedSpreads}`,
  );
  bench('one move through the store', () => {
    const album = useAlbumDocument.getState().album;
    const surface = spreadSurface(album.spreads[0]);
    commitAlbumEdit(moveFramesBy(album, 3, framesOf(album, 3, ['spread_4_e5']), 1, 0, surface), 'Move elements');
  });
});

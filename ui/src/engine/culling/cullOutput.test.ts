import { describe, expect, it } from 'vitest';
import type { CullFrameResult, CullMark } from '../../bridge';
import { buildItems, type CullFrameItem } from './frameModel';
import {
  clientRequest,
  defaultOutputOptions,
  matchClientNames,
  outputChanges,
  outputFrames,
  outputRecord,
  outputRequest,
  overallProgress,
  readOutputOptions,
  readRecord,
  reportLines,
  shownNames,
  stepSecondsLeft,
  writeGate,
} from './cullOutput';
import { emptyCullReport } from '../../test/cull';

function items(frames: [string, 'keep' | 'review' | 'reject' | null, CullMark?, Partial<CullFrameResult>?][]): CullFrameItem[] {
  const results = new Map<number, CullFrameResult>();
  const marks: Record<string, CullMark> = {};
  frames.forEach(([name, level, mark, patch], index) => {
    if (level) results.set(index, { index, level, reasons: [], needsEdit: false, ...patch } as CullFrameResult);
    if (mark) marks[name] = mark;
  });
  return buildItems({
    frames: frames.map(([name], index) => ({ index, name, hasRaw: !name.endsWith('.jpg'), hasJpeg: true })),
    results,
    marks,
    candidates: new Set(),
    reviewed: new Set(),
    clientPicks: new Set(),
  });
}

describe('output request items', () => {
  const options = defaultOutputOptions();
  it('gives each level its label and rating, and leaves out pending frames without a label or rating', () => {
    const list = items([
      ['a.nef', 'keep'],
      ['b.nef', 'keep', { label: 'blue', rating: 3 }],
      ['c.nef', 'keep', undefined, { needsEdit: true }],
      ['d.nef', 'reject'],
      ['e.nef', 'review', { rating: 2 }],
      ['f.nef', null],
      ['g.nef', null, { label: 'red' }],
    ]);
    expect(outputFrames(list, options)).toEqual([
      { index: 0, name: 'a.nef', metadata: true, label: 'green', rating: 1, deliver: true, edit: true },
      { index: 1, name: 'b.nef', metadata: true, label: 'blue', rating: 3, deliver: true, edit: true },
      { index: 2, name: 'c.nef', metadata: true, label: 'purple', rating: 1, deliver: true, edit: true },
      { index: 3, name: 'd.nef', metadata: true, label: 'red', rating: 0 },
      { index: 4, name: 'e.nef', metadata: true, label: 'yellow', rating: 2 },
      { index: 6, name: 'g.nef', metadata: true, label: 'red', rating: 0 },
    ]);
  });

  it('sends null for switched-off folders, the record, and editOtherShot only when chosen', () => {
    const list = items([['a.nef', 'keep']]);
    const folders = { selection: '/out/sel', delivery: '/out/del', edit: '/out/edit' };
    const request = outputRequest({ items: list, options: { ...options, selection: true, edit: false }, folders, editOtherShot: false });
    expect(request).toMatchObject({
      selectionFolder: '/out/sel',
      deliveryFolder: '/out/del',
      editFolder: null,
      removeGps: true,
      record: { 'a.nef': 'keep||0|' },
    });
    expect('editOtherShot' in request).toBe(false);
    expect(outputRequest({ items: list, options, folders, editOtherShot: true }).editOtherShot).toBe(true);
  });

  it('builds the client copy request with the keyword and the default quality', () => {
    const list = items([
      ['a.nef', 'keep'],
      ['b.nef', 'reject'],
    ]);
    expect(clientRequest(list, '/edit', 'client pick')).toEqual({
      frames: [
        { index: 0, edit: true },
        { index: 1, edit: true },
      ],
      xmp: false,
      finderTags: false,
      selectionFolder: null,
      deliveryFolder: null,
      quality: { source: 'embedded', edge: null, jpeg: 0.9 },
      editFolder: '/edit',
      removeGps: true,
      client: { keyword: 'client pick', notes: {} },
    });
  });
});

describe('stored options', () => {
  it.each([
    ['not an object', null, {}],
    [
      'wrong types fall back one by one',
      {
        xmp: 'yes',
        delivery: false,
        keepRating: 7,
        labels: { keep: 'pink', reject: null },
        quality: { source: 'raw', edge: 1000, jpeg: 0.95 },
      },
      {
        delivery: false,
        labels: { keep: 'green', edit: 'purple', review: 'yellow', reject: null },
        quality: { source: 'raw', edge: null, jpeg: 0.95 },
      },
    ],
    ['a rating given as text', { keepRating: '3' }, { keepRating: 3 }],
  ])('%s', (_, stored, expected) => {
    expect(readOutputOptions(stored, true)).toEqual({ ...defaultOutputOptions(), ...expected });
  });
  it('keeps XMP off when the preferences turn sidecars off', () => {
    expect(readOutputOptions({ xmp: true }, false).xmp).toBe(false);
  });
});

describe('changed since the last output', () => {
  it('counts the frames whose text changed and names those picked then and not now', () => {
    const before = items([
      ['a.nef', 'keep'],
      ['b.nef', 'keep'],
      ['c.nef', 'review'],
    ]);
    const record = readRecord(outputRecord(before));
    const after = items([
      ['a.nef', 'keep'],
      ['b.nef', 'keep', { level: 'reject' }],
      ['c.nef', 'review', { rating: 2 }],
    ]);
    expect(outputChanges(after, record)).toEqual({ changed: ['b.nef', 'c.nef'], noLongerKept: ['b.nef'] });
    // Writing again records the current state: nothing is changed any more.
    expect(outputChanges(after, readRecord(outputRecord(after))).changed).toEqual([]);
  });
  it('reads only the string entries of a stored record', () => {
    expect(readRecord({ 'a.nef': 'keep||0|', 'b.nef': 3 })).toEqual({ 'a.nef': 'keep||0|' });
    expect(readRecord({ 'b.nef': 3 })).toBeNull();
    expect(readRecord(['keep'])).toBeNull();
  });
});

describe('write gate', () => {
  const on = { ...defaultOutputOptions(), selection: true, delivery: true };
  it.each([
    [
      'the same folder for two kinds, trailing slash aside',
      { selection: '/out/a/', delivery: '/out/a', edit: null },
      { ok: false, sharedFolder: true },
    ],
    ['a switched-on kind without a folder', { selection: '/out/a', delivery: null, edit: null }, { ok: false, missingFolder: true }],
    ['a folder each', { selection: '/out/a', delivery: '/out/b', edit: '/out/a' }, { ok: true }],
  ])('%s', (_, folders, expected) => {
    expect(writeGate(on, folders, false)).toMatchObject(expected);
  });
  it('refuses while running and when nothing would be written', () => {
    const none = { selection: null, delivery: null, edit: null };
    expect(writeGate({ ...on, selection: false, delivery: false }, none, false)).toMatchObject({ ok: true });
    expect(writeGate({ ...on, xmp: false, finderTags: false, selection: false, delivery: false }, none, false)).toMatchObject({
      ok: false,
      nothing: true,
    });
    expect(writeGate({ ...on, selection: false, delivery: false }, none, true).ok).toBe(false);
  });
});

describe('progress', () => {
  it('adds the step place to its share, and estimates time only after two frames and two seconds', () => {
    const p = { steps: ['xmp', 'finder', 'delivery', 'edit'], step: 'delivery', done: 50, total: 100 };
    expect(overallProgress(p)).toBeCloseTo(0.625);
    expect(overallProgress({ ...p, steps: [] })).toBe(0);
    expect(overallProgress(null)).toBe(0);
    expect(stepSecondsLeft(p, { at: 0, done: 49 }, 5000)).toBeNull();
    expect(stepSecondsLeft(p, { at: 0, done: 40 }, 1500)).toBeNull();
    expect(stepSecondsLeft(p, { at: 0, done: 40 }, 4000)).toBeCloseTo(20);
  });
});

const emptyReport = emptyCullReport();

describe('report lines', () => {
  it('lists the facts in order with warnings and names, the extras of delivery joined', () => {
    const lines = reportLines({
      ...emptyReport,
      stopped: true,
      xmpWritten: 2,
      xmpMerged: 1,
      delivered: 4,
      deliveredFromRaw: 1,
      developed: 1,
      failed: ['x.nef'],
    });
    expect(lines.map((l) => l.key.split('.').pop())).toEqual(['stopped', 'xmp', 'delivered', 'failed']);
    expect(lines[1].values).toEqual({ written: 2, merged: 1 });
    expect(lines[2].extra).toEqual([{ key: 'cullOutput.report.developed', values: { count: 1 } }]);
    expect(lines[3]).toMatchObject({ warn: true, names: ['x.nef'] });
  });
  it('says nothing was written when only the stopped and disk-full lines are there', () => {
    expect(reportLines({ ...emptyReport, stopped: true, diskFull: true }).map((l) => l.key.split('.').pop())).toEqual([
      'stopped',
      'diskFull',
      'nothing',
    ]);
  });
  it('shows ten names and the count of the others until all are asked for', () => {
    const names = Array.from({ length: 12 }, (_, i) => `f${i}`);
    expect(shownNames(names, false)).toEqual({ shown: names.slice(0, 10).join(', '), more: 2 });
    expect(shownNames(names, true).more).toBe(0);
  });
});

describe('client names', () => {
  it('matches each stem once, a stem taking every frame that has it', () => {
    const list = items([
      ['IMG_1.CR3', 'keep'],
      ['IMG_1.jpg', 'keep'],
      ['IMG_2.CR3', 'keep'],
    ]);
    const { matched, notFound } = matchClientNames(['img_1.jpg', 'IMG_1', 'IMG_9'], list);
    expect(matched.map((i) => i.entry.name)).toEqual(['IMG_1.CR3', 'IMG_1.jpg']);
    expect(notFound).toEqual(['IMG_9']);
  });
});

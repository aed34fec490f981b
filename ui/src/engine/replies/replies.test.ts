import { describe, expect, it } from 'vitest';
import type { ClientNoteRow } from '../../bridge';
import vectors from './cyrb53.vectors.json';
import { cyrb53Hex } from './cyrb53';
import { formatRuns, looksLikeReply, MAX_PASTE_CHARS } from './recognize';
import { resolveSelection } from './selectionResolve';
import { noteId, proofReplyMerge, readProofRecord, type ProofReplyRecord } from './proofReplyMerge';
import { albumApprovalInForce, isDetached, isOpen, spreadBadge, spreadDecision } from './clientNotes';

describe('cyrb53', () => {
  it.each(vectors)('hashes "$text" as the native side does', ({ text, hex }) => {
    expect(cyrb53Hex(text)).toBe(hex);
  });
  it('names a note "cn_" and the hash of its key joined with bars', () => {
    expect(noteId(['pkg1', '', 'album', 'Anna & Tom'])).toBe('cn_f755250f2f631');
  });
});

describe('recognising a pasted reply', () => {
  const label = 'S1-7K3FQ2';
  it.each([
    ['a header and a label', `Corvane selection reply · Wedding · ${label}\n1, 2`, true],
    ['the product name in lower case', `corvane selection · ${label}`, true],
    ['Windows line breaks', `Hello\r\n\r\nCORVANE album reply\r\n${label.replace('S', 'A')}`, true],
    ['a code holding a 0', 'Corvane selection reply · S1-7K3F02', false],
    ['a label glued to a word', `Corvane selection reply · xS1-7K3FQ2`, false],
    ['the product name after more than 80 characters of its line', `${'x'.repeat(81)}Corvane reply ${label}`, false],
    ['no label', 'Corvane is nice', false],
    ['the header past the first 4,000 characters', `${'\n'.repeat(4000)}Corvane reply ${label}`, false],
  ])('%s', (_, text, expected) => {
    expect(looksLikeReply(text)).toBe(expected);
  });
  it('ignores a paste over the limit', () => {
    const text = `Corvane selection reply · ${label}\n`;
    expect(looksLikeReply(text + 'x'.repeat(MAX_PASTE_CHARS - text.length))).toBe(true);
    expect(looksLikeReply(text + 'x'.repeat(MAX_PASTE_CHARS - text.length + 1))).toBe(false);
  });
  it('writes runs of numbers with an en dash', () => {
    expect(formatRuns([7, 3, 1, 2, 9, 8])).toBe('1–3, 7–9');
  });
});

describe('resolving a selection reply', () => {
  const items = [
    { position: 1, itemId: 'IMG_1.jpg' },
    { position: 2, itemId: 'IMG_2.jpg' },
    { position: 3, itemId: 'DUP.jpg' },
    { position: 4, itemId: 'DUP.png' },
  ];
  it('resolves numbers by position and names by id, then by stem unless two items share it', () => {
    const r = resolveSelection(items, [
      { part: 1, names: ['IMG_2.CR3', 'DUP.cr2', 'nope.jpg'], numbers: [1, 9], note: 'thanks' },
      { part: 2, names: ['IMG_1.jpg'], numbers: [], note: null },
    ]);
    expect(r.parts).toEqual([
      { part: 1, names: ['IMG_1.jpg', 'IMG_2.jpg'], note: 'thanks' },
      { part: 2, names: ['IMG_1.jpg'], note: null },
    ]);
    expect(r.chosen).toEqual(['IMG_1.jpg', 'IMG_2.jpg']);
    expect(r.notFound).toEqual(['DUP.cr2', 'nope.jpg']);
    expect(r.outside).toEqual([9]);
  });
});

const record = (patch: Partial<ProofReplyRecord> = {}): ProofReplyRecord => ({
  format: 'folioharbor.proof',
  version: 1,
  packageId: 'pkg1',
  albumId: 'alb1',
  title: 'Wedding',
  createdAtIso: '2026-05-01T10:00:00Z',
  spreads: [
    {
      spreadId: 'sp1',
      spreadNumber: 1,
      status: 'changes',
      note: 'Brighter please',
      photoNotes: [{ elementId: 'f1', photoIndex: 1, text: 'crop', replace: true }],
    },
    { spreadId: 'gone', spreadNumber: 2, status: 'approved', note: 'old note', photoNotes: [] },
  ],
  albumApproval: { name: 'Anna & Tom', approvedAtIso: '2026-05-02T10:00:00Z' },
  ...patch,
});
const pages = new Map([
  ['sp1', new Set(['f1'])],
  ['cover', new Set<string>()],
]);

describe('album reply to client notes', () => {
  it('makes the notes with stable ids, keeps those of a gone spread and counts it unmatched', () => {
    const r = proofReplyMerge(record(), 'alb1', pages);
    if (!r.ok) throw new Error('refused');
    expect(r.notes.map((n) => [n.spreadId, n.kind, n.elementId ?? null, n.text])).toEqual([
      ['sp1', 'changes', null, ''],
      ['sp1', 'note', null, 'Brighter please'],
      ['sp1', 'note', 'f1', 'crop'],
      ['sp1', 'changes', 'f1', ''],
      ['gone', 'approved', null, ''],
      ['gone', 'note', null, 'old note'],
      ['', 'approved', null, 'Anna & Tom'],
    ]);
    expect(r.notes[1].id).toBe('cn_cfaed0127da1a');
    expect(r.notes[6]).toMatchObject({ id: 'cn_f755250f2f631', createdAtIso: '2026-05-02T10:00:00Z' });
    expect({ unmatched: r.unmatched, unmatchedNotes: r.unmatchedNotes }).toEqual({ unmatched: 1, unmatchedNotes: 2 });
    const again = proofReplyMerge(record(), 'alb1', pages);
    expect(again.ok && again.notes.map((n) => n.id)).toEqual(r.notes.map((n) => n.id));
  });
  it('marks the notes of a redrawn page as the old version, without a frame', () => {
    const redrawn = record({
      spreads: [
        {
          spreadId: 'sp1',
          spreadNumber: 1,
          status: 'pending',
          note: '',
          redrawn: true,
          photoNotes: [{ elementId: 'f1', photoIndex: 2, text: 'x', replace: true }],
        },
      ],
      albumApproval: null,
    });
    const r = proofReplyMerge(redrawn, 'alb1', pages);
    expect(r.ok && r.notes).toEqual([
      expect.objectContaining({
        kind: 'note',
        elementId: null,
        photoIndex: 2,
        oldVersion: true,
        id: noteId(['pkg1', 'sp1', '#2', 'note', 'x']),
      }),
      expect.objectContaining({ kind: 'changes', elementId: null, photoIndex: 2, oldVersion: true }),
    ]);
  });
  it('keeps the frame of a replace request even when it left the spread', () => {
    const req = record({
      spreads: [
        {
          spreadId: 'sp1',
          spreadNumber: 1,
          status: 'pending',
          note: '',
          photoNotes: [
            { elementId: 'deleted', photoIndex: 3, text: 'another', replace: false, request: 'replace' },
            { elementId: 'deleted2', photoIndex: 4, text: 'edit', replace: false, request: 'edit' },
          ],
        },
      ],
      albumApproval: null,
    });
    const r = proofReplyMerge(req, 'alb1', pages);
    expect(r.ok && r.notes.map((n) => [n.kind, n.elementId, n.request])).toEqual([
      ['changes', 'deleted', 'replace'],
      ['note', null, 'edit'],
    ]);
  });
  it('refuses a reply for another album', () => {
    expect(proofReplyMerge(record({ albumId: 'other' }), 'alb1', pages)).toEqual({ ok: false, error: 'wrong_album' });
  });
  it.each([
    ['{', 'invalid_json'],
    ['{"format":"other","version":1,"spreads":[]}', 'bad_format'],
    ['{"format":"folioharbor.proof","version":1,"spreads":{}}', 'bad_shape'],
  ])('reads %s as %s', (text, error) => {
    expect(readProofRecord(text)).toEqual({ ok: false, error });
  });
  it('caps a read record and drops empty photo notes', () => {
    const text = JSON.stringify({
      ...record(),
      title: 't'.repeat(300),
      spreads: [
        {
          spreadId: 'sp1',
          spreadNumber: -2,
          status: 'odd',
          note: 'n',
          photoNotes: [{ elementId: 'f1', photoIndex: 1, text: ' ', replace: false }],
        },
      ],
    });
    const read = readProofRecord(text);
    expect(read.ok && read.record.title.length).toBe(200);
    expect(read.ok && read.record.spreads[0]).toMatchObject({ spreadNumber: 0, status: 'pending', photoNotes: [] });
  });
});

const note = (patch: Partial<ClientNoteRow>): ClientNoteRow => ({
  id: 'x',
  spreadId: 'sp1',
  kind: 'note',
  text: '',
  packageId: 'p',
  createdAtIso: '2026-01-01T00:00:00Z',
  resolved: false,
  ...patch,
});

describe('client notes in the editor', () => {
  it('takes the latest unresolved verdict of a spread', () => {
    const notes = [
      note({ id: 'a', kind: 'approved', createdAtIso: '2026-01-01T00:00:00Z' }),
      note({ id: 'c', kind: 'changes', createdAtIso: '2026-01-02T00:00:00Z' }),
    ];
    expect(spreadDecision(notes, 'sp1')).toBe('changes');
    expect(spreadDecision([notes[0], { ...notes[1], resolved: true }], 'sp1')).toBe('approved');
  });
  it('counts a replace request whose frame was deleted as open, detached, and an old-version note as not detached', () => {
    const replace = note({ kind: 'changes', elementId: 'gone', photoIndex: 3, request: 'replace' });
    expect(isOpen(replace)).toBe(true);
    expect(isDetached(replace, new Set(['f1']))).toBe(true);
    expect(isDetached(note({ photoIndex: 2, oldVersion: true }), new Set())).toBe(false);
    expect(spreadBadge([replace], 'sp1')).toEqual({ decision: null, open: 1 });
  });
  it('hides the album approval once it is marked done', () => {
    const approval = note({ spreadId: '', kind: 'approved', text: 'Anna' });
    expect(albumApprovalInForce([approval])?.text).toBe('Anna');
    expect(albumApprovalInForce([{ ...approval, resolved: true }])).toBeNull();
  });
});

import { describe, expect, it } from 'vitest';
import { CorvaneReply as R, type ReplyMessage } from '@corvane/reply-message';

const HEADER = 'Corvane album reply · Anna & Tom · A1-7K3FQ2';

function album(body: string[], header = HEADER): string {
  return [header, '', ...body, `# ${body.length}`].join('\n');
}

function ok(text: string): ReplyMessage {
  const r = R.parse(text);
  if (!r.ok) throw new Error(`parse failed: ${r.error}`);
  return r;
}

const anna = {
  approved: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18],
  changes: [13],
  notes: [
    { spread: 13, photo: null, replace: false, text: 'text' },
    { spread: 13, photo: 2, replace: true, text: '' },
  ],
  approvalName: 'Anna',
};

describe('album replies', () => {
  const [message] = R.compose({
    kind: 'A',
    code: '7K3FQ2',
    heading: 'album reply',
    title: 'Anna & Tom',
    summary: ['17 spreads approved', '1 with changes'],
    lines: R.albumLines(anna),
  });

  it('writes the header, summary, data block and count', () => {
    expect(message.split('\n')).toEqual([
      HEADER,
      '17 spreads approved',
      '1 with changes',
      '',
      '+ K, 1-12, 14-18',
      '- 13',
      '13: text',
      '13.2*:',
      '= Anna',
      '# 5',
    ]);
  });

  it('reads its own message back, also as a chat copied with time stamps, senders and bold', () => {
    const expected = { approved: anna.approved, changes: [13], notes: anna.notes, approvalName: 'Anna', complete: true, unreadable: [] };
    expect(ok(message)).toMatchObject(expected);
    const ios = message
      .split('\n')
      .map((line, i) => `[23:41, 05.12.2026] Anna M: ${i === 0 ? `*${line}*` : line}`)
      .join('\n');
    expect(ok(ios)).toMatchObject(expected);
    const android = message
      .split('\n')
      .map((line) => `12/5/26, 11:41 PM - Tom: \u200E${line}`)
      .join('\r\n');
    expect(ok(android)).toMatchObject(expected);
  });

  it.each([
    ['[23:41, 05.12.2026] 13: nice', { notes: [{ spread: 13, photo: null, replace: false, text: 'nice' }] }],
    ['+ 1-12        ← approved spreads', { approved: range(1, 12) }],
    ['+ 1-12 approved', { approved: range(1, 12) }],
    ['– 3 – 5; 9', { changes: [3, 4, 5, 9] }],
    ['K: cover note', { notes: [{ spread: 0, photo: null, replace: false, text: 'cover note' }] }],
    ['13.2*: ', { notes: [{ spread: 13, photo: 2, replace: true, text: '' }] }],
    ['= ', { approvalName: null, unreadable: [{ line: 3, text: '=' }] }],
    ['+ 1-12 approved 13', { approved: [], unreadable: [{ line: 3, text: '+ 1-12 approved 13' }] }],
    ['+ 1-3, eight', { approved: [], unreadable: [{ line: 3, text: '+ 1-3, eight' }] }],
    ['+ 5-1000', { approved: [], unreadable: [{ line: 3, text: '+ 5-1000' }] }],
    ['+ 0', { approved: [], unreadable: [{ line: 3, text: '+ 0' }] }],
    ['13*: x', { notes: [], unreadable: [{ line: 3, text: '13*: x' }] }],
    ['13.100: x', { notes: [], unreadable: [{ line: 3, text: '13.100: x' }] }],
  ])('reads the line %j', (line, expected) => {
    expect(ok(album([line]))).toMatchObject(expected);
  });

  it('keeps an identical note once and cuts long notes, counting each cut', () => {
    const long = 'x'.repeat(2100);
    const r = ok(album(['13: same', '13: same', `14: ${long}`]));
    expect(r.notes.map((n) => n.text.length)).toEqual([4, 2000]);
    expect(r.truncatedNotes).toBe(1);
  });

  it('reports missing parts, missing end marks and wrong counts without failing', () => {
    const lines = Array.from({ length: 40 }, (_, i) => `${i + 1}: ${'note '.repeat(20)}`);
    const parts = R.compose({ kind: 'A', code: '7K3FQ2', heading: 'album reply', title: 'T', summary: ['s'], lines, partChars: 600 });
    expect(parts.length).toBeGreaterThan(2);
    parts.forEach((part, i) => {
      const rows = part.split('\n');
      expect(rows[0]).toMatch(new RegExp(`A1-7K3FQ2 ${i + 1}/${parts.length}$`));
      expect(rows.includes('s')).toBe(i === 0);
      expect(rows[rows.length - 1]).toBe(`# ${rows.slice(rows.indexOf('') + 1, -1).length}`);
    });
    expect(ok(parts.join('\n'))).toMatchObject({ complete: true, parts: parts.length });
    expect(ok(parts.join('\n')).notes).toHaveLength(40);
    expect(ok(parts[0])).toMatchObject({ complete: false, seenParts: [1] });
    expect(ok(album(['+ 1', '+ 2']).replace('# 2', '# 7'))).toMatchObject({ complete: false, countMismatch: true });
    expect(ok(`${HEADER}\n\n+ 1`)).toMatchObject({ complete: false, endMissing: true, approved: [1] });
  });

  it('never splits a line and gives a line longer than the limit a part of its own', () => {
    const long = `1: ${'y'.repeat(300)}`;
    const parts = R.compose({
      kind: 'A',
      code: '7K3FQ2',
      heading: 'h',
      title: '',
      summary: [],
      lines: ['+ 1', long, '+ 2'],
      partChars: 200,
    });
    expect(parts.some((p) => p.includes(long))).toBe(true);
    expect(ok(parts.join('\n'))).toMatchObject({ approved: [1, 2], complete: true });
  });
});

describe('selection replies', () => {
  const header = 'Corvane selection · Smith wedding · S1-ABC234';

  it('writes names that read back and numbers for the others', () => {
    expect(
      R.selectionLines(
        ['IMG_0012', { name: '12-15', number: 4 }, { name: '> x', number: 9 }, { name: '# 3' }, { name: 'a ← b', number: 7 }],
        'thanks',
      ),
    ).toEqual(['IMG_0012', '4', '9', '7', '> thanks']);
  });

  it('reads numbers typed right under the header, and takes the later copy of a part', () => {
    expect(ok(`${header}\n3, 7, 12-15`).numbers).toEqual([3, 7, 12, 13, 14, 15]);
    const older = `${header}\n\nIMG_1\n5\n> old\n# 3`;
    const newer = `${header}\n\nIMG_2\n6\n# 2`;
    expect(ok(`${older}\n${newer}`)).toMatchObject({ names: ['IMG_2'], numbers: [6], generalNote: null });
  });

  it('fails a paste of two packages, which parseMany reads as two messages', () => {
    const two = `${header}\n\n1\n# 1\nCorvane selection · S1-XYZ789\n\n2\n# 1`;
    expect(R.parse(two)).toEqual({ ok: false, error: 'mixed_packages' });
    const many = R.parseMany(two);
    expect(many.ok && many.messages.map((m) => [m.label, m.numbers])).toEqual([
      ['S1-ABC234', [1]],
      ['S1-XYZ789', [2]],
    ]);
  });
});

describe('headers and errors', () => {
  it.each([
    ['hello', 'no_header'],
    ['Corvane album reply · A1-7K3FO2', 'bad_label'],
    ['Corvane album reply · A1-7K3FQ2 3/2', 'bad_label'],
    ['Corvane album reply · A1-7K3F', 'bad_label'],
    ['Corvane album reply · A2-7K3FQ2', 'newer_version'],
    ['Corvane album reply · A2-7K3FQ2\nCorvane · A1-7K3FO2', 'newer_version'],
    ['Corvane · A1-7K3FQ2\nCorvane · A1-8K3FQ2\nCorvane · A2-7K3FQ2', 'mixed_packages'],
  ])('%j fails with %s', (text, error) => {
    expect(R.parse(text)).toEqual({ ok: false, error });
  });

  it('takes codes of exactly six alphabet characters', () => {
    expect([R.isTagCode('7K3FQ2'), R.isTagCode('7K3F'), R.isTagCode('7K3FQ22'), R.isTagCode('7k3fq2'), R.isTagCode('7K3FQ0')]).toEqual([
      true,
      false,
      false,
      false,
      false,
    ]);
    expect(ok('corvane whatever a1-7k3fq2').label).toBe('A1-7K3FQ2');
  });

  it('bounds the paste: bytes before anything, then lines', () => {
    expect(R.parse('a'.repeat(204801))).toEqual({ ok: false, error: 'too_large' });
    expect(R.parse('😀'.repeat(51200))).not.toEqual({ ok: false, error: 'too_large' });
    expect(R.parse('😀'.repeat(51201))).toEqual({ ok: false, error: 'too_large' });
    const lines = [HEADER, '', ...Array.from({ length: 5998 }, () => '+ 1')];
    expect(ok(lines.join('\n'))).toMatchObject({ tooManyLines: true, endMissing: true });
  });

  it('reads a 200 KiB hostile paste in bounded time', () => {
    const hostile = [`${HEADER}\n\n+ 1${' '.repeat(100000)}x`, `- ${'1-999,'.repeat(10000)}`].join('\n').slice(0, 204000);
    const r = ok(hostile);
    expect(r.approved).toEqual([1]);
    expect(r.changes).toEqual(range(1, 999));
  });

  it('cleans text to one safe line', () => {
    expect(R.cleanText('a\r\nb\u2028c\u202Ed\u00A0\u00A0e\u0007', 100)).toBe('a / b / cd e');
    expect(R.formatList([5, 0, 3, 4, 1, 9, 9])).toBe('K, 1, 3-5, 9');
  });
});

function range(a: number, b: number): number[] {
  return Array.from({ length: b - a + 1 }, (_, i) => a + i);
}

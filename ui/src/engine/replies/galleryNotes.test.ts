import { describe, expect, it } from 'vitest';
import type { ClientNoteRow, GalleryRecord } from '../../bridge';
import { approvalInForce, galleryRoundOf, pendingGalleryApprovals } from './galleryNotes';

const approvedAt = Date.parse('2026-03-02T10:00:00Z');

function gallery(id: string, createdAt: number, extra: Record<string, unknown> = {}): GalleryRecord {
  return { id, state: 'open', pin: '', url: '', approval: true, albumId: 'alb1', createdAt, ...extra } as GalleryRecord;
}

const answered = (id: string, createdAt: number, hash: string, album: Record<string, unknown>, applied?: string) =>
  gallery(id, createdAt, {
    results: [{ receivedAt: approvedAt, hash, result: { album } }],
    ...(applied ? { applied: { approval: { hash: applied } } } : {}),
  });

const albumNote = (packageId: string, name: string, at: string, resolved = false): ClientNoteRow => ({
  id: `cn_${packageId}`,
  spreadId: '',
  kind: 'approved',
  text: name,
  packageId,
  createdAtIso: at,
  resolved,
});

describe('gallery approvals in the album editor', () => {
  it('numbers the rounds of an album by creation, for notes of gallery packages only', () => {
    const records = [
      gallery('g2', 200),
      gallery('g1', 100),
      gallery('x', 50, { albumId: 'other' }),
      gallery('u', 300, { unfinished: true }),
    ];
    expect(galleryRoundOf(records, 'gallery-g1')).toBe(1);
    expect(galleryRoundOf(records, 'gallery-g2')).toBe(2);
    expect(galleryRoundOf(records, 'gallery-x')).toBe(1);
    expect(galleryRoundOf(records, 'gallery-u')).toBeNull();
    expect(galleryRoundOf(records, 'gallery-missing')).toBeNull();
    expect(galleryRoundOf(records, 'pkg-g1')).toBeNull();
  });

  it.each([
    [
      'an album approval not taken in yet',
      answered('g1', 1, 'h1', { name: ' Anna ', approvedAt }),
      [],
      [{ name: 'Anna', atIso: '2026-03-02T10:00:00.000Z' }],
    ],
    ['an answer already taken in', answered('g1', 1, 'h1', { name: 'Anna', approvedAt }, 'h1'), [], []],
    [
      'a newer answer than the one taken in',
      answered('g1', 1, 'h2', { name: 'Anna', approvedAt }, 'h1'),
      [],
      [{ name: 'Anna', atIso: '2026-03-02T10:00:00.000Z' }],
    ],
    [
      'an approval whose note was ticked off',
      answered('g1', 1, 'h1', { name: 'Anna', approvedAt }),
      [albumNote('gallery-g1', 'Anna', 'x', true)],
      [],
    ],
    ['an answer without an album approval', answered('g1', 1, 'h1', { name: 'Anna' }), [], []],
    [
      'a gallery of another album',
      gallery('g1', 1, { albumId: 'b', results: [{ receivedAt: 1, hash: 'h', result: { album: { name: 'A', approvedAt } } }] }),
      [],
      [],
    ],
  ])('%s', (_, record, notes, expected) => {
    expect(pendingGalleryApprovals([record], 'alb1', notes)).toEqual(expected);
  });

  it('puts the latest unresolved approval of the notes and the galleries in force', () => {
    const fromGallery = { name: 'Anna', atIso: '2026-03-02T10:00:00.000Z' };
    expect(approvalInForce([], [])).toBeNull();
    expect(approvalInForce([albumNote('p1', 'Tom', '2026-03-01T00:00:00Z')], [fromGallery])).toEqual(fromGallery);
    expect(approvalInForce([albumNote('p1', 'Tom', '2026-03-05T00:00:00Z')], [fromGallery])).toEqual({
      name: 'Tom',
      atIso: '2026-03-05T00:00:00Z',
    });
    expect(approvalInForce([albumNote('p1', 'Tom', '2026-03-05T00:00:00Z', true)], [])).toBeNull();
  });
});

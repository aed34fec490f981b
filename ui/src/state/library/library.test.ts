// Merging arriving photos, the photo rows sent to the project, and the marks with their undo.
import { beforeEach, describe, expect, it } from 'vitest';
import { culling } from './cullingStore';
import { fnv1a32, mergeAssets } from './libraryStore';
import { assetRow, folderOf, folderUuid, type LibraryPhoto } from './photos';
import { testPhoto } from './testPhotos';

const photo = (id: string, path: string, fingerprint = `fp-${id}`): LibraryPhoto =>
  testPhoto(
    id,
    {},
    {
      fastFingerprint: fingerprint,
      absolutePath: path,
      fileName: path.split('/').pop()!,
      fileSizeBytes: 1,
      modifiedAtUnix: 0,
      widthPx: null,
      heightPx: null,
      exifOrientation: null,
      aspectRatio: null,
      orientationClass: 'square',
      thumbUrl: '',
      previewUrl: '',
    },
  );

describe('merging arriving photos', () => {
  it('keeps ids across a rescan, records a changed file as a revision and adds a repeated path once', () => {
    const current = [photo('a', '/s/Café.jpg')];
    const decomposed = '/s/Cafe\u0301.jpg';
    const result = mergeAssets(
      current,
      [photo('x', decomposed, 'fp-new'), photo('b', '/s/b.jpg'), photo('b2', '/s/b.jpg', 'fp-b')],
      new Map(),
    );
    expect(result.assets.map((p) => [p.id, p.fastFingerprint])).toEqual([
      ['a', 'fp-new'],
      ['b', 'fp-b'],
    ]);
    expect(result.revisions).toEqual([{ photoId: 'a', previousFingerprint: 'fp-a', fastFingerprint: 'fp-new' }]);
    expect([result.alreadyPresent, result.added]).toEqual([2, 1]);
  });

  it('reuses the remembered id of a path, and suffixes an id that another path holds', () => {
    const known = new Map([['/s/back.jpg', 'old-id']]);
    const result = mergeAssets([photo('dup', '/s/one.jpg')], [photo('new', '/s/back.jpg'), photo('dup', '/s/two.jpg')], known);
    expect(result.assets.map((p) => p.id)).toEqual(['dup', 'old-id', `dup~${fnv1a32('/s/two.jpg')}`]);
    expect(fnv1a32('')).toBe('811c9dc5');
    expect(fnv1a32('a')).toBe('e40c292c');
  });
});

describe('photo rows for the project', () => {
  it('names the folder by its version-5 id', () => {
    // Vectors from Python's uuid.uuid5(UUID("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), name).
    expect(folderUuid('http://python.org/')).toBe('52bdcffc-cb0c-57c0-9ba5-97ec0828817d');
    expect([folderOf('/a/b/c.jpg'), folderOf('/c.jpg'), folderOf('c.jpg'), folderOf('C:\\x\\y.jpg')]).toEqual(['/a/b', '/', '/', '/C:/x']);
    const row = assetRow(photo('p', '/shoot/day1/a.jpg'));
    expect(row).toMatchObject({
      sourceFolderAbsolutePath: '/shoot/day1',
      sourceFolderId: folderUuid('/shoot/day1'),
      relativePath: null,
      isMissing: false,
    });
  });
});

describe('marks', () => {
  beforeEach(() => culling.reset());

  it('adds no undo step for a mark that changes nothing, and keeps only the undo depth', () => {
    expect(culling.apply(['p'], { rating: 3 })).toBe(true);
    expect(culling.apply(['p'], { rating: 3 })).toBe(false);
    culling.setUndoDepth(50);
    for (let i = 0; i < 60; i++) culling.apply(['p'], { rating: i % 2 ? 1 : 2 });
    let undone = 0;
    while (culling.undo()) undone++;
    expect(undone).toBe(50);
    culling.setUndoDepth(100);
  });

  it('undoes and redoes one step for several photos, and keeps hand marks over XMP', () => {
    culling.apply(['a', 'b', 'a'], { colorLabel: 'red', flag: 'pick' });
    expect([culling.entry('a').colorLabel, culling.entry('b').flag]).toEqual(['red', 'pick']);
    culling.undo();
    expect([culling.entry('a').colorLabel, culling.entry('b').flag]).toEqual([null, 'none']);
    culling.redo();
    culling.mergeXmp([{ photoId: 'a', xmp: { rating: 5, label: 'Blue' } }]);
    expect(culling.entry('a')).toMatchObject({ rating: 5, colorLabel: 'red', labelSource: 'user', ratingSource: 'xmp' });
  });
});

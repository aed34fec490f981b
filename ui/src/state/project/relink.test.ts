// The relink wizard's old-root suggestion and its debounced preview.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { commonRoot, createPreviewScheduler, PREVIEW_DELAY_MS, type PreviewRequest, type RelinkPreview } from './relink';

afterEach(() => vi.useRealTimers());

describe('the old-root suggestion', () => {
  it.each([
    [['/Volumes/Shoot/2024/a.jpg', '/Volumes/Shoot/2024/day2/b.jpg'], '/Volumes/Shoot/2024'],
    [['/Volumes/A/a.jpg', '/Volumes/B/b.jpg'], '/Volumes'],
    [['/a.jpg', '/b/c.jpg'], ''],
    [['/Volumes/A/x.jpg', '/media/B/y.jpg'], ''],
    [['relative/a.jpg'], ''],
    [[], ''],
  ])('%j → %s', (paths, root) => {
    expect(commonRoot(paths)).toBe(root);
  });
});

describe('the preview', () => {
  it('asks 250 ms after the last change, and drops answers to fields changed since', async () => {
    vi.useFakeTimers();
    const asked: PreviewRequest[] = [];
    const resolvers: ((p: RelinkPreview) => void)[] = [];
    const answers: [string, number][] = [];
    let counting = 0;
    const scheduler = createPreviewScheduler(
      () => counting++,
      (request, preview) => answers.push([request.newRoot, preview.found]),
      () => undefined,
      (request) => {
        asked.push(request);
        return new Promise((resolve) => resolvers.push(resolve));
      },
    );
    for (const newRoot of ['/n', '/ne', '/new']) {
      scheduler.change({ path: '/p.albumproj', oldRoot: '/old', newRoot });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(asked).toEqual([]);
    await vi.advanceTimersByTimeAsync(PREVIEW_DELAY_MS);
    expect(asked.map((r) => r.newRoot)).toEqual(['/new']);

    // A change while the answer is outstanding: that answer is dropped, the newer one shows.
    scheduler.change({ path: '/p.albumproj', oldRoot: '/old', newRoot: '/newer' });
    resolvers[0]({ total: 5, found: 5, notFound: [] });
    await vi.advanceTimersByTimeAsync(PREVIEW_DELAY_MS);
    resolvers[1]({ total: 5, found: 2, notFound: ['a.jpg', 'b.jpg', 'c.jpg'] });
    await vi.advanceTimersByTimeAsync(0);
    expect(answers).toEqual([['/newer', 2]]);
    expect(counting).toBe(4);

    // An empty field asks nothing.
    scheduler.change({ path: '/p.albumproj', oldRoot: ' ', newRoot: '/x' });
    await vi.advanceTimersByTimeAsync(PREVIEW_DELAY_MS * 2);
    expect(asked).toHaveLength(2);
  });
});

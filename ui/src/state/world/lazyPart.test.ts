// A command used before its code has loaded must run once it arrives, in the order asked,
// and a part that cannot load must say so for every call rather than drop it.
import { describe, expect, it, vi } from 'vitest';
import { lazyPart } from './lazyPart';

interface Part {
  record(entry: string): void;
}

function controlledLoad() {
  const log: string[] = [];
  let resolve: (part: Part) => void = () => undefined;
  let reject: (error: unknown) => void = () => undefined;
  const load = vi.fn(
    () =>
      new Promise<Part>((ok, fail) => {
        resolve = ok;
        reject = fail;
      }),
  );
  return { log, load, resolve: () => resolve({ record: (entry) => log.push(entry) }), reject: (error: unknown) => reject(error) };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe('a lazily loaded part', () => {
  it('runs the calls made before it loaded in their order, then later calls at once', async () => {
    const loading = controlledLoad();
    const part = lazyPart('test', loading.load, () => undefined);
    part.call((p) => p.record('first'));
    part.call((p) => p.record('second'));
    expect(loading.log).toEqual([]);
    expect(part.loaded()).toBeUndefined();

    loading.resolve();
    await settle();
    expect(loading.log).toEqual(['first', 'second']);
    expect(loading.load).toHaveBeenCalledTimes(1);

    part.call((p) => p.record('third'));
    expect(loading.log).toEqual(['first', 'second', 'third']);
  });

  it('tells its listeners before the waiting calls run', async () => {
    const loading = controlledLoad();
    const part = lazyPart('test', loading.load, () => undefined);
    part.subscribe(() => loading.log.push('loaded'));
    part.call((p) => p.record('call'));
    void part.load();
    loading.resolve();
    await settle();
    expect(loading.log).toEqual(['loaded', 'call']);
  });

  it('reports each waiting call when the load fails, keeps later calls in turn and loads again for them', async () => {
    const loading = controlledLoad();
    const failed = vi.fn();
    const part = lazyPart('test', loading.load, failed);
    part.call((p) => p.record('lost'));
    part.call((p) => p.record('lost too'));
    loading.reject(new Error('network'));
    await settle();
    expect(failed).toHaveBeenCalledTimes(2);
    expect(loading.log).toEqual([]);

    part.call((p) => p.record('retried'));
    expect(loading.load).toHaveBeenCalledTimes(2);
    loading.resolve();
    await settle();
    expect(loading.log).toEqual(['retried']);
  });

  it('keeps running later calls when one throws', async () => {
    const loading = controlledLoad();
    const part = lazyPart('test', loading.load, () => undefined);
    part.call(() => {
      throw new Error('broken');
    });
    part.call((p) => p.record('after'));
    loading.resolve();
    await settle();
    expect(loading.log).toEqual(['after']);
  });
});

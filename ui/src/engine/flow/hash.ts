// The seeded hash that breaks every tie of the flow: unsigned 32-bit mixing of a seed and two
// integers into [0, 1). The same arguments give the same number in the page and in a worker.
export function flowHash(seed: number, a: number, b: number): number {
  let h = (Math.trunc(seed) >>> 0) ^ 2654435769;
  h = Math.imul((h ^ ((a + 2246822507) >>> 0)) >>> 0, 3432918353) >>> 0;
  h = Math.imul((h ^ ((b + 3266489909) >>> 0)) >>> 0, 461845907) >>> 0;
  h = (h ^ (h >>> 15)) >>> 0;
  h = Math.imul(h, 2246822507) >>> 0;
  h = (h ^ (h >>> 13)) >>> 0;
  h = Math.imul(h, 3266489909) >>> 0;
  h = (h ^ (h >>> 16)) >>> 0;
  return h / 4294967296;
}

// Generated photos for the real-app scenarios: a PNG of one colour ramp per photo, made here,
// then turned into a JPEG by the program's own image tool.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

/** An RGB PNG drawn by colour(x, y) → [r, g, b]. */
export function pngDrawn(width, height, colour) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = y * (width * 3 + 1) + 1 + x * 3;
      const [r, g, b] = colour(x, y);
      raw[o] = r;
      raw[o + 1] = g;
      raw[o + 2] = b;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

/** Photo `seed`'s colour ramp. */
export const png = (width, height, seed) =>
  pngDrawn(width, height, (x, y) => [(x * 3 + seed * 37) & 255, (y * 4 + seed * 11) & 255, (seed * 53) & 255]);

/** Writes `count` JPEGs IMG_0001.jpg … into `folder`; `size(i)` gives photo i's [width, height]. */
export function makeShoot(folder, imageTool, count = 50, size = () => [320, 240]) {
  mkdirSync(folder, { recursive: true });
  const scratch = mkdtempSync(join(tmpdir(), 'corvane-png-'));
  try {
    for (let i = 1; i <= count; i++) {
      const [width, height] = size(i);
      const source = join(scratch, `${i}.png`);
      writeFileSync(source, png(width, height, i));
      const made = spawnSync(imageTool, ['render-jpeg', source, join(folder, `IMG_${String(i).padStart(4, '0')}.jpg`), String(Math.max(width, height))], { encoding: 'utf8' });
      if (made.status !== 0) throw new Error(`corvane-image failed: ${made.stdout}${made.stderr}`);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

/**
 * Writes `count` JPEGs of `width` × `height` into `home`/shoot: one generated picture made
 * unique per file by trailing bytes after its end marker, so every file has its own
 * fingerprint. Answers the folder.
 */
export function writeUniqueShoot(home, imageTool, count, [width, height]) {
  const base = join(home, 'base');
  makeShoot(base, imageTool, 1, () => [width, height]);
  const picture = readFileSync(join(base, 'IMG_0001.jpg'));
  const shoot = join(home, 'shoot');
  mkdirSync(shoot);
  for (let i = 1; i <= count; i++) {
    const tail = Buffer.alloc(8);
    tail.writeUInt32BE(i, 4);
    writeFileSync(join(shoot, `IMG_${String(i).padStart(5, '0')}.jpg`), Buffer.concat([picture, tail]));
  }
  return shoot;
}

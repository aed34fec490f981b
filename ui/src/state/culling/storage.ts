// Local-storage access for the culling studio's preferences: failures read as nothing and
// writes that fail are skipped.
export const STORAGE_PREFIX = 'folioharbor:';

export function readStored(name: string): string | null {
  try {
    return window.localStorage.getItem(STORAGE_PREFIX + name);
  } catch {
    return null;
  }
}

export function writeStored(name: string, value: string): void {
  try {
    window.localStorage.setItem(STORAGE_PREFIX + name, value);
  } catch {
    // Storage full or unavailable: the setting lives for this run only.
  }
}

export function readStoredJson(name: string): unknown {
  const text = readStored(name);
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** A stored flag is true unless it reads "0". */
export function readFlag(name: string): boolean {
  return readStored(name) !== '0';
}

export function writeFlag(name: string, value: boolean): void {
  writeStored(name, value ? '1' : '0');
}

// The version is written once, in project() of the top CMakeLists.txt; the interface's
// package files must say the same.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = join(__dirname, '..', '..', '..');
const read = (path: string) => readFileSync(join(root, path), 'utf8');

describe('the version', () => {
  it('is the project version in package.json and its lockfile', () => {
    const project = /project\(\s*corvane\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)/.exec(read('CMakeLists.txt'));
    expect(project, 'project(corvane VERSION x.y.z) in CMakeLists.txt').not.toBeNull();
    const version = project![1];
    const lock = JSON.parse(read('ui/package-lock.json')) as { version: string; packages: Record<string, { version?: string }> };
    expect(JSON.parse(read('ui/package.json')).version).toBe(version);
    expect(lock.version).toBe(version);
    expect(lock.packages['']?.version).toBe(version);
  });
});

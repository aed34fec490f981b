// Sorting opened or dropped paths into client proof replies and everything else.
import { invoke } from '../../bridge';

const PROOF_NAME = /\.albumproof(\.json)?$/i;
const MAX_PROOF_CHARS = 5 * 1024 * 1024;
export const PROOF_FORMAT = 'folioharbor.proof';

export function isProofName(path: string): boolean {
  return PROOF_NAME.test(path);
}

export function isProjectPath(path: string): boolean {
  return path.toLowerCase().endsWith('.albumproj');
}

/** Whether a file's text is a proof reply; anything unreadable or unparsable is not. */
export async function isProofContent(path: string): Promise<boolean> {
  try {
    const text: unknown = await invoke('read_proof_file', { path });
    if (typeof text !== 'string' || text.length > MAX_PROOF_CHARS) return false;
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) && (value as { format?: unknown }).format === PROOF_FORMAT;
  } catch {
    return false;
  }
}

export interface SortedPaths {
  proofs: string[];
  others: string[];
}

export async function sortPaths(paths: readonly string[]): Promise<SortedPaths> {
  const sorted: SortedPaths = { proofs: [], others: [] };
  for (const path of paths) {
    if (isProofName(path) || (path.toLowerCase().endsWith('.json') && (await isProofContent(path)))) sorted.proofs.push(path);
    else sorted.others.push(path);
  }
  return sorted;
}

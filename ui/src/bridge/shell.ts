// The shell's own commands: file dialogs and window operations. Each is skipped outside the
// shell and then answers its neutral value.
import { invoke, isInShell } from './core';
import type { OpenDialogOptions, SaveDialogOptions } from './commands';

function normalisePaths(value: unknown): string[] {
  if (typeof value === 'string') return value === '' ? [] : [value];
  if (Array.isArray(value)) return value.filter((v): v is string => typeof v === 'string' && v !== '');
  return [];
}

/** The system's open panel. Answers the chosen paths; an empty list when nothing was chosen. */
export async function openDialog(options: OpenDialogOptions = {}): Promise<string[]> {
  if (!isInShell()) return [];
  const paths = normalisePaths(await invoke('plugin:dialog|open', { options }));
  return options.multiple ? paths : paths.slice(0, 1);
}

/** The system's open panel for one file or folder; null when nothing was chosen. */
export async function openOneDialog(options: Omit<OpenDialogOptions, 'multiple'> = {}): Promise<string | null> {
  const paths = await openDialog({ ...options, multiple: false });
  return paths[0] ?? null;
}

/** The system's save panel; null when nothing was chosen. */
export async function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  if (!isInShell()) return null;
  const reply: unknown = await invoke('plugin:dialog|save', { options });
  return typeof reply === 'string' && reply !== '' ? reply : null;
}

/** Window operations; without a label they act on the calling window. */
function windowArgs(label?: string): { label?: string } {
  return label ? { label } : {};
}

/** Moves the window with the mouse; call on a left press on a drag region. */
export async function startDragging(label?: string): Promise<void> {
  if (!isInShell()) return;
  await invoke('plugin:window|start_dragging', windowArgs(label));
}

export async function isFullscreen(label?: string): Promise<boolean> {
  if (!isInShell()) return false;
  return (await invoke('plugin:window|is_fullscreen', windowArgs(label))) === true;
}

// The shell's own commands: file and message dialogs and window operations.
// Each is skipped outside the shell and then answers its neutral value.
import { invoke, isInShell } from './core';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

export interface AskDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

function normalisePaths(value: unknown): string[] {
  if (typeof value === 'string') return value === '' ? [] : [value];
  if (Array.isArray(value)) return value.filter((v): v is string => typeof v === 'string' && v !== '');
  return [];
}

/** The system's open panel. Answers the chosen paths; an empty list when nothing was chosen. */
export async function openDialog(options: OpenDialogOptions = {}): Promise<string[]> {
  if (!isInShell()) return [];
  const reply = await invoke<unknown>('plugin:dialog|open', { options });
  const paths = normalisePaths(reply);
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
  const reply = await invoke<unknown>('plugin:dialog|save', { options });
  return typeof reply === 'string' && reply !== '' ? reply : null;
}

/** A native message box. */
export async function messageDialog(message: string, options: MessageDialogOptions = {}): Promise<void> {
  if (!isInShell()) return;
  await invoke('plugin:dialog|message', {
    message,
    title: options.title ?? null,
    kind: options.kind ?? 'info',
    okLabel: options.okLabel ?? null,
  });
}

/** A native yes/no question; false outside the shell. */
export async function askDialog(message: string, options: AskDialogOptions = {}): Promise<boolean> {
  if (!isInShell()) return false;
  const reply = await invoke<unknown>('plugin:dialog|ask', {
    message,
    title: options.title ?? null,
    kind: options.kind ?? 'info',
    okLabel: options.okLabel ?? null,
    cancelLabel: options.cancelLabel ?? null,
  });
  return reply === true;
}

/** Window operations; without a label they act on the calling window. */
function windowArgs(label?: string): Record<string, unknown> {
  return label ? { label } : {};
}

export async function showWindow(label?: string): Promise<void> {
  if (!isInShell()) return;
  await invoke('plugin:window|show', windowArgs(label));
}

export async function closeWindow(label?: string): Promise<void> {
  if (!isInShell()) return;
  await invoke('plugin:window|close', windowArgs(label));
}

/** Moves the window with the mouse; call on a left press on a drag region. */
export async function startDragging(label?: string): Promise<void> {
  if (!isInShell()) return;
  await invoke('plugin:window|start_dragging', windowArgs(label));
}

export async function isFullscreen(label?: string): Promise<boolean> {
  if (!isInShell()) return false;
  return (await invoke<unknown>('plugin:window|is_fullscreen', windowArgs(label))) === true;
}

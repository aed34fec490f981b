import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  Channel,
  ShellUnavailableError,
  installFakeBridge,
  invoke,
  invokeQuietly,
  isInShell,
  listen,
  listenerCount,
  openDialog,
  saveDialog,
  startDragging,
  type FakeBridge,
} from '.';

let fake: FakeBridge | null = null;
afterEach(() => {
  fake?.uninstall();
  fake = null;
  delete window.webkit;
});

describe('outside the shell', () => {
  it('sends nothing and answers neutral values', async () => {
    expect(isInShell()).toBe(false);
    await expect(invoke('get_preferences')).rejects.toBeInstanceOf(ShellUnavailableError);
    expect(await invokeQuietly('set_app_dirty', { dirty: true })).toBeUndefined();
    expect(await openDialog()).toEqual([]);
    expect(await saveDialog()).toBeNull();
    await expect(startDragging()).resolves.toBeUndefined();
  });
});

describe('fake bridge', () => {
  it('round-trips arguments and replies, and rejects with the error value', async () => {
    fake = installFakeBridge()
      .handle('open_project', (args: Record<string, unknown>) => ({ got: args }))
      .fail('save_project', 'storage.io: disk full');
    expect(isInShell()).toBe(true);
    await expect(invoke('open_project', { path: '/a b/ç.albumproj' })).resolves.toEqual({
      got: { path: '/a b/ç.albumproj' },
    });
    await expect(invoke('save_project', { path: '/a.albumproj', album: {} })).rejects.toBe('storage.io: disk full');
    await expect(invoke('read_proof_file', { path: '/p.json' })).rejects.toBe('Command read_proof_file not found');
    expect(fake.calls.map((c) => c.cmd)).toEqual(['open_project', 'save_project', 'read_proof_file']);
    expect(await invokeQuietly('save_project', { path: '/a.albumproj', album: {} })).toBeUndefined();
  });

  it('passes a channel as its text id and delivers its messages in order', async () => {
    fake = installFakeBridge().handle('start_paths_import', (args: Record<string, unknown>) => {
      const ref = args.onEvent as string;
      for (let i = 1; i <= 3; i += 1) fake?.sendChannel(ref, { event: 'batchProcessed', n: i });
      return null;
    });
    const channel = new Channel<{ n: number }>();
    await invoke('start_paths_import', { paths: ['/photos'], onEvent: channel });
    expect(fake.calls[0]?.args.onEvent).toBe(`__CHANNEL__:${channel.id}`);
    // Messages sent before the handler was set are kept and handed over in order.
    const received: number[] = [];
    channel.onmessage = (m) => received.push(m.n);
    fake.sendChannel(channel.id, { n: 4 });
    expect(received).toEqual([1, 2, 3, 4]);
    channel.close();
    fake.sendChannel(channel.id, { n: 5 });
    expect(received).toEqual([1, 2, 3, 4]);
  });

  it('delivers events to listeners until they unlisten, and tells the shell once per name', async () => {
    fake = installFakeBridge();
    const a = vi.fn();
    const b = vi.fn();
    const offA = listen('files-opened', a);
    const offB = listen('files-opened', b);
    fake.emit('files-opened', null);
    offA();
    offA();
    fake.emit('files-opened', null);
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(2);
    expect(b).toHaveBeenLastCalledWith({ event: 'files-opened', payload: null });
    offB();
    expect(listenerCount('files-opened')).toBe(0);
    await vi.waitFor(() =>
      expect(fake?.calls.map((c) => `${c.cmd} ${String(c.args.event)}`)).toEqual([
        'plugin:event|listen files-opened',
        'plugin:event|unlisten files-opened',
      ]),
    );
  });

  it('maps the shell dialogs to their commands', async () => {
    fake = installFakeBridge().handle('plugin:dialog|open', ['/a.jpg', '/b.jpg']).handle('plugin:dialog|save', null);
    expect(await openDialog({ multiple: false })).toEqual(['/a.jpg']);
    expect(await openDialog({ multiple: true, directory: false })).toEqual(['/a.jpg', '/b.jpg']);
    expect(await saveDialog({ defaultPath: 'Album.albumproj' })).toBeNull();
    expect(fake.callsOf('plugin:dialog|save')[0]?.args).toEqual({ options: { defaultPath: 'Album.albumproj' } });
  });
});

describe('WebKit transport', () => {
  function installWebkit(reply: (message: { cmd: string; args: string }) => Promise<unknown>) {
    const postMessage = vi.fn(reply);
    window.webkit = { messageHandlers: { invoke: { postMessage } } } as unknown as Window['webkit'];
    return postMessage;
  }

  it('posts the command with its arguments as JSON text and unwraps {ok} and {err}', async () => {
    const post = installWebkit(async (m) =>
      m.cmd === 'remove_recent_project' ? { err: { code: 'x.y', message: 'nope' } } : { ok: JSON.parse(m.args) },
    );
    expect(isInShell()).toBe(true);
    await expect(invoke('existing_output_names', { directory: '/out', names: ['a', 'b'] })).resolves.toEqual({
      directory: '/out',
      names: ['a', 'b'],
    });
    await expect(invoke('remove_recent_project', { path: '/a.albumproj' })).rejects.toEqual({ code: 'x.y', message: 'nope' });
    expect(post).toHaveBeenCalledWith({ cmd: 'existing_output_names', args: '{"directory":"/out","names":["a","b"]}' });
    // A command without arguments sends an empty object.
    await invoke('list_recent_projects');
    expect(post).toHaveBeenLastCalledWith({ cmd: 'list_recent_projects', args: '{}' });
  });

  it('rejects with the text of a refusal by the shell itself', async () => {
    installWebkit(async () => {
      throw new Error('Command plugin:window|is_fullscreen not allowed by ACL');
    });
    await expect(invoke('plugin:window|is_fullscreen', {})).rejects.toBe('Command plugin:window|is_fullscreen not allowed by ACL');
  });

  it('receives events and channel messages through window.__corvane', () => {
    installWebkit(async () => ({ ok: null }));
    const seen: unknown[] = [];
    const off = listen<string>('menu-command', (e) => seen.push(e.payload));
    const channel = new Channel<string>((m) => seen.push(m));
    window.__corvane?.emit('menu-command', 'file.save');
    window.__corvane?.channel(channel.id, 'progress');
    window.__corvane?.channel(`__CHANNEL__:${channel.id}`, 'done');
    window.__corvane?.channel(99999, 'nobody');
    expect(seen).toEqual(['file.save', 'progress', 'done']);
    off();
    channel.close();
  });
});

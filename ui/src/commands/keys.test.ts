import { describe, expect, it } from 'vitest';
import { displayChord, eventMatchesChord, normaliseKey, parseChord } from './keys';
import { LINUX_CHORD_CHANGES, RESERVED_DESKTOP_CHORDS, SHORTCUTS, findShortcut, matchesShortcut, searchShortcuts } from './shortcuts';
import { setLanguage, t } from '../i18n';

describe('key normalisation', () => {
  it.each([
    [{ key: 'ß', code: 'KeyS', altKey: true }, 's'],
    [{ key: 'É', code: 'KeyE' }, 'e'],
    [{ key: 'S', code: 'KeyS' }, 's'],
    [{ key: 'Enter', code: 'Enter' }, 'Enter'],
    [{ key: 'ArrowLeft', code: 'ArrowLeft' }, 'ArrowLeft'],
    [{ key: '=', code: 'Equal' }, '='],
    [{ key: '"', code: 'Digit2' }, '2'],
    [{ key: 'Dead', code: 'KeyN' }, 'n'],
  ])('%o reads %s', (event, expected) => {
    expect(normaliseKey(event)).toBe(expected);
  });
});

describe('chord matching', () => {
  const saveAs = findShortcut('file.saveAs')!;
  const save = findShortcut('file.save')!;
  it.each([
    ['Shift+Ctrl+S', { key: 'S', code: 'KeyS', ctrlKey: true, shiftKey: true }, saveAs, true],
    ['Shift+Ctrl+S is not Save', { key: 'S', code: 'KeyS', ctrlKey: true, shiftKey: true }, save, false],
    ['Ctrl+S with Caps Lock', { key: 'S', code: 'KeyS', ctrlKey: true }, save, true],
    ['Ctrl+S is not Save As', { key: 's', code: 'KeyS', ctrlKey: true }, saveAs, false],
    ['Meta+S is not Ctrl+S', { key: 's', code: 'KeyS', metaKey: true }, save, false],
    ['Shift+Ctrl+] typing }', { key: '}', code: 'BracketRight', ctrlKey: true, shiftKey: true }, findShortcut('item.arrange.front')!, true],
  ])('%s', (_name, event, entry, expected) => {
    expect(matchesShortcut(event, entry)).toBe(expected);
  });

  it('never matches alternatives or ranges', () => {
    expect(eventMatchesChord({ key: 'e', code: 'KeyE' }, 'E · G · C · T')).toBe(false);
    expect(eventMatchesChord({ key: '3', code: 'Digit3' }, '0 – 5')).toBe(false);
    expect(eventMatchesChord({ key: 's', code: 'KeyS', altKey: true }, 'Alt+S')).toBe(true);
  });

  it('parses modifiers case-insensitively', () => {
    expect(parseChord('shift+OPTION+cmd+ctrl+K')).toEqual({ key: 'k', meta: true, shift: true, alt: true, ctrl: true });
  });
});

describe('display form', () => {
  it.each([
    ['Shift+Cmd+S', 'mac', '⇧⌘S'],
    ['Backspace', 'mac', '⌫'],
    ['Shift+Ctrl+S', 'linux', 'Shift + Ctrl + S'],
    ['Cmd+/', 'linux', 'Ctrl + /'],
    ['Ctrl+= · Ctrl+-', 'linux', 'Ctrl + = · Ctrl + -'],
    ['Shift+Space', 'linux', 'Shift + Space'],
  ] as const)('%s on %s shows %s', (chord, platform, shown) => {
    expect(displayChord(chord, platform)).toBe(shown);
  });

  it('names the modifiers as the keyboards of the language print them', () => {
    setLanguage('de');
    try {
      expect(displayChord('Shift+Cmd+S', 'linux', 'Leertaste')).toBe('Umschalt + Strg + S');
      expect(displayChord('Alt+Ctrl+Space', 'linux', 'Leertaste')).toBe('Alt + Strg + Leertaste');
    } finally {
      setLanguage('en');
    }
    expect(displayChord('Shift+Cmd+S', 'linux')).toBe('Shift + Ctrl + S');
  });
});

describe('the Linux shortcut table', () => {
  const singles = SHORTCUTS.flatMap((e) => e.keys.split(' · ').map((keys) => ({ id: e.id, keys })));
  const modified = singles.filter((s) => /Ctrl\+|Alt\+/.test(s.keys));
  const canonical = (keys: string) => {
    const p = parseChord(keys);
    return `${p.ctrl}-${p.alt}-${p.shift}-${p.meta}-${p.key}`;
  };

  it('has the 73 entries, no Cmd left and unique ids', () => {
    expect(SHORTCUTS).toHaveLength(73);
    expect(new Set(SHORTCUTS.map((e) => e.id)).size).toBe(73);
    expect(SHORTCUTS.filter((e) => /Cmd|Meta/.test(e.keys))).toEqual([]);
  });

  it('gives no two commands the same modified chord', () => {
    // The culling size keys share the zoom chords by design: each acts in its own studio.
    const shared = new Set(['cull.size']);
    const seen = new Map<string, string>();
    const clashes: string[] = [];
    for (const s of modified) {
      if (shared.has(s.id)) continue;
      const key = canonical(s.keys);
      const other = seen.get(key);
      if (other && other !== s.id) clashes.push(`${other} / ${s.id} (${s.keys})`);
      seen.set(key, s.id);
    }
    expect(clashes).toEqual([]);
  });

  it('keeps clear of chords the desktop takes', () => {
    const reserved = new Set(RESERVED_DESKTOP_CHORDS.map(canonical));
    expect(modified.filter((s) => reserved.has(canonical(s.keys)))).toEqual([]);
  });

  it('lists every changed chord with an entry in the table', () => {
    for (const change of LINUX_CHORD_CHANGES) {
      const entry = findShortcut(change.id);
      expect(entry, change.id).toBeDefined();
      expect(entry!.keys).not.toBe(change.plain);
    }
  });
});

describe('shortcut search', () => {
  it('finds the zoom entries by description only, and searches raw chords', () => {
    expect(searchShortcuts('zoom', (k) => t(k)).map((e) => e.id)).toEqual(['view.zoomIn', 'view.zoomOut']);
    expect(searchShortcuts('⌘', (k) => t(k))).toEqual([]);
    expect(searchShortcuts('  ', (k) => t(k))).toHaveLength(73);
    expect(searchShortcuts('shift+ctrl+s', (k) => t(k)).map((e) => e.id)).toEqual(['file.saveAs']);
  });
});

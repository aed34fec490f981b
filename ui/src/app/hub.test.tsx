import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { projectDialogs, projectStore } from '../state/project/projectStore';
import { installFakeBridge, type FakeBridge } from '../bridge';
import { getFacts, provideActions, provideFacts, resetAppWorld, type RecentProject } from '../state/world/appWorld';
import { useShortcutSheet } from '../commands/shortcutSheetStore';
import { resetLayoutStores } from '../state/studio/studioStore';
import { RootLayout } from './RootLayout';
import { bindingsPart } from './bindingsPart';
import { SAMPLE_ALBUM_ID, useGettingStartedWatcher } from '../state/welcome/gettingStarted';
import { albumRowDetail } from '../state/welcome/hubModel';
import { resetWelcome, useWelcomeStore } from '../state/welcome/welcomeStore';
import { WelcomeHub } from '../screens/welcome/WelcomeHub';
import { t } from '../i18n';
import { useAlbumDocument } from '../state/album/documentStore';
import { loadDeferredScreens } from './deferred';
import { GatedButton } from '../components/actions/Gated';

// The frame's later parts are loaded up front, as the page has them long before anyone acts.
beforeAll(() => loadDeferredScreens());

let fake: FakeBridge;

function setWidth(width: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  window.dispatchEvent(new Event('resize'));
}

const projects = (titles: string[]): RecentProject[] =>
  titles.map((title, i) => ({
    path: `/albums/folder${i}/${title}.albumproj`,
    title,
    spreads: 10,
    pageWidthMm: 300,
    pageHeightMm: 300,
    openedAt: Date.UTC(2024, 4, 3),
  }));

beforeEach(() => {
  resetAppWorld();
  projectStore.reset();
  projectDialogs.reset();
  resetLayoutStores();
  resetWelcome();
  setWidth(1440);
  fake = installFakeBridge();
  fake.handle('take_opened_paths', []);
  fake.handle('has_pending_opened_project', false);
  fake.handle('list_recent_projects', []);
});
afterEach(() => {
  cleanup();
  useShortcutSheet.getState().setOpen(false);
  fake.uninstall();
  document.body.innerHTML = '';
});

describe('opening the home page by itself', () => {
  it('opens once the preferences load when nothing is pending', async () => {
    render(<RootLayout />);
    expect(useWelcomeStore.getState().isOpen).toBe(false);
    act(() => provideFacts({ preferencesLoaded: true }));
    await waitFor(() => expect(screen.getByTestId('welcome-hub')).toBeTruthy());
    expect(useWelcomeStore.getState().openedFromStudio).toBe(false);
  });

  it('never opens when the application was started with a project file', async () => {
    fake.handle('has_pending_opened_project', true);
    fake.handle('take_opened_paths', ['/w/Job.albumproj']);
    const openProject = vi.fn(async () => true);
    provideActions({ openProject });
    fake.handle('list_recovery_slots', []);
    render(<RootLayout />);
    await waitFor(() => expect(openProject).toHaveBeenCalledWith('/w/Job.albumproj'));
    act(() => provideFacts({ preferencesLoaded: true, projectPath: null }));
    await act(async () => undefined);
    expect(useWelcomeStore.getState().isOpen).toBe(false);
  });
});

describe('home page keys', () => {
  it('closes on Escape only when opened from a studio', () => {
    render(<WelcomeHub />);
    act(() => useWelcomeStore.getState().open());
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(useWelcomeStore.getState().isOpen).toBe(true);
    act(() => useWelcomeStore.getState().open({ fromStudio: true }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(useWelcomeStore.getState().isOpen).toBe(false);
  });

  it.each([
    [1440, 3],
    [1920, 6],
  ])('at %i pixels shows %i project rows and ArrowDown stops at the last', async (width, rows) => {
    setWidth(width);
    fake.handle(
      'list_recent_projects',
      projects(['A', 'B', 'C', 'D', 'E', 'F', 'G']).map((p) => ({ path: p.path, title: p.title, lastOpenedIso: '2024-05-03T00:00:00Z' })),
    );
    render(<WelcomeHub />);
    await waitFor(() => expect(screen.queryAllByTestId(/^welcome-recent-\d+$/)).toHaveLength(rows));
    for (let i = 0; i < 10; i += 1) fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(screen.getByTestId(`welcome-recent-${rows - 1}`).getAttribute('data-selected')).toBe('true');
    expect(screen.getByTestId('welcome-recent-0').getAttribute('data-selected')).toBe('false');
  });
});

describe('recent project rows', () => {
  it('name the parent folder only for titles that occur twice', () => {
    const list = [
      { path: '/jobs/Smith/Wedding.albumproj', title: 'Wedding' },
      { path: '/jobs/Jones/Wedding.albumproj', title: 'Wedding' },
      { path: '/jobs/Lee/Portraits.albumproj', title: 'Portraits' },
    ];
    const tr = (key: string, params?: Record<string, string | number>) => t(key, params);
    expect(albumRowDetail(list[0], list, 'cm', tr)).toBe('Smith');
    expect(albumRowDetail(list[1], list, 'cm', tr)).toBe('Jones');
    expect(albumRowDetail(list[2], list, 'cm', tr)).toBe('');
    const sized = { ...list[2], spreads: 12, pageWidthMm: 305, pageHeightMm: 254, openedAt: Date.UTC(2024, 4, 3, 12) };
    expect(albumRowDetail(sized, list, 'inch', tr)).toMatch(/^12 spreads · 12\.0 × 10\.0 in · /);
    expect(albumRowDetail({ ...sized, pageHeightMm: 0 }, list, 'cm', tr)).toMatch(/^12 spreads · \S/);
  });
});

describe('getting-started watcher', () => {
  function Watcher() {
    useGettingStartedWatcher();
    return null;
  }

  it('ticks the album step after a new undoable edit with a photo placed, but never in the sample', () => {
    const setPreference = vi.fn();
    provideActions({ setPreference });
    provideFacts({ preferencesLoaded: true });
    render(<Watcher />);
    act(() => provideFacts({ album: { albumId: SAMPLE_ALBUM_ID, hasPlacedPhoto: true, undoTop: 1 } }));
    expect(setPreference).not.toHaveBeenCalled();
    act(() => provideFacts({ album: { albumId: 'mine', hasPlacedPhoto: false, undoTop: 2 } }));
    expect(setPreference).not.toHaveBeenCalled();
    act(() => provideFacts({ album: { hasPlacedPhoto: true } }));
    expect(setPreference).not.toHaveBeenCalled();
    act(() => provideFacts({ album: { undoTop: 3 } }));
    expect(setPreference).toHaveBeenCalledWith('gettingStarted', { albumDone: true });
  });
});

describe('opening a project from the home page', () => {
  function scriptOpen(reply: unknown | (() => unknown)) {
    fake.handle('plugin:dialog|open', '/w/Wedding.albumproj');
    fake.handle('open_project', typeof reply === 'function' ? reply : () => reply);
    fake.handle('add_recent_project', null);
    fake.handle('list_recent_projects', [
      { path: '/w/Wedding.albumproj', title: 'Wedding', lastOpenedIso: '2024-05-03T12:00:00Z', spreadCount: 2 },
    ]);
  }

  it('asks for a project file, opens it, lists it and leaves the home page', async () => {
    scriptOpen({ id: 'album-1', spreads: [{}, {}] });
    render(<RootLayout />);
    act(() => useWelcomeStore.getState().open());
    fireEvent.click(screen.getByTestId('welcome-open-project'));
    await waitFor(() => expect(useWelcomeStore.getState().isOpen).toBe(false));
    const options = fake.callsOf('plugin:dialog|open')[0]?.args.options as { filters: { extensions: string[] }[] };
    expect(options.filters[0]?.extensions).toEqual(['albumproj']);
    expect(fake.callsOf('open_project').map((c) => c.args)).toEqual([{ path: '/w/Wedding.albumproj' }]);
    // The entry is titled by the album's name; a card value the album lacks travels as null.
    expect(fake.callsOf('add_recent_project')[0]?.args).toEqual({
      path: '/w/Wedding.albumproj',
      title: useAlbumDocument.getState().album.settings.name,
      spreadCount: 2,
      coverUrl: null,
      pageWidthMm: 300,
      pageHeightMm: 300,
    });
    expect(getFacts().projectPath).toBe('/w/Wedding.albumproj');
    expect(getFacts().recentProjects.map((p) => p.title)).toEqual(['Wedding']);
  });

  it('does nothing when the file dialog is cancelled, and shows a refused file as an error', async () => {
    scriptOpen(() => {
      throw 'storage_error: file is not a database';
    });
    fake.handle('plugin:dialog|open', null);
    render(<RootLayout />);
    act(() => useWelcomeStore.getState().open());
    fireEvent.click(screen.getByTestId('welcome-open-project'));
    await waitFor(() => expect(fake.callsOf('plugin:dialog|open')).toHaveLength(1));
    await act(async () => undefined);
    expect(fake.callsOf('open_project')).toEqual([]);
    expect(useWelcomeStore.getState().isOpen).toBe(true);

    fake.handle('plugin:dialog|open', ['/w/Wedding.albumproj']);
    fireEvent.click(screen.getByTestId('welcome-open-project'));
    expect(await screen.findByTestId('welcome-action-error')).toBeTruthy();
    expect(useWelcomeStore.getState().isOpen).toBe(true);
    expect(getFacts().projectPath).toBeNull();
  });
});

describe('no silent buttons', () => {
  const NOT_YET = () => t('shell.notYet');

  it('welcome-open-culling works from the start: it asks for a folder and opens that shoot in the culling studio', async () => {
    fake.handle('plugin:dialog|open', ['/shoots/wedding']);
    const openCullingSession = vi.fn(async () => undefined);
    render(<RootLayout />);
    act(() => useWelcomeStore.getState().open());
    const button = (await screen.findAllByTestId('welcome-open-culling'))[0]!;
    expect(button.getAttribute('aria-disabled')).toBeNull();
    act(() => provideActions({ openCullingSession }));
    fireEvent.click(screen.getAllByTestId('welcome-open-culling')[0]!);
    await waitFor(() => expect(openCullingSession).toHaveBeenCalledWith('/shoots/wedding'));
    const asked = fake.callsOf('plugin:dialog|open')[0]!.args.options as { directory?: boolean; title?: string };
    expect(asked).toMatchObject({ directory: true, title: t('cullWindow.pickFolder') });
  });

  it.each([
    ['welcome-open-sample', { openSample: vi.fn(async () => false) }],
    ['home-start-tour', { openSample: vi.fn(async () => false) }],
    ['home-start-album-help', { openHelp: vi.fn() }],
  ] as const)('%s works from the start: the sample project and the help pages are always there', async (testId, provided) => {
    render(<RootLayout />);
    act(() => useWelcomeStore.getState().open());
    const button = (await screen.findAllByTestId(testId))[0]!;
    expect(button.getAttribute('aria-disabled')).toBeNull();
    act(() => provideActions(provided));
    fireEvent.click(screen.getAllByTestId(testId)[0]!);
    const [name, fn] = Object.entries(provided)[0]!;
    await waitFor(() => expect(fn, name).toHaveBeenCalled());
  });

  it('home-open-galleries works from the start: it opens the galleries panel and leaves the home page', async () => {
    render(<RootLayout />);
    act(() => useWelcomeStore.getState().open());
    const button = (await screen.findAllByTestId('home-open-galleries'))[0]!;
    expect(button.getAttribute('aria-disabled')).toBeNull();
    fireEvent.click(button);
    await waitFor(() => expect(getFacts().galleriesOpen).toBe(true));
    expect(useWelcomeStore.getState().isOpen).toBe(false);
  });

  it('welcome-new-album opens the new-album dialog', async () => {
    render(<RootLayout />);
    act(() => useWelcomeStore.getState().open());
    const button = (await screen.findAllByTestId('welcome-new-album'))[0]!;
    expect(button.getAttribute('aria-disabled')).toBeNull();
    fireEvent.click(button);
    expect(await screen.findByTestId('new-album-dialog')).toBeTruthy();
  });

  it('shows why a control whose work comes later does nothing when it is hovered', async () => {
    render(
      <>
        <RootLayout />
        <GatedButton available={false} data-testid="later-control">
          Later
        </GatedButton>
      </>,
    );
    // The window shows once the application's bindings (the tooltip with them) are in.
    await act(() => bindingsPart.load());
    vi.useFakeTimers();
    try {
      const button = screen.getByTestId('later-control');
      fireEvent.click(button);
      fireEvent.pointerOver(button);
      act(() => vi.advanceTimersByTime(700));
      expect(screen.getByTestId('app-tooltip').textContent).toBe(NOT_YET());
    } finally {
      vi.useRealTimers();
    }
  });

  it('Help › Keyboard Shortcuts from the native menu opens the sheet; Settings… is disabled with a tooltip', async () => {
    render(<RootLayout />);
    act(() => fake.emit('menu-command', 'help.shortcuts'));
    expect(await screen.findByTestId('shortcuts-dialog')).toBeTruthy();
    const synced = await waitFor(() => {
      const call = fake.callsOf('sync_menu_state')[0];
      expect(call).toBeDefined();
      return call!.args.state as { enabled: Record<string, boolean> };
    });
    expect(synced.enabled).toMatchObject({ 'help.shortcuts': true, 'app.preferences': false, 'file.open': true });
    act(() => fake.emit('menu-command', 'app.preferences'));
    act(() => useShortcutSheet.getState().setOpen(false));
    fireEvent.pointerDown(screen.getByTestId('topbar-more'), { button: 0, pointerType: 'mouse' });
    const settings = await screen.findByTestId('topbar-more-preferences');
    expect(settings.getAttribute('aria-disabled')).toBe('true');
    expect(settings.getAttribute('data-tip')).toBe(NOT_YET());
    expect(screen.getByTestId('topbar-more-shortcuts').getAttribute('aria-disabled')).toBeNull();
  });
});

describe('recent project row menus', () => {
  it('reveal and remove through the native commands, and the list follows', async () => {
    let listed = [
      { path: '/w/A.albumproj', title: 'A', lastOpenedIso: '2024-05-03T00:00:00Z' },
      { path: '/w/B.albumproj', title: 'B', lastOpenedIso: '2024-05-02T00:00:00Z' },
    ];
    fake.handle('list_recent_projects', () => listed);
    fake.handle('reveal_in_finder', null);
    fake.handle('remove_recent_project', ({ path }: Record<string, unknown>) => {
      listed = listed.filter((p) => p.path !== path);
      return null;
    });
    render(<WelcomeHub />);
    await screen.findByTestId('welcome-recent-1');
    fireEvent.pointerDown(screen.getByTestId('home-recent-menu-album-0'), { button: 0, pointerType: 'mouse' });
    fireEvent.click(await screen.findByTestId('home-recent-menu-reveal-album-0'));
    await waitFor(() => expect(fake.callsOf('reveal_in_finder').map((c) => c.args)).toEqual([{ path: '/w/A.albumproj' }]));
    fireEvent.pointerDown(screen.getByTestId('home-recent-menu-album-0'), { button: 0, pointerType: 'mouse' });
    fireEvent.click(await screen.findByTestId('home-recent-menu-remove-album-0'));
    await waitFor(() => expect(screen.queryByTestId('welcome-recent-1')).toBeNull());
    expect(fake.callsOf('remove_recent_project').map((c) => c.args)).toEqual([{ path: '/w/A.albumproj' }]);
    expect(screen.getByTestId('welcome-recent-0').textContent).toContain('B');
  });
});

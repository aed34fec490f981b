import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { provideActions, provideFacts, resetAppWorld, type RecentProject } from '../../commands/appWorld';
import { resetLayoutStores } from '../layout/studioStore';
import { RootLayout } from '../layout/RootLayout';
import { SAMPLE_ALBUM_ID, useGettingStartedWatcher } from './gettingStarted';
import { albumRowDetail } from './hubModel';
import { resetWelcome, useWelcomeStore } from './welcomeStore';
import { WelcomeHub } from './WelcomeHub';
import { t } from '../../i18n';

let fake: FakeBridge;

function setWidth(width: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  window.dispatchEvent(new Event('resize'));
}

const projects = (titles: string[]): RecentProject[] =>
  titles.map((title, i) => ({ path: `/albums/folder${i}/${title}.albumproj`, title, spreads: 10, pageWidthMm: 300, pageHeightMm: 300, openedAt: Date.UTC(2024, 4, 3) }));

beforeEach(() => {
  resetAppWorld();
  resetLayoutStores();
  resetWelcome();
  setWidth(1440);
  fake = installFakeBridge();
  fake.handle('take_opened_paths', []);
  fake.handle('has_pending_opened_project', false);
});
afterEach(() => {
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
  ])('at %i pixels shows %i project rows and ArrowDown stops at the last', (width, rows) => {
    setWidth(width);
    provideFacts({ recentProjects: projects(['A', 'B', 'C', 'D', 'E', 'F', 'G']) });
    render(<WelcomeHub />);
    expect(screen.queryAllByTestId(/^welcome-recent-\d+$/)).toHaveLength(rows);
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

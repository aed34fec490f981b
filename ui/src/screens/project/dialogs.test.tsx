// The project dialogs: save as, snapshots, the folder-access dialog and the missing-files banner.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { resetAlbumDocument, useAlbumDocument } from '../../state/album/documentStore';
import { resetPhotoLibrary } from '../../state/library/libraryStore';
import { ProjectBanners } from './ProjectBanners';
import { ProjectDialogs } from './ProjectDialogs';
import { projectDialogs, projectStore } from '../../state/project/projectStore';
import { readRoots, useReadRoots } from '../../state/project/readRootsStore';

let fake: FakeBridge;
beforeEach(() => {
  resetAlbumDocument();
  resetPhotoLibrary();
  projectStore.reset();
  projectDialogs.reset();
  readRoots.reset();
  fake = installFakeBridge();
});
afterEach(() => fake.uninstall());

describe('the save-as dialog', () => {
  it('refuses a name without a full path, and starts from the title', async () => {
    render(<ProjectDialogs />);
    act(() => projectDialogs.openDialog('save_as'));
    const field = screen.getByTestId('project-save-as-path') as HTMLInputElement;
    expect(field.value).toBe('Untitled Album.albumproj');
    fireEvent.change(field, { target: { value: 'Wedding' } });
    fireEvent.click(screen.getByTestId('project-save-as-submit'));
    expect((await screen.findByTestId('project-save-as-error')).textContent).toBe(
      'Choose a full path with “Choose…”. Project files must be saved to a full location.',
    );
    expect(fake.calls.filter((c) => c.cmd.startsWith('save_project'))).toEqual([]);
  });
});

describe('the snapshots panel', () => {
  it('lists the snapshots, and creates one named "Snapshot" when the field is blank', async () => {
    projectStore.openDocument(useAlbumDocument.getState().album, '/p/A.albumproj');
    let list = [{ id: 's1', label: 'Before retouch', createdAtIso: '2024-05-03T10:00:00Z', spreadCount: 2 }];
    fake.handle('list_snapshots', () => list);
    fake.handle('create_snapshot', ({ label }: Record<string, unknown>) => {
      list = [{ id: 's2', label: String(label), createdAtIso: '2024-05-04T10:00:00Z', spreadCount: 3 }, ...list];
      return list[0];
    });
    render(<ProjectDialogs />);
    act(() => projectDialogs.openDialog('snapshots'));
    expect((await screen.findByTestId('snapshot-meta-s1')).textContent).toContain('2 spreads');
    fireEvent.change(screen.getByTestId('snapshot-label'), { target: { value: '   ' } });
    fireEvent.click(screen.getByTestId('snapshot-create'));
    await screen.findByTestId('snapshot-meta-s2');
    expect(fake.callsOf('create_snapshot')[0].args).toMatchObject({ path: '/p/A.albumproj', label: 'Snapshot' });
  });
});

describe('folder access', () => {
  it('ticks every grantable folder, grants them, and closes once nothing waits', async () => {
    let pending = {
      folders: [
        { path: '/shoot/a', photoCount: 2, grantable: true },
        { path: '/Volumes/Gone', photoCount: 1, grantable: false },
        { path: '/shoot/b', photoCount: 1, grantable: true },
      ],
      photoIds: ['1', '2', '3', '4'],
      prompted: false,
      canPrompt: true,
    };
    fake.handle('pending_read_folders', () => pending);
    fake.handle('grant_read_roots', ({ roots }: Record<string, unknown>) => {
      pending = { ...pending, folders: pending.folders.filter((f) => !(roots as string[]).includes(f.path)), photoIds: ['3'] };
      return null;
    });
    render(
      <>
        <ProjectDialogs />
        <ProjectBanners />
      </>,
    );
    await act(async () => {
      await readRoots.refresh('/p/A.albumproj', { openPrompt: true });
    });
    expect(screen.getByTestId('read-roots-folder-1').getAttribute('data-grantable')).toBe('false');
    expect(screen.getByTestId('read-roots-protected-1')).toBeTruthy();
    fireEvent.click(screen.getByTestId('read-roots-allow'));
    await waitFor(() => expect(useReadRoots.getState().revision).toBe(1));
    expect(fake.callsOf('grant_read_roots')[0].args).toEqual({
      projectPath: '/p/A.albumproj',
      roots: ['/shoot/a', '/shoot/b'],
      source: 'approval',
    });
    // The unmounted volume still waits: the dialog stays, with nothing left to tick.
    expect((screen.getByTestId('read-roots-allow') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId('read-roots-not-now'));
    expect(screen.getByTestId('read-roots-banner').textContent).toContain('1 photo in 1 folder');
    expect(screen.queryByTestId('read-roots-banner-action')).toBeNull();
  });

  it('shows the missing-files banner, whose button opens the relink wizard with the shared folder', () => {
    render(
      <>
        <ProjectDialogs />
        <ProjectBanners />
      </>,
    );
    act(() => projectStore.setMissingFiles(['/Volumes/Shoot/2024/a.jpg', '/Volumes/Shoot/2024/b/c.jpg']));
    expect(screen.getByTestId('missing-files-banner').textContent).toContain('2 photos of this project can’t be found.');
    fireEvent.click(screen.getByTestId('missing-files-relink'));
    expect((screen.getByTestId('relink-old-root') as HTMLInputElement).value).toBe('/Volumes/Shoot/2024');
    expect((screen.getByTestId('relink-run') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the recent-projects dialog', () => {
  it('lists every entry, with the folder only where titles repeat', async () => {
    fake.handle('list_recent_projects', [
      { path: '/albums/2023/Wedding.albumproj', title: 'Wedding', lastOpenedIso: '2024-05-03T10:00:00Z' },
      { path: '/albums/2024/Wedding.albumproj', title: 'Wedding', lastOpenedIso: 'not a date' },
      { path: '/albums/2024/Baby.albumproj', title: 'Baby', lastOpenedIso: '2024-05-01T10:00:00Z' },
    ]);
    render(<ProjectDialogs />);
    act(() => projectDialogs.openDialog('recent'));
    await waitFor(() => expect(screen.getAllByTestId('recent-project-open')).toHaveLength(3));
    const details = screen.getAllByTestId('recent-project-open').map((b) => b.querySelector('small')!.textContent);
    expect(details).toEqual([
      '2023 · /albums/2023/Wedding.albumproj',
      '2024 · /albums/2024/Wedding.albumproj',
      '/albums/2024/Baby.albumproj',
    ]);
    expect(projectStore.get().recentProjects).toHaveLength(3);
  });
});

// The project's banners: the lock warning and the folders waiting for permission.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { ProjectBanners } from './ProjectBanners';
import { projectStore } from '../../state/project/projectStore';
import { readRoots, useReadRoots } from '../../state/project/readRootsStore';

beforeEach(() => {
  projectStore.reset();
  readRoots.reset();
});

describe('project banners', () => {
  it('shows the lock warning with its path until it is cleared', () => {
    render(<ProjectBanners />);
    expect(screen.queryByTestId('project-lock-warning')).toBeNull();
    act(() => projectStore.setLockWarning({ path: '/media/ro/Wedding.albumproj', reason: 'read-only volume' }));
    const banner = screen.getByTestId('project-lock-warning');
    expect(banner.textContent).toContain('/media/ro/Wedding.albumproj');
    expect(banner.textContent).not.toContain('read-only volume');
    act(() => projectStore.setLockWarning(null));
    expect(screen.queryByTestId('project-lock-warning')).toBeNull();
  });

  it('counts waiting photos and folders, and offers Allow only when a folder can be granted', () => {
    render(<ProjectBanners />);
    act(() =>
      useReadRoots.setState({
        pending: {
          folders: [
            { path: '/shoot/a', photoCount: 2, grantable: false },
            { path: '/shoot/b', photoCount: 1, grantable: false },
          ],
          photoIds: ['1', '2', '3'],
          prompted: true,
          canPrompt: false,
        },
      }),
    );
    expect(screen.getByTestId('read-roots-banner').textContent).toBe('3 photos in 2 folders are waiting for permissionHow to Fix It');
    expect(screen.getByTestId('how-to-fix').dataset.topic).toBe('folderAccess');
    expect(screen.queryByTestId('read-roots-banner-action')).toBeNull();
    act(() =>
      useReadRoots.setState({
        pending: { folders: [{ path: '/a', photoCount: 1, grantable: true }], photoIds: ['1'], prompted: true, canPrompt: false },
      }),
    );
    expect(screen.getByTestId('read-roots-banner').textContent).toContain('1 photo in 1 folder is waiting for permission');
    fireEvent.click(screen.getByTestId('read-roots-banner-action'));
    expect(useReadRoots.getState().isDialogOpen).toBe(true);
    expect(screen.queryByTestId('read-roots-banner')).toBeNull();
  });
});

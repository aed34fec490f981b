// The album's own entries of the project menu: resize, family album, album information.
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { useT } from '../../i18n/useT';
import { openAlbumInfoDialog, openResizeDialog } from '../../state/album/albumDialogs';

export function AlbumMenuItems() {
  const t = useT();
  return (
    <>
      <DropdownMenu.Separator className="menu__separator" />
      <DropdownMenu.Item className="menu__item" data-testid="project-resize-album" onSelect={() => openResizeDialog('current')}>
        {t('project.toolbar.resizeAlbum')}
      </DropdownMenu.Item>
      <DropdownMenu.Item className="menu__item" data-testid="project-create-parent-album" onSelect={() => openResizeDialog('parent')}>
        {t('project.toolbar.createParentAlbum')}
      </DropdownMenu.Item>
      <DropdownMenu.Item className="menu__item" data-testid="project-album-info" onSelect={openAlbumInfoDialog}>
        {t('album.info.menu')}
      </DropdownMenu.Item>
    </>
  );
}

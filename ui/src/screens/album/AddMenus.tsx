// The canvas bar's add menus: "Add Text" (an empty text box, opened for typing once the menu
// has closed) and "Frame and Shape" (an empty frame, a rectangle, an ellipse or a line).
import * as Menu from '@radix-ui/react-dropdown-menu';
import { Shapes, Type } from 'lucide-react';
import { useRef } from 'react';
import { useT } from '../../i18n';
import { useAlbumDocument } from '../../state/album/documentStore';
import { addEmptyFrame } from '../../state/album/frameOperations';
import { report } from './inspector/controls';
import { addShape } from '../../state/album/layerOperations';
import { textSelection } from '../../state/album/selection';
import { addText } from '../../state/album/textOperations';
import { LockupItems } from './LockupMenu';

export function AddMenus() {
  const t = useT();
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const pendingEdit = useRef<string | null>(null);
  return (
    <div className="album-bar__group">
      <Menu.Root modal={false}>
        <Menu.Trigger className="album-bar__button album-bar__button--wide" aria-label={t('text.toolbar.add')} data-testid="album-add-text">
          <Type size={16} />
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content
            className="album-menu"
            align="start"
            sideOffset={4}
            onCloseAutoFocus={(event) => {
              // Once the menu has closed, the new text opens for typing (the trigger does not take the focus back).
              const id = pendingEdit.current;
              pendingEdit.current = null;
              if (!id) return;
              event.preventDefault();
              textSelection.beginInlineEdit(id, { selectAll: true });
            }}
          >
            <Menu.Item
              className="album-menu__item"
              data-testid="album-add-text-box"
              onSelect={() => {
                const result = addText({ open: false });
                if (report(result) && result.ok && result.value) pendingEdit.current = result.value;
              }}
            >
              {t('canvasBar.text.emptyBox')}
            </Menu.Item>
            <LockupItems />
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      <Menu.Root modal={false}>
        <Menu.Trigger
          className="album-bar__button album-bar__button--wide"
          aria-label={t('album.add.frameAndShape')}
          data-testid="album-add-shape"
          disabled={onCover}
        >
          <Shapes size={16} />
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content className="album-menu" align="start" sideOffset={4}>
            <Menu.Item className="album-menu__item" onSelect={() => report(addEmptyFrame())}>
              {t('album.add.emptyFrame')}
            </Menu.Item>
            <Menu.Separator className="album-menu__separator" />
            <Menu.Label className="album-menu__label">{t('album.add.shape')}</Menu.Label>
            <Menu.Item className="album-menu__item" onSelect={() => report(addShape('rect'))}>
              {t('album.shape.rect')}
            </Menu.Item>
            <Menu.Item className="album-menu__item" onSelect={() => report(addShape('ellipse'))}>
              {t('album.shape.ellipse')}
            </Menu.Item>
            <Menu.Item className="album-menu__item" onSelect={() => report(addShape('line'))}>
              {t('album.shape.line')}
            </Menu.Item>
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
    </div>
  );
}

import * as ContextMenu from '@radix-ui/react-context-menu';
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { MoreVertical } from 'lucide-react';
import type { ReactNode } from 'react';
import { useT } from '../../i18n';
import { notYetProps } from '../actions/Gated';

export interface RowActions {
  rowId: string;
  onOpen(): void;
  onReveal(): void;
  onRemove(): void;
  revealDisabled?: boolean;
  disabled?: boolean;
  /** Entries whose action is not there yet: shown disabled, with a tooltip that says so. */
  notYet?: { open?: boolean; reveal?: boolean; remove?: boolean };
}

function Items({ prefix, actions, Menu }: { prefix: string; actions: RowActions; Menu: typeof DropdownMenu | typeof ContextMenu }) {
  const t = useT();
  const notYet = (which: 'open' | 'reveal' | 'remove') => (actions.notYet?.[which] ? { disabled: true, ...notYetProps(t) } : {});
  return (
    <>
      <Menu.Item
        className="menu__item"
        data-testid={`${prefix}open-${actions.rowId}`}
        disabled={actions.disabled}
        onSelect={actions.onOpen}
        {...notYet('open')}
      >
        {t('cullStudio.card.open')}
      </Menu.Item>
      <Menu.Item
        className="menu__item"
        data-testid={`${prefix}reveal-${actions.rowId}`}
        disabled={actions.revealDisabled}
        onSelect={actions.onReveal}
        {...notYet('reveal')}
      >
        {t('browser.contextMenu.revealInFinder')}
      </Menu.Item>
      <Menu.Separator className="menu__separator" />
      <Menu.Item
        className="menu__item menu__item--danger"
        data-testid={`${prefix}remove-${actions.rowId}`}
        onSelect={actions.onRemove}
        {...notYet('remove')}
      >
        {t('cullStudio.card.forget')}
      </Menu.Item>
    </>
  );
}

/** The row's own menu button. */
export function RowMenuButton({ actions, label }: { actions: RowActions; label: string }) {
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger asChild>
        <button type="button" className="icon-button icon-button--small" aria-label={label} data-testid={`home-recent-menu-${actions.rowId}`}>
          <MoreVertical size={14} aria-hidden="true" />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="end" sideOffset={4}>
          <Items prefix="home-recent-menu-" actions={actions} Menu={DropdownMenu} />
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

/** The context menu around a row. */
export function RowContextMenu({ actions, children }: { actions: RowActions; children: ReactNode }) {
  return (
    <ContextMenu.Root modal={false}>
      <ContextMenu.Trigger asChild>{children}</ContextMenu.Trigger>
      <ContextMenu.Portal>
        <ContextMenu.Content className="menu">
          <Items prefix="home-recent-ctx-" actions={actions} Menu={ContextMenu} />
        </ContextMenu.Content>
      </ContextMenu.Portal>
    </ContextMenu.Root>
  );
}

import * as ContextMenu from '@radix-ui/react-context-menu';
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { MoreVertical } from 'lucide-react';
import type { ReactNode } from 'react';
import { tkey, useT } from '../../i18n';
import { notYetProps } from '../../components/actions/Gated';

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

type Entry = 'open' | 'reveal' | 'remove';

const LABEL_KEYS: Record<Entry, string> = {
  open: tkey('cullStudio.card.open'),
  reveal: tkey('browser.contextMenu.revealInFinder'),
  remove: tkey('cullStudio.card.forget'),
};

function Items({ prefix, actions, Menu }: { prefix: string; actions: RowActions; Menu: typeof DropdownMenu | typeof ContextMenu }) {
  const t = useT();
  const item = (entry: Entry, onSelect: () => void, disabled?: boolean) => (
    <Menu.Item
      className={entry === 'remove' ? 'menu__item menu__item--danger' : 'menu__item'}
      data-testid={`${prefix}${entry}-${actions.rowId}`}
      disabled={disabled || Boolean(actions.notYet?.[entry])}
      onSelect={onSelect}
      {...(actions.notYet?.[entry] ? notYetProps(t) : {})}
    >
      {t(LABEL_KEYS[entry])}
    </Menu.Item>
  );
  return (
    <>
      {item('open', actions.onOpen, actions.disabled)}
      {item('reveal', actions.onReveal, actions.revealDisabled)}
      <Menu.Separator className="menu__separator" />
      {item('remove', actions.onRemove)}
    </>
  );
}

/** The row's own menu button. */
export function RowMenuButton({ actions, label }: { actions: RowActions; label: string }) {
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger asChild>
        <button
          type="button"
          className="icon-button icon-button--small"
          aria-label={label}
          data-testid={`home-recent-menu-${actions.rowId}`}
        >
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

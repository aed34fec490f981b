// Controls whose action may not be there yet. Such a control stays in place, looks disabled
// and says in its tooltip that it comes later; a plain `disabled` would swallow the hover
// that shows the tooltip.
import type { ButtonHTMLAttributes, ReactNode } from 'react';
import { tkey, useT } from '../../i18n';
import { useProvidedActions, isProvided, type AppActions } from '../../state/world/appWorld';
import { useActionAvailableSoon } from '../../commands/actionsPart';
import type { ActionId } from '../../commands/actions';

export const NOT_YET_KEY = tkey('shell.notYet');

/** The attributes of a control that is not available yet. */
export function notYetProps(t: (key: string) => string) {
  return { 'aria-disabled': true, 'data-unavailable': '', 'data-tip': t(NOT_YET_KEY) } as const;
}

/** Whether an app action has been provided; re-renders when one is. */
export function useProvided(name: keyof AppActions): boolean {
  useProvidedActions((s) => s.version);
  return isProvided(name);
}

interface GatedButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'> {
  available: boolean;
  children?: ReactNode;
}

/** A button that is either live or visibly not there yet. */
export function GatedButton({ available, onClick, title, disabled, children, ...rest }: GatedButtonProps) {
  const t = useT();
  if (!available) {
    return (
      <button type="button" {...rest} {...notYetProps(t)} onClick={(event) => event.preventDefault()}>
        {children}
      </button>
    );
  }
  return (
    <button type="button" {...rest} title={title} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

/** A button that runs an action: live when the action is available (and the actions have loaded). */
export function ActionButton({ action, ...rest }: Omit<GatedButtonProps, 'available'> & { action: ActionId }) {
  const available = useActionAvailableSoon(action);
  return <GatedButton available={available} {...rest} />;
}

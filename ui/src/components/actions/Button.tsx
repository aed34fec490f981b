import type { ButtonHTMLAttributes, Ref } from 'react';

/** How a plain button is drawn beside the default one. */
export type ButtonLook = 'primary' | 'danger' | 'link' | 'quiet';

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type' | 'className'> {
  look?: ButtonLook;
  /** The compact size used in toolbars, rows and cards. */
  small?: boolean;
  ref?: Ref<HTMLButtonElement>;
}

/** The class list of a plain button: `button`, then its size, then its look. */
export function buttonClass(look?: ButtonLook, small?: boolean): string {
  return `button${small ? ' button--small' : ''}${look ? ` button--${look}` : ''}`;
}

/** A plain action button: never submits a form, drawn with the shared button styles. */
export function Button({ look, small, ...rest }: ButtonProps) {
  return <button type="button" className={buttonClass(look, small)} {...rest} />;
}

import type { ButtonHTMLAttributes, ReactNode, Ref } from 'react';

interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type' | 'aria-label' | 'title'> {
  /** Names the button for assistive technology and shows as its tooltip. */
  label: string;
  children?: ReactNode;
  ref?: Ref<HTMLButtonElement>;
}

/** A button drawn as an icon or a sign, named by its label. */
export function IconButton({ label, ...rest }: IconButtonProps) {
  return <button type="button" aria-label={label} title={label} {...rest} />;
}

import type { InputHTMLAttributes } from 'react';

interface RangeInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'onChange'> {
  /** The slider's new position, as a number. */
  onValue?: (value: number) => void;
}

/** A slider whose changes arrive as numbers. */
export function RangeInput({ onValue, ...rest }: RangeInputProps) {
  return <input type="range" {...rest} onChange={onValue && ((event) => onValue(Number(event.target.value)))} />;
}

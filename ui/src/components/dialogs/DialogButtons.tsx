import type { ReactNode, Ref } from 'react';

/** One button of a dialog's footer. */
export interface DialogButton {
  label: ReactNode;
  testId?: string;
  /** The primary answer or one that destroys: drawn as such. */
  tone?: 'primary' | 'danger';
  onClick?: () => void;
  disabled?: boolean;
  /** Makes it the submit button of the form with this id. */
  submits?: string;
  ref?: Ref<HTMLButtonElement>;
}

const TONE_CLASS = { primary: 'button button--primary', danger: 'button button--danger' } as const;

/** The row of answers at the foot of a dialog, in reading order; a false entry is left out. */
export function DialogButtons({ buttons }: { buttons: ReadonlyArray<DialogButton | false | null | undefined> }) {
  return (
    <>
      {buttons.map((button, index) =>
        button ? (
          <button
            key={index}
            ref={button.ref}
            type={button.submits ? 'submit' : 'button'}
            form={button.submits}
            className={button.tone ? TONE_CLASS[button.tone] : 'button'}
            data-testid={button.testId}
            disabled={button.disabled}
            onClick={button.onClick}
          >
            {button.label}
          </button>
        ) : null,
      )}
    </>
  );
}
